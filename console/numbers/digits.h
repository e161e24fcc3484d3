// The renderer's digits of a mantissa from 0 up to 10, in a fixed point of
// their own: each digit the integer part of the value, which then becomes
// that part's remainder times ten, rounded to the extended format. The
// arithmetic the rules run on gives only the mantissa's significand and
// exponent; everything after that is here, in integers.
#pragma once

#include <cstdint>

#include "console/numbers/rounding.h"
#include "console/numbers/wide.h"

namespace console {

// A value below 16 in the digits' fixed point: its integer part and the 64
// bits below its point, digit + fraction x 2^-64.
struct digit_and_fraction {
    int digit;
    std::uint64_t fraction;

    // The next digit and its fraction: the rule's step from digit to digit,
    // (value - digit) x 10, which is the fraction times ten, rounded to the
    // extended format. The product is below 10 x 2^64, and its rounding
    // stays in the product's frame.
    digit_and_fraction next() const {
        const rounding::rounded r =
            rounding::round_to_nearest<rounding::extended_format>(wide::multiply(fraction, 10), -64, false);
        return {static_cast<int>(r.x.hi), r.x.lo};
    }
};

// significand x 2^(exponent - 63), the significand's top bit set, in the
// fixed point, exactly: for an exponent from -1 to 3, the values from 1/2 up
// to 16. (A smaller value may have bits below 2^-64.)
constexpr digit_and_fraction fixed_point(int exponent, std::uint64_t significand) {
    if (exponent < 0) return {0, significand};
    return {static_cast<int>(significand >> (63 - exponent)), significand << (exponent + 1)};
}

// The next `count` digits of m, as the rule's steps give them, and what
// the steps leave of m after them: the digits that follow start there.
digit_and_fraction take_digits(digit_and_fraction m, char* digits, int count);

}  // namespace console
