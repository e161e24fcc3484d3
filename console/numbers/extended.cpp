/*
 * Narrows an extended value to the nearest float by assembling the IEEE 754 bit pattern in
 * integers, so no floating-point unit does any rounding.
 */
#include "console/numbers/extended.h"

#include <cstring>
#include <limits>

#include "console/numbers/rounding.h"
#include "console/numbers/wide.h"

namespace console {

namespace {

using namespace rounding;

// Single precision, for the conversion to float.
constexpr binary_format single_format{24, -126};

}  // namespace

// The range is tested after rounding, since a carry can lift a value to 2^128, which becomes
// infinity. For 1.0, top is 0 and the pattern 0x3F800000; a zero keeps only its sign bit.
float extended_arithmetic::to_float(const extended& x) {
    std::uint32_t pattern = x.negative_ ? 0x80000000u : 0;
    if (x.kind_ == extended::kind::infinite) pattern |= 0x7F800000u;
    if (x.kind_ == extended::kind::finite) {
        const rounded r = round_to_nearest<single_format>({0, x.significand_}, x.exponent_ - 63, false);
        if (!is_zero(r.x)) {
            const int lz = leading_zeros(r.x);
            const int top = r.power + 127 - lz;
            if (top > 127) pattern |= 0x7F800000u;
            else if (top >= -126)
                pattern |= static_cast<std::uint32_t>(top + 127) << 23 |
                           static_cast<std::uint32_t>((leading_word(r.x, lz) >> 40) & 0x7FFFFF);
            else {  // a subnormal: its multiple of 2^-149, exactly
                // Takes the lost-bits flag of shift_right and goes unread: rounding already left a
                // multiple of 2^-149.
                bool none = false;
                pattern |= static_cast<std::uint32_t>(shift_right(r.x, -149 - r.power, none).lo);
            }
        }
    }
    // Copying the bytes avoids the undefined behaviour of a pointer cast.
    float f;
    std::memcpy(&f, &pattern, sizeof f);
    return f;
}

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "the conversions read the IEEE 754 encodings");

float extended::nearest_single(extended x) { return extended_arithmetic::to_float(x); }

}  // namespace console
