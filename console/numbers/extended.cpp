#include "console/numbers/extended.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace console {

// ---------------------------------------------------------------- wide

namespace wide {

u128 portable_multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32;
    const std::uint64_t b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
    const std::uint64_t lo_lo = a_lo * b_lo;
    const std::uint64_t hi_lo = a_hi * b_lo;
    const std::uint64_t lo_hi = a_lo * b_hi;
    const std::uint64_t hi_hi = a_hi * b_hi;
    const std::uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFF) + lo_hi;
    return {hi_hi + (hi_lo >> 32) + (middle >> 32), (middle << 32) | (lo_lo & 0xFFFFFFFF)};
}

// Long division in base 2^32 (Knuth's algorithm D for a two-digit divisor).
quotient portable_divide(u128 n, std::uint64_t d) {
    constexpr std::uint64_t base = 1ULL << 32;
    const int s = std::countl_zero(d);
    d <<= s;
    const std::uint64_t hi = s == 0 ? n.hi : (n.hi << s) | (n.lo >> (64 - s));
    const std::uint64_t lo = n.lo << s;
    const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFF;
    const std::uint64_t n1 = lo >> 32, n0 = lo & 0xFFFFFFFF;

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
    const std::uint64_t rest = ((hi << 32) | n1) - q1 * d;
    const std::uint64_t q0 = digit(rest, n0);
    const std::uint64_t r = ((rest << 32) | n0) - q0 * d;
    return {(q1 << 32) | q0, r >> s};
}

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 native_u128;

u128 multiply(std::uint64_t a, std::uint64_t b) {
    const native_u128 p = static_cast<native_u128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
}
quotient divide(u128 n, std::uint64_t d) {
    const native_u128 x = (static_cast<native_u128>(n.hi) << 64) | n.lo;
    const auto q = static_cast<std::uint64_t>(x / d);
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

constexpr int max_exponent = 16383;
constexpr int min_normal_exponent = -16382;

int bit_length(u128 x) {
    return x.hi != 0 ? 128 - std::countl_zero(x.hi) : 64 - std::countl_zero(x.lo);
}

// x >> s, and whether any bit shifted out was set.
u128 shift_right(u128 x, int s, bool& sticky) {
    if (s == 0) return x;
    if (s >= 128) {
        sticky = sticky || x.hi != 0 || x.lo != 0;
        return {0, 0};
    }
    if (s >= 64) {
        sticky = sticky || x.lo != 0 || (s > 64 && (x.hi << (128 - s)) != 0);
        return {0, x.hi >> (s - 64)};
    }
    sticky = sticky || (x.lo << (64 - s)) != 0;
    return {x.hi >> s, (x.lo >> s) | (x.hi << (64 - s))};
}

u128 add(u128 a, u128 b) {
    const std::uint64_t lo = a.lo + b.lo;
    return {a.hi + b.hi + (lo < a.lo ? 1 : 0), lo};
}

u128 subtract(u128 a, u128 b) {
    return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
}

bool is_zero(u128 x) { return x.hi == 0 && x.lo == 0; }

// A binary format to round to: `kept` significant bits (at most 64), and the
// exponent of the smallest normal value's leading bit, below which a result
// keeps fewer bits (a subnormal).
struct binary_format {
    int kept;
    int min_exponent;
};
constexpr binary_format extended_format{64, min_normal_exponent};
constexpr binary_format single_format{24, -126};

// A rounded value: x x 2^power, x with no more significant bits than the
// format keeps; 0 when the value rounded to zero.
struct rounded {
    u128 x;
    int power;
};

// The one rounding of the arithmetic: x x 2^power, where x is not zero, plus
// a fraction of its last unit when `sticky`, to the nearest value of the
// format, ties to even. Every operation and every conversion ends here. The
// result stays in x's frame (but for the deepest subnormals): the bits that
// do not fit are cleared and a unit is added where the rounding goes up, so
// that a carry needs no care.
template <binary_format format>
inline rounded round_to_nearest(u128 x, int power, bool sticky) {
    const int length = bit_length(x);
    const int top = power + length - 1;  // the exponent of x's leading bit
    // The bits that do not fit: those beyond `kept`, and more below the
    // normal range, where the unit stays that of the smallest normal.
    int cut = length - format.kept;
    if (top < format.min_exponent) cut += format.min_exponent - top;
    if (cut > 64) {
        // The deepest subnormals, whose unit lies above x's low word: x moves
        // down into the frame of that unit first, what it loses kept sticky.
        x = shift_right(x, cut - 64, sticky);
        power += cut - 64;
        cut = 64;
    }
    cut = cut < 0 ? 0 : cut;
    const std::uint64_t dropped = cut == 0 ? 0 : ~0ULL >> (64 - cut);
    const std::uint64_t half = dropped ^ (dropped >> 1);
    const u128 unit = cut == 64 ? u128{1, 0} : u128{0, dropped + 1};
    const bool odd = ((x.hi & unit.hi) | (x.lo & unit.lo)) != 0;
    // Up past half, and at half to even; the unit goes in through a mask.
    const bool up = (x.lo & half) != 0 && (sticky || (x.lo & (dropped >> 1)) != 0 || odd);
    const std::uint64_t if_up = 0 - static_cast<std::uint64_t>(up);
    return {add({x.hi, x.lo & ~dropped}, {unit.hi & if_up, unit.lo & if_up}), power};
}

int leading_zeros(u128 x) {
    return x.hi != 0 ? std::countl_zero(x.hi) : 64 + std::countl_zero(x.lo);
}

// The top 64 bits of x from its leading one, for an x of at most 64
// significant bits.
std::uint64_t leading_word(u128 x, int lz) {
    return lz >= 64 ? x.lo << (lz - 64) : (x.hi << lz) | ((x.lo >> 1) >> (63 - lz));
}

}  // namespace

