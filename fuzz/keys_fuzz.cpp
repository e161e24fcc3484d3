// The whole exercise on a terminal whose user types arbitrary bytes, in
// arbitrary bursts and pauses: every key is decoded whole, the queue stays
// in order, and the run ends once the typing does, or at a signal's key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/keys.h"
#include "exercise/agent.h"
#include "tests/memory_devices.h"
#include "tests/scripted_terminal.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// A terminal fed from the fuzzer's bytes: each step is a burst or a pause.
// It may leave Ctrl-C and Ctrl-\ to the program, which may ignore them, and
// it may hold bytes typed in key mode for the first line read.
testing_support::scripted_terminal fuzzed_terminal(FuzzedDataProvider& steps) {
    testing_support::scripted_terminal port;
    if (steps.ConsumeBool()) {
        port.found.interrupt_key = 0x03;
        port.found.quit_key = 0x1c;
        port.signals_ignored = steps.ConsumeBool();
    }
    if (steps.ConsumeBool()) port.held = steps.ConsumeRandomLengthString(16);
    while (steps.remaining_bytes() != 0) {
        if (steps.ConsumeBool()) port.later.emplace_back();
        else port.later.emplace_back(steps.ConsumeRandomLengthString(16));
    }
    return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const bool utf8 = provider.ConsumeBool();

    const std::string sample = provider.ConsumeRandomLengthString(12);
    for (const bool final : {false, true}) {
        const console::key_decoding k = console::decode_key(sample, utf8, final);
        if (k.status == console::key_decoding::complete) {
            check(k.length >= 1 && k.length <= sample.size());
            check(k.code >= 0 && k.code <= 255);
        } else {
            check(!final || sample.empty());
        }
    }

    testing_support::scripted_terminal port = fuzzed_terminal(provider);
    console::terminal_keys keys(port, utf8);
    testing_support::memory_output screen(true);
    console::session io(keys, screen);
    try {
        const int status = agent::run(io);
        check(status >= 0 && status <= 255);
    } catch (const console::fp_overflow&) {
        // The run stops on an overflowing sum or number.
    } catch (const testing_support::ended_by_signal&) {
        check(!port.signals_ignored);
        check(!port.mode);
    }
    return 0;
}
