// What each platform's layer gives the process's channels (channels.h): the
// system parts beneath standard input, output and error. Their one
// constructor (channels.cpp) asks what each channel is, chooses their
// character sets and opens them; each platform writes only its own calls.
#pragma once

#include <memory>

#include "console/keys.h"
#include "console/streams.h"

namespace console {

class platform_channels {
public:
    // Whether standard input and output are a terminal: a terminal device,
    // the console, the page's widget.
    platform_channels(bool keyboard_is_a_terminal, bool screen_is_a_terminal)
        : keyboard_is_terminal(keyboard_is_a_terminal), screen_is_terminal(screen_is_a_terminal) {}
    virtual ~platform_channels() = default;
    platform_channels(const platform_channels&) = delete;
    platform_channels& operator=(const platform_channels&) = delete;
    const bool keyboard_is_terminal;
    const bool screen_is_terminal;

    // Each is opened once, in this order, and lasts as long as this: the
    // keyboard may report to the error channel. `utf8`: the channel carries
    // UTF-8, where the platform leaves the choice to the program.
    virtual output_device& open_screen(bool utf8) = 0;
    virtual output_device& open_errors(bool utf8) = 0;
    // A keyboard that is a terminal: the port beneath its keys (keys.h),
    // and whether what it types is UTF-8 when `utf8` is chosen.
    virtual terminal_port& open_terminal_port() = 0;
    virtual bool port_types_utf8(bool utf8) const { return utf8; }
    // Any other keyboard: the byte stream of standard input.
    virtual input_device& open_redirected_keyboard(bool utf8) = 0;

    // What the automatic choice asks, before any channel is opened: whether
    // the terminal uses UTF-8, only when a channel is one; and whether the
    // redirected standard input is UTF-8, which only a layer that can look
    // at it without taking it says.
    virtual bool terminal_is_utf8() = 0;
    virtual bool redirected_input_is_utf8() { return false; }
};

// The platform's own, in its layer (posix/channels.cpp, windows/channels.cpp,
// web/terminal.cpp), as report_command_line_mistake and write_answer
// (channels.h) are.
std::unique_ptr<platform_channels> open_platform_channels();

}  // namespace console
