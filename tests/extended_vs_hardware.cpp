// Every operation of the software extended format against the hardware's
// 80-bit long double on many random operands and edges. Exit status 0 when
// all agree, 77 (skipped) where the hardware has no such format.
//   extended_vs_hardware [pairs, 10^8 by default]
#include <cstdio>
#include <cstdlib>

#include "extended_check.h"
#include "on_every_core.h"

int main(int argc, char** argv) {
    if (!hardware::has_the_format) return hardware::nothing_to_compare_with();
    const std::uint64_t pairs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000'000;
    const auto run = on_every_core([&](unsigned t, unsigned shares) {
        return extended_check::run(1000 + t, pairs / shares + (t < pairs % shares ? 1 : 0));
    });
    extended_check::tally all;
    for (const extended_check::tally& part : run.tallies) {
        all.cases += part.cases;
        all.differences += part.differences;
        if (all.first.empty()) all.first = part.first;
    }
    std::printf("%llu operand pairs, %llu checks, %llu differences, %.0f s\n", static_cast<unsigned long long>(pairs),
                static_cast<unsigned long long>(all.cases), static_cast<unsigned long long>(all.differences),
                run.seconds);
    if (!all.first.empty()) std::printf("first difference: %s\n", all.first.c_str());
    return all.differences == 0 ? 0 : 1;
}
