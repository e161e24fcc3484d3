// The process's channels on Windows: standard input, output and error, the
// console or redirected, and their character sets.
#include <string>

#include "console/channels.h"
#include "console/platform_channels.h"
#include "console/windows/channel_text.h"
#include "console/windows/system.h"

namespace console {
namespace {

// The system's two ways of writing to a channel.
class handle_writer final : public channel_text::device {
public:
    explicit handle_writer(HANDLE h) : handle_(h) {}
    void write_units(std::u16string_view units) override { write_console(handle_, units); }
    void write_bytes(std::string_view bytes) override { write_all(handle_, bytes); }

private:
    HANDLE handle_;
};

// The console's screen, or a redirected channel.
class channel_output final : public output_device {
public:
    channel_output(HANDLE h, bool console, bool utf8) : handle_(h), writer_(h), text_(writer_, console, utf8) {}

    void write(std::string_view bytes) override { text_.write(bytes); }
    // A text that came as UTF-8: the arguments of the command line.
    void write_utf8(std::string_view text) { text_.write_utf8(text); }
    bool interactive() const override { return text_.console(); }

    void clear_screen() override {
        if (!text_.console()) return;
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(handle_, &info)) return;
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        const COORD home{0, 0};
        DWORD done = 0;
        FillConsoleOutputCharacterW(handle_, L' ', cells, home, &done);
        FillConsoleOutputAttribute(handle_, info.wAttributes, cells, home, &done);
        SetConsoleCursorPosition(handle_, home);
    }

private:
    HANDLE handle_;
    handle_writer writer_;
    channel_text text_;
};

// Standard error: Unicode on a console, and when redirected the text every
// other channel carries, CP866 or a chosen UTF-8.
std::unique_ptr<channel_output> error_channel(bool utf8) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return std::make_unique<channel_output>(error, is_console(error), utf8);
}

}  // namespace

// ---------------------------------------------------------------- process

class windows_channels final : public platform_channels {
public:
    windows_channels()
        : platform_channels(is_console(GetStdHandle(STD_INPUT_HANDLE)), is_console(GetStdHandle(STD_OUTPUT_HANDLE))) {
        install_control_handler();
    }

    output_device& open_screen(bool utf8) override {
        screen_ = std::make_unique<channel_output>(output_, screen_is_terminal, utf8);
        return *screen_;
    }
    output_device& open_errors(bool utf8) override {
        errors_ = error_channel(utf8);
        return *errors_;
    }
    terminal_port& open_terminal_port() override {
        console_ = open_console_calls(input_, screen_is_terminal ? output_ : nullptr);
        port_ = std::make_unique<console_port>(*console_);
        return *port_;
    }
    // The console types characters, whatever the choice.
    bool port_types_utf8(bool) const override { return true; }
    // A console shows and types characters, its keyboard as UTF-8, whatever
    // the choice; the choice decides only what a redirected channel carries.
    bool terminal_is_utf8() override { return true; }
    bool redirected_input_is_utf8() override { return disk_file_is_utf8(input_); }
    input_device& open_redirected_keyboard(bool utf8) override {
        keyboard_ = open_redirected_input(input_, utf8);
        return *keyboard_;
    }

private:
    const HANDLE input_ = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    std::unique_ptr<console_calls> console_;
    std::unique_ptr<console_port> port_;
    std::unique_ptr<input_device> keyboard_;
    std::unique_ptr<channel_output> screen_;
    std::unique_ptr<channel_output> errors_;
};

std::unique_ptr<platform_channels> open_platform_channels() { return std::make_unique<windows_channels>(); }

// The arguments came as UTF-16 (the program's entry converts them to UTF-8):
// a console shows their characters as they were typed, and so does a
// channel that carries UTF-8.
void report_command_line_mistake(std::string_view line, encoding chosen) {
    try {
        error_channel(chosen == encoding::utf8)->write_utf8(line);
    } catch (const output_error&) {
        // Nowhere left to report it.
    }
}

// On a console as a screen shows it; redirected, the bytes unchanged, with
// the line feeds of every platform.
bool write_answer(std::string_view text) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    try {
        channel_output(output, is_console(output), false).write(text);
        return true;
    } catch (const output_error& error) {
        report(*error_channel(false), output_error_message(error));
        return false;
    }
}

}  // namespace console
