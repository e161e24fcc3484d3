// The long checks split over every core: part(t, n) checks the t-th of n
// shares of the work in a thread of its own, and gives back its tally; the
// tallies come back in order, with the time the whole took.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

template <class Tally>
struct shared_out {
    std::vector<Tally> tallies;
    double seconds;
};

template <class Part>
auto on_every_core(Part part) {
    using tally = decltype(part(0u, 1u));
    const unsigned shares = std::max(1u, std::thread::hardware_concurrency());
    const auto start = std::chrono::steady_clock::now();
    shared_out<tally> out{std::vector<tally>(shares), 0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < shares; ++t) workers.emplace_back([&, t] { out.tallies[t] = part(t, shares); });
    for (auto& w : workers) w.join();
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}
