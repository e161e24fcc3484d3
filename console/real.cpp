/*
 * Rounds extended results to single precision, scales digits by powers of ten, and turns a single
 * into text. The renderer brings the value to a decimal mantissa and exponent, picks a notation,
 * adds half a unit at the last place shown, then peels digits off the mantissa. Those steps run in
 * extended precision, and their order decides the digits that come out. No state is kept between
 * calls.
 */
#include "console/real.h"

#include <algorithm>
#include <cmath>

namespace console {
namespace {

// Magnitudes from here on round to infinity in single precision: halfway
// between the largest single (2^128 - 2^104) and 2^128, ties going to 2^128.
constexpr extended rounds_to_single_infinity = 0x1p128L - 0x1p103L;

// The largest n for which 10^n is finite in extended precision.
constexpr unsigned long long largest_power_of_ten = 4932;

// half_unit[k] is 5 x 10^-k as the nearest double: the rounding adds exactly
// that value, not the nearest extended one.
constexpr double half_unit[] = {
    5e0,   5e-1,  5e-2,  5e-3,  5e-4,  5e-5,  5e-6,  5e-7,  5e-8,  5e-9,  5e-10,
    5e-11, 5e-12, 5e-13, 5e-14, 5e-15, 5e-16, 5e-17, 5e-18, 5e-19, 5e-20, 5e-21,
};
static_assert(std::size(half_unit) > max_precision + 1);

// The estimate lags the true decimal exponent by at most one, so the
// mantissa it leaves lies in [1, 20).
int decimal_exponent_estimate(extended magnitude) {
    const int binary_exponent = std::ilogb(magnitude);
    // 2466 / 8192 is close to log10(2), and the division truncates toward zero. 1000 has binary
    // exponent 9 and gives 2, leaving a mantissa of 10; 0.5 has -1 and gives 0, leaving 0.5, which
    // render lifts to 5.
    return binary_exponent * 2466 / 8192;
}

// Needs a mantissa below 10, or the character runs past '9'. 3.25 gives '3' and leaves 2.5.
char take_digit(extended& mantissa) {
    const int digit = static_cast<int>(mantissa);
    mantissa = (mantissa - digit) * 10;
    return static_cast<char>('0' + digit);
}

void add_half_unit(extended& mantissa, int& exponent, int position) {
    mantissa += half_unit[position];
    // Rounding can carry into a new digit: 9.996 + 0.005 becomes 1.0001 with the exponent one
    // higher.
    if (mantissa >= 10) {
        mantissa /= 10;
        ++exponent;
    }
}

}  // namespace

single& single::operator=(extended result) {
    // Tested before the store, so a throw leaves the old value in place. A NaN compares false here
    // and is stored.
    if (std::fabs(result) >= rounds_to_single_infinity) throw fp_overflow{};
    value_ = static_cast<float>(result);
    return *this;
}

extended power_of_ten(unsigned long long n) {
    if (n > largest_power_of_ten) return std::numeric_limits<extended>::infinity();
    extended result = 1;
    extended square = 10;
    for (; n != 0; n >>= 1) {
        if (n & 1) result *= square;
        // No square is formed past the top bit: for n = 4932 it would be 10^8192, beyond the
        // extended range.
        if (n > 1) square *= square;
    }
    return result;
}

extended scale_by_power_of_ten(extended digits, long long exponent) {
    // Zero leaves early, since zero times an infinite power would be NaN.
    if (digits == 0) return 0;
    if (exponent >= 0) return digits * power_of_ten(static_cast<unsigned long long>(exponent));
    // Negated as unsigned, so even the lowest exponent has a magnitude.
    const extended divisor = power_of_ten(0ULL - static_cast<unsigned long long>(exponent));
    return std::isinf(divisor) ? 0 : digits / divisor;
}

float to_single_clamped(extended value) {
    if (value > single_max) return std::numeric_limits<float>::max();
    if (value < -single_max) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

real_text render(float value, floatfield notation, int precision) {
    const int decimals = precision <= 0 ? 6 : std::min(precision, max_precision);
    real_text out;
    char* const first = out.chars_.data();
    char* p = first;
    const auto finish = [&] {
        out.size_ = static_cast<std::size_t>(p - first);
        return out;
    };

    extended magnitude = value;
    // Negative zero is not below zero, so it prints without a sign.
    if (magnitude < 0) {
        *p++ = '-';
        magnitude = -magnitude;
    }
    if (!std::isfinite(magnitude)) {
        p = std::copy_n(std::isnan(magnitude) ? "nan" : "inf", 3, p);
        return finish();
    }

    int exponent = 0;
    extended mantissa = 0;
    if (magnitude != 0) {
        exponent = decimal_exponent_estimate(magnitude);
        if (exponent > 0) mantissa = magnitude / power_of_ten(static_cast<unsigned>(exponent));
        else if (exponent < 0) mantissa = magnitude * power_of_ten(static_cast<unsigned>(-exponent));
        else mantissa = magnitude;
        // Truncation leaves some small values under 1: 0.05 is estimated at -1, giving 0.5, and
        // ends as 5 with exponent -2.
        if (mantissa < 1) {
            mantissa *= 10;
            --exponent;
        }
    }

    // The notation is chosen on the estimate, before any rounding.
    const bool fixed = notation == floatfield::fixed ||
                       (notation == floatfield::none && exponent >= -4 && exponent <= decimals);
    // 10000000 is estimated at 6, so with six decimals it still prints in fixed notation.
    if (fixed) {
        const int last_place = exponent + decimals;
        // The bound of 20 keeps the index within half_unit. 12.345 to two decimals has estimate 0,
        // so 0.005 is added and 12.35 becomes 1.235 with exponent 1.
        if (magnitude != 0 && last_place >= 0 && last_place <= 20)
            add_half_unit(mantissa, exponent, last_place + 1);
        // Still needed when the rounding was skipped, as the estimate may be one short.
        if (mantissa >= 10) {
            mantissa /= 10;
            ++exponent;
        }
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i) *p++ = take_digit(mantissa);
        } else {
            *p++ = '0';
        }
        *p++ = '.';
        // Exponent -2 gives one zero after the point, as in 0.05.
        const int leading_zeros = exponent < 0 ? -(exponent + 1) : 0;
        for (int i = 0; i < decimals; ++i) *p++ = i < leading_zeros ? '0' : take_digit(mantissa);
    } else {
        if (magnitude != 0) add_half_unit(mantissa, exponent, decimals + 1);
        *p++ = take_digit(mantissa);
        *p++ = '.';
        for (int i = 0; i < decimals; ++i) *p++ = take_digit(mantissa);
    }

    while (p[-1] == '0') --p;
    // The point stops the trimming above, so 100.000000 becomes 100 and not 1.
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

}  // namespace console
