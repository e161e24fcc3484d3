#include "console/numbers/digits.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "console/numbers/wide.h"

namespace console {
namespace {

// The steps themselves.
void digits_step_by_step(digit_and_fraction m, char* digits, int count) {
    for (int i = 0; i < count; ++i) {
        digits[i] = static_cast<char>('0' + m.digit);
        m = m.next();
    }
}

// The last `count` decimal digits of a value, count at most 8, two at a time.
void write_decimal(std::uint32_t value, char* digits, int count) {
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

// The digits agree with the steps' when the steps round nothing away: when
// m's fraction has at most 60 bits, each step's product holds one bit fewer,
// and always fits. Otherwise each step's rounding moves m by at most 2^-61,
// and the error after k steps stays below 10^k x 2^-61 / 9; a digit can
// differ only where the exact expansion passes within that of a digit
// boundary, and then the rest after the last digit lies within
// 10^(count - 1) x 2^-61 / 9 of 0 or of 1: an eighteenth of the margin.
inline bool at_once(digit_and_fraction m, char* digits, int count) {
    if (m.digit == 0 || count > digits_at_once_limit) return false;
    static constexpr auto powers = [] {
        std::array<std::uint64_t, digits_at_once_limit> p{};
        std::uint64_t power = 1;
        for (auto& entry : p) {
            entry = power;
            power *= 10;
        }
        return p;
    }();
    // m x 10^(count - 1) is whole + rest x 2^-64.
    const std::uint64_t scale = powers[static_cast<std::size_t>(count - 1)];
    const wide::u128 product = wide::multiply(m.fraction, scale);
    const std::uint64_t whole = static_cast<std::uint64_t>(m.digit) * scale + product.hi;
    const std::uint64_t rest = product.lo;
    const bool exact_steps = (m.fraction & 0xF) == 0;
    const std::uint64_t margin = scale << 4;  // 10^(count - 1) x 2^-60
    if (!exact_steps && (rest <= margin || rest >= 0 - margin)) return false;
    if (count > 8) {
        write_decimal(static_cast<std::uint32_t>(whole / 100000000), digits, count - 8);
        write_decimal(static_cast<std::uint32_t>(whole % 100000000), digits + count - 8, 8);
    } else {
        write_decimal(static_cast<std::uint32_t>(whole), digits, count);
    }
    return true;
}

}  // namespace

// On its own here; take_digits has it inlined, in the one call that all of
// a number's digits cost.
bool digits_at_once(digit_and_fraction m, char* digits, int count) { return at_once(m, digits, count); }

void take_digits(digit_and_fraction m, char* digits, int count) {
    if (count > 0 && !at_once(m, digits, count)) digits_step_by_step(m, digits, count);
}

}  // namespace console
