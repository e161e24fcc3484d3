// Every finite float through the number rules, the console's software
// extended arithmetic against the same rules on the hardware's 80-bit
// format: rendered in all three notations (the digits by the rule's steps
// on the hardware too), and its "%.9g" text read back (which must also give
// the float itself). Exit status 0 when all agree, 77 (skipped) where the
// hardware has no such format.
// All patterns take minutes on all cores; a stride takes every stride-th:
//   read_every_float [first last [stride]]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "console/numbers/real_rule.h"
#include "console/streams.h"
#include "hardware_format.h"
#include "on_every_core.h"
#include "tests/memory_devices.h"

namespace {

// The reader's arithmetic on the hardware, over the simple texts of %.9g.
float hardware_read(const char* text) {
    const bool negative = *text == '-';
    if (negative) ++text;
    long double digits = 0;
    long long decimals = 0;
    bool after_point = false;
    for (; (*text >= '0' && *text <= '9') || *text == '.'; ++text) {
        if (*text == '.') {
            after_point = true;
            continue;
        }
        digits = digits * 10 + (*text - '0');
        if (after_point) ++decimals;
    }
    long long exponent = 0;
    if (*text == 'e') exponent = std::strtoll(text + 1, nullptr, 10);
    return console::rule::typed_value(digits, exponent - decimals, negative);
}

// The rendering on the hardware: the rule's steps up to the digits, the
// digits by the steps themselves from the mantissa (which the fixed point
// holds exactly), and the rule's layout.
console::real_text hardware_render(float value, console::floatfield notation) {
    const console::rule::to_show shown = console::rule::prepare<long double>(value, notation);
    long double rest = shown.mantissa.digit + static_cast<long double>(shown.mantissa.fraction) * 0x1p-64L;
    return console::rule::lay_out(shown, [&rest](char* out, int count) {
        rest = hardware::digits_by_steps(rest, out, count);
        return out + count;
    });
}

struct counts {
    std::uint64_t values = 0;
    std::uint64_t render_differences = 0;
    std::uint64_t read_differences = 0;
    std::uint64_t not_read_back = 0;
};

std::mutex report_lock;
void report(const char* what, float f, const std::string& detail) {
    std::lock_guard<std::mutex> lock(report_lock);
    std::printf("%s %a: %s\n", what, static_cast<double>(f), detail.c_str());
}

counts check_range(std::uint64_t first, std::uint64_t last, std::uint64_t stride) {
    counts c;
    for (std::uint64_t pattern = first; pattern < last; pattern += stride) {
        const auto bits = static_cast<std::uint32_t>(pattern);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) continue;
        ++c.values;
        for (const auto notation : {console::floatfield::none, console::floatfield::scientific, console::floatfield::fixed}) {
            const auto ours = console::render(f, notation);
            const auto theirs = hardware_render(f, notation);
            if (ours.view() != theirs.view() && c.render_differences++ < 5)
                report("rendered differently", f, std::string(ours.view()) + " vs " + std::string(theirs.view()));
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.9g\n", static_cast<double>(f));
        testing_support::script_input in(text);
        console::istream cin(in, nullptr);
        console::single x;
        cin >> x;
        const float read = x.value();
        if (std::memcmp(&read, &f, sizeof f) != 0 && c.not_read_back++ < 5) report("not read back", f, text);
        const float hardware = hardware_read(text);
        if (std::memcmp(&read, &hardware, sizeof f) != 0 && c.read_differences++ < 5)
            report("read differently", f, text);
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (!hardware::has_the_format) return hardware::nothing_to_compare_with();
    const std::uint64_t first = argc > 2 ? std::strtoull(argv[1], nullptr, 0) : 0;
    const std::uint64_t last = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 1ULL << 32;
    const std::uint64_t stride = argc > 3 ? std::max(1ULL, std::strtoull(argv[3], nullptr, 0)) : 1;
    // Each share takes every shares-th pattern of the sample, so that all
    // share the slow ranges alike.
    const auto run = on_every_core(
        [&](unsigned t, unsigned shares) { return check_range(first + stride * t, last, stride * shares); });
    counts all;
    for (const counts& part : run.tallies) {
        all.values += part.values;
        all.render_differences += part.render_differences;
        all.read_differences += part.read_differences;
        all.not_read_back += part.not_read_back;
    }
    std::printf("%llu finite floats in %.0f s: rendered differently %llu, read differently %llu, not read back %llu\n",
                static_cast<unsigned long long>(all.values), run.seconds,
                static_cast<unsigned long long>(all.render_differences),
                static_cast<unsigned long long>(all.read_differences),
                static_cast<unsigned long long>(all.not_read_back));
    return all.render_differences == 0 && all.read_differences == 0 && all.not_read_back == 0 ? 0 : 1;
}
