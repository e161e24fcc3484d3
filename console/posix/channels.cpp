// The process's channels on POSIX systems: standard input, a terminal or a
// byte stream, and standard output and error, each written as it is.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "console/channels.h"
#include "console/cp866.h"
#include "console/platform_channels.h"
#include "console/posix/charset.h"
#include "console/posix/port.h"
#include "console/posix/signals.h"
#include "console/screen_control.h"

namespace console {
namespace {

// A redirected standard input: one byte stream.
class redirected_input final : public byte_stream_input {
public:
    redirected_input(int fd, bool utf8) : byte_stream_input(utf8), fd_(fd) {}

private:
    std::size_t read_bytes(char* buffer, std::size_t size) override { return read_some(fd_, buffer, size); }
    int fd_;
};

// A terminal without cursor control, which would show control sequences
// as junk.
bool dumb_terminal() {
    const char* term = std::getenv("TERM");
    return term && std::strcmp(term, "dumb") == 0;
}

// Standard output or error: the screen when it is a terminal (`terminal`),
// otherwise a redirected channel, and never cleared.
class channel_output final : public output_device {
public:
    channel_output(int fd, bool terminal, bool utf8)
        : fd_(fd), terminal_(terminal), clears_(terminal && !dumb_terminal()), encoder_(utf8) {}

    void write(std::string_view bytes) override { write_all(fd_, encoder_.encode(bytes)); }
    bool interactive() const override { return terminal_; }
    void clear_screen() override {
        if (clears_) write_all(fd_, clear_screen_sequence);
    }

private:
    int fd_;
    bool terminal_;
    bool clears_;
    cp866::channel_encoder encoder_;
};

}  // namespace

class posix_channels final : public platform_channels {
public:
    posix_channels() : platform_channels(isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1) {
        install_guards_of_init();
    }

    output_device& open_screen(bool utf8) override {
        screen_ = std::make_unique<channel_output>(STDOUT_FILENO, screen_is_terminal, utf8);
        return *screen_;
    }
    // Never cleared, and every text it gets is ASCII (the system's reasons
    // too, as no locale is asked for messages).
    output_device& open_errors(bool utf8) override {
        errors_ = std::make_unique<channel_output>(STDERR_FILENO, false, utf8);
        return *errors_;
    }
    terminal_port& open_terminal_port() override { return keyboard_port(); }
    input_device& open_redirected_keyboard(bool utf8) override {
        keyboard_ = std::make_unique<redirected_input>(STDIN_FILENO, utf8);
        return *keyboard_;
    }
    bool redirected_input_is_utf8() override { return regular_file_is_utf8(STDIN_FILENO); }

    // Where the system says nothing, the terminal is asked, when it is both
    // the keyboard and the screen and understands control sequences: never
    // a pipe or a file.
    bool terminal_is_utf8() override {
        if (const std::optional<bool> said = terminal_charset_said()) return *said;
        if (!keyboard_is_terminal || !same_terminal(STDIN_FILENO, STDOUT_FILENO) || dumb_terminal()) return false;
        return keyboard_port().ask_whether_utf8(STDOUT_FILENO).value_or(false);
    }

private:
    // Made for the first read, or for the question before it.
    posix_port& keyboard_port() {
        if (!port_) {
            port_ = terminal_port_of(STDIN_FILENO, [this](std::string_view text) { report(*errors_, text); });
            // Only the reads of a terminal keyboard change the terminal's
            // modes, so only such a keyboard needs signals that put them back.
            install_signal_guards();
        }
        return *port_;
    }

    std::unique_ptr<posix_port> port_;
    std::unique_ptr<input_device> keyboard_;
    std::unique_ptr<channel_output> screen_;
    std::unique_ptr<channel_output> errors_;
};

std::unique_ptr<platform_channels> open_platform_channels() { return std::make_unique<posix_channels>(); }

void report_command_line_mistake(std::string_view line, encoding) {
    channel_output errors(STDERR_FILENO, false, false);
    report(errors, line);
}

bool write_answer(std::string_view text) {
    try {
        write_all(STDOUT_FILENO, text);
        return true;
    } catch (const output_error& error) {
        channel_output errors(STDERR_FILENO, false, false);
        report(errors, output_error_message(error));
        return false;
    }
}

}  // namespace console
