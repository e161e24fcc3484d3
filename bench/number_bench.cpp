// Rendering and reading of reals: the console's own rule against snprintf,
// std::to_chars and strtof on the same values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/numbers/real.h"
#include "console/streams.h"
#include "tests/memory_devices.h"

namespace {

// Values of the kinds a session types: small decimals, integers, and a
// spread of random bit patterns over the whole finite range.
const std::vector<float>& sample() {
    // Built once, on the first call, and shared by the benchmarks below, so they all work through
    // the same values in the same order.
    static const std::vector<float> values = [] {
        std::vector<float> v;
        // The fixed seed gives the same values on each run with a given standard library; the
        // distributions may differ between libraries.
        std::mt19937 random(7);
        std::uniform_int_distribution<std::uint32_t> bits;
        std::uniform_real_distribution<float> small(-100.0f, 100.0f);
        // A pass adds two or three values, so the loop can end with 4096 to 4098 of them. The
        // benchmarks count with size() for that reason.
        while (v.size() < 4096) {
            v.push_back(small(random));
            // The cast to int cuts the fraction off: 12.3456 becomes 12345. Up to 100000 in size,
            // these integers are exact in a float.
            v.push_back(static_cast<float>(static_cast<int>(small(random) * 1000)));
            const std::uint32_t pattern = bits(random);
            float f;
            std::memcpy(&f, &pattern, sizeof f);
            // Infinities, NaNs and values of 1e30 or more are dropped, and the pass then adds just
            // its first two values.
            if (std::isfinite(f) && std::fabs(f) < 1e30f) v.push_back(f);
        }
        return v;
    }();
    return values;
}

void render_console(benchmark::State& state, console::floatfield notation) {
    for (auto _ : state)
        for (const float f : sample()) benchmark::DoNotOptimize(console::render(f, notation));
    // Counted in values and not in passes over the sample, so the reported rate is reals per
    // second and can be compared between benchmarks.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sample().size()));
}

void render_snprintf(benchmark::State& state, const char* format) {
    char text[64];
    for (auto _ : state)
        for (const float f : sample()) {
            // %f of a large float is long: the buffer is cut, the work is done.
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, format, static_cast<double>(f)));
            // Makes the compiler treat the buffer as read, so that it cannot drop the writes into
            // it.
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sample().size()));
}

void render_to_chars(benchmark::State& state, std::chars_format format) {
    // Wide enough for fixed notation: below 1e30 a value takes at most 30 digits, a sign, a point
    // and six decimals.
    char text[128];
    for (auto _ : state)
        for (const float f : sample()) {
            // A precision of 6 is what %g, %e and %f use when none is given, so both renderers
            // produce equally many digits.
            benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, f, format, 6));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sample().size()));
}

std::string sample_text() {
    std::string text;
    char number[32];
    for (const float f : sample()) {
        // Nine significant digits are enough to read the same float back. The space separates the
        // numbers for both readers.
        std::snprintf(number, sizeof number, "%.9g ", static_cast<double>(f));
        text += number;
    }
    return text + "\n";
}

void read_console(benchmark::State& state) {
    const std::string text = sample_text();
    for (auto _ : state) {
        // Reading uses the input up, so each iteration builds a new stream over the same text.
        // That set-up is part of the measured time.
        testing_support::script_input in(text, text.size());
        console::istream cin(in, nullptr);
        console::single x;
        for (std::size_t i = 0; i < sample().size(); ++i) {
            cin >> x;
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sample().size()));
}

void read_strtof(benchmark::State& state) {
    const std::string text = sample_text();
    for (auto _ : state) {
        const char* p = text.c_str();
        for (std::size_t i = 0; i < sample().size(); ++i) {
            char* end;
            benchmark::DoNotOptimize(std::strtof(p, &end));
            // strtof skips leading white space and leaves `end` just past the number, so the next
            // call starts at the following one.
            p = end;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sample().size()));
}

// Registered by notation, so that the three ways of rendering one notation stand together in the
// results.
BENCHMARK_CAPTURE(render_console, general, console::floatfield::none);
BENCHMARK_CAPTURE(render_snprintf, general, "%g");
BENCHMARK_CAPTURE(render_to_chars, general, std::chars_format::general);
BENCHMARK_CAPTURE(render_console, scientific, console::floatfield::scientific);
BENCHMARK_CAPTURE(render_snprintf, scientific, "%e");
BENCHMARK_CAPTURE(render_to_chars, scientific, std::chars_format::scientific);
BENCHMARK_CAPTURE(render_console, fixed, console::floatfield::fixed);
BENCHMARK_CAPTURE(render_snprintf, fixed, "%f");
BENCHMARK_CAPTURE(render_to_chars, fixed, std::chars_format::fixed);
BENCHMARK(read_console);
BENCHMARK(read_strtof);

}  // namespace

BENCHMARK_MAIN();