struct extended_arithmetic {
    static extended zero(bool negative) {
        extended x;
        x.negative_ = negative;
        return x;
    }

    // The value m x 2^power, exactly, for an integer m.
    static extended exact(bool negative, std::uint64_t m, int power) { return {negative, m, power}; }

    // The nearest extended value to x x 2^power (and a fraction of its last
    // unit when `sticky`), x not zero.
    static extended nearest(bool negative, u128 x, int power, bool sticky) {
        const rounded r = round_to_nearest<extended_format>(x, power, sticky);
        if (is_zero(r.x)) return zero(negative);
        const int lz = leading_zeros(r.x);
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
        return nearest(negative, add(a, b), big.exponent_ - 126, sticky);
    }

    static extended subtract_magnitudes(bool negative, const extended& big, const extended& small) {
        bool sticky = false;
        const u128 a{big.significand_ >> 1, big.significand_ << 63};
        const u128 b = shift_right({small.significand_ >> 1, small.significand_ << 63},
                                   big.exponent_ - small.exponent_, sticky);
        // a - (b + a fraction) is (a - b - 1) + another fraction.
        u128 difference = subtract(a, b);
        if (sticky) difference = subtract(difference, {0, 1});
        if (is_zero(difference) && !sticky) return zero(false);
        return nearest(negative, difference, big.exponent_ - 126, sticky);
    }

