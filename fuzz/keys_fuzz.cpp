// The whole exercise on a terminal whose user types arbitrary bytes, in
// arbitrary bursts and pauses: every key is decoded whole, the queue stays
// in order, and the run ends once the typing does.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/keys.h"
#include "exercise/agent.h"
#include "tests/memory_devices.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// A terminal fed from the fuzzer's bytes: each step is a burst or a pause.
class fuzzed_terminal final : public console::terminal_port {
public:
    explicit fuzzed_terminal(FuzzedDataProvider& steps) : steps_(steps) {}

    bool read_line_mode(std::string& out) override {
        check(!key_mode_);
        for (;;) {
            const std::size_t feed = arrived_.find('\n');
            if (feed != std::string::npos) return hand_over(out, feed + 1);
            if (steps_.remaining_bytes() == 0) return hand_over(out, arrived_.size());
            step();
        }
    }
    void enter_key_mode() override {
        check(!key_mode_);
        key_mode_ = true;
    }
    void leave_key_mode() override {
        check(key_mode_);
        key_mode_ = false;
    }
    void take_pending(std::string& out, int) override {
        check(key_mode_);
        hand_over(out, arrived_.size());
    }
    outcome read_key_mode(std::string& out, int timeout_ms) override {
        check(key_mode_);
        while (arrived_.empty()) {
            if (steps_.remaining_bytes() == 0) return outcome::ended;
            if (!step() && timeout_ms >= 0) return outcome::timeout;
        }
        hand_over(out, arrived_.size());
        return outcome::bytes;
    }
    void echo(std::string_view) override {}
    console::line_discipline discipline() const override { return {}; }

private:
    // False for a pause.
    bool step() {
        if (steps_.ConsumeBool()) return false;
        arrived_ += steps_.ConsumeRandomLengthString(16);
        return true;
    }
    bool hand_over(std::string& out, std::size_t n) {
        out += arrived_.substr(0, n);
        arrived_.erase(0, n);
        return n != 0;
    }
    FuzzedDataProvider& steps_;
    std::string arrived_;
    bool key_mode_ = false;
};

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

    fuzzed_terminal port(provider);
    console::terminal_keys keys(port, utf8);
    testing_support::memory_output screen(true);
    console::console io(keys, screen);
    try {
        const int status = agent::run(io);
        check(status >= 0 && status <= 255);
    } catch (const console::fp_overflow&) {
        // The run stops on an overflowing sum or number.
    }
    return 0;
}
