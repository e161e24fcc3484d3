// Plays a session on the real program in a pseudo-terminal and prints its
// screens as JSON: {"keyWaitScreens": [...], "finalScreen": "...", "status": N}.
// The page's browser tests compare their screens with these.
//   pty_screens PROGRAM < KEYS
// KEYS has one key a line, as the hexadecimal bytes it sends.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "pty_player.h"

namespace {

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pty_screens PROGRAM < KEYS\n";
        return 2;
    }
    std::vector<std::string> keys;
    for (std::string line; std::getline(std::cin, line);)
        if (!line.empty()) keys.push_back(from_hex(line));
    const testing_support::played_session played = testing_support::play_on_pty(keys, argv[1]);
    std::cout << "{\"keyWaitScreens\": [";
    for (std::size_t i = 0; i < played.key_wait_screens.size(); ++i)
        std::cout << (i ? ", " : "") << json_string(played.key_wait_screens[i]);
    std::cout << "], \"finalScreen\": " << json_string(played.final_screen) << ", \"status\": " << played.status << "}\n";
}
