/*
 * Adds, subtracts, multiplies and divides extended values and converts them to float, all on
 * 64-bit and 128-bit integers. The operators at the end hand their operands to
 * extended_arithmetic, which settles infinities and zeros first and then forms a 128-bit result,
 * with a sticky flag or a low bit standing for whatever was cut off. That result is rounded once,
 * in nearest, which also rebuilds the sign, exponent and normalised significand. The conversion to
 * float rounds separately, to single precision, and assembles the bits of the encoding.
 */
#include "console/numbers/extended.h"

#include <bit>
#include <cstring>
#include <limits>

#include "console/numbers/rounding.h"
#include "console/numbers/wide.h"

namespace console {

namespace {

using wide::u128;
using namespace rounding;

u128 subtract(u128 a, u128 b) {
    return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
}

bool is_zero(u128 x) { return x.hi == 0 && x.lo == 0; }

// Single precision, for the conversion to float.
constexpr binary_format single_format{24, -126};

int leading_zeros(u128 x) {
    return x.hi != 0 ? std::countl_zero(x.hi) : 64 + std::countl_zero(x.lo);
}

// The top 64 bits of x from its leading one, for an x of at most 64
// significant bits.
std::uint64_t leading_word(u128 x, int lz) {
    // The shift by 64 - lz is split into 1 and 63 - lz, because at lz = 0 it would be a shift by
    // the whole word width, which C++ leaves undefined.
    return lz >= 64 ? x.lo << (lz - 64) : (x.hi << lz) | ((x.lo >> 1) >> (63 - lz));
}

}  // namespace

struct extended_arithmetic {
    static extended zero(bool negative) {
        extended x;
        x.negative_ = negative;
        return x;
    }

    // The nearest extended value to x x 2^power (and a fraction of its last
    // unit when `sticky`), x not zero.
    static extended nearest(bool negative, u128 x, int power, bool sticky) {
        const rounded r = round_to_nearest<extended_format>(x, power, sticky);
        // A magnitude below the subnormal range can round to nothing; the zero keeps its sign.
        if (is_zero(r.x)) return zero(negative);
        const int lz = leading_zeros(r.x);
        // Taken after the rounding, which may have carried into a new leading bit. With r.x = 1
        // and r.power = 0, lz is 127 and the exponent 0.
        const int exponent = r.power + 127 - lz;
        if (exponent > max_exponent) return extended::infinity(negative);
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
        const u128 b = shift_right({small.significand_ >> 1, small.significand_ << 63},
                                   big.exponent_ - small.exponent_, sticky);
        // The operands stand in the frame as significand x 2^63, so the power is the exponent less
        // 63 for the format's scale and 63 for the guard bits.
        return nearest(negative, add(a, b), big.exponent_ - 126, sticky);
    }

    static extended subtract_magnitudes(bool negative, const extended& big, const extended& small) {
        bool sticky = false;
        const u128 a{big.significand_ >> 1, big.significand_ << 63};
        const u128 b = shift_right({small.significand_ >> 1, small.significand_ << 63},
                                   big.exponent_ - small.exponent_, sticky);
        // a - (b + a fraction) is (a - b - 1) + another fraction.
        u128 difference = subtract(a, b);
        // Bits are lost only when the exponents differ by 64 or more, as the low 63 bits of the
        // frame start as zeros. The difference is then far above 1, so this step cannot wrap.
        if (sticky) difference = subtract(difference, {0, 1});
        // Equal magnitudes of opposite sign cancel to +0, whichever operand was negative.
        if (is_zero(difference) && !sticky) return zero(false);
        return nearest(negative, difference, big.exponent_ - 126, sticky);
    }

    static extended sum(const extended& a, const extended& b, bool negate_b) {
        const bool b_negative = b.negative_ != negate_b;
        // With no NaN in the format, two opposite infinities give the first operand.
        if (a.is_infinite()) return a;
        if (b.is_infinite()) return extended::infinity(b_negative);
        if (b.is_zero()) return a.is_zero() ? zero(a.negative_ && b_negative) : a;
        if (a.is_zero()) {
            extended r = b;
            r.negative_ = b_negative;
            return r;
        }
        // The subtraction needs the larger magnitude first, and the result takes that operand's
        // sign: 3 - 5 is formed as -(5 - 3).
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
        // Two 64-bit significands multiply exactly into 128 bits, so nothing is sticky; their top
        // bits are set, so the product is never zero, as nearest requires.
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
        // Comparing r with b - r asks whether 2r reaches the divisor without overflowing 64 bits.
        const std::uint64_t fraction = (q.r >= other ? 1ULL << 63 : 0) | (q.r != 0 && q.r != other ? 1 : 0);
        // The quotient sits in the high word, hence the 128; a halved numerator gives one power
        // back. For 3 / 2 the frame holds 1.5 x 2^127 and the power is -127.
        const int power = a.exponent_ - b.exponent_ - 128 + (shift ? 1 : 0);
        return nearest(negative, {q.q, fraction}, power, false);
    }

    static float to_float(const extended& x) {
        std::uint32_t pattern = x.negative_ ? 0x80000000u : 0;
        if (x.kind_ == extended::kind::infinite) pattern |= 0x7F800000u;
        if (x.kind_ == extended::kind::finite) {
            const rounded r = round_to_nearest<single_format>({0, x.significand_}, x.exponent_ - 63, false);
            if (!is_zero(r.x)) {
                const int lz = leading_zeros(r.x);
                // For a normal result, the leading word shifted by 40 leaves 24 bits, and the mask
                // drops the leading one that the encoding implies: 1.5 has top 0 and becomes
                // 0x3F800000 | 0x400000.
                const int top = r.power + 127 - lz;
                if (top > 127) pattern |= 0x7F800000u;
                else if (top >= -126)
                    pattern |= static_cast<std::uint32_t>(top + 127) << 23 |
                               static_cast<std::uint32_t>((leading_word(r.x, lz) >> 40) & 0x7FFFFF);
                else {  // a subnormal: its multiple of 2^-149, exactly
                    bool none = false;
                    // The rounding has already removed the bits below 2^-149, so the flag is not
                    // read. A value rounded up to 2^-126 takes the normal branch instead.
                    pattern |= static_cast<std::uint32_t>(shift_right(r.x, -149 - r.power, none).lo);
                }
            }
        }
        float f;
        std::memcpy(&f, &pattern, sizeof f);
        return f;
    }
};

// ---------------------------------------------------------------- extended

using arithmetic = extended_arithmetic;

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "the conversions read the IEEE 754 encodings");

float extended::nearest_single(extended x) { return arithmetic::to_float(x); }

extended operator+(extended a, extended b) { return arithmetic::sum(a, b, false); }
extended operator-(extended a, extended b) { return arithmetic::sum(a, b, true); }
extended operator*(extended a, extended b) { return arithmetic::product(a, b); }
extended operator/(extended a, extended b) { return arithmetic::quotient(a, b); }

}  // namespace console
