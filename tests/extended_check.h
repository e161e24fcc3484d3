// The software extended format against the hardware one, where the hardware
// has it (x86's 80-bit long double, precision control at 64 bits): random
// operands and the edges, every operation, bit for bit.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "console/numbers/digits.h"
#include "console/numbers/extended.h"
#include "console/numbers/real_rule.h"
#include "extended_encoding.h"
#include "hardware_format.h"

namespace extended_check {

using encoding = console::extended_encoding;
using bits = encoding::bits;
using hardware::from_hardware;
using hardware::to_hardware;

inline bool same(bits a, bits b) { return a.significand == b.significand && a.sign_exponent == b.sign_exponent; }

inline std::string show(bits b) {
    char text[64];
    std::snprintf(text, sizeof text, "%04x:%016llx", b.sign_exponent, static_cast<unsigned long long>(b.significand));
    return text;
}

// Operands of every kind the rules meet and the edges of the arithmetic.
class operands {
public:
    explicit operands(std::uint64_t seed) : random_(seed) {}

    bits next() {
        const std::uint16_t sign = coin() ? 0x8000 : 0;
        switch (random_() % 12) {
        case 0: return {0, sign};                                        // zero
        case 1: return {1ULL << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};  // infinity
        case 2: return {random_() >> (random_() % 63 + 1), sign};        // subnormal
        case 3: return normal(sign, 1 + static_cast<int>(random_() % 80)); // the smallest normals
        case 4: return normal(sign, 0x7FFE - static_cast<int>(random_() % 80));  // the largest
        case 5: return near(last_, sign);                                 // cancellation, ties, carries
        case 6: return normal(sign, 0x3FFF - 152 + static_cast<int>(random_() % 28));  // single's subnormals
        case 7: return normal(sign, 0x3FFF + 124 + static_cast<int>(random_() % 6));   // single's overflow
        default: return normal(sign, 0x3FFF - 100 + static_cast<int>(random_() % 200));
        }
    }

    // Pairs: often the second one close to the first, for the hard cases.
    std::pair<bits, bits> pair() {
        last_ = next();
        return {last_, next()};
    }

private:
    bool coin() { return (random_() & 1) != 0; }

    std::uint64_t significand() {
        switch (random_() % 4) {
        case 0: return ~0ULL;                                  // carries out of the significand
        case 1: return (1ULL << 63) | (random_() % 4);         // few bits
        case 2: return (1ULL << 63) | (random_() & ~((1ULL << (random_() % 64)) - 1));
        default: return random_() | (1ULL << 63);
        }
    }

    bits normal(std::uint16_t sign, int biased) {
        return {significand(), static_cast<std::uint16_t>(sign | biased)};
    }

    // Another value a few units or a few exponents away from `x`.
    bits near(bits x, std::uint16_t sign) {
        const int biased = x.sign_exponent & 0x7FFF;
        if (biased == 0 || biased == 0x7FFF) return normal(sign, 0x3FFF);
        const int shift = static_cast<int>(random_() % 70);
        const int other = std::min(0x7FFE, std::max(1, biased - shift));
        std::uint64_t s = x.significand;
        switch (random_() % 3) {
        case 0: s += random_() % 5 - 2; break;
        case 1: s ^= 1ULL << (random_() % 63); break;
        default: s = (1ULL << 63) | (1ULL << (random_() % 63)); break;  // halfway patterns
        }
        s |= 1ULL << 63;
        return {s, static_cast<std::uint16_t>(sign | other)};
    }

