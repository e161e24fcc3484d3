// The platform beneath the console streams: standard input, output and error,
// the terminal's modes, its character set and the signals that must not
// leave it broken.
//
// On a terminal, typed lines come through the terminal's own canonical mode
// (its echo and line editing) and keys are read one at a time without echo;
// the key mode is entered only for a key wait and restored on every way out.
// A terminal whose locale is UTF-8 sees and types UTF-8, converted to and
// from the program's CP866 bytes. Redirected channels carry the bytes as
// they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/streams.h"

namespace console {

// Writing to standard output failed; `code` is the errno.
struct output_error {
    int code;
};

class terminal_keyboard final : public byte_stream_input {
public:
    terminal_keyboard(int fd, bool utf8);
    bool read_line(std::string& line) override;
    int read_key() override;

private:
    std::size_t read_bytes(char* buffer, std::size_t size) override;
    int read_terminal_key();
    int read_key_byte(int timeout_ms);  // -1 when none came in time
    int fd_;
    bool terminal_;
    bool utf8_;
    bool keys_ended_ = false;
};

class terminal_screen final : public output_device {
public:
    terminal_screen(int fd, bool utf8);
    void write(std::string_view bytes) override;
    bool interactive() const override { return terminal_; }
    void clear_screen() override;

private:
    int fd_;
    bool terminal_;
    bool utf8_;
    std::string converted_;
};

// Standard input and output of the process, and the error channel.
class terminal {
public:
    terminal();
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;

    void report_overflow();
    void report_output_error(const output_error& error);

    terminal_keyboard keyboard;
    terminal_screen screen;

private:
    explicit terminal(bool utf8);
};

// Whether the user's locale (LC_CTYPE) uses UTF-8. Sets the locale's
// character type from the environment.
bool locale_is_utf8();

}  // namespace console
