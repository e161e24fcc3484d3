// Every finite float through the number rules, the console's software
// extended arithmetic against the same rules on the hardware's 80-bit
// format: rendered in all three notations, and its "%.9g" text read back
// (which must also give the float itself). Exit status 0 when all agree, 77
// (skipped) where the hardware has no such format.
// All patterns take minutes on all cores; a stride takes every stride-th:
//   read_every_float [first last [stride]]
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/numbers/real_rule.h"
#include "console/streams.h"
#include "hardware_format.h"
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
            const auto theirs = console::rule::render<long double>(f, notation);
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
    if (!hardware::has_the_format) {
        std::puts("this platform's long double is not the 80-bit extended format: nothing to compare with");
        return 77;
    }
    const std::uint64_t first = argc > 2 ? std::strtoull(argv[1], nullptr, 0) : 0;
    const std::uint64_t last = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 1ULL << 32;
    const std::uint64_t stride = argc > 3 ? std::max(1ULL, std::strtoull(argv[3], nullptr, 0)) : 1;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> values{0}, rendered{0}, read{0}, lost{0};
    std::vector<std::thread> workers;
    // Each worker takes every threads-th pattern of the sample, so that all
    // share the slow ranges alike.
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const counts c = check_range(first + stride * t, last, stride * threads);
            values += c.values;
            rendered += c.render_differences;
            read += c.read_differences;
            lost += c.not_read_back;
        });
    }
    for (auto& w : workers) w.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%llu finite floats in %.0f s: rendered differently %llu, read differently %llu, not read back %llu\n",
                static_cast<unsigned long long>(values.load()), took.count(),
                static_cast<unsigned long long>(rendered.load()), static_cast<unsigned long long>(read.load()),
                static_cast<unsigned long long>(lost.load()));
    return rendered == 0 && read == 0 && lost == 0 ? 0 : 1;
}
