// The one rounding of the extended format's arithmetic: to nearest, ties to
// even, in a binary format of at most 64 significant bits, with its
// subnormals. Every operation and every conversion of the format ends here,
// and so does the renderer's step from digit to digit.
#pragma once

#include <bit>
#include <cstdint>

#include "console/numbers/wide.h"

namespace console::rounding {

using wide::u128;

// The exponents of the extended format's largest finite and smallest normal
// values' leading bits.
inline constexpr int max_exponent = 16383;
inline constexpr int min_normal_exponent = -16382;

inline int bit_length(u128 x) {
    return x.hi != 0 ? 128 - std::countl_zero(x.hi) : 64 - std::countl_zero(x.lo);
}

// x >> s, and whether any bit shifted out was set.
inline u128 shift_right(u128 x, int s, bool& sticky) {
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

inline u128 add(u128 a, u128 b) {
    const std::uint64_t lo = a.lo + b.lo;
    return {a.hi + b.hi + (lo < a.lo ? 1 : 0), lo};
}

// A binary format to round to: `kept` significant bits (at most 64), and the
// exponent of the smallest normal value's leading bit, below which a result
// keeps fewer bits (a subnormal).
struct binary_format {
    int kept;
    int min_exponent;
};
inline constexpr binary_format extended_format{64, min_normal_exponent};

// A rounded value: x x 2^power, x with no more significant bits than the
// format keeps; 0 when the value rounded to zero.
struct rounded {
    u128 x;
    int power;
};

// x x 2^power, plus a fraction of its last unit when `sticky`, to the
// nearest value of the format, ties to even; an x of 0 stays 0. The result
// stays in x's frame (but for the deepest subnormals): the bits that do not
// fit are cleared and a unit is added where the rounding goes up, so that a
// carry needs no care.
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

}  // namespace console::rounding
