// Real numbers of the console: single-precision values whose arithmetic goes
// through the 80-bit extended format, the typed real that the reader builds
// digit by digit, and their rendering.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/numbers/extended.h"

namespace console {

// A floating-point result left the range of its type; the run stops on it.
struct fp_overflow {};

// A single-precision real. Expressions on it are carried out in extended
// precision (it converts to `extended`); assigning an extended result rounds
// it to single precision, and a result that rounds beyond the single range
// throws fp_overflow instead of becoming infinite.
class single {
public:
    constexpr single() = default;
    constexpr single(float value) : value_(value) {}
    single& operator=(const extended& result);
    constexpr single& operator=(float value) {
        value_ = value;
        return *this;
    }
    operator extended() const { return value_; }
    constexpr float value() const { return value_; }

private:
    float value_ = 0;
};

// A typed real as the reader takes it in: all its digits, before and after
// the point, as one integer in extended precision, each digit multiplying by
// 10 and adding; then the value they stand for.
class typed_real {
public:
    // An integer beyond the extended range stops the run.
    void add_digit(int digit) {
        if (!wide_ && exact_ <= (UINT64_MAX - 9) / 10) exact_ = exact_ * 10 + static_cast<std::uint64_t>(digit);
        else add_wide_digit(digit);
    }
    // The digits x 10^exponent, with the sign, to the nearest single; one
    // beyond the single range is the largest single.
    single value(bool negative, long long exponent) const;

private:
    void add_wide_digit(int digit);
    // While the integer fits in 64 bits every step is exact, so it is kept
    // as an integer until then.
    std::uint64_t exact_ = 0;
    bool wide_ = false;
    extended wide_value_;
};

enum class floatfield { none, scientific, fixed };

// The number-formatting state of an output channel.
struct number_format {
    floatfield notation = floatfield::none;
    int width = 0;  // for the next item only
};

// Every number is shown with six decimals: the channels keep no other
// precision.
inline constexpr int shown_decimals = 6;

// A rendered number without its padding.
class real_text {
public:
    // The most digits a number shows: the 39 integer digits of the largest
    // single in fixed notation, and the decimals.
    static constexpr int max_digits = 39 + shown_decimals;
    // With the sign and the point.
    static constexpr std::size_t capacity = 1 + max_digits + 1;
    std::string_view view() const { return {chars_.data(), size_}; }
    char* data() { return chars_.data(); }
    void resize(std::size_t size) { size_ = size; }

private:
    std::array<char, capacity> chars_{};
    std::size_t size_ = 0;
};

// Renders a finite value in the given notation. General notation
// (floatfield::none) picks fixed or scientific from the estimated exponent.
real_text render(float value, floatfield notation);

}  // namespace console
