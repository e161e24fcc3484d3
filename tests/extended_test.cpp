// The software extended format: results pinned on the edges, here on every
// platform, and a sample of random operands against the hardware's format
// where the hardware has it.
#include <gtest/gtest.h>

#include <cfloat>
#include <random>

#include "console/real.h"
#include "extended_check.h"

namespace {

using console::extended;
using bits = extended::bits;

extended from(bits b) { return extended::decode(b); }
const extended one = 1;
const extended smallest_subnormal = from({1, 0});
const extended largest = from({~0ULL, 0x7FFE});

void expect_bits(const extended& x, bits expected, const char* what) {
    EXPECT_TRUE(extended_check::same(x.encode(), expected))
        << what << ": " << extended_check::show(x.encode()) << " expected " << extended_check::show(expected);
}

TEST(Extended, ResultsOnTheEdgesOfTheFormat) {
    expect_bits(one / 3, {0xaaaaaaaaaaaaaaabULL, 0x3ffd}, "1/3, rounded up");
    expect_bits(extended(2) / 3, {0xaaaaaaaaaaaaaaabULL, 0x3ffe}, "2/3");
    expect_bits(extended(0.1f), {0xcccccd0000000000ULL, 0x3ffb}, "0.1f exactly");
    expect_bits(extended(5e-7), {0x8637bd05af6c6800ULL, 0x3fea}, "the double 5e-7 exactly");
    expect_bits(console::power_of_ten(4932), {0xd72cb2a95c7ef6a0ULL, 0x7ffe}, "10^4932 by squaring");
    EXPECT_TRUE(console::power_of_ten(4933).is_infinite());
    expect_bits(smallest_subnormal / 2, {0, 0}, "half the smallest subnormal ties to zero");
    expect_bits(smallest_subnormal * extended(1.5), {2, 0}, "1.5 of it ties to 2");
    expect_bits(largest * 2, {1ULL << 63, 0x7fff}, "overflow to infinity");
    expect_bits(one + extended(0x1p-64), {1ULL << 63, 0x3fff}, "an exact tie stays even");
    expect_bits(one + extended(3 * 0x1p-65), {(1ULL << 63) | 1, 0x3fff}, "above the tie rounds up");
    expect_bits(extended::from_integer(~0ULL) + extended(0.5), {1ULL << 63, 0x403f}, "a carry out of the significand");
    expect_bits(one - extended(0x1p-70), {1ULL << 63, 0x3fff}, "a tiny difference rounds back");
    expect_bits(extended(7) - extended(7), {0, 0}, "x - x is +0");
    EXPECT_EQ(smallest_subnormal.binary_exponent(), -16445);
}

TEST(Extended, ComparisonsAndConversions) {
    EXPECT_TRUE(extended(-0.0f) == extended(0));
    EXPECT_TRUE(extended(-1) < extended(-0.5f));
    EXPECT_TRUE(extended::infinity() > largest);
    EXPECT_TRUE(extended::infinity(true) < -largest);
    EXPECT_EQ((extended(9.99f)).integer_part(), 9);
    EXPECT_EQ((extended(-2.5f)).integer_part(), -2);
    EXPECT_EQ(extended(FLT_MAX).to_float(), FLT_MAX);
    EXPECT_EQ(extended(double{FLT_TRUE_MIN} / 2 * 1.0000001).to_float(), FLT_TRUE_MIN);
    EXPECT_EQ(extended(double{FLT_TRUE_MIN} / 2).to_float(), 0.0f) << "a tie to even at the bottom";
    // Halfway between FLT_MAX and 2^128 rounds up to infinity; just below it does not.
    const extended halfway = extended(0x1p128) - extended(0x1p103);
    EXPECT_TRUE(std::isinf(halfway.to_float()));
    EXPECT_EQ((halfway - extended(0x1p70)).to_float(), FLT_MAX);
    EXPECT_EQ(extended(16777217).to_float(), 16777216.0f);
}

TEST(Wide, PortableFormsAgreeWithTheNativeOnes) {
    std::mt19937_64 random(5);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t a = random() >> (random() % 64);
        const std::uint64_t b = random() >> (random() % 64) | 1;
        const auto p = console::wide::multiply(a, b);
        const auto q = console::wide::portable_multiply(a, b);
        ASSERT_TRUE(p.hi == q.hi && p.lo == q.lo) << a << " * " << b;
        const console::wide::u128 n{random() % b, random()};
        const auto native = console::wide::divide(n, b);
        const auto portable = console::wide::portable_divide(n, b);
        ASSERT_TRUE(native.q == portable.q && native.r == portable.r) << n.hi << ":" << n.lo << " / " << b;
    }
}

TEST(ExtendedAgainstHardware, EveryOperationOnASampleOfOperands) {
    if (!hardware::has_the_format) GTEST_SKIP() << "no 80-bit long double here";
    const auto t = extended_check::run(42, 100000);
    EXPECT_EQ(t.differences, 0u) << "first: " << t.first;
    EXPECT_GT(t.cases, 500000u);
}

}  // namespace
