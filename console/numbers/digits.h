// The renderer's digits of a mantissa from 0 up to 10, in a fixed point of
// their own: each digit the integer part of the value, which then becomes
// that part's remainder times ten, rounded to the extended format. The
// arithmetic the rules run on gives only the mantissa's significand and
// exponent; everything after that is here, in integers. It is inline: a
// number's digits come in two or three pieces, and only the last piece's
// rest goes unused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
// fixed point, exactly. Only for an exponent from -1 to 3, the values from
// 1/2 up to 16, which is all a normalised mantissa can be: a smaller value
// could have bits below 2^-64, which the fixed point has no room for.
constexpr digit_and_fraction fixed_point(int exponent, std::uint64_t significand) {
    if (exponent < 0) return {0, significand};
    return {static_cast<int>(significand >> (63 - exponent)), significand << (exponent + 1)};
}

namespace expansion {

// The last `count` decimal digits of a value, count at most 8, two at a time.
inline void write_decimal(std::uint32_t value, char* digits, int count) {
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

// The next `count` digits of a fraction's exact decimal expansion, and the
// fraction after them: k digits are the integer part of fraction x 10^k /
// 2^64, and what is left below it is the fraction after them; eight at a
// time.
inline std::uint64_t write(std::uint64_t fraction, char* digits, int count) {
    static constexpr auto powers = [] {
        std::array<std::uint64_t, 9> p{};
        std::uint64_t power = 1;
        for (auto& entry : p) {
            entry = power;
            power *= 10;
        }
        return p;
    }();
    for (; count > 0; count -= 8, digits += 8) {
        const int block = count < 8 ? count : 8;
        const wide::u128 product = wide::multiply(fraction, powers[static_cast<std::size_t>(block)]);
        write_decimal(static_cast<std::uint32_t>(product.hi), digits, block);
        fraction = product.lo;
    }
    return fraction;
}

}  // namespace expansion

// The next `count` digits of m, as the rule's steps give them, and what
// the steps leave of m after them: the digits that follow start there.
//
// A step rounds only the lowest bits of its product, at most four below
// 2^-60 (the product is below 10 x 2^64), and leaves them zero; the product
// of a fraction whose lowest three bits are zero has four, and so does its
// rounding, exactly. So once the lowest three are zero no step rounds any
// more: the rest are the digits of the fraction's exact expansion. Each step
// adds a zero bit at the bottom, so that comes after three steps at most.
inline digit_and_fraction take_digits(digit_and_fraction m, char* digits, int count) {
    for (; count > 0 && (m.fraction & 7) != 0; --count) {
        *digits++ = static_cast<char>('0' + m.digit);
        m = m.next();
    }
    if (count <= 0) return m;
    *digits = static_cast<char>('0' + m.digit);
    const std::uint64_t rest = expansion::write(m.fraction, digits + 1, count - 1);
    // The next step, exact like those before it.
    const wide::u128 next = wide::multiply(rest, 10);
    return {static_cast<int>(next.hi), next.lo};
}

}  // namespace console
