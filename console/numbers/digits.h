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

// The at-once way, for m from 1 up to 10 and at most this many digits.
inline constexpr int digits_at_once_limit = 16;

// The first `count` digits of m's exact decimal expansion, the integer part
// of m x 10^(count - 1), when they are the digits the steps give. False, with
// nothing written, where the expansion passes within 10^(count - 1) x 2^-60
// of a digit boundary after its last digit, so that the steps' roundings
// might have carried them across it; then the steps are taken.
bool digits_at_once(digit_and_fraction m, char* digits, int count);

}  // namespace console
