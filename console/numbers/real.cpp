#include "console/numbers/real.h"

#include <cmath>

#include "console/numbers/real_rule.h"

namespace console {

single& single::operator=(const extended& result) {
    const float rounded = result.to_float();
    if (std::isinf(rounded)) throw fp_overflow{};
    value_ = rounded;
    return *this;
}

extended scale_by_power_of_ten(const extended& digits, long long exponent) {
    return rule::scale_by_power_of_ten(digits, exponent);
}

float to_single_clamped(const extended& value) { return rule::to_single_clamped(value); }

real_text render(float value, floatfield notation) { return rule::render<extended>(value, notation); }

}  // namespace console
