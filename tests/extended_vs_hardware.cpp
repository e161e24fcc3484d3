// Every operation of the software extended format against the hardware's
// 80-bit long double on many random operands and edges. Exit status 0 when
// all agree, 77 (skipped) where the hardware has no such format.
//   extended_vs_hardware [pairs, 10^8 by default]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "extended_check.h"

int main(int argc, char** argv) {
    if (!hardware::has_the_format) {
        std::puts("this platform's long double is not the 80-bit extended format: nothing to compare with");
        return 77;
    }
    const std::uint64_t pairs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000'000;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> cases{0}, differences{0};
    std::mutex first_lock;
    std::string first;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const auto result = extended_check::run(1000 + t, pairs / threads + (t < pairs % threads ? 1 : 0));
            cases += result.cases;
            differences += result.differences;
            std::lock_guard<std::mutex> lock(first_lock);
            if (first.empty()) first = result.first;
        });
    }
    for (auto& w : workers) w.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%llu operand pairs, %llu checks, %llu differences, %.0f s\n",
                static_cast<unsigned long long>(pairs), static_cast<unsigned long long>(cases.load()),
                static_cast<unsigned long long>(differences.load()), took.count());
    if (!first.empty()) std::printf("first difference: %s\n", first.c_str());
    return differences == 0 ? 0 : 1;
}