    static extended sum(const extended& a, const extended& b, bool negate_b) {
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

    static float to_float(const extended& x) {
        std::uint32_t pattern = x.negative_ ? 0x80000000u : 0;
        if (x.kind_ == extended::kind::infinite) pattern |= 0x7F800000u;
        if (x.kind_ == extended::kind::finite) {
            const rounded r = round_to_nearest<single_format>({0, x.significand_}, x.exponent_ - 63, false);
            if (!is_zero(r.x)) {
                const int lz = leading_zeros(r.x);
                const int top = r.power + 127 - lz;
                if (top > 127) pattern |= 0x7F800000u;
                else if (top >= -126)
                    pattern |= static_cast<std::uint32_t>(top + 127) << 23 |
                               static_cast<std::uint32_t>((leading_word(r.x, lz) >> 40) & 0x7FFFFF);
                else {  // a subnormal: its multiple of 2^-149, exactly
                    bool none = false;
                    pattern |= static_cast<std::uint32_t>(shift_right(r.x, -149 - r.power, none).lo);
                }
            }
        }
        float f;
        std::memcpy(&f, &pattern, sizeof f);
        return f;
    }

    // A value from 0 up to 10 as its integer part and the bits below the
    // point, fraction x 2^-64; true when it is exactly that.
    static bool split(const extended& m, int& digit, std::uint64_t& fraction) {
        digit = 0;
        fraction = 0;
        if (m.kind_ == extended::kind::zero) return true;
        const int e = m.exponent_;
        if (e < -1) return false;  // bits below 2^-64
        digit = e < 0 ? 0 : static_cast<int>(m.significand_ >> (63 - e));
        fraction = e < 0 ? m.significand_ : m.significand_ << (e + 1);
        return true;
    }

    // The digits step by step, as the rule takes them.
    static void digits_step_by_step(extended m, char* digits, int count) {
        // Below 1/2 a step is the plain product m x 10, until m has no bits
        // below 2^-64.
        int digit = 0;
        std::uint64_t fraction = 0;
        int i = 0;
        for (; i < count && !split(m, digit, fraction); ++i) {
            digits[i] = '0';
            m = nearest(false, wide::multiply(m.significand_, 10), m.exponent_ - 63, false);
        }
        // From here m is digit + fraction x 2^-64, and stays so: a step's
        // product, rounded, keeps no bits below 2^-64, and is too large for
        // another frame.
        for (; i < count; ++i) {
            digits[i] = static_cast<char>('0' + digit);
            if (fraction == 0) {
                digit = 0;
                continue;
            }
            const rounded r = round_to_nearest<extended_format>(wide::multiply(fraction, 10), -64, false);
            digit = static_cast<int>(r.x.hi);
            fraction = r.x.lo;
        }
    }

    static constexpr int digits_at_once_limit = 16;

    // The same digits as the steps give, from one exact product, for m from
    // 1 up to 10: the first `count` digits of m's exact decimal expansion,
    // the integer part of m x 10^(count - 1). They agree when the steps
    // round nothing away: when m's fraction has at most 60 bits, each step's
    // product holds one bit fewer, and always fits. Otherwise each step's
    // rounding moves m by at most 2^-61, and the error after k steps stays
    // below 10^k x 2^-61 / 9; a digit can differ only where the exact
    // expansion passes within that of a digit boundary, and then the rest
    // after the last digit lies within 10^(count - 1) x 2^-60 of 0 or of 1.
    // False, with nothing written, when the rest says so.
    static bool digits_at_once(const extended& m, char* digits, int count) {
        if (m.kind_ != extended::kind::finite || m.exponent_ < 0 || m.exponent_ > 3 || count > digits_at_once_limit)
            return false;
        static constexpr auto powers = [] {
            std::array<std::uint64_t, digits_at_once_limit> p{};
            std::uint64_t power = 1;
            for (auto& entry : p) {
                entry = power;
                power *= 10;
            }
            return p;
        }();
        const int e = m.exponent_;
        const std::uint64_t scale = powers[static_cast<std::size_t>(count - 1)];
        const u128 product = wide::multiply(m.significand_, scale);
        const int point = 63 - e;  // m x 10^(count - 1) is product x 2^-point
        const std::uint64_t whole = (product.hi << (64 - point)) | (product.lo >> point);
        const std::uint64_t unit = 1ULL << point;
        const std::uint64_t rest = product.lo & (unit - 1);
        const bool exact_steps = (m.significand_ << (e + 1) & 0xF) == 0;
        const std::uint64_t margin = scale << (3 - e);  // 10^(count - 1) x 2^-60
        if (!exact_steps && (rest <= margin || rest >= unit - margin)) return false;
        if (count > 8) {
            write_decimal(static_cast<std::uint32_t>(whole / 100000000), digits, count - 8);
            write_decimal(static_cast<std::uint32_t>(whole % 100000000), digits + count - 8, 8);
        } else {
            write_decimal(static_cast<std::uint32_t>(whole), digits, count);
        }
        return true;
    }

    // The last `count` decimal digits of a value, count at most 8, two at a
    // time.
    static void write_decimal(std::uint32_t value, char* digits, int count) {
        static constexpr auto pairs = [] {
            std::array<char, 200> p{};
            for (std::size_t i = 0; i < 100; ++i) {
                p[2 * i] = static_cast<char>('0' + i / 10);
                p[2 * i + 1] = static_cast<char>('0' + i % 10);
            }
            return p;
        }();
        for (; count >= 2; count -= 2) {
            std::memcpy(digits + count - 2, &pairs[2 * (value % 100)], 2);
            value /= 100;
        }
        if (count == 1) digits[0] = static_cast<char>('0' + value % 10);
    }

    static void take_digits(const extended& m, char* digits, int count) {
        if (count > 0 && !digits_at_once(m, digits, count)) digits_step_by_step(m, digits, count);
    }
};

// ---------------------------------------------------------------- extended

using arithmetic = extended_arithmetic;

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "the conversions read the IEEE 754 encodings");

int extended::integer_part() const {
    if (kind_ != kind::finite || exponent_ < 0) return 0;
    const auto magnitude = static_cast<int>(significand_ >> (63 - exponent_));
    return negative_ ? -magnitude : magnitude;
}

float extended::nearest_single(extended x) { return arithmetic::to_float(x); }

extended::bits extended::encode() const {
    const std::uint16_t sign = negative_ ? 0x8000 : 0;
    switch (kind_) {
    case kind::zero: return {0, sign};
    case kind::infinite: return {1ULL << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
    case kind::finite: break;
    }
    if (exponent_ < min_normal_exponent)
        return {significand_ >> (min_normal_exponent - exponent_), sign};
    return {significand_, static_cast<std::uint16_t>(sign | (exponent_ + max_exponent))};
}

extended extended::decode(bits b) {
    const bool negative = (b.sign_exponent & 0x8000) != 0;
    const int biased = b.sign_exponent & 0x7FFF;
    if (biased == 0x7FFF) return infinity(negative);
    if (biased == 0) return arithmetic::exact(negative, b.significand, min_normal_exponent - 63);
    return arithmetic::exact(negative, b.significand, biased - max_exponent - 63);
}

void take_digits(const extended& m, char* digits, int count) { arithmetic::take_digits(m, digits, count); }

extended operator+(extended a, extended b) { return arithmetic::sum(a, b, false); }
extended operator-(extended a, extended b) { return arithmetic::sum(a, b, true); }
extended operator*(extended a, extended b) { return arithmetic::product(a, b); }
extended operator/(extended a, extended b) { return arithmetic::quotient(a, b); }

}  // namespace console
