// The hardware's own extended format, where it has one (x86's 80-bit long
// double, with the precision control at 64 bits), as the number rules'
// arithmetic: the checks compare the console's software format with it.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "console/numbers/real_rule.h"
#include "extended_encoding.h"

namespace hardware {

inline constexpr bool has_the_format =
    std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384;

using bits = console::extended_encoding::bits;

inline long double to_hardware(bits b) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &b.significand, 8);
    std::memcpy(bytes + 8, &b.sign_exponent, 2);
    long double x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
}

// What a check program says where there is nothing to compare with, and
// its exit status: skipped.
inline int nothing_to_compare_with() {
    std::puts("this platform's long double is not the 80-bit extended format: nothing to compare with");
    return 77;
}

// The renderer's digits as the rule's steps give them on the hardware: the
// integer part of m, m becoming (m - part) x 10, `count` times; and m after
// them.
inline long double digits_by_steps(long double m, char* digits, int count) {
    for (int i = 0; i < count; ++i) {
        const int digit = static_cast<int>(m);
        digits[i] = static_cast<char>('0' + digit);
        m = (m - digit) * 10;
    }
    return m;
}

inline bits from_hardware(long double x) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &x, sizeof x);
    bits b;
    std::memcpy(&b.significand, bytes, 8);
    std::memcpy(&b.sign_exponent, bytes + 8, 2);
    return b;
}

}  // namespace hardware

template <>
struct console::rule::operations<long double> {
    static long double infinity() { return std::numeric_limits<long double>::infinity(); }
    static int binary_exponent(long double x) { return std::ilogb(x); }
    // The encoding's own, brought to the top in a subnormal.
    static std::uint64_t significand(long double x) {
        const std::uint64_t bits = hardware::from_hardware(x).significand;
        return bits << std::countl_zero(bits);
    }
    static float to_float(long double x) { return static_cast<float>(x); }
};
static_assert(console::rule::number_arithmetic<long double>);
