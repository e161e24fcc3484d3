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

#include "console/numbers/rounding.h"
#include "console/numbers/wide.h"

// A compiler that does not know the attribute would warn of it.
#if defined(__GNUC__)
#define AGENT_ALWAYS_INLINE [[gnu::always_inline]]
#else
#define AGENT_ALWAYS_INLINE
#endif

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

// The operations, in 128-bit integer steps, each ending in the one
// rounding. They are inline: the number rules meet them at every step, and
// inlined they keep a value's parts in registers rather than pack them into
// the two words a call passes it in.
struct extended_arithmetic {
    using u128 = wide::u128;

    static u128 subtract(u128 a, u128 b) { return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo}; }
    static bool is_zero(u128 x) { return x.hi == 0 && x.lo == 0; }
    static int leading_zeros(u128 x) { return x.hi != 0 ? std::countl_zero(x.hi) : 64 + std::countl_zero(x.lo); }
    // The top 64 bits of x from its leading one, for an x of at most 64
    // significant bits.
    static std::uint64_t leading_word(u128 x, int lz) {
        return lz >= 64 ? x.lo << (lz - 64) : (x.hi << lz) | ((x.lo >> 1) >> (63 - lz));
    }

    static extended zero(bool negative) {
        extended x;
        x.negative_ = negative;
        return x;
    }

    // The nearest extended value to x x 2^power (and a fraction of its last
    // unit when `sticky`), x not zero.
    static extended nearest(bool negative, u128 x, int power, bool sticky) {
        const rounding::rounded r = rounding::round_to_nearest<rounding::extended_format>(x, power, sticky);
        if (is_zero(r.x)) return zero(negative);
        const int lz = leading_zeros(r.x);
        const int exponent = r.power + 127 - lz;
        if (exponent > rounding::max_exponent) return extended::infinity(negative);
        extended result;
        result.kind_ = extended::kind::finite;
        result.negative_ = negative;
        result.exponent_ = exponent;
        result.significand_ = leading_word(r.x, lz);
        return result;
    }

    static extended add_magnitudes(bool negative, const extended& big, const extended& small) {
        // Room for the carry at the top, 63 guard bits at the bottom.
        bool sticky = false;
        const u128 a{big.significand_ >> 1, big.significand_ << 63};
        const u128 b = rounding::shift_right({small.significand_ >> 1, small.significand_ << 63},
                                             big.exponent_ - small.exponent_, sticky);
        return nearest(negative, rounding::add(a, b), big.exponent_ - 126, sticky);
    }

    static extended subtract_magnitudes(bool negative, const extended& big, const extended& small) {
        bool sticky = false;
        const u128 a{big.significand_ >> 1, big.significand_ << 63};
        const u128 b = rounding::shift_right({small.significand_ >> 1, small.significand_ << 63},
                                             big.exponent_ - small.exponent_, sticky);
        // a - (b + a fraction) is (a - b - 1) + another fraction.
        u128 difference = subtract(a, b);
        if (sticky) difference = subtract(difference, {0, 1});
        if (is_zero(difference) && !sticky) return zero(false);
        return nearest(negative, difference, big.exponent_ - 126, sticky);
    }

    // The compilers leave the sum, with its cases, out of line on their own;
    // the renderer meets it at every number.
    AGENT_ALWAYS_INLINE static extended sum(const extended& a, const extended& b, bool negate_b) {
        const bool b_negative = b.negative_ != negate_b;
        if (a.is_infinite()) return a;
        if (b.is_infinite()) return extended::infinity(b_negative);
        if (b.is_zero()) return a.is_zero() ? zero(a.negative_ && b_negative) : a;
        if (a.is_zero()) {
            extended r = b;
            r.negative_ = b_negative;
            return r;
        }
        const bool a_bigger = extended::compare_magnitudes(a, b) >= 0;
        const extended& big = a_bigger ? a : b;
        const extended& small = a_bigger ? b : a;
        const bool big_negative = a_bigger ? a.negative_ : b_negative;
        if (a.negative_ == b_negative) return add_magnitudes(big_negative, big, small);
        return subtract_magnitudes(big_negative, big, small);
    }

    static extended product(const extended& a, const extended& b) {
        const bool negative = a.negative_ != b.negative_;
        if (a.is_infinite() || b.is_infinite()) return extended::infinity(negative);
        if (a.is_zero() || b.is_zero()) return zero(negative);
        const u128 p = wide::multiply(a.significand_, b.significand_);
        return nearest(negative, p, a.exponent_ + b.exponent_ - 126, false);
    }

    static extended quotient(const extended& a, const extended& b) {
        const bool negative = a.negative_ != b.negative_;
        if (a.is_infinite() || b.is_zero()) return extended::infinity(negative);
        if (a.is_zero() || b.is_infinite()) return zero(negative);
        // The numerator's high word below the divisor, so that the quotient
        // has 64 bits, its leading one set.
        const bool shift = a.significand_ >= b.significand_;
        const u128 n = shift ? u128{a.significand_ >> 1, a.significand_ << 63} : u128{a.significand_, 0};
        const wide::quotient q = wide::divide(n, b.significand_);
        // The rounding needs of the remainder only how it stands to half the
        // divisor: the half bit, and a bit below it for "not exactly half".
        const std::uint64_t other = b.significand_ - q.r;
        const std::uint64_t fraction = (q.r >= other ? 1ULL << 63 : 0) | (q.r != 0 && q.r != other ? 1 : 0);
        const int power = a.exponent_ - b.exponent_ - 128 + (shift ? 1 : 0);
        return nearest(negative, {q.q, fraction}, power, false);
    }

    static float to_float(const extended& x);
};

// The operations on plain numbers take the extended form too.
inline extended operator+(extended a, extended b) { return extended_arithmetic::sum(a, b, false); }
inline extended operator-(extended a, extended b) { return extended_arithmetic::sum(a, b, true); }
inline extended operator*(extended a, extended b) { return extended_arithmetic::product(a, b); }
inline extended operator/(extended a, extended b) { return extended_arithmetic::quotient(a, b); }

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
