// The process's channels beneath the console streams: standard input,
// output and error, their character sets, and what the program reports on
// them. One face; what each platform opens beneath them is its layer's
// (platform_channels.h), chosen by the build (console/posix/,
// console/windows/, console/web/), and so are a terminal's modes and the
// signals that must not leave it broken.
//
// On a terminal, typed lines come through the terminal's own line editing
// and echo, and keys are read one at a time without echo (keys.h); the key
// mode lasts only as long as a key wait and is undone on every way out. A
// terminal that uses UTF-8 sees and types UTF-8, converted to and from the
// program's CP866 bytes. Redirected channels carry the bytes as they are.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/streams.h"

namespace console {

// Writing to standard output failed; `reason` says why, as the system does,
// in CP866 like every text the program holds.
struct output_error {
    std::string reason;
};

// Writes a report to the error channel. A failure there has nowhere left
// to be reported: it is swallowed, and the run goes on as it would have.
void report(output_device& errors, std::string_view text);

// Reading standard input failed, which is not its end (a directory given as
// the input, a device that fails); `reason` as for output_error.
struct input_error {
    std::string reason;
};

// The character set of the channels. `automatic`: UTF-8 on a terminal that
// uses it (its locale, its own flag or its answer says so), and from a
// redirected file that is UTF-8 (cp866::utf8_text_check); CP866 bytes on
// every other channel. `cp866` and `utf8` hold for every channel, terminal or
// redirected, input and output alike.
enum class encoding { automatic, cp866, utf8 };

// The encoding that a name gives, in any case: "auto", "cp866", "utf-8" or
// "utf8"; nothing for any other name.
std::optional<encoding> encoding_named(std::string_view name);

// Which channels carry UTF-8. The automatic choice asks the platform only
// where the answer decides something: whether a terminal uses UTF-8 once,
// and only when a channel is a terminal (the answer costs the locale, or a
// question to the terminal); whether a redirected input is UTF-8 only of
// one (the answer costs a look at the file).
struct channel_charsets {
    bool keyboard_utf8;
    bool screen_utf8;
};
struct charset_questions {
    std::function<bool()> terminal_uses_utf8;
    std::function<bool()> redirected_input_is_utf8;
};
channel_charsets choose_charsets(encoding chosen, bool keyboard_is_terminal, bool screen_is_terminal,
                                 const charset_questions& ask);

// What the program says when standard output cannot be written, or
// standard input cannot be read.
std::string output_error_message(const output_error& error);
std::string input_error_message(const input_error& error);

// Writes a line about a mistake on the command line to standard error,
// before any channel is opened. `line` holds the arguments' text as the
// program's entry got it: UTF-8 on Windows, where the arguments are read as
// UTF-16, and shown in Unicode on a console, redirected as every other
// channel (CP866, or a chosen UTF-8); the system's bytes elsewhere, written
// as they came. Each platform's layer defines it, as only the layer knows
// how its command line came and where its standard error goes.
void report_command_line_mistake(std::string_view line, encoding chosen);

// Writes the usage or the version to standard output, its bytes as they
// are on every platform (no line end made CR LF). A failure is reported on
// standard error as a run's output error is, and gives false. Each
// platform's layer defines it too.
bool write_answer(std::string_view text);

class platform_channels;  // platform_channels.h

// The channels of the process: standard input and output, terminals or
// redirected, and the error channel.
class channels {
public:
    explicit channels(encoding chosen = encoding::automatic);
    ~channels();
    channels(const channels&) = delete;
    channels& operator=(const channels&) = delete;

    input_device& keyboard() { return *keyboard_; }
    output_device& screen() { return *screen_; }

    void report_overflow();
    void report_output_error(const output_error& error);
    void report_input_error(const input_error& error);

private:
    std::unique_ptr<platform_channels> platform_;
    std::unique_ptr<input_device> terminal_keyboard_;  // over the platform's port
    input_device* keyboard_;
    output_device* screen_;
    output_device* errors_;  // the error channel, shown as the screen is
};

}  // namespace console
