// The keyboard of a Windows console, as plain code over its input: what a
// key event gives at a key wait, how the UTF-16 text of the console's line
// reads becomes CP866 lines, and the protocol of lines and key waits over a
// small port that holds only the console's own calls (terminal_windows.cpp).
// None of it needs Windows, so all of it runs in memory on every platform.
//
// Typed lines come through the console's cooked reads, with its own line
// editing and echo; a key wait turns line input and echo off and reads key
// events for as long as it waits. What a cooked read hands over beyond the
// line that a read needs (text after a Ctrl-J, the lines of a paste) is
// kept, and the next read, line or key, takes it first, just as a redirected
// input would give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/streams.h"

namespace console {

// The values of the console's interface that these rules read. They are
// the system's own; terminal_windows.cpp checks them against its headers.
namespace win32 {

// Virtual-key codes.
inline constexpr std::uint16_t vk_clear = 0x0C;
inline constexpr std::uint16_t vk_shift = 0x10;
inline constexpr std::uint16_t vk_control = 0x11;
inline constexpr std::uint16_t vk_menu = 0x12;  // Alt
inline constexpr std::uint16_t vk_capital = 0x14;
inline constexpr std::uint16_t vk_escape = 0x1B;
inline constexpr std::uint16_t vk_prior = 0x21;
inline constexpr std::uint16_t vk_next = 0x22;
inline constexpr std::uint16_t vk_end = 0x23;
inline constexpr std::uint16_t vk_home = 0x24;
inline constexpr std::uint16_t vk_left = 0x25;
inline constexpr std::uint16_t vk_up = 0x26;
inline constexpr std::uint16_t vk_right = 0x27;
inline constexpr std::uint16_t vk_down = 0x28;
inline constexpr std::uint16_t vk_insert = 0x2D;
inline constexpr std::uint16_t vk_lwin = 0x5B;
inline constexpr std::uint16_t vk_rwin = 0x5C;
inline constexpr std::uint16_t vk_apps = 0x5D;
inline constexpr std::uint16_t vk_numpad0 = 0x60;
inline constexpr std::uint16_t vk_numpad9 = 0x69;
inline constexpr std::uint16_t vk_numlock = 0x90;
inline constexpr std::uint16_t vk_scroll = 0x91;
inline constexpr std::uint16_t vk_lshift = 0xA0;
inline constexpr std::uint16_t vk_rshift = 0xA1;
inline constexpr std::uint16_t vk_lcontrol = 0xA2;
inline constexpr std::uint16_t vk_rcontrol = 0xA3;
inline constexpr std::uint16_t vk_lmenu = 0xA4;
inline constexpr std::uint16_t vk_rmenu = 0xA5;

// Control-key state of a key event.
inline constexpr std::uint32_t right_alt_pressed = 0x0001;
inline constexpr std::uint32_t left_alt_pressed = 0x0002;
inline constexpr std::uint32_t right_ctrl_pressed = 0x0004;
inline constexpr std::uint32_t left_ctrl_pressed = 0x0008;
inline constexpr std::uint32_t enhanced_key = 0x0100;  // the grey keys, not the numeric keypad's

// Console input modes.
inline constexpr std::uint32_t enable_processed_input = 0x0001;
inline constexpr std::uint32_t enable_line_input = 0x0002;
inline constexpr std::uint32_t enable_echo_input = 0x0004;
inline constexpr std::uint32_t enable_virtual_terminal_input = 0x0200;

}  // namespace win32

// The input mode of a key wait, made from the one in force: no line input
// and no echo; no terminal sequences, which a console left with them would
// send for an arrow (ESC "[" "A", three keys); and Ctrl-C still processed,
// so that it interrupts rather than being a key.
constexpr std::uint32_t key_wait_mode(std::uint32_t mode) {
    using namespace win32;
    return (mode & ~(enable_line_input | enable_echo_input | enable_virtual_terminal_input)) |
           enable_processed_input;
}

// One key event of the console's input.
struct console_key_event {
    bool key_down = true;
    std::uint16_t repeat_count = 1;  // presses that the key's auto-repeat merged into this event
    std::uint16_t virtual_key = 0;
    char16_t unit = 0;               // the UTF-16 unit it types, 0 for none
    std::uint32_t control_keys = 0;  // the control-key state
};

// What one key event gives at a key wait.
struct event_key {
    enum kind_t {
        none,          // not a key press: a release, a modifier, a step of Alt+Numpad
        no_character,  // a key without a character: an arrow, a function key, Alt with a key
        character      // a key that typed `unit`
    } kind;
    char16_t unit = 0;
};

// Key events to keys. Alt with a key gives no character, as a terminal's
// Alt does; AltGr is Ctrl+Alt and keeps its character. A character composed
// with Alt on the numeric keypad comes with the release of Alt. A key held
// down is one key, however many repeats the console merged into its event.
class key_event_reader {
public:
    event_key take(const console_key_event& event);

private:
    bool composing_ = false;  // Alt is held and keypad digits were typed with it
};

// The key code of a UTF-16 unit: its CP866 byte ("?" without one, and for
// either half of a surrogate pair), and Enter, 13, for a carriage return and
// for a line feed (Ctrl-J).
int key_of_unit(char16_t unit);

constexpr bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 text, as it comes in pieces, to CP866 bytes: a surrogate pair is
// one character even when a piece ends between its halves, and a half
// without its pair is a character too.
class utf16_to_cp866 {
public:
    void append(std::u16string_view units, std::string& out);
    // No more pieces: a half still held is a character.
    void finish(std::string& out);

private:
    char16_t held_ = 0;  // a high surrogate whose pair is still to come
};

std::string cp866_from_utf16(std::u16string_view units);

// The console's own calls beneath its keyboard.
class console_port {
public:
    enum class cooked_status {
        read,     // the call succeeded
        aborted,  // it succeeded with the operation aborted: Ctrl-C or Ctrl-Break interrupted it
        failed
    };

    virtual ~console_port() = default;
    // A cooked read: waits for the console to hand over a typed line (or as
    // much of one as fits), with its own editing and echo, and appends its
    // UTF-16 units.
    virtual cooked_status read_cooked(std::u16string& units) = 0;
    // Sets the key_wait_mode of the mode in force, and puts that mode back;
    // it is kept to go back to on every way out (Ctrl-C, a closed window).
    virtual void enter_key_mode() = 0;
    virtual void leave_key_mode() = 0;
    // Waits for the next key event and takes it; other events are skipped.
    // False when the input has failed.
    virtual bool read_event(console_key_event& event) = 0;
    // The next key event when one has already arrived, left in the input;
    // false when none is there.
    virtual bool peek_event(console_key_event& event) = 0;
};

// Lines and keys of a console, over its port. A line is CP866 bytes up to
// and including a line feed: Enter's CR LF ends it as a line feed alone.
// Ctrl-Z at the start of a line (Ctrl-Z, Enter) ends the input.
class console_keyboard final : public input_device {
public:
    explicit console_keyboard(console_port& port) : port_(port) {}
    bool read_line(std::string& line) override;
    int read_key() override;

private:
    bool pop_line(std::string& line);
    bool read_more();
    int wait_for_key();
    void take_rest_of_pair();
    void end_input();

    console_port& port_;
    key_event_reader events_;
    utf16_to_cp866 units_;
    std::string ahead_;  // CP866 bytes handed over but not yet read
    bool ended_ = false;
};

}  // namespace console
