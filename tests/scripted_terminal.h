// A terminal driven by a script, beneath the terminal keyboard (keys.h):
// for the tests and the keyboard's fuzzer. `arrived` holds what the user has
// typed and the program not yet read; `later` is what comes while the
// program waits, one step a wait, a nullopt step being a pause longer than
// the Esc gap. What arrives within a gap, after a key, is every step up to
// the next pause. `held` is what the terminal kept of keys typed in key mode
// rather than handing it over, as a POSIX terminal keeps what follows a
// key: the next line read gets it first, as one piece, unechoed. With keys
// that interrupt and quit in `found`, a line ends at them too, and a signal
// they give ends the program by throwing `ended_by_signal`, unless
// `signals_ignored`.
#pragma once

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace testing_support {

struct ended_by_signal {
    console::typed_signal signal;
};

class scripted_terminal final : public console::terminal_port {
public:
    std::string arrived;
    std::deque<std::optional<std::string>> later;
    std::string held;
    std::string echoed;
    int key_waits = 0;
    std::optional<console::read_mode> mode;  // while a read has set it
    bool key_mode() const { return mode == console::read_mode::key; }
    console::terminal_modes found;
    std::vector<console::typed_signal> signals;  // every signal typed
    bool signals_ignored = false;
    // Called when the keyboard uses the port in the wrong mode.
    void (*misused)(const char* what) = [](const char*) { std::abort(); };

    void set_mode(console::read_mode wanted) override {
        if (mode) misused("a read's mode set within another's");
        mode = wanted;
        if (wanted == console::read_mode::key) ++key_waits;
    }
    void reset_mode() override {
        if (!mode) misused("a read's mode reset outside of it");
        mode.reset();
    }
    console::terminal_modes modes() const override { return found; }

    bool read_line_mode(std::string& out) override {
        if (mode != console::read_mode::line) misused("a line read outside line mode");
        line_read_echoed_ = held.empty();
        if (!held.empty()) {
            out += held;
            held.clear();
            return true;
        }
        for (;;) {
            const std::size_t feed = line_end();
            if (feed != std::string::npos) return hand_over(out, feed + 1);
            if (later.empty()) return hand_over(out, arrived.size());
            if (later.front()) arrived += *later.front();
            later.pop_front();
        }
    }
    void read_echoed(std::string& out) override {
        if (!key_mode()) misused("echoed keys read outside key mode");
        hand_over(out, arrived.size());
    }
    void read_arrived(std::string& out, int gap_ms) override {
        if (!key_mode()) misused("arrived keys read outside key mode");
        hand_over(out, arrived.size());
        if (gap_ms <= 0) return;
        for (; !later.empty() && later.front(); later.pop_front()) out += *later.front();
    }
    outcome read_key_mode(std::string& out, int timeout_ms) override {
        if (!key_mode()) misused("a key read outside key mode");
        if (!arrived.empty()) {
            hand_over(out, arrived.size());
            return outcome::bytes;
        }
        while (!later.empty()) {
            std::optional<std::string> step = later.front();
            later.pop_front();
            if (!step) {
                if (timeout_ms >= 0) return outcome::timeout;
                continue;  // a pause does not end a wait without a limit
            }
            out += *step;
            return outcome::bytes;
        }
        return outcome::ended;
    }
    bool last_read_echoed(console::read_mode read) const override {
        return read == console::read_mode::line && line_read_echoed_;
    }
    void echo(std::string_view text) override { echoed += text; }
    void signal_typed(console::typed_signal signal) override {
        signals.push_back(signal);
        if (!signals_ignored) throw ended_by_signal{signal};
    }

private:
    bool line_read_echoed_ = true;
    std::size_t line_end() const {
        std::string ends = "\n";
        for (const int key : {found.interrupt_key, found.quit_key})
            if (key >= 0) ends.push_back(static_cast<char>(key));
        return arrived.find_first_of(ends);
    }
    bool hand_over(std::string& out, std::size_t n) {
        out += arrived.substr(0, n);
        arrived.erase(0, n);
        return n != 0;
    }
};

}  // namespace testing_support
