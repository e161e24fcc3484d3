// Reads back the "%.9g" text of every finite float and counts the values that
// do not come back exactly. Exit status 0 when all do.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "console/streams.h"

namespace {

std::uint64_t check_range(std::uint64_t first, std::uint64_t last) {
    std::uint64_t wrong = 0;
    for (std::uint64_t pattern = first; pattern < last; ++pattern) {
        const auto bits = static_cast<std::uint32_t>(pattern);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%.9g\n", static_cast<double>(f));
        console::script_input in(text);
        console::istream cin(in, nullptr);
        console::single x;
        cin >> x;
        if (std::memcmp(&x, &f, sizeof f) != 0) {
            if (++wrong <= 10) std::printf("not read back: %s", text);
        }
    }
    return wrong;
}

}  // namespace

int main() {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t total = 1ULL << 32;
    std::atomic<std::uint64_t> wrong{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            wrong += check_range(total * t / threads, total * (t + 1) / threads);
        });
    }
    for (auto& w : workers) w.join();
    std::printf("finite floats read back: %s; not read back: %llu\n",
                wrong == 0 ? "all" : "not all", static_cast<unsigned long long>(wrong.load()));
    return wrong == 0 ? 0 : 1;
}
