/*
 * Computes with reals of a 64-bit significand in integer arithmetic alone, so results do not hang
 * on the machine's floating-point unit. A finite value is significand x 2^(exponent - 63) with the
 * significand's top bit set, even for subnormals; zero and infinity are separate kinds, and there
 * is no NaN. The operators settle zeros and infinities first, form a 128-bit result with a sticky
 * flag for anything lost below it, and leave the rounding to one shared function. Conversions into
 * the type are exact, while the one to float rounds by itself.
 */
#include "console/extended.h"

#include <bit>
#include <cstring>
#include <limits>

namespace console {

namespace {

// The same bits as another type of the same size. std::bit_cast would do,
// but not every C++ library that builds this program has it yet.
template <typename To, typename From>
To same_bits(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

}  // namespace

// ---------------------------------------------------------------- wide

namespace wide {

// Schoolbook multiplication with 32-bit halves: four partial products, each of which fits in 64
// bits.
u128 portable_multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32;
    const std::uint64_t b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
    const std::uint64_t lo_lo = a_lo * b_lo;
    const std::uint64_t hi_lo = a_hi * b_lo;
    const std::uint64_t lo_hi = a_lo * b_hi;
    const std::uint64_t hi_hi = a_hi * b_hi;
    // This sum cannot overflow: lo_hi is at most (2^32 - 1)^2, and with two more terms of at most
    // 2^32 - 1 the total just reaches 2^64 - 1.
    const std::uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFF) + lo_hi;
    return {hi_hi + (hi_lo >> 32) + (middle >> 32), (middle << 32) | (lo_lo & 0xFFFFFFFF)};
}

// Long division in base 2^32 (Knuth's algorithm D for a two-digit divisor).
quotient portable_divide(u128 n, std::uint64_t d) {
    constexpr std::uint64_t base = 1ULL << 32;
    // The divisor must not be zero, and n.hi must be below it, or the quotient would not fit in 64
    // bits. Shifting both numbers until the divisor's top bit is set leaves the quotient unchanged
    // and keeps each estimated digit at most two too large.
    const int s = std::countl_zero(d);
    d <<= s;
    // A shift by 64 is undefined, so s == 0 needs its own case.
    const std::uint64_t hi = s == 0 ? n.hi : (n.hi << s) | (n.lo >> (64 - s));
    const std::uint64_t lo = n.lo << s;
    const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFF;
    const std::uint64_t n1 = lo >> 32, n0 = lo & 0xFFFFFFFF;

    // Estimates a 32-bit quotient digit from the divisor's high half, then lowers it until the low
    // half agrees as well. Once r reaches 2^32 the estimate can no longer be too large, and r <<
    // 32 would overflow, so the loop stops there.
    const auto digit = [&](std::uint64_t top, std::uint64_t next) {
        std::uint64_t q = top / d1;
        std::uint64_t r = top - q * d1;
        while (q >= base || q * d0 > ((r << 32) | next)) {
            --q;
            r += d1;
            if (r >= base) break;
        }
        return q;
    };
    const std::uint64_t q1 = digit(hi, n1);
    // Both terms may wrap around 2^64, but the true difference is below d, so its low 64 bits are
    // the right answer.
    const std::uint64_t rest = ((hi << 32) | n1) - q1 * d;
    const std::uint64_t q0 = digit(rest, n0);
    const std::uint64_t r = ((rest << 32) | n0) - q0 * d;
    // The remainder was scaled along with the divisor and is shifted back here.
    return {(q1 << 32) | q0, r >> s};
}

#ifdef __SIZEOF_INT128__
// __extension__ keeps pedantic builds from warning about a type outside the standard.
__extension__ typedef unsigned __int128 native_u128;

u128 multiply(std::uint64_t a, std::uint64_t b) {
    const native_u128 p = static_cast<native_u128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
}
quotient divide(u128 n, std::uint64_t d) {
    const native_u128 x = (static_cast<native_u128>(n.hi) << 64) | n.lo;
    const auto q = static_cast<std::uint64_t>(x / d);
    // The remainder is below d and so fits in 64 bits, which makes the low words enough to compute
    // it.
    return {q, n.lo - q * d};
}
#else
u128 multiply(std::uint64_t a, std::uint64_t b) { return portable_multiply(a, b); }
quotient divide(u128 n, std::uint64_t d) { return portable_divide(n, d); }
#endif

}  // namespace wide

// ---------------------------------------------------------------- rounding

