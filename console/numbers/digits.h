// The renderer's digits of a value from 0 up to 10: each the integer part of
// the value, which then becomes that part's remainder times ten, rounded to
// the extended format. They are taken step by step as the rule says, or all
// at once from one exact product where that gives the same digits.
#pragma once

#include "console/numbers/extended.h"

namespace console {

// `count` times the integer part of m as a character, m becoming
// (m - part) x 10, with the one rounding of the product (in a copy: m itself
// stays).
void take_digits(const extended& m, char* digits, int count);

// The digits at once serve m from 1 up to 10, and this many at most.
inline constexpr int digits_at_once_limit = 16;

// The first `count` digits of m's exact decimal expansion, the integer part
// of m x 10^(count - 1), where they are the digits of the steps. Where the
// rest of that product lies within 10^(count - 1) x 2^-60 of 0 or of 1, the
// steps' roundings might have carried a digit across the boundary: false,
// with nothing written, unless the steps round nothing (a fraction of at
// most 60 bits).
bool digits_at_once(digit_and_fraction m, char* digits, int count);

}  // namespace console
