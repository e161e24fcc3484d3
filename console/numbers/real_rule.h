// The number rules over any arithmetic with the extended format's
// operations: powers of ten, the value of a typed number and the rendering.
// The console instantiates them with its software `extended`; the checks run
// them on the hardware's own format too, and compare.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

#include "console/numbers/digits.h"
#include "console/numbers/real.h"

namespace console::rule {

// What the rules ask of an arithmetic beyond its operators, one
// specialisation for each type.
template <class E>
struct operations;

// An arithmetic the rules run on: construction from int, float and double,
// + - * / and comparisons, and in operations<E>:
//   infinity()          the positive infinity
//   binary_exponent(x)  the exponent of x's leading bit (ilogb), x finite, not 0
//   significand(x)      the 64 bits of x's significand, its leading bit the
//                       top one: x = significand x 2^(binary_exponent(x) - 63),
//                       x finite, not 0
//   to_float(x)         the nearest single-precision value, infinite beyond its range
// The rendering takes its digits from the significand itself (digits.h).
template <class E>
concept number_arithmetic = requires(const E x, int i, float f, double d) {
    E(i);
    E(f);
    E(d);
    { x + x } -> std::convertible_to<E>;
    { x - x } -> std::convertible_to<E>;
    { x * x } -> std::convertible_to<E>;
    { x / x } -> std::convertible_to<E>;
    { -x } -> std::convertible_to<E>;
    { x < x } -> std::convertible_to<bool>;
    { x > x } -> std::convertible_to<bool>;
    { x >= x } -> std::convertible_to<bool>;
    { x == x } -> std::convertible_to<bool>;
    { operations<E>::infinity() } -> std::same_as<E>;
    { operations<E>::binary_exponent(x) } -> std::same_as<int>;
    { operations<E>::significand(x) } -> std::same_as<std::uint64_t>;
    { operations<E>::to_float(x) } -> std::same_as<float>;
};

template <>
struct operations<extended> {
    static extended infinity() { return extended::infinity(); }
    static int binary_exponent(const extended& x) { return x.binary_exponent(); }
    static std::uint64_t significand(const extended& x) { return x.significand(); }
    static float to_float(const extended& x) { return x.to_float(); }
};

// ---------------------------------------------------------------- powers of ten

// The largest n for which 10^n is finite in extended precision.
inline constexpr unsigned long long largest_power_of_ten = 4932;

// 10^n by repeated squaring of 10, multiplying into 1 for each set bit of n
// from the lowest up.
template <number_arithmetic E>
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

template <number_arithmetic E>
const std::array<E, powers_kept>& kept_powers_of_ten() {
    static const auto kept = [] {
        std::array<E, powers_kept> table{};
        for (std::size_t k = 0; k < powers_kept; ++k) table[k] = power_of_ten_by_squaring<E>(k);
        return table;
    }();
    return kept;
}

// 10^n, infinite beyond the extended range.
template <number_arithmetic E>
inline E power_of_ten(unsigned long long n) {
    if (n > largest_power_of_ten) return operations<E>::infinity();
    return n < powers_kept ? kept_powers_of_ten<E>()[static_cast<std::size_t>(n)] : power_of_ten_by_squaring<E>(n);
}

// ---------------------------------------------------------------- reading

// The scaling of a typed number's digits by 10^exponent. A multiplier beyond
// the extended range makes the value infinite. A divisor beyond it is
// applied in two steps, 10^4932 and then the rest, so that only a magnitude
// that is itself too small becomes 0 (as it does when the rest is beyond the
// range too).
template <number_arithmetic E>
E scale_by_power_of_ten(E digits, long long exponent) {
    if (digits == E(0)) return digits;
    if (exponent >= 0) return digits * power_of_ten<E>(static_cast<unsigned long long>(exponent));
    unsigned long long divisor_exponent = 0ULL - static_cast<unsigned long long>(exponent);
    if (divisor_exponent > largest_power_of_ten) {
        digits = digits / power_of_ten<E>(largest_power_of_ten);
        divisor_exponent -= largest_power_of_ten;
    }
    return digits / power_of_ten<E>(divisor_exponent);
}

// A typed number's value: its digits x 10^exponent, with its sign, rounded
// to single precision and clamped to the largest finite single (every value
// that rounds beyond it lies above it).
template <number_arithmetic E>
float typed_value(const E& digits, long long exponent, bool negative) {
    E value = scale_by_power_of_ten(digits, exponent);
    if (negative) value = -value;
    const float rounded = operations<E>::to_float(value);
    if (std::isinf(rounded)) return std::copysign(std::numeric_limits<float>::max(), rounded);
    return rounded;
}

// ---------------------------------------------------------------- rendering
//
// The steps are declared inline, which compilers take as a hint: inlined
// into `render`, the mantissa stays in registers from step to step.

// A magnitude as mantissa x 10^exponent.
template <class E>
struct decimal {
    E mantissa;
    int exponent;
};

// Normalisation: the exponent estimate from the binary exponent,
// (B x 2466) / 8192, and the mantissa that dividing by that power of ten
// leaves, brought up to 1 or more. The estimate lags the true decimal
// exponent by at most one, so the mantissa lies in [1, 20).
template <number_arithmetic E>
inline decimal<E> normalise(const E& magnitude) {
    if (magnitude == E(0)) return {E(0), 0};
    int exponent = operations<E>::binary_exponent(magnitude) * 2466 / 8192;
    E mantissa = magnitude;
    if (exponent > 0) mantissa = magnitude / power_of_ten<E>(static_cast<unsigned>(exponent));
    else if (exponent < 0) mantissa = magnitude * power_of_ten<E>(static_cast<unsigned>(-exponent));
    if (mantissa < E(1)) {
        mantissa = mantissa * E(10);
        --exponent;
    }
    return {mantissa, exponent};
}

// The notation: general notation is fixed for estimates from -4 up to the
// number of decimals, chosen before any rounding.
inline bool shows_fixed(floatfield notation, int exponent) {
    if (notation == floatfield::none) return exponent >= -4 && exponent <= shown_decimals;
    return notation == floatfield::fixed;
}

// A mantissa of 10 or more moves the point by one place.
template <number_arithmetic E>
inline void bring_below_ten(decimal<E>& d) {
    if (d.mantissa >= E(10)) {
        d.mantissa = d.mantissa / E(10);
        ++d.exponent;
    }
}

// Fixed notation rounds only where its last decimal lies at most this many
// places after the mantissa's first digit.
inline constexpr int deepest_rounded_place = 20;

// half_unit[k] is half a unit of the digit k places after the mantissa's
// first, 5 x 10^-(k + 1), as the nearest double: the rounding adds exactly
// that value, not the nearest extended one.
inline constexpr double half_unit[] = {
    5e-1,  5e-2,  5e-3,  5e-4,  5e-5,  5e-6,  5e-7,  5e-8,  5e-9,  5e-10, 5e-11,
    5e-12, 5e-13, 5e-14, 5e-15, 5e-16, 5e-17, 5e-18, 5e-19, 5e-20, 5e-21,
};
static_assert(std::size(half_unit) == deepest_rounded_place + 1 && shown_decimals <= deepest_rounded_place);

// The half unit of the mantissa's digit `place` places after its first.
template <number_arithmetic E>
inline void add_half_unit(decimal<E>& d, int place) {
    d.mantissa = d.mantissa + E(half_unit[place]);
    bring_below_ten(d);
}

// Rounding for fixed notation: half a unit of the last decimal shown, when
// it lies no deeper than that. Without it, a mantissa the estimate left at
// 10 or more still moves one place.
template <number_arithmetic E>
inline void round_for_fixed(decimal<E>& d, bool zero) {
    const int last_place = d.exponent + shown_decimals;
    if (!zero && last_place >= 0 && last_place <= deepest_rounded_place) add_half_unit(d, last_place);
    bring_below_ten(d);
}

// Rounding for scientific notation: half a unit of the last decimal shown.
// A mantissa the estimate left at 10 or more gets it one place lower.
template <number_arithmetic E>
inline void round_for_scientific(decimal<E>& d, bool zero) {
    if (!zero) add_half_unit(d, shown_decimals);
}

// The layouts take the mantissa's digits where they stand, in the order they
// are shown: take(out, count) writes the next `count` of them at out and
// gives the end.

// The fixed body: the integer digits, or "0" below 1; the point; the
// decimals, zeros first when the exponent is below -1.
template <class TakeDigits>
inline char* lay_out_fixed(TakeDigits& take, int exponent, char* out) {
    if (exponent >= 0) out = take(out, exponent + 1);
    else *out++ = '0';
    *out++ = '.';
    const int zeros = std::min(shown_decimals, exponent < 0 ? -(exponent + 1) : 0);
    out = std::fill_n(out, zeros, '0');
    return take(out, shown_decimals - zeros);
}

// The scientific body: one digit, the point and the decimals.
template <class TakeDigits>
inline char* lay_out_scientific(TakeDigits& take, char* out) {
    out = take(out, 1);
    *out++ = '.';
    return take(out, shown_decimals);
}

// Trailing zeros after the point go, and then the point if it is last.
// The body always has its point, so the zeros stop there.
inline char* trim(char* end) {
    while (end[-1] == '0') --end;
    return end[-1] == '.' ? end - 1 : end;
}

// The scientific suffix: "e", the exponent's sign and two digits; a single's
// decimal exponent never has more.
inline char* write_exponent(int exponent, char* out) {
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int shown = exponent < 0 ? -exponent : exponent;
    *out++ = static_cast<char>('0' + shown / 10);
    *out++ = static_cast<char>('0' + shown % 10);
    return out;
}

// A mantissa in the fixed point of the digits: 0, or one from 1/2 up to 16
// (those of the rendering are from 1 up to 10).
template <number_arithmetic E>
inline digit_and_fraction fixed_point_of(const E& mantissa) {
    if (mantissa == E(0)) return {0, 0};
    return fixed_point(operations<E>::binary_exponent(mantissa), operations<E>::significand(mantissa));
}

// A value as it is to be shown, all but its digits: the sign, the notation,
// the exponent, and the mantissa the digits come from, rounded for the
// notation, in their fixed point.
struct to_show {
    bool negative;
    bool fixed;
    int exponent;
    digit_and_fraction mantissa;
};

// Normalise, choose the notation, round.
template <number_arithmetic E>
inline to_show prepare(float value, floatfield notation) {
    const bool negative = value < 0;
    const float magnitude = negative ? -value : value;
    const bool zero = magnitude == 0;
    decimal<E> d = normalise(E(magnitude));
    const bool fixed = shows_fixed(notation, d.exponent);
    if (fixed) round_for_fixed(d, zero);
    else round_for_scientific(d, zero);
    return {negative, fixed, d.exponent, fixed_point_of(d.mantissa)};
}

// The text: the sign, the body in its notation with the digits that take
// gives, trimmed, and in scientific notation the exponent.
template <class TakeDigits>
inline real_text lay_out(const to_show& shown, TakeDigits take) {
    real_text text;
    char* const first = text.data();
    char* out = first;
    if (shown.negative) *out++ = '-';
    if (shown.fixed) out = trim(lay_out_fixed(take, shown.exponent, out));
    else out = write_exponent(shown.exponent, trim(lay_out_scientific(take, out)));
    text.resize(static_cast<std::size_t>(out - first));
    return text;
}

template <number_arithmetic E>
real_text render(float value, floatfield notation) {
    const to_show shown = prepare<E>(value, notation);
    digit_and_fraction rest = shown.mantissa;
    return lay_out(shown, [&rest](char* out, int count) {
        rest = take_digits(rest, out, count);
        return out + count;
    });
}

}  // namespace console::rule
