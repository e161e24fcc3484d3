// The 80-bit extended format in portable integer arithmetic: sign, 15-bit
// exponent, 64-bit significand; rounding to nearest, ties to even; the range
// of the x87 format with its subnormals and infinities. The console reads,
// sums, compares and renders its numbers in it, so the digits are the same
// on every platform, whatever the platform's `long double` is.
//
// Only what the number rules need is here: no NaN (none of them makes one)
// and no other rounding modes.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>

namespace console {

class extended {
public:
    constexpr extended() = default;  // +0
    // Exact, as every conversion into the format: the conversions and the
    // comparisons are inline, for the number rules that meet them at every
    // step.
    constexpr extended(int value)
        : extended(value < 0, static_cast<std::uint64_t>(value < 0 ? -std::int64_t{value} : std::int64_t{value}), 0) {}
    extended(float value);
    extended(double value);

    static constexpr extended infinity(bool negative = false) { return {kind::infinite, negative}; }
    // Exact: every 64-bit integer fits the significand.
    static constexpr extended from_integer(std::uint64_t value) { return {false, value, 0}; }

    constexpr bool is_zero() const { return kind_ == kind::zero; }
    constexpr bool is_infinite() const { return kind_ == kind::infinite; }

    // The exponent of the magnitude's leading bit, as ilogb gives it, for a
    // finite value other than zero.
    constexpr int binary_exponent() const { return exponent_; }
    // The significand of a finite value other than zero, its leading bit
    // the top one: the value is significand x 2^(binary_exponent() - 63).
    constexpr std::uint64_t significand() const { return significand_; }
    // The nearest single-precision value; infinite beyond the single range.
    float to_float() const { return nearest_single(*this); }

    constexpr extended operator-() const {
        extended x = *this;
        x.negative_ = !x.negative_;
        return x;
    }
    friend extended operator+(extended a, extended b);
    friend extended operator-(extended a, extended b);
    friend extended operator*(extended a, extended b);
    friend extended operator/(extended a, extended b);
    friend constexpr std::weak_ordering operator<=>(const extended& a, const extended& b);

private:
    enum class kind : std::uint8_t { zero, finite, infinite };
    friend struct extended_arithmetic;
    // The x87 encoding, which the checks build values from and compare with
    // the hardware's (tests/extended_encoding.h); the program needs none.
    friend struct extended_encoding;

    // The value is small enough to travel in registers: what is out of line
    // takes it and gives it by value.
    static float nearest_single(extended x);

    constexpr extended(kind k, bool negative) : kind_(k), negative_(negative) {}
    // The value m x 2^power, exactly, for an integer m.
    constexpr extended(bool negative, std::uint64_t m, int power)
        : kind_(m == 0 ? kind::zero : kind::finite),
          negative_(negative),
          exponent_(m == 0 ? 0 : power + 63 - std::countl_zero(m)),
          significand_(m == 0 ? 0 : m << std::countl_zero(m)) {}

    static constexpr std::weak_ordering compare_magnitudes(const extended& a, const extended& b) {
        if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
        if (a.kind_ != kind::finite) return std::weak_ordering::equivalent;
        if (a.exponent_ != b.exponent_) return a.exponent_ <=> b.exponent_;
        return a.significand_ <=> b.significand_;
    }

    // A finite value is significand x 2^(exponent - 63), the significand's
    // top bit set; a subnormal one keeps the same form, only with the low
    // bits that its range allows.
    kind kind_ = kind::zero;
    bool negative_ = false;
    int exponent_ = 0;
    std::uint64_t significand_ = 0;
};

// The operations on plain numbers take the extended form too.
extended operator+(extended a, extended b);
extended operator-(extended a, extended b);
extended operator*(extended a, extended b);
extended operator/(extended a, extended b);

constexpr std::weak_ordering operator<=>(const extended& a, const extended& b) {
    if (a.is_zero() && b.is_zero()) return std::weak_ordering::equivalent;
    if (a.negative_ != b.negative_) return a.negative_ ? std::weak_ordering::less : std::weak_ordering::greater;
    const std::weak_ordering magnitude = extended::compare_magnitudes(a, b);
    return a.negative_ ? 0 <=> magnitude : magnitude;
}
constexpr bool operator==(const extended& a, const extended& b) { return (a <=> b) == 0; }

inline extended::extended(float value) {
    std::uint32_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    const bool negative = (pattern >> 31) != 0;
    const int biased = static_cast<int>((pattern >> 23) & 0xFF);
    const std::uint64_t fraction = pattern & 0x7FFFFF;
    if (biased == 0xFF) *this = infinity(negative);
    else if (biased == 0) *this = extended(negative, fraction, -149);
    else *this = extended(negative, fraction | 0x800000, biased - 150);
}

inline extended::extended(double value) {
    std::uint64_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    const bool negative = (pattern >> 63) != 0;
    const int biased = static_cast<int>((pattern >> 52) & 0x7FF);
    const std::uint64_t fraction = pattern & 0xFFFFFFFFFFFFFULL;
    if (biased == 0x7FF) *this = infinity(negative);
    else if (biased == 0) *this = extended(negative, fraction, -1074);
    else *this = extended(negative, fraction | (1ULL << 52), biased - 1075);
}

}  // namespace console
