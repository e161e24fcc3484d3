// The terminal layer on Windows: the console's own input and output, and
// binary reads and writes of redirected channels.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "console/cp866.h"
#include "console/terminal.h"

namespace console {
namespace {

// ---------------------------------------------------------------- modes
//
// The input mode in force before a key wait, kept where the control
// handler (which runs on a thread of its own) can reach it.
HANDLE key_wait_input = nullptr;
DWORD line_mode = 0;
volatile LONG in_key_wait = 0;

// Ctrl-C, Ctrl-Break, closing the window, logging off: the console gets its
// modes back before the process ends as it would have.
BOOL WINAPI on_console_event(DWORD) {
    if (InterlockedCompareExchange(&in_key_wait, 0, 1) == 1) SetConsoleMode(key_wait_input, line_mode);
    return FALSE;
}

bool is_console(HANDLE h, DWORD& mode) { return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode); }

std::string system_message(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message;
}

void write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) throw output_error{system_message(GetLastError())};
        bytes.remove_prefix(written);
    }
}

void write_error_text(std::string_view text) {
    try {
        write_all(GetStdHandle(STD_ERROR_HANDLE), text);
    } catch (const output_error&) {
        // Nowhere left to report it.
    }
}

// The CP866 byte of a UTF-16 unit; "?" where the code page has none.
char cp866_byte(wchar_t unit) {
    const int byte = cp866::from_unicode(static_cast<char32_t>(unit));
    return byte < 0 ? '?' : static_cast<char>(byte);
}

// ---------------------------------------------------------------- devices

// A redirected standard input: one byte stream, taken as it is.
class stream_input final : public byte_stream_input {
public:
    stream_input(HANDLE h, bool utf8) : byte_stream_input(utf8), handle_(h) {}

private:
    std::size_t read_bytes(char* buffer, std::size_t size) override {
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20)), &got, nullptr))
            return 0;  // a closed pipe has ended
        return got;
    }
    HANDLE handle_;
};

bool is_modifier(WORD key) {
    switch (key) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL:
    case VK_RCONTROL: case VK_LMENU: case VK_RMENU: case VK_LWIN: case VK_RWIN: case VK_CAPITAL:
    case VK_NUMLOCK: case VK_SCROLL: case VK_APPS:
        return true;
    default:
        return false;
    }
}

// The console's keyboard: typed lines through its own line editing and echo
// (cooked mode), keys as key-down events with line and echo input off.
class console_keyboard final : public input_device {
public:
    explicit console_keyboard(HANDLE h) : handle_(h) {}

    bool read_line(std::string& line) override {
        line.clear();
        if (ended_) return false;
        wchar_t buffer[1024];
        for (;;) {
            DWORD got = 0;
            if (!ReadConsoleW(handle_, buffer, 1024, &got, nullptr) || got == 0) {
                ended_ = true;
                return !line.empty();
            }
            const std::wstring_view units(buffer, got);
            // Ctrl-Z and Enter on an empty line: the end of input.
            if (line.empty() && units.substr(0, 1) == L"\x1A") {
                ended_ = true;
                return false;
            }
            for (const wchar_t unit : units) {
                if (unit == L'\r') continue;  // Enter is CR LF; lines end in LF
                line.push_back(surrogate(unit) ? '?' : cp866_byte(unit));
                if (unit == L'\n') return true;
            }
        }
    }

    int read_key() override {
        if (ended_) return end_of_input_key;
        flush_tie();
        DWORD mode = 0;
        GetConsoleMode(handle_, &mode);
        key_wait_input = handle_;
        line_mode = mode;
        InterlockedExchange(&in_key_wait, 1);
        // Processed input stays on: Ctrl-C still interrupts.
        SetConsoleMode(handle_, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
        const int key = next_key();
        if (InterlockedCompareExchange(&in_key_wait, 0, 1) == 1) SetConsoleMode(handle_, mode);
        return key;
    }

private:
    static bool surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

    int next_key() {
        for (;;) {
            INPUT_RECORD record;
            DWORD got = 0;
            if (!ReadConsoleInputW(handle_, &record, 1, &got) || got == 0) {
                ended_ = true;
                return end_of_input_key;
            }
            if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            const wchar_t unit = key.uChar.UnicodeChar;
            if (unit >= 0xDC00 && unit <= 0xDFFF) continue;  // the second half of a pair
            if (unit != 0) return static_cast<unsigned char>(surrogate(unit) ? '?' : cp866_byte(unit));
            if (is_modifier(key.wVirtualKeyCode)) continue;
            return 0;  // arrows, function keys: no character
        }
    }

    HANDLE handle_;
    bool ended_ = false;
};

class screen_output final : public output_device {
public:
    screen_output(HANDLE h, bool console, bool utf8) : handle_(h), console_(console), utf8_(utf8) {}

    void write(std::string_view bytes) override {
        if (!console_ && utf8_) {
            converted_.clear();
            cp866::append_utf8(converted_, bytes);
            return write_all(handle_, converted_);
        }
        if (!console_) return write_all(handle_, bytes);
        // The console shows characters, whatever its code page.
        units_.clear();
        for (const char c : bytes) units_.push_back(static_cast<wchar_t>(cp866::to_unicode(static_cast<unsigned char>(c))));
        const wchar_t* p = units_.data();
        DWORD left = static_cast<DWORD>(units_.size());
        while (left > 0) {
            DWORD written = 0;
            if (!WriteConsoleW(handle_, p, left, &written, nullptr) || written == 0)
                throw output_error{system_message(GetLastError())};
            p += written;
            left -= written;
        }
    }
    bool interactive() const override { return console_; }

    void clear_screen() override {
        if (!console_) return;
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
    bool console_;
    bool utf8_;  // a redirected channel that carries UTF-8
    std::string converted_;
    std::wstring units_;
};

}  // namespace

// ---------------------------------------------------------------- process

// A console shows and types characters whatever the choice; the choice
// decides what a redirected channel carries.
bool console_charset_unused() { return false; }

struct terminal::devices {
    explicit devices(encoding chosen) {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode;
        const bool keyboard_is_console = is_console(input, mode);
        const bool screen_is_console = is_console(output, mode);
        const channel_charsets charsets =
            choose_charsets(chosen, keyboard_is_console, screen_is_console, console_charset_unused);
        screen = std::make_unique<screen_output>(output, screen_is_console, charsets.screen_utf8);
        if (keyboard_is_console) keyboard = std::make_unique<console_keyboard>(input);
        else keyboard = std::make_unique<stream_input>(input, charsets.keyboard_utf8);
    }
    std::unique_ptr<input_device> keyboard;
    std::unique_ptr<screen_output> screen;
};

terminal::terminal(encoding chosen)
    : devices_(std::make_unique<devices>(chosen)), keyboard_(devices_->keyboard.get()),
      screen_(devices_->screen.get()) {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}
terminal::~terminal() = default;

void terminal::write_error(std::string_view text) { write_error_text(text); }

}  // namespace console
