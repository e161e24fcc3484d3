/*
 * Moves the console's real numbers between extended and single precision, throwing fp_overflow
 * where an assignment or a typed integer leaves its range; typed values and rendering go to the
 * shared rules.
 */
#include "console/numbers/real.h"

#include <cmath>

#include "console/numbers/real_rule.h"

namespace console {
namespace {

// The run stops where a result leaves the range of its type.
void stop_beyond_range(bool beyond) {
    if (beyond) throw fp_overflow{};
}

}  // namespace

single& single::operator=(const extended& result) {
    const float rounded = result.to_float();
    // Checked before the store, so a throw leaves value_ unchanged.
    stop_beyond_range(std::isinf(rounded));
    value_ = rounded;
    return *this;
}

void typed_real::add_wide_digit(int digit) {
    if (!wide_) {
        // From here on exact_ is no longer updated and wide_value_ carries the digits.
        wide_value_ = extended::from_integer(exact_);
        wide_ = true;
    }
    wide_value_ = wide_value_ * 10 + digit;
    stop_beyond_range(wide_value_.is_infinite());
}

single typed_real::value(bool negative, long long exponent) const {
    return rule::typed_value(wide_ ? wide_value_ : extended::from_integer(exact_), exponent, negative);
}

real_text render(float value, floatfield notation) { return rule::render<extended>(value, notation); }

}  // namespace console
