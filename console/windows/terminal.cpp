// The terminal layer on Windows: the console's own calls beneath its
// keyboard (console_events.h) and its Unicode output, and binary reads and
// writes of redirected channels.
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
#include "console/platform_channels.h"
#include "console/channels.h"
#include "console/windows/console_events.h"
#include "console/windows/utf16.h"

namespace console {
namespace {

// The values the keyboard's rules read are the system's.
static_assert(win32::vk_clear == VK_CLEAR && win32::vk_shift == VK_SHIFT && win32::vk_control == VK_CONTROL &&
              win32::vk_menu == VK_MENU && win32::vk_capital == VK_CAPITAL && win32::vk_escape == VK_ESCAPE &&
              win32::vk_prior == VK_PRIOR && win32::vk_next == VK_NEXT && win32::vk_end == VK_END &&
              win32::vk_home == VK_HOME && win32::vk_left == VK_LEFT && win32::vk_up == VK_UP &&
              win32::vk_right == VK_RIGHT && win32::vk_down == VK_DOWN && win32::vk_insert == VK_INSERT &&
              win32::vk_delete == VK_DELETE && win32::vk_lwin == VK_LWIN && win32::vk_rwin == VK_RWIN &&
              win32::vk_apps == VK_APPS && win32::vk_numpad0 == VK_NUMPAD0 && win32::vk_numpad9 == VK_NUMPAD9 &&
              win32::vk_f1 == VK_F1 && win32::vk_f12 == VK_F12 && win32::vk_numlock == VK_NUMLOCK &&
              win32::vk_scroll == VK_SCROLL && win32::vk_lshift == VK_LSHIFT && win32::vk_rshift == VK_RSHIFT &&
              win32::vk_lcontrol == VK_LCONTROL && win32::vk_rcontrol == VK_RCONTROL &&
              win32::vk_lmenu == VK_LMENU && win32::vk_rmenu == VK_RMENU && win32::vk_oem_1 == VK_OEM_1 &&
              win32::vk_oem_3 == VK_OEM_3 && win32::vk_oem_4 == VK_OEM_4 && win32::vk_oem_8 == VK_OEM_8 &&
              win32::vk_oem_102 == VK_OEM_102 && win32::vk_packet == VK_PACKET);
static_assert(win32::right_alt_pressed == RIGHT_ALT_PRESSED && win32::left_alt_pressed == LEFT_ALT_PRESSED &&
              win32::right_ctrl_pressed == RIGHT_CTRL_PRESSED && win32::left_ctrl_pressed == LEFT_CTRL_PRESSED &&
              win32::enhanced_key == ENHANCED_KEY);
static_assert(win32::enable_processed_input == ENABLE_PROCESSED_INPUT &&
              win32::enable_line_input == ENABLE_LINE_INPUT && win32::enable_echo_input == ENABLE_ECHO_INPUT &&
              win32::enable_virtual_terminal_input == ENABLE_VIRTUAL_TERMINAL_INPUT);

// ---------------------------------------------------------------- modes
//
// The input mode in force before a read set its own, kept where the
// control handler (which runs on a thread of its own) can reach it.
HANDLE read_input = nullptr;
DWORD callers_mode = 0;
volatile LONG in_read_mode = 0;

// Ctrl-C, Ctrl-Break, closing the window, logging off: the console gets its
// mode back before the process ends as it would have.
BOOL WINAPI on_console_event(DWORD) {
    if (InterlockedCompareExchange(&in_read_mode, 0, 1) == 1) SetConsoleMode(read_input, callers_mode);
    return FALSE;
}

bool is_console(HANDLE h, DWORD& mode) { return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode); }

bool is_console(HANDLE h) {
    DWORD mode;
    return is_console(h, mode);
}

// The system's text for an error code, in the system's own language.
std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string units;
    if (n) units.assign(text, text + n);
    if (text) LocalFree(text);
    std::string message = n ? cp866::from_utf8(utf8_from_utf16(units)) : "error " + std::to_string(code);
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

// Shows characters on a console, whatever its code page.
void write_console(HANDLE h, std::wstring_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0)
            throw output_error{system_message(GetLastError())};
        text.remove_prefix(written);
    }
}

// ---------------------------------------------------------------- devices

// A redirected standard input (a file or a pipe): one byte stream.
class redirected_input final : public byte_stream_input {
public:
    redirected_input(HANDLE h, bool utf8) : byte_stream_input(utf8), handle_(h) {}

private:
    std::size_t read_bytes(char* buffer, std::size_t size) override {
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20)), &got, nullptr)) {
            const DWORD error = GetLastError();
            // A pipe whose writer has closed it has ended. A missing standard
            // input (no handle) cannot be read, which is no end of input.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
            throw input_error{system_message(error)};
        }
        return got;
    }
    HANDLE handle_;
};

// The presses that the auto-repeat merged into one event are one press, as
// a key held down is: its count is not kept.
console_key_event key_event_of(const KEY_EVENT_RECORD& key) {
    return {.key_down = key.bKeyDown != FALSE,
            .virtual_key = key.wVirtualKeyCode,
            .unit = static_cast<char16_t>(key.uChar.UnicodeChar),
            .control_keys = key.dwControlKeyState};
}

// The console's calls beneath its keyboard. What the keyboard shows of
// its own goes to the console's screen: standard output when that is the
// console, else the console's screen opened at the first need.
class win32_console_input final : public console_input {
public:
    win32_console_input(HANDLE input, HANDLE screen) : handle_(input), screen_(screen) {}
    ~win32_console_input() override {
        if (opened_screen_) CloseHandle(screen_);
    }
    win32_console_input(const win32_console_input&) = delete;
    win32_console_input& operator=(const win32_console_input&) = delete;