namespace {

using wide::u128;

// Exponents of the leading bit. max_exponent also serves as the bias of the stored form in encode
// and decode.
constexpr int max_exponent = 16383;
constexpr int min_normal_exponent = -16382;

// Gives 128 for zero, a count that shift_left cannot take; round therefore requires a value that
// is not zero.
int leading_zeros(u128 x) {
    return x.hi != 0 ? std::countl_zero(x.hi) : 64 + std::countl_zero(x.lo);
}

u128 shift_left(u128 x, int s) {
    // Handled apart because the general case would shift the low word by 64, which is undefined.
    if (s == 0) return x;
    if (s >= 64) return {x.lo << (s - 64), 0};
    return {(x.hi << s) | (x.lo >> (64 - s)), x.lo << s};
}

// x >> s, and whether any bit shifted out was set.
u128 shift_right(u128 x, int s, bool& sticky) {
    // `sticky` is only ever set here, not cleared, so a caller can carry in what earlier steps
    // lost.
    if (s == 0) return x;
    if (s >= 128) {
        sticky = sticky || x.hi != 0 || x.lo != 0;
        return {0, 0};
    }
    if (s >= 64) {
        // At exactly 64 no bit of the high word is lost, and the test on it would shift by 64, so
        // it is skipped.
        sticky = sticky || x.lo != 0 || (s > 64 && (x.hi << (128 - s)) != 0);
        return {0, x.hi >> (s - 64)};
    }
    sticky = sticky || (x.lo << (64 - s)) != 0;
    return {x.hi >> s, (x.lo >> s) | (x.hi << (64 - s))};
}

u128 add(u128 a, u128 b) {
    // An unsigned sum that wrapped is smaller than either addend, which reveals the carry.
    const std::uint64_t lo = a.lo + b.lo;
    return {a.hi + b.hi + (lo < a.lo ? 1 : 0), lo};
}

u128 subtract(u128 a, u128 b) {
    return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
}

bool is_zero(u128 x) { return x.hi == 0 && x.lo == 0; }

}  // namespace

struct extended_arithmetic {
    // The caller supplies a significand with its top bit set; comparison and multiplication rely
    // on that.
    static extended make(bool negative, int exponent, std::uint64_t significand) {
        extended x;
        x.kind_ = extended::kind::finite;
        x.negative_ = negative;
        x.exponent_ = exponent;
        x.significand_ = significand;
        return x;
    }

    static extended zero(bool negative) {
        extended x;
        x.negative_ = negative;
        return x;
    }

    // The value m x 2^power, exactly, for an integer m.
    static extended exact(bool negative, std::uint64_t m, int power) {
        if (m == 0) return zero(negative);
        // Moves the leading bit to the top and adjusts the exponent to match. For m = 5 and power
        // = 0, lz is 61, so the exponent is 2 and the significand 5 << 61, that is 1.25 x 2^2.
        const int lz = std::countl_zero(m);
        return make(negative, power + 63 - lz, m << lz);
    }

    // The nearest extended value to (x + a fraction of its last unit, when
    // `sticky`) x 2^power, where x is not zero.
    static extended round(bool negative, u128 x, int power, bool sticky) {
        const int lz = leading_zeros(x);
        // Lowering the power by the same count keeps the value unchanged while x fills all 128
        // bits.
        x = shift_left(x, lz);
        power -= lz;
        const int top = power + 127;  // the exponent of x's leading bit
        if (top >= min_normal_exponent) {
            // The usual case: the high word is kept, the low word rounds it.
            std::uint64_t kept = x.hi;
            int exponent = top;
            const bool half = (x.lo >> 63) != 0;
            const bool beyond_half = sticky || (x.lo << 1) != 0;
            // Rounds to nearest, with ties to the even significand. The increment runs only when
            // rounding up is due; all ones then wrap to 0, which stands for 2^64 and is stored as
            // 2^63 with the next exponent.
            if (half && (beyond_half || (kept & 1) != 0) && ++kept == 0) {
                kept = 1ULL << 63;
                ++exponent;
            }
            if (exponent > max_exponent) return extended::infinity(negative);
            return make(negative, exponent, kept);
        }
        // A subnormal result has fewer significant bits to keep.
        const int dropped = 64 + (top < min_normal_exponent ? min_normal_exponent - top : 0);
        // The shift is done in two steps so that the bit just below the kept ones can be looked at
        // alone. With top at -16383, 65 bits go and 63 stay; for every subnormal the unit comes
        // out as 2^-16445.
        bool below_half = false;
        const u128 kept_and_round = shift_right(x, dropped - 1, below_half);
        const bool round_bit = (kept_and_round.lo & 1) != 0;
        const bool lost = sticky || below_half;
        bool round_bit_again = false;
        u128 kept = shift_right(kept_and_round, 1, round_bit_again);
        if (round_bit && (lost || (kept.lo & 1) != 0)) kept = add(kept, {0, 1});
        int kept_power = power + dropped;
        if (kept.hi != 0) {  // rounded up to 2^64
            kept = {0, 1ULL << 63};
            ++kept_power;
        }
        // Too small even for the smallest subnormal: the result is a zero that keeps its sign.
        // Exactly half of that unit also lands here, as a tie goes to even.
        if (kept.lo == 0) return zero(negative);
        // Sets the top bit again, so a subnormal is held like any other finite value, with an
        // exponent below -16382. encode shifts it back.
        extended result = exact(negative, kept.lo, kept_power);
        if (result.exponent_ > max_exponent) return extended::infinity(negative);
        return result;
    }