    std::mt19937_64 random_;
    bits last_{1ULL << 63, 0x3FFF};
};

struct tally {
    std::uint64_t cases = 0;
    std::uint64_t differences = 0;
    std::string first;
};

// `what` says which check it was, only when one differs: the text of every
// check would cost more than the check.
template <class Describe>
void count(tally& t, bool ok, Describe what) {
    ++t.cases;
    if (ok) return;
    if (t.differences++ == 0) t.first = what();
}

// One pair through every binary operation and comparison.
inline void check_pair(tally& t, bits a_bits, bits b_bits) {
    const console::extended a = encoding::decode(a_bits);
    const console::extended b = encoding::decode(b_bits);
    const long double x = to_hardware(a_bits);
    const long double y = to_hardware(b_bits);
    const auto operands = [&] { return show(a_bits) + " " + show(b_bits); };
    const auto compare = [&](char op, console::extended ours, long double theirs) {
        if (std::isnan(theirs)) return;  // the rules never make a NaN
        count(t, same(encoding::encode(ours), from_hardware(theirs)), [&] {
            return std::string(1, op) + " " + operands() + ": " + show(encoding::encode(ours)) + " vs " + show(from_hardware(theirs));
        });
    };
    compare('+', a + b, x + y);
    compare('-', a - b, x - y);
    compare('*', a * b, x * y);
    compare('/', a / b, x / y);
    count(t, (a < b) == (x < y) && (a == b) == (x == y) && (a > b) == (x > y), [&] { return "compare " + operands(); });
}

// One value through the conversions.
inline void check_value(tally& t, bits v_bits) {
    const console::extended v = encoding::decode(v_bits);
    const long double x = to_hardware(v_bits);
    const float ours = v.to_float();
    const auto theirs = static_cast<float>(x);
    count(t, std::memcmp(&ours, &theirs, sizeof ours) == 0, [&] { return "to_float " + show(v_bits); });
    if (std::isfinite(x) && x != 0) count(t, v.binary_exponent() == std::ilogb(x), [&] { return "ilogb " + show(v_bits); });
    if (x == 0 || (x >= 0.5L && x < 16)) {
        // The fixed point of the renderer's digits, from either arithmetic's
        // significand.
        const int digit = static_cast<int>(x);
        const auto fraction = static_cast<std::uint64_t>(std::ldexp(x - digit, 64));
        const auto exact = [&](console::digit_and_fraction split) {
            return split.digit == digit && split.fraction == fraction;
        };
        count(t, exact(console::rule::fixed_point_of(v)) && exact(console::rule::fixed_point_of(x)),
              [&] { return "fixed point " + show(v_bits); });
        if (x < 10) {
            // The digits against the rule's steps on the hardware, for every
            // count a number can take.
            char software[console::real_text::max_digits], hardware[console::real_text::max_digits];
            const int n = 1 + static_cast<int>(v_bits.significand % console::real_text::max_digits);
            console::take_digits(console::rule::fixed_point_of(v), software, n);
            hardware::digits_by_steps(x, hardware, n);
            count(t, std::memcmp(software, hardware, static_cast<std::size_t>(n)) == 0,
                  [&] { return "digits " + std::to_string(n) + " of " + show(v_bits); });
        }
    }
}

inline void check_float(tally& t, std::uint32_t pattern) {
    float f;
    std::memcpy(&f, &pattern, sizeof f);
    if (std::isnan(f)) return;
    count(t, same(encoding::encode(console::extended(f)), from_hardware(f)), [&] { return "from float " + std::to_string(pattern); });
    const double d = f * 1.000000001;
    count(t, same(encoding::encode(console::extended(d)), from_hardware(d)), [&] { return "from double " + std::to_string(pattern); });
    const int n = static_cast<int>(pattern);
    count(t, same(encoding::encode(console::extended(n)), from_hardware(n)), [&] { return "from int " + std::to_string(n); });
}

inline tally run(std::uint64_t seed, std::uint64_t pairs) {
    tally t;
    operands source(seed);
    std::mt19937 patterns(static_cast<std::uint32_t>(seed));
    for (std::uint64_t i = 0; i < pairs; ++i) {
        const auto [a, b] = source.pair();
        check_pair(t, a, b);
        check_value(t, a);
        check_float(t, static_cast<std::uint32_t>(patterns()));
    }
    return t;
}

}  // namespace extended_check
