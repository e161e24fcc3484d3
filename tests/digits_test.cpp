// The renderer's digits: its fixed point, and the digits of the rule's steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/numbers/digits.h"
#include "console/numbers/real_rule.h"
#include "extended_check.h"

namespace {

using console::extended;
using encoding = console::extended_encoding;
using bits = encoding::bits;

// A mantissa in the digits' fixed point, from its significand and
// exponent: exactly, from 1/2 up to 16, and 0.
TEST(Digits, FixedPointOfAMantissa) {
    const struct {
        extended mantissa;
        int digit;
        std::uint64_t fraction;
    } cases[] = {
        {extended(0), 0, 0},
        {extended(0.5f), 0, 1ULL << 63},
        {extended(1), 1, 0},
        {extended(9.75f), 9, 3ULL << 62},
        {encoding::decode({~0ULL, 0x4002}), 15, ~0ULL << 4},
        {encoding::decode({~0ULL, 0x3ffe}), 0, ~0ULL},
    };
    for (const auto& c : cases) {
        const console::digit_and_fraction split = console::rule::fixed_point_of(c.mantissa);
        EXPECT_EQ(split.digit, c.digit) << extended_check::show(encoding::encode(c.mantissa));
        EXPECT_EQ(split.fraction, c.fraction) << extended_check::show(encoding::encode(c.mantissa));
    }
}

// The renderer's digits, however they are taken, are those of the rule's
// steps done with the format's own operations: here on every platform, for
// values on digit boundaries, just beside them, exact and random ones, from
// 1/2 up to 10 and 0, for every count a number can take.
TEST(Digits, AreThoseOfTheStepsOfTheRule) {
    const auto by_steps = [](extended m, char* digits, int count) {
        for (int i = 0; i < count; ++i) {
            int digit = 0;  // m's integer part, by comparisons alone
            while (digit < 9 && !(m < extended(digit + 1))) ++digit;
            digits[i] = static_cast<char>('0' + digit);
            m = (m - extended(digit)) * extended(10);
        }
    };
    std::mt19937_64 random(11);
    std::vector<extended> values = {extended(0), extended(1), extended(2.5f), extended(9.999999f), extended(2) / 3,
                                    extended(10) - encoding::decode({1ULL << 63, 0x3fbd}), extended(0.5)};
    // Where a step's rounding carries into a digit that the exact expansion
    // does not have, within the first 16.
    for (const bits hard : {bits{0xb74646bb5ab08253, 0x4000}, bits{0xf493dc0ed74348cb, 0x4000},
                            bits{0xfdbbd51da86144a6, 0x3fff}})
        values.push_back(encoding::decode(hard));
    for (std::uint16_t biased = 0x3ffe; biased <= 0x4002; ++biased)
        for (const std::uint64_t significand : {~0ULL, 1ULL << 63, (1ULL << 63) | 1, 0xccccccccccccccccULL})
            values.push_back(encoding::decode({significand, biased}));
    for (int i = 0; i < 20000; ++i)
        values.push_back(encoding::decode({random() | 1ULL << 63, static_cast<std::uint16_t>(0x3ffe + random() % 5)}));
    // Taken in two pieces, as a layout takes them, the second from what the
    // first leaves: split at every place over the values.
    int split = 0;
    for (const extended& m : values) {
        if (!(m < extended(10))) continue;
        for (int count = 1; count <= console::real_text::max_digits; ++count) {
            char ours[console::real_text::max_digits], theirs[console::real_text::max_digits];
            split = (split + 1) % (count + 1);
            const console::digit_and_fraction rest = console::take_digits(console::rule::fixed_point_of(m), ours, split);
            console::take_digits(rest, ours + split, count - split);
            by_steps(m, theirs, count);
            ASSERT_EQ(std::string(ours, static_cast<std::size_t>(count)), std::string(theirs, static_cast<std::size_t>(count)))
                << extended_check::show(encoding::encode(m)) << ", split after " << split;
        }
    }
}

}  // namespace
