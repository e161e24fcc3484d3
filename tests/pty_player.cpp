#include "pty_player.h"

#include <chrono>
#include <stdexcept>

#include "pty_session.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// Keys that a line read wakes up for; in key mode every key wakes it.
bool ends_a_line_read(const std::string& key) { return key.find_first_of("\r\n\x03\x04") != std::string::npos; }

// Until `done`, which a program that plays on must come to.
void wait_until(pty_session& run, const std::function<bool()>& done) {
    if (!run.wait_until(done)) throw std::runtime_error("the program does not wait");
}

}  // namespace

std::vector<std::string> keys_typing(std::string_view text) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (text[i] == '\n') keys.emplace_back("\r");
        else if ((byte & 0xC0) == 0x80 && !keys.empty()) keys.back().push_back(text[i]);
        else keys.emplace_back(1, text[i]);
    }
    return keys;
}

namespace {

played_session play_once(pty_session& run, const std::vector<std::string>& keys) {
    const pid_t pid = run.job();
    played_session played;
    for (const std::string& key : keys) {
        // Typed once the program waits; a program that is not waiting has
        // not yet taken what came before.
        sighting before;
        wait_until(run, [&] {
            before = run.look_at(pid);
            return waiting(before) || before.now == activity::ended;
        });
        if (before.now == activity::ended) break;
        if (before.now == activity::waiting_for_key) {
            run.take_all_output();
            played.key_wait_screens.push_back(run.rendered());
        }
        run.type(key);
        if (before.now == activity::waiting_for_key || ends_a_line_read(key)) {
            // Taken once it has gone to sleep again, waiting for more.
            wait_until(run, [&] {
                const sighting now = run.look_at(pid);
                return now.now == activity::ended || (waiting(now) && now.sleeps > before.sleeps);
            });
        } else {
            // The person sees the echo before the next key; a Ctrl-C would
            // drop an echo still on its way.
            if (run.take_output(1000)) {
                while (run.take_output(0)) {}
            }
        }
    }
    if (!run.ended()) return played;
    run.take_all_output();
    played.final_screen = run.rendered();
    played.status = run.status();
    return played;
}

}  // namespace

played_session play_on_pty(const std::vector<std::string>& keys, const std::string& program) {
    constexpr int attempts = 5;
    for (int attempt = 1;; ++attempt) {
        pty_session run({.iutf8 = true, .terminal_command = true, .program = program.c_str(), .patience = 20s});
        played_session played = play_once(run, keys);
        if (!run.paste_broken() || attempt == attempts) return played;
    }
}

}  // namespace testing_support
