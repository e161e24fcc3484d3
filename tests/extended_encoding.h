// The x87 encoding of the software extended format: the 64-bit significand
// with its explicit leading bit, and the sign with the 15-bit biased
// exponent. The checks build values from it and compare results with the
// hardware's in it; the program itself needs no encoding.
#pragma once

#include <cstdint>

#include "console/numbers/extended.h"
#include "console/numbers/rounding.h"

namespace console {

struct extended_encoding {
    struct bits {
        std::uint64_t significand;
        std::uint16_t sign_exponent;
    };

    static bits encode(const extended& x) {
        using rounding::max_exponent, rounding::min_normal_exponent;
        const std::uint16_t sign = x.negative_ ? 0x8000 : 0;
        switch (x.kind_) {
        case extended::kind::zero: return {0, sign};
        case extended::kind::infinite: return {1ULL << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
        case extended::kind::finite: break;
        }
        if (x.exponent_ < min_normal_exponent)
            return {x.significand_ >> (min_normal_exponent - x.exponent_), sign};
        return {x.significand_, static_cast<std::uint16_t>(sign | (x.exponent_ + max_exponent))};
    }

    static extended decode(bits b) {
        using rounding::max_exponent, rounding::min_normal_exponent;
        const bool negative = (b.sign_exponent & 0x8000) != 0;
        const int biased = b.sign_exponent & 0x7FFF;
        if (biased == 0x7FFF) return extended::infinity(negative);
        if (biased == 0) return {negative, b.significand, min_normal_exponent - 63};
        return {negative, b.significand, biased - max_exponent - 63};
    }
};

}  // namespace console
