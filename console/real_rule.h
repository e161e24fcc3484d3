// The number rules over any arithmetic with the extended format's
// operations: powers of ten, the scaling of the reader, the rounding to
// single precision and the rendering. The console instantiates them with its
// software `extended`; a tool checks them against a hardware format.
//
// The type E gives: construction from int, float and double, + - * /,
// comparisons, and the free functions infinity_of(E), is_infinite(E),
// binary_exponent(E), to_float(E) and take_integer_digit(E&), the digit
// step: the integer part, and m becoming (m - that part) x 10.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "console/real.h"

namespace console::rule {

// The largest n for which 10^n is finite in extended precision.
inline constexpr unsigned long long largest_power_of_ten = 4932;

template <class E>
E power_of_ten_by_squaring(unsigned long long n) {
    E result = 1;
    E square = 10;
    for (; n != 0; n >>= 1) {
        if (n & 1) result = result * square;
        if (n > 1) square = square * square;
    }
    return result;
}

// The powers that numbers meet most, formed once by the same squaring.
inline constexpr unsigned long long powers_kept = 64;

template <class E>
E power_of_ten(unsigned long long n) {
    if (n > largest_power_of_ten) return infinity_of(E{});
    static const auto kept = [] {
        std::array<E, powers_kept> table{};
        for (unsigned long long k = 0; k < powers_kept; ++k) table[k] = power_of_ten_by_squaring<E>(k);
        return table;
    }();
    return n < powers_kept ? kept[n] : power_of_ten_by_squaring<E>(n);
}

template <class E>
E scale_by_power_of_ten(E digits, long long exponent) {
    if (digits == 0) return digits;
    if (exponent >= 0) return digits * power_of_ten<E>(static_cast<unsigned long long>(exponent));
    const E divisor = power_of_ten<E>(0ULL - static_cast<unsigned long long>(exponent));
    return is_infinite(divisor) ? E(0) : digits / divisor;
}

template <class E>
float to_single_clamped(E value) {
    const E largest = std::numeric_limits<float>::max();
    if (value > largest) return std::numeric_limits<float>::max();
    if (value < -largest) return -std::numeric_limits<float>::max();
    return to_float(value);
}

// half_unit[k] is 5 x 10^-k as the nearest double: the rounding adds exactly
// that value, not the nearest extended one.
inline constexpr double half_unit[] = {
    5e0,   5e-1,  5e-2,  5e-3,  5e-4,  5e-5,  5e-6,  5e-7,  5e-8,  5e-9,  5e-10,
    5e-11, 5e-12, 5e-13, 5e-14, 5e-15, 5e-16, 5e-17, 5e-18, 5e-19, 5e-20, 5e-21,
};
static_assert(std::size(half_unit) > max_precision + 1);

template <class E>
char take_digit(E& mantissa) {
    return static_cast<char>('0' + take_integer_digit(mantissa));
}

template <class E>
void add_half_unit(E& mantissa, int& exponent, int position) {
    mantissa = mantissa + E(half_unit[position]);
    if (mantissa >= E(10)) {
        mantissa = mantissa / E(10);
        ++exponent;
    }
}

template <class E>
real_text render(float value, floatfield notation, int precision) {
    const int decimals = precision <= 0 ? 6 : std::min(precision, max_precision);
    real_text out;
    char* const first = out.data();
    char* p = first;
    const auto finish = [&] {
        out.resize(static_cast<std::size_t>(p - first));
        return out;
    };

    if (value < 0) {
        *p++ = '-';
        value = -value;
    }
    if (!std::isfinite(value)) {
        p = std::copy_n(std::isnan(value) ? "nan" : "inf", 3, p);
        return finish();
    }

    const E magnitude = value;
    int exponent = 0;
    E mantissa = 0;
    if (value != 0) {
        // The estimate lags the true decimal exponent by at most one, so the
        // mantissa it leaves lies in [1, 20).
        exponent = binary_exponent(magnitude) * 2466 / 8192;
        if (exponent > 0) mantissa = magnitude / power_of_ten<E>(static_cast<unsigned>(exponent));
        else if (exponent < 0) mantissa = magnitude * power_of_ten<E>(static_cast<unsigned>(-exponent));
        else mantissa = magnitude;
        if (mantissa < E(1)) {
            mantissa = mantissa * E(10);
            --exponent;
        }
    }

    // The notation is chosen on the estimate, before any rounding.
    const bool fixed = notation == floatfield::fixed ||
                       (notation == floatfield::none && exponent >= -4 && exponent <= decimals);
    if (fixed) {
        const int last_place = exponent + decimals;
        if (value != 0 && last_place >= 0 && last_place <= 20) add_half_unit(mantissa, exponent, last_place + 1);
        if (mantissa >= E(10)) {
            mantissa = mantissa / E(10);
            ++exponent;
        }
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i) *p++ = take_digit(mantissa);
        } else {
            *p++ = '0';
        }
        *p++ = '.';
        const int leading_zeros = exponent < 0 ? -(exponent + 1) : 0;
        for (int i = 0; i < decimals; ++i) *p++ = i < leading_zeros ? '0' : take_digit(mantissa);
    } else {
        if (value != 0) add_half_unit(mantissa, exponent, decimals + 1);
        *p++ = take_digit(mantissa);
        *p++ = '.';
        for (int i = 0; i < decimals; ++i) *p++ = take_digit(mantissa);
    }

    while (p[-1] == '0') --p;
    if (p[-1] == '.') --p;

    if (!fixed) {
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        const int shown = exponent < 0 ? -exponent : exponent;
        if (shown >= 100) *p++ = static_cast<char>('0' + shown / 100);
        *p++ = static_cast<char>('0' + shown / 10 % 10);
        *p++ = static_cast<char>('0' + shown % 10);
    }
    return finish();
}

}  // namespace console::rule
