// The software extended format: results pinned on the edges, here on every
// platform, and a sample of random operands against the hardware's format
// where the hardware has it.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/numbers/real_rule.h"
#include "console/numbers/wide.h"
#include "extended_check.h"

namespace {

using console::extended;
using encoding = console::extended_encoding;
using bits = encoding::bits;

extended from(bits b) { return encoding::decode(b); }
const extended one = 1;
// Biased exponent 0 with only the lowest significand bit set, so 2^-16445, one unit of the
// subnormal range.
const extended smallest_subnormal = from({1, 0});
// Every significand bit set under 0x7FFE, the last exponent before 0x7FFF, which decodes to
// infinity.
const extended largest = from({~0ULL, 0x7FFE});

// Compares encodings rather than values, because == takes -0 and +0 as equal while their sign bits
// differ here.
void expect_bits(const extended& x, bits expected, const char* what) {
    EXPECT_TRUE(extended_check::same(encoding::encode(x), expected))
        << what << ": " << extended_check::show(encoding::encode(x)) << " expected " << extended_check::show(expected);
}

TEST(Extended, ResultsOnTheEdgesOfTheFormat) {
    // The 64 bits kept end in ...1010 and the bits cut off begin 1010..., more than half a unit,
    // so the last digit goes from a to b.
    expect_bits(one / 3, {0xaaaaaaaaaaaaaaabULL, 0x3ffd}, "1/3, rounded up");
    expect_bits(extended(2) / 3, {0xaaaaaaaaaaaaaaabULL, 0x3ffe}, "2/3");
    expect_bits(extended(0.1f), {0xcccccd0000000000ULL, 0x3ffb}, "0.1f exactly");
    expect_bits(extended(5e-7), {0x8637bd05af6c6800ULL, 0x3fea}, "the double 5e-7 exactly");
    expect_bits(console::rule::power_of_ten<extended>(4932), {0xd72cb2a95c7ef6a0ULL, 0x7ffe}, "10^4932 by squaring");
    EXPECT_TRUE(console::rule::power_of_ten<extended>(4933).is_infinite());
    // Half a unit lies midway between 0 and 1 unit, and the even neighbour is 0; the next line's
    // 1.5 units lie midway between 1 and 2, and go to 2.
    expect_bits(smallest_subnormal / 2, {0, 0}, "half the smallest subnormal ties to zero");
    expect_bits(smallest_subnormal * extended(1.5), {2, 0}, "1.5 of it ties to 2");
    expect_bits(largest * 2, {1ULL << 63, 0x7fff}, "overflow to infinity");
    // The unit in the last place of 1 is 2^-63, so 2^-64 is exactly half of it, and the 3 * 2^-65
    // below is three quarters.
    expect_bits(one + extended(0x1p-64), {1ULL << 63, 0x3fff}, "an exact tie stays even");
    expect_bits(one + extended(3 * 0x1p-65), {(1ULL << 63) | 1, 0x3fff}, "above the tie rounds up");
    // 2^64 - 1 is odd, so the tie goes up to 2^64: the significand wraps to its leading bit and
    // the exponent becomes 0x3fff + 64.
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
    EXPECT_EQ(extended(FLT_MAX).to_float(), FLT_MAX);
    // The halving is done in double, since float has nothing between 0 and FLT_TRUE_MIN; the last
    // factor puts the value just above the tie.
    EXPECT_EQ(extended(double{FLT_TRUE_MIN} / 2 * 1.0000001).to_float(), FLT_TRUE_MIN);
    EXPECT_EQ(extended(double{FLT_TRUE_MIN} / 2).to_float(), 0.0f) << "a tie to even at the bottom";
    // Halfway between FLT_MAX and 2^128 rounds up to infinity; just below it does not.
    const extended halfway = extended(0x1p128) - extended(0x1p103);
    EXPECT_TRUE(std::isinf(halfway.to_float()));
    // Near 2^128 the extended format still resolves 2^64, so subtracting 2^70 is not rounded away
    // and the value falls below the tie.
    EXPECT_EQ((halfway - extended(0x1p70)).to_float(), FLT_MAX);
    // 2^24 + 1 needs 25 bits and lies midway between two floats; the even one is 2^24.
    EXPECT_EQ(extended(16777217).to_float(), 16777216.0f);
}

// An independent reference for the 128-bit steps: schoolbook arithmetic on
// 16-bit limbs, least significant first.
using limbs = std::array<std::uint32_t, 8>;

limbs to_limbs(console::wide::u128 x) {
    limbs l{};
    for (int i = 0; i < 4; ++i) {
        l[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>((x.lo >> (16 * i)) & 0xFFFF);
        l[static_cast<std::size_t>(i + 4)] = static_cast<std::uint32_t>((x.hi >> (16 * i)) & 0xFFFF);
    }
    return l;
}

limbs schoolbook_product(std::uint64_t a, std::uint64_t b) {
    limbs p{};
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint32_t carry = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Cannot overflow 32 bits: at most 0xFFFF * 0xFFFF + 0xFFFF + 0xFFFF, which is exactly
            // 2^32 - 1.
            const std::uint32_t t = static_cast<std::uint32_t>((a >> (16 * i)) & 0xFFFF) *
                                        static_cast<std::uint32_t>((b >> (16 * j)) & 0xFFFF) +
                                    p[i + j] + carry;
            p[i + j] = t & 0xFFFF;
            carry = t >> 16;
        }
        // Earlier rows reached at most p[i + 3], so the row's last carry lands in a limb that is
        // still 0.
        for (std::size_t k = i + 4; carry != 0 && k < 8; ++k) {
            const std::uint32_t t = p[k] + carry;
            p[k] = t & 0xFFFF;
            carry = t >> 16;
        }
    }
    return p;
}