    static extended add_magnitudes(bool negative, const extended& big, const extended& small) {
        // Room for the carry at the top, 63 guard bits at the bottom.
        bool sticky = false;
        // The leading bit goes to bit 126, which leaves bit 127 for the carry. The value is then a
        // x 2^(big.exponent_ - 126), hence the power given to round.
        const u128 a{big.significand_ >> 1, big.significand_ << 63};
        const u128 b = shift_right({small.significand_ >> 1, small.significand_ << 63},
                                   big.exponent_ - small.exponent_, sticky);
        return round(negative, add(a, b), big.exponent_ - 126, sticky);
    }

    static extended subtract_magnitudes(bool negative, const extended& big, const extended& small) {
        bool sticky = false;
        const u128 a{big.significand_ >> 1, big.significand_ << 63};
        const u128 b = shift_right({small.significand_ >> 1, small.significand_ << 63},
                                   big.exponent_ - small.exponent_, sticky);
        // a - (b + a fraction) is (a - b - 1) + another fraction.
        u128 difference = subtract(a, b);
        // For example, 8 - 3.4 has b cut to 3 with sticky set: 8 - 3 - 1 = 4, and the flag stands
        // for the remaining 0.6.
        if (sticky) difference = subtract(difference, {0, 1});
        // Equal magnitudes cancel to a positive zero, whichever sign was passed in.
        if (is_zero(difference) && !sticky) return zero(false);
        return round(negative, difference, big.exponent_ - 126, sticky);
    }

    static int compare_magnitudes(const extended& a, const extended& b) {
        // Relies on the kinds being declared in order of size: zero, finite, infinite.
        if (a.kind_ != b.kind_) return a.kind_ < b.kind_ ? -1 : 1;
        if (a.kind_ != extended::kind::finite) return 0;
        // Exponents can decide before significands because every finite value has its top bit set.
        if (a.exponent_ != b.exponent_) return a.exponent_ < b.exponent_ ? -1 : 1;
        if (a.significand_ != b.significand_) return a.significand_ < b.significand_ ? -1 : 1;
        return 0;
    }

    // Serves both addition and subtraction: negate_b flips the sign of b and the rest is shared.
    static extended sum(const extended& a, const extended& b, bool negate_b) {
        const bool b_negative = b.negative_ != negate_b;
        // An infinite a is the answer whatever b is, so infinity minus infinity gives a.
        if (a.is_infinite()) return a;
        if (b.is_infinite()) return extended::infinity(b_negative);
        // Two zeros give a negative zero only when both count as negative after the flip.
        if (b.is_zero()) return a.is_zero() ? zero(a.negative_ && b_negative) : a;
        if (a.is_zero()) {
            extended r = b;
            r.negative_ = b_negative;
            return r;
        }
        const bool a_bigger = compare_magnitudes(a, b) >= 0;
        const extended& big = a_bigger ? a : b;
        const extended& small = a_bigger ? b : a;
        // The result takes the sign of the larger magnitude. For equal magnitudes of opposite sign
        // it does not matter, as the subtraction returns a positive zero.
        const bool big_negative = a_bigger ? a.negative_ : b_negative;
        if (a.negative_ == b_negative) return add_magnitudes(big_negative, big, small);
        return subtract_magnitudes(big_negative, big, small);
    }

    static extended product(const extended& a, const extended& b) {
        const bool negative = a.negative_ != b.negative_;
        // Tested before zero, so infinity times zero is infinity.
        if (a.is_infinite() || b.is_infinite()) return extended::infinity(negative);
        if (a.is_zero() || b.is_zero()) return zero(negative);
        const u128 p = wide::multiply(a.significand_, b.significand_);
        // Each factor is its significand x 2^(exponent - 63), hence the 126. For 1 x 1 the product
        // is 2^126 and the power -126. The 128-bit product is exact, so nothing is sticky.
        return round(negative, p, a.exponent_ + b.exponent_ - 126, false);
    }