    cooked_status read_cooked(std::u16string& units) override {
        wchar_t buffer[4096];
        DWORD got = 0;
        // The call reports an interruption only through the last error.
        SetLastError(ERROR_SUCCESS);
        if (!ReadConsoleW(handle_, buffer, 4096, &got, nullptr)) return cooked_status::failed;
        const bool aborted = GetLastError() == ERROR_OPERATION_ABORTED;
        units.append(buffer, buffer + got);
        return aborted ? cooked_status::aborted : cooked_status::read;
    }

    void enter_mode(std::uint32_t (*needed)(std::uint32_t)) override {
        DWORD mode = 0;
        if (!GetConsoleMode(handle_, &mode)) return;
        read_input = handle_;
        callers_mode = mode;
        InterlockedExchange(&in_read_mode, 1);
        SetConsoleMode(handle_, needed(mode));
    }

    void leave_mode() override {
        if (InterlockedCompareExchange(&in_read_mode, 0, 1) == 1) SetConsoleMode(handle_, callers_mode);
    }

    bool read_event(console_key_event& event) override {
        for (;;) {
            INPUT_RECORD record;
            DWORD got = 0;
            if (!ReadConsoleInputW(handle_, &record, 1, &got) || got == 0) return false;
            if (record.EventType != KEY_EVENT) continue;
            event = key_event_of(record.Event.KeyEvent);
            return true;
        }
    }

    bool peek_event(console_key_event& event, bool wait) override {
        for (;;) {
            INPUT_RECORD record;
            DWORD got = 0;
            if (!PeekConsoleInputW(handle_, &record, 1, &got)) return false;
            if (got == 0) {
                if (!wait || WaitForSingleObject(handle_, INFINITE) != WAIT_OBJECT_0) return false;
                continue;
            }
            if (record.EventType == KEY_EVENT) {
                event = key_event_of(record.Event.KeyEvent);
                return true;
            }
            ReadConsoleInputW(handle_, &record, 1, &got);  // a mouse or focus event: no key
        }
    }

    void show(std::u16string_view text) override {
        if (screen_ == nullptr) {
            screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
            opened_screen_ = screen_ != INVALID_HANDLE_VALUE;
        }
        if (screen_ == INVALID_HANDLE_VALUE) return;
        try {
            write_console(screen_, std::wstring(text.begin(), text.end()));
        } catch (const output_error&) {
            // The echo is the console's to show; without it the run goes on.
        }
    }

private:
    HANDLE handle_;
    HANDLE screen_;  // nullptr until it is needed
    bool opened_screen_ = false;
};

// The console's screen, or a redirected channel.
class screen_output final : public output_device {
public:
    screen_output(HANDLE h, bool console, bool utf8) : handle_(h), console_(console), encoder_(utf8) {}

    void write(std::string_view bytes) override {
        if (!console_) return write_all(handle_, encoder_.encode(bytes));
        // The console shows characters, whatever its code page.
        units_.clear();
        for (const char c : bytes) units_.push_back(static_cast<wchar_t>(cp866::to_unicode(static_cast<unsigned char>(c))));
        write_console(handle_, units_);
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
    cp866::channel_encoder encoder_;  // for a redirected channel
    std::wstring units_;
};

// Standard error: Unicode on a console, and when redirected the text every
// other channel carries, CP866 or a chosen UTF-8.
std::unique_ptr<screen_output> error_channel(bool utf8) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return std::make_unique<screen_output>(error, is_console(error), utf8);
}

}  // namespace

// ---------------------------------------------------------------- process

// A console shows and types characters whatever the choice; the choice
// decides what a redirected channel carries.
bool terminal_uses_utf8() { return false; }

class windows_channels final : public platform_channels {
public:
    windows_channels()
        : platform_channels(is_console(GetStdHandle(STD_INPUT_HANDLE)), is_console(GetStdHandle(STD_OUTPUT_HANDLE))) {
        SetConsoleCtrlHandler(on_console_event, TRUE);
    }

    output_device& open_screen(bool utf8) override {
        screen_ = std::make_unique<screen_output>(output_, screen_is_terminal, utf8);
        return *screen_;
    }
    output_device& open_errors(bool utf8) override {
        errors_ = error_channel(utf8);
        return *errors_;
    }
    terminal_port& open_terminal_port() override {
        console_ = std::make_unique<win32_console_input>(input_, screen_is_terminal ? output_ : nullptr);
        port_ = std::make_unique<console_port>(*console_);
        return *port_;
    }
    // The console types characters, whatever the choice.
    bool port_types_utf8(bool) const override { return true; }
    input_device& open_redirected_keyboard(bool utf8) override {
        keyboard_ = std::make_unique<redirected_input>(input_, utf8);
        return *keyboard_;
    }

private:
    const HANDLE input_ = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    std::unique_ptr<win32_console_input> console_;
    std::unique_ptr<console_port> port_;
    std::unique_ptr<input_device> keyboard_;
    std::unique_ptr<screen_output> screen_;
    std::unique_ptr<screen_output> errors_;
};

std::unique_ptr<platform_channels> open_platform_channels() { return std::make_unique<windows_channels>(); }

// The arguments came as UTF-16 (the program's entry converts them to UTF-8):
// a console shows their characters as they were typed.
void report_command_line_mistake(std::string_view line, encoding chosen) {
    report(*error_channel(chosen == encoding::utf8), cp866::from_utf8(line));
}

}  // namespace console
