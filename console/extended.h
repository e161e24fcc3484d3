// The 80-bit extended format in portable integer arithmetic: sign, 15-bit
// exponent, 64-bit significand; rounding to nearest, ties to even; the range
// of the x87 format with its subnormals and infinities. The console reads,
// sums, compares and renders its numbers in it, so the digits are the same
// on every platform, whatever the platform's `long double` is.
//
// Only what the number rules need is here: no NaN (none of them makes one)
// and no other rounding modes.
#pragma once

#include <compare>
#include <cstdint>

namespace console {

class extended {
public:
    constexpr extended() = default;  // +0
    extended(int value);
    extended(float value);
    extended(double value);

    static extended infinity(bool negative = false);
    // Exact: every 64-bit integer fits the significand.
    static extended from_integer(std::uint64_t value);

    bool is_zero() const { return kind_ == kind::zero; }
    bool is_infinite() const { return kind_ == kind::infinite; }
    bool is_negative() const { return negative_; }

    // The exponent of the magnitude's leading bit, as ilogb gives it, for a
    // finite value other than zero.
    int binary_exponent() const { return exponent_; }
    // The value truncated toward zero, for magnitudes below 2^31.
    int integer_part() const;
    // The nearest single-precision value; infinite beyond the single range.
    float to_float() const;

    // The encoding of the x87 format: the 64-bit significand with its
    // explicit leading bit, and the sign with the 15-bit biased exponent.
    struct bits {
        std::uint64_t significand;
        std::uint16_t sign_exponent;
    };
    bits encode() const;
    static extended decode(bits b);

    // The renderer's digits: for m from 0 up to 10, `count` times the
    // integer part of m as a character, m becoming that part's remainder
    // times ten. The subtraction is exact, so each step rounds as
    // (m - digit) * 10 does.
    friend void take_digits(extended& m, char* digits, int count);

    extended operator-() const;
    friend extended operator+(const extended& a, const extended& b);
    friend extended operator-(const extended& a, const extended& b);
    friend extended operator*(const extended& a, const extended& b);
    friend extended operator/(const extended& a, const extended& b);
    friend bool operator==(const extended& a, const extended& b);
    friend std::weak_ordering operator<=>(const extended& a, const extended& b);

private:
    enum class kind : std::uint8_t { zero, finite, infinite };
    friend struct extended_arithmetic;

    // A finite value is significand x 2^(exponent - 63), the significand's
    // top bit set; a subnormal one keeps the same form, only with the low
    // bits that its range allows.
    kind kind_ = kind::zero;
    bool negative_ = false;
    int exponent_ = 0;
    std::uint64_t significand_ = 0;
};

// The operations on plain numbers take the extended form too.
extended operator+(const extended& a, const extended& b);
extended operator-(const extended& a, const extended& b);
extended operator*(const extended& a, const extended& b);
extended operator/(const extended& a, const extended& b);
bool operator==(const extended& a, const extended& b);
void take_digits(extended& m, char* digits, int count);
std::weak_ordering operator<=>(const extended& a, const extended& b);

// The 128-bit integer steps beneath it, with a portable form for compilers
// without a 128-bit type; both are tested against a schoolbook reference.
namespace wide {

struct u128 {
    std::uint64_t hi;
    std::uint64_t lo;
};

u128 multiply(std::uint64_t a, std::uint64_t b);
// (n.hi, n.lo) / d for n.hi < d: the quotient fits in 64 bits.
struct quotient {
    std::uint64_t q;
    std::uint64_t r;
};
quotient divide(u128 n, std::uint64_t d);

u128 portable_multiply(std::uint64_t a, std::uint64_t b);
quotient portable_divide(u128 n, std::uint64_t d);

}  // namespace wide

}  // namespace console