    static extended quotient(const extended& a, const extended& b) {
        const bool negative = a.negative_ != b.negative_;
        // Any division by zero is infinite, zero by zero included.
        if (a.is_infinite() || b.is_zero()) return extended::infinity(negative);
        if (a.is_zero() || b.is_infinite()) return zero(negative);
        // The numerator's high word below the divisor: each quotient word fits.
        const bool shift = a.significand_ >= b.significand_;
        // Halving moves the lowest bit into the low word, so no bit is lost. The high word is then
        // below 2^63, and the divisor is at least that.
        const u128 n = shift ? u128{a.significand_ >> 1, a.significand_ << 63} : u128{a.significand_, 0};
        const wide::quotient high = wide::divide(n, b.significand_);
        // Divides on from the first remainder for 64 more quotient bits. Whatever remains after
        // that only matters as sticky.
        const wide::quotient low = wide::divide({high.r, 0}, b.significand_);
        // The two quotient words hold the ratio of significands times 2^128, or half of that when
        // shifted. For 1 / 1 they hold 2^127 and the power is -127.
        const int power = a.exponent_ - b.exponent_ - 128 + (shift ? 1 : 0);
        return round(negative, {high.q, low.q}, power, low.r != 0);
    }
};

// ---------------------------------------------------------------- extended

using A = extended_arithmetic;

// Widened to 64 bits and negated as unsigned, so the most negative int works too: -2147483648
// gives the magnitude 2^31.
extended::extended(int value)
    : extended(A::exact(value < 0, value < 0 ? 0ULL - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                                             : static_cast<std::uint64_t>(value),
                        0)) {}

extended::extended(float value) {
    static_assert(std::numeric_limits<float>::is_iec559);
    const auto bits = same_bits<std::uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    // A normal float is (2^23 + fraction) x 2^(biased - 150): 1.0 has biased 127, which makes 2^23
    // x 2^-23. With biased 0 there is no hidden bit and the unit is 2^-149.
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint64_t fraction = bits & 0x7FFFFF;
    // An exponent of all ones becomes infinity whatever the fraction holds, a NaN included.
    if (biased == 0xFF) *this = infinity(negative);
    else if (biased == 0) *this = A::exact(negative, fraction, -149);
    else *this = A::exact(negative, fraction | 0x800000, biased - 150);
}

extended::extended(double value) {
    static_assert(std::numeric_limits<double>::is_iec559);
    const auto bits = same_bits<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    // The same layout as for float, with a bias of 1023 and 52 fraction bits, hence 1075. The 53
    // significant bits fit, so nothing is rounded.
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFULL;
    if (biased == 0x7FF) *this = infinity(negative);
    else if (biased == 0) *this = A::exact(negative, fraction, -1074);
    else *this = A::exact(negative, fraction | (1ULL << 52), biased - 1075);
}

extended extended::from_integer(std::uint64_t value) { return A::exact(false, value, 0); }

extended extended::infinity(bool negative) {
    extended x;
    x.kind_ = kind::infinite;
    x.negative_ = negative;
    return x;
}

int extended::integer_part() const {
    // Below 1 there is no integer part, and an infinity gives 0 as well.
    if (kind_ != kind::finite || exponent_ < 0) return 0;
    // Drops the bits below the point, so the result goes toward zero: -2.75 has exponent 1, the
    // shift by 62 leaves 2, and -2 is returned.
    const auto magnitude = static_cast<int>(significand_ >> (63 - exponent_));
    return negative_ ? -magnitude : magnitude;
}