// Adds b to the four low limbs and carries upward. A carry out of the top limb would be dropped,
// but with r < d the sum q x d + r is at most 2^64 x d - 1, which fits.
limbs schoolbook_sum(limbs a, std::uint64_t b) {
    std::uint32_t carry = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::uint32_t t = a[i] + (i < 4 ? static_cast<std::uint32_t>((b >> (16 * i)) & 0xFFFF) : 0) + carry;
        a[i] = t & 0xFFFF;
        carry = t >> 16;
    }
    return a;
}

// Whether the multiplication and the division agree with the reference:
// the product limb for limb, and the quotient by q x d + r = n, r < d.
template <class Multiply, class Divide>
void expect_reference_results(Multiply multiply, Divide divide, const char* which) {
    std::mt19937_64 random(5);
    const std::uint64_t edges[] = {0, 1, 2, 0xFFFFFFFF, 0x100000000, 1ULL << 63, ~0ULL, ~0ULL - 1, 0x8000000000000001};
    // A failed ASSERT leaves only this lambda, so the loops below go on with the next operands.
    const auto check = [&](std::uint64_t a, std::uint64_t b, console::wide::u128 n) {
        ASSERT_EQ(to_limbs(multiply(a, b)), schoolbook_product(a, b)) << which << ": " << a << " * " << b;
        // The quotient fits 64 bits only while the high half is below the divisor; other operands
        // check the product alone.
        if (b == 0 || n.hi >= b) return;
        const auto [q, r] = divide(n, b);
        ASSERT_LT(r, b) << which << ": " << n.hi << ":" << n.lo << " / " << b;
        ASSERT_EQ(schoolbook_sum(schoolbook_product(q, b), r), to_limbs(n))
            << which << ": " << n.hi << ":" << n.lo << " / " << b;
    };
    // a % b keeps the high half below the divisor, so each nonzero b is divided by as well; b = 0
    // only multiplies.
    for (const std::uint64_t a : edges)
        for (const std::uint64_t b : edges) check(a, b, {b == 0 ? 0 : (a % b), ~a});
    for (int i = 0; i < 200000; ++i) {
        // The random shift varies the operands' lengths from 64 bits down to a few; the | 1 on b
        // applies after its shift and keeps it from being 0 in the % below.
        const std::uint64_t a = random() >> (random() % 64);
        const std::uint64_t b = random() >> (random() % 64) | 1;
        check(a, b, {random() % b, random()});
    }
}

TEST(Wide, ProductsAndQuotientsAgreeWithASchoolbookReference) {
    // Known values first: the reference itself must be right.
    EXPECT_EQ(schoolbook_product(~0ULL, ~0ULL), to_limbs({~0ULL - 1, 1}));
    EXPECT_EQ(schoolbook_product(1ULL << 32, 1ULL << 32), to_limbs({1, 0}));
    // Each call seeds its own generator alike, so both forms meet the same operands.
    expect_reference_results(console::wide::multiply, console::wide::divide, "the form in use");
    expect_reference_results(console::wide::portable::multiply, console::wide::portable::divide, "the portable form");
}

TEST(ExtendedAgainstHardware, EveryOperationOnASampleOfOperands) {
    if (!hardware::has_the_format) GTEST_SKIP() << "no 80-bit long double here";
    const auto t = extended_check::run(42, 100000);
    EXPECT_EQ(t.differences, 0u) << "first: " << t.first;
    // A run that checked next to nothing would also report no differences, so more than five
    // checks a pair on average are required.
    EXPECT_GT(t.cases, 500000u);
}

}  // namespace
