// A session played key by key as a person plays it, on the real program in
// a pseudo-terminal of 80 x 25 cells (a UTF-8 terminal: iutf8 on) or on
// anything else that reads keys: each key is typed only once the program
// waits for input with no time limit, and the screen is taken at every key
// wait. Two terminals that show the same screens for the same keys look the
// same to the person at the keyboard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct played_session {
    std::vector<std::string> key_wait_screens;  // as screen_model::text() gives them
    std::string final_screen;                   // once the program has ended
    int status = -1;  // the exit status, 128 + the signal's number after a signal
};

// The keys that type `text`: one a character, Enter for a line feed.
std::vector<std::string> keys_typing(std::string_view text);

// Each of `keys` is what one key press sends (a paste sends many bytes).
// Keys left once the program has ended are not typed; a program still
// waiting once all are typed is killed, and its status is -1. A session
// whose paste the program took for ended before it was (pty_session's
// paste_broken: the machine held the typing up) is played again, up to five
// times in all.
played_session play_on_pty(const std::vector<std::string>& keys, const std::string& program);

}  // namespace testing_support