float extended::to_float() const {
    std::uint32_t bits = negative_ ? 0x80000000u : 0;
    if (kind_ == kind::infinite) return same_bits<float>(bits | 0x7F800000u);
    if (kind_ == kind::zero) return same_bits<float>(bits);
    // Keep 24 bits, or fewer below the normal range, whose unit is 2^-149.
    const int dropped = 40 + (exponent_ < -126 ? -126 - exponent_ : 0);
    bool lost = false;
    // An exponent of -130 drops 44 bits and keeps 20. Far smaller values shift everything out,
    // leaving m at 0 and `lost` set.
    const u128 kept_and_round = shift_right({0, significand_}, dropped - 1, lost);
    const bool round_bit = (kept_and_round.lo & 1) != 0;
    std::uint64_t m = kept_and_round.lo >> 1;
    // Nearest with ties to even, as in round, but straight from the 64-bit significand, so the
    // value is rounded once.
    if (round_bit && (lost || (m & 1) != 0)) ++m;
    // A carry up to 2^23 needs no care: as a bit pattern that is the smallest normal float.
    if (exponent_ < -126) return same_bits<float>(bits | static_cast<std::uint32_t>(m));
    // m is 2^23 to 2^24; a carry to 2^24 steps into the next exponent.
    const std::uint64_t magnitude = (static_cast<std::uint64_t>(exponent_ + 127) << 23) + m - (1ULL << 23);
    // Any pattern at or past infinity's is an overflow. The sum is kept in 64 bits so that a large
    // exponent cannot wrap round to a small one.
    if (magnitude >= 0x7F800000u) return same_bits<float>(bits | 0x7F800000u);
    return same_bits<float>(bits | static_cast<std::uint32_t>(magnitude));
}

extended::bits extended::encode() const {
    const std::uint16_t sign = negative_ ? 0x8000 : 0;
    switch (kind_) {
    case kind::zero: return {0, sign};
    // This format stores the leading bit of the significand, and infinity has it set as well.
    case kind::infinite: return {1ULL << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
    case kind::finite: break;
    }
    // A subnormal is stored with exponent field 0 and its leading bit moved down: exponent -16383
    // shifts by one. Rounded results have only zeros in the places shifted out.
    if (exponent_ < min_normal_exponent)
        return {significand_ >> (min_normal_exponent - exponent_), sign};
    return {significand_, static_cast<std::uint16_t>(sign | (exponent_ + max_exponent))};
}

extended extended::decode(bits b) {
    const bool negative = (b.sign_exponent & 0x8000) != 0;
    const int biased = b.sign_exponent & 0x7FFF;
    if (biased == 0x7FFF) return infinity(negative);
    // Field 0 has the same scale as field 1, so its power comes from the smallest normal exponent.
    // exact then sets the top bit again.
    if (biased == 0) return A::exact(negative, b.significand, min_normal_exponent - 63);
    return A::exact(negative, b.significand, biased - max_exponent - 63);
}

int take_integer_digit(extended& m) {
    // Returns the integer part of m and leaves the rest times ten. The short way below takes
    // positive values from 1 up to, but not including, 2^31; others go through the general
    // operators.
    if (m.kind_ != extended::kind::finite || m.negative_ || m.exponent_ < 0 || m.exponent_ > 30) {
        const int digit = m.integer_part();
        m = (m - extended(digit)) * extended(10);
        return digit;
    }
    const int e = m.exponent_;
    const auto digit = static_cast<int>(m.significand_ >> (63 - e));
    // Shifts the integer bits out at the top, leaving the fraction scaled by 2^64.
    const std::uint64_t fraction = m.significand_ << (e + 1);  // the bits below the point
    // round must not be given zero, so an exact integer ends here with m set to zero.
    if (fraction == 0) {
        m = extended();
        return digit;
    }
    // The product is exact in 128 bits and is rounded once. For 3.25 the digit is 3, the fraction
    // 0.25 x 2^64, and m becomes 2.5.
    m = A::round(false, wide::multiply(fraction, 10), -64, false);
    return digit;
}

// Flips the sign of a zero too, which subtracting from zero would not do.
extended extended::operator-() const {
    extended x = *this;
    x.negative_ = !x.negative_;
    return x;
}

extended operator+(const extended& a, const extended& b) { return A::sum(a, b, false); }
extended operator-(const extended& a, const extended& b) { return A::sum(a, b, true); }
extended operator*(const extended& a, const extended& b) { return A::product(a, b); }
extended operator/(const extended& a, const extended& b) { return A::quotient(a, b); }

// Goes through the ordering, so the two zeros compare equal although their signs differ.
bool operator==(const extended& a, const extended& b) { return (a <=> b) == 0; }

// The ordering is weak because the two zeros are equivalent and yet can be told apart.
std::weak_ordering operator<=>(const extended& a, const extended& b) {
    if (a.is_zero() && b.is_zero()) return std::weak_ordering::equivalent;
    if (a.is_negative() != b.is_negative())
        return a.is_negative() ? std::weak_ordering::less : std::weak_ordering::greater;
    int magnitude = A::compare_magnitudes(a, b);
    // Of two negative values, the one with the larger magnitude is the smaller.
    if (a.is_negative()) magnitude = -magnitude;
    return magnitude < 0 ? std::weak_ordering::less
                         : magnitude > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

}  // namespace console
