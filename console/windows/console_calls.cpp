// The console's own calls beneath its keyboard (console_events.h): its
// cooked reads, its key events, the input mode each read sets, and the
// echo of what it shows of its own.
#include <string>

#include "console/channels.h"
#include "console/windows/system.h"

namespace console {
namespace {

// The values the keyboard's rules read are the system's.
static_assert(win32::vk_back == VK_BACK && win32::vk_tab == VK_TAB && win32::vk_space == VK_SPACE &&
              win32::vk_clear == VK_CLEAR && win32::vk_shift == VK_SHIFT && win32::vk_control == VK_CONTROL &&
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
// key_event_of copies the control-key state over bit for bit, and the key translator tests it with
// the win32 masks, so a mask that differed from the system's would misread Ctrl, Alt or Shift
// without any error. Here it stops the build instead.
static_assert(win32::right_alt_pressed == RIGHT_ALT_PRESSED && win32::left_alt_pressed == LEFT_ALT_PRESSED &&
              win32::right_ctrl_pressed == RIGHT_CTRL_PRESSED && win32::left_ctrl_pressed == LEFT_CTRL_PRESSED &&
              win32::shift_pressed == SHIFT_PRESSED &&
              win32::enhanced_key == ENHANCED_KEY);
// key_wait_mode and line_read_mode clear and set these bits in a mode word that enter_mode passes
// between GetConsoleMode and SetConsoleMode unconverted.
static_assert(win32::enable_processed_input == ENABLE_PROCESSED_INPUT &&
              win32::enable_line_input == ENABLE_LINE_INPUT && win32::enable_echo_input == ENABLE_ECHO_INPUT &&
              win32::enable_virtual_terminal_input == ENABLE_VIRTUAL_TERMINAL_INPUT);

// The presses that the auto-repeat merged into one event are one press, as
// a key held down is: its count is not kept.
console_key_event key_event_of(const KEY_EVENT_RECORD& key) {
    return {.key_down = key.bKeyDown != FALSE,
            .virtual_key = key.wVirtualKeyCode,
            .unit = static_cast<char16_t>(key.uChar.UnicodeChar),
            .control_keys = key.dwControlKeyState};
}

// Carries out the console_calls interface on two handles. The input handle is borrowed and must
// stay open as long as the object is used; the screen handle is closed here only if show opened
// it.
class win32_console_calls final : public console_calls {
public:
    win32_console_calls(HANDLE input, HANDLE screen) : handle_(input), screen_(screen) {}
    ~win32_console_calls() override {
        if (opened_screen_) CloseHandle(screen_);
    }
    // A copy would hold the same opened screen handle, and both destructors would close it.
    win32_console_calls(const win32_console_calls&) = delete;
    win32_console_calls& operator=(const win32_console_calls&) = delete;

    cooked_status read_cooked(std::u16string& units) override {
        // Counted in UTF-16 units, not bytes. A line longer than this comes in pieces: the console
        // keeps the rest for the next read.
        wchar_t buffer[4096];
        DWORD got = 0;
        // The call reports an interruption through the last error, with or
        // without failing.
        SetLastError(ERROR_SUCCESS);
        const bool read = ReadConsoleW(handle_, buffer, 4096, &got, nullptr);
        // Taken straight after the read, before any other call can change the thread's last error.
        const DWORD error = GetLastError();
        const bool aborted = error == ERROR_OPERATION_ABORTED;
        if (!read && !aborted) throw input_error{system_message(error)};
        // A call can succeed and still be aborted; what it delivered is then appended as well.
        if (read) units.append(buffer, buffer + got);
        // The caller takes a successful read without units for the end of the input, so an
        // interrupted read, which may also give none, has to be told apart from it.
        return aborted ? cooked_status::aborted : cooked_status::read;
    }

    void enter_mode(std::uint32_t (*needed)(std::uint32_t)) override {
        DWORD mode = 0;
        if (!GetConsoleMode(handle_, &mode)) return;
        // Kept before the change, so that the mode to go back to is the one found. For a key wait,
        // a found mode of 0x01F7 becomes 0x01F1: line input (0x2) and echo (0x4) go, the other
        // bits stay.
        keep_callers_mode(handle_, mode);
        SetConsoleMode(handle_, needed(mode));
    }

    void leave_mode() override { put_back_callers_mode(); }

    bool read_event(console_key_event& event) override {
        for (;;) {
            INPUT_RECORD record;
            DWORD got = 0;
            if (!ReadConsoleInputW(handle_, &record, 1, &got)) throw input_error{system_message(GetLastError())};
            if (got == 0) return false;
            // The read has already taken this record out of the input, so skipping it loses only
            // an event that is no key.
            if (record.EventType != KEY_EVENT) continue;
            event = key_event_of(record.Event.KeyEvent);
            return true;
        }
    }

    // Leaves the key event it finds in the input, but removes the other events in front of it: a
    // peek would show the same one again each time, and the key behind it would never be reached.
    bool peek_event(console_key_event& event, bool wait) override {
        for (;;) {
            INPUT_RECORD record;
            DWORD got = 0;
            if (!PeekConsoleInputW(handle_, &record, 1, &got)) throw input_error{system_message(GetLastError())};
            if (got == 0) {
                if (!wait) return false;
                // The wait only tells that input has arrived, not what it is, so the loop peeks
                // again.
                if (WaitForSingleObject(handle_, INFINITE) == WAIT_FAILED) throw input_error{system_message(GetLastError())};
                continue;
            }
            if (record.EventType == KEY_EVENT) {
                event = key_event_of(record.Event.KeyEvent);
                return true;
            }
            // A mouse or focus event: no key.
            if (!ReadConsoleInputW(handle_, &record, 1, &got)) throw input_error{system_message(GetLastError())};
        }
    }

    void show(std::u16string_view text) override {
        // Opened at the first echo only. A failed open leaves INVALID_HANDLE_VALUE, not nullptr,
        // so later calls return at once without trying again.
        if (screen_ == nullptr) {
            // CONOUT$ names the console's own screen buffer, so the echo reaches it even when
            // standard output is redirected.
            screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
            opened_screen_ = screen_ != INVALID_HANDLE_VALUE;
        }
        if (screen_ == INVALID_HANDLE_VALUE) return;
        try {
            write_console(screen_, text);
        } catch (const output_error&) {
            // The echo is the console's to show; without it the run goes on.
        }
    }

private:
    HANDLE handle_;
    HANDLE screen_;  // nullptr until it is needed
    // True only for a handle that show opened; one passed to the constructor stays the caller's to
    // close.
    bool opened_screen_ = false;
};

}  // namespace

// A null screen is allowed and makes show open the console's own when it first has text.
std::unique_ptr<console_calls> open_console_calls(HANDLE input, HANDLE screen) {
    return std::make_unique<win32_console_calls>(input, screen);
}

}  // namespace console
