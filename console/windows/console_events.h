// The Windows console's input as a terminal's: its key events become the
// bytes a terminal sends for the same keys (UTF-8 text; ESC sequences for
// arrows, function keys and Alt), and its cooked reads the lines a
// terminal's line mode hands over. So the one keyboard of a terminal
// (keys.h: its key decoder, its type-ahead queue, its lines and key waits)
// is the console's keyboard too. All of this is plain code over a small
// interface to the console's own calls (console_calls.cpp beside it), so it runs
// in memory on every platform.
//
// Typed lines come through the console's cooked reads, with its own line
// editing and echo; a key wait turns line input and echo off and reads key
// events. Each read sets the input mode it needs and puts back the one it
// found, so a console left in any mode works. Key events that a key wait
// does not need stay in the console's input, where the next cooked read
// takes them with its editing and echo, and the next key wait in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/windows/utf16.h"

namespace console {

// The values of the console's interface that these rules read. They are
// the system's own; console_calls.cpp checks them against its headers.
namespace win32 {

// Virtual-key codes.
inline constexpr std::uint16_t vk_back = 0x08;  // Backspace
inline constexpr std::uint16_t vk_tab = 0x09;
inline constexpr std::uint16_t vk_clear = 0x0C;
inline constexpr std::uint16_t vk_shift = 0x10;
inline constexpr std::uint16_t vk_control = 0x11;
inline constexpr std::uint16_t vk_menu = 0x12;  // Alt
inline constexpr std::uint16_t vk_capital = 0x14;
inline constexpr std::uint16_t vk_escape = 0x1B;
inline constexpr std::uint16_t vk_space = 0x20;
inline constexpr std::uint16_t vk_prior = 0x21;
inline constexpr std::uint16_t vk_next = 0x22;
inline constexpr std::uint16_t vk_end = 0x23;
inline constexpr std::uint16_t vk_home = 0x24;
inline constexpr std::uint16_t vk_left = 0x25;
inline constexpr std::uint16_t vk_up = 0x26;
inline constexpr std::uint16_t vk_right = 0x27;
inline constexpr std::uint16_t vk_down = 0x28;
inline constexpr std::uint16_t vk_insert = 0x2D;
inline constexpr std::uint16_t vk_delete = 0x2E;
inline constexpr std::uint16_t vk_0 = 0x30;  // the digits' keys, '0' to '9'
inline constexpr std::uint16_t vk_9 = 0x39;
inline constexpr std::uint16_t vk_a = 0x41;  // the letters' keys, 'A' to 'Z'
inline constexpr std::uint16_t vk_z = 0x5A;
inline constexpr std::uint16_t vk_lwin = 0x5B;
inline constexpr std::uint16_t vk_rwin = 0x5C;
inline constexpr std::uint16_t vk_apps = 0x5D;
inline constexpr std::uint16_t vk_numpad0 = 0x60;
inline constexpr std::uint16_t vk_numpad9 = 0x69;
inline constexpr std::uint16_t vk_f1 = 0x70;
inline constexpr std::uint16_t vk_f12 = 0x7B;
inline constexpr std::uint16_t vk_numlock = 0x90;
inline constexpr std::uint16_t vk_scroll = 0x91;
inline constexpr std::uint16_t vk_lshift = 0xA0;
inline constexpr std::uint16_t vk_rshift = 0xA1;
inline constexpr std::uint16_t vk_lcontrol = 0xA2;
inline constexpr std::uint16_t vk_rcontrol = 0xA3;
inline constexpr std::uint16_t vk_lmenu = 0xA4;
inline constexpr std::uint16_t vk_rmenu = 0xA5;
inline constexpr std::uint16_t vk_oem_1 = 0xBA;    // the punctuation keys of a layout: ; = , - . / `
inline constexpr std::uint16_t vk_oem_3 = 0xC0;
inline constexpr std::uint16_t vk_oem_4 = 0xDB;    // [ \ ] ' and one more
inline constexpr std::uint16_t vk_oem_8 = 0xDF;
inline constexpr std::uint16_t vk_oem_102 = 0xE2;  // the key beside the left Shift
inline constexpr std::uint16_t vk_packet = 0xE7;   // a character that no key typed

// Control-key state of a key event.
inline constexpr std::uint32_t right_alt_pressed = 0x0001;
inline constexpr std::uint32_t left_alt_pressed = 0x0002;
inline constexpr std::uint32_t right_ctrl_pressed = 0x0004;
inline constexpr std::uint32_t left_ctrl_pressed = 0x0008;
inline constexpr std::uint32_t shift_pressed = 0x0010;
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

// The input mode of a line read, made from the one in force: the console's
// line input with its echo and editing, Ctrl-C processed, and no terminal
// sequences, whose arrows would become text in the line rather than move
// in it.
constexpr std::uint32_t line_read_mode(std::uint32_t mode) {
    using namespace win32;
    return (mode & ~enable_virtual_terminal_input) | enable_line_input | enable_echo_input |
           enable_processed_input;
}

// One key event of the console's input.
struct console_key_event {
    bool key_down = true;
    std::uint16_t virtual_key = 0;
    char16_t unit = 0;               // the UTF-16 unit it types, 0 for none
    std::uint32_t control_keys = 0;  // the control-key state
};

// Key events to the bytes a terminal sends for the same keys, so that each
// gives the code it gives on Linux:
// - a character as its UTF-8, Enter as a carriage return and Esc as ESC;
// - where a Linux terminal (xterm, as X makes its control characters) sends
//   other bytes than the console's character: Backspace as DEL and
//   Ctrl+Backspace as BS, the other way round; Shift+Tab as ESC "[Z";
//   Ctrl+Tab as a tab and Ctrl+Space as NUL; Ctrl with a digit of the top
//   row, which the console gives nothing, as NUL for 2, ESC to US for 3 to 7,
//   DEL for 8, and the digit itself for the others;
// - a key without a character as an ESC sequence: xterm's for the arrows,
//   the editing keys and F1 to F12, and for any other xterm's form of a key
//   with a code of its own, ESC "[27;1;" and the virtual-key code and "~";
// - Alt with a key as ESC and then the key, as a Meta key that sends Esc
//   does; AltGr is Ctrl+Alt and keeps its character. A character composed
//   with Alt on the numeric keypad comes with the release of Alt.
// - A press for which a terminal would send nothing is no key: a key that
//   types characters (a letter, a digit, a punctuation key) giving none,
//   with neither Ctrl nor Alt held, is a dead key, or one that the layout
//   leaves empty. The character that the console composes with the next key
//   is the key; a dead key that does not compose gives its own character
//   and the next key's, as two key-downs of that key before its release
//   (a character other than the first tells the second from a repeat).
// - A key held down is one press: the console's auto-repeat sends further
//   key-downs of the same key before its release, and they send nothing. A
//   paste gives every character a press and a release of its own, or comes
//   without a key (Wine's characters beyond ASCII, a character no key of
//   the layout types), so it keeps each one.
class key_event_translator {
public:
    // Appends what `event` sends, often nothing: a release, a modifier, a
    // step of Alt+Numpad, a dead key, a repeat.
    void take(const console_key_event& event, std::string& out);
    // A key is down and its repeats may still come.
    bool holding() const { return held_.has_value(); }
    // True for an event that a key held down may send before whatever is
    // typed next, which types nothing in a cooked read either: its repeats,
    // its release, a release or a modifier without a character.
    bool passes_while_holding(const console_key_event& event) const;
    // The console's cooked read takes the events from here on, unseen:
    // nothing held, composed or pending carries over.
    void hand_over();

private:
    void release(const console_key_event& event, std::string& out);
    bool is_repeat(const console_key_event& event);
    void send_key(const console_key_event& event, std::string& out);
    void send(std::string_view bytes, std::string& out);

    struct held_key {
        std::uint16_t virtual_key;
        char16_t unit;
    };
    std::optional<held_key> held_;
    bool composing_ = false;    // Alt is held and keypad digits were typed with it
    bool dead_ = false;         // a dead key waits for the key it composes with
    bool second_due_ = false;   // the key after a dead key may send a second character
    utf16_to_utf8 text_;
};

// The text of the console's cooked reads as the bytes that a terminal's
// line mode hands over: UTF-8, Enter's CR LF as a line feed alone, and
// Ctrl-Z at the start of a line (Ctrl-Z, Enter) as the end of the input.
class cooked_text {
public:
    // Appends the bytes of the next piece; false once a Ctrl-Z has ended the
    // input (what came before it is appended, nothing after).
    bool append(std::u16string_view units, std::string& out);
    // No more pieces: what is held back is the text's last character.
    void finish(std::string& out);

private:
    utf16_to_utf8 text_;
    bool carriage_return_held_ = false;  // a CR that may be the first of CR LF
    bool at_line_start_ = true;
};

// The console's own calls beneath its keyboard. A call that fails throws
// the platform's input_error (channels.h): a read error, not the end.
class console_calls {
public:
    enum class cooked_status {
        read,     // the call succeeded
        aborted   // the operation was aborted: Ctrl-C or Ctrl-Break interrupted it
    };

    virtual ~console_calls() = default;
    // A cooked read: waits for the console to hand over a typed line (or as
    // much of one as fits), with its own editing and echo, and appends its
    // UTF-16 units.
    virtual cooked_status read_cooked(std::u16string& units) = 0;
    // Sets the mode that `needed` makes of the one in force, and puts that
    // one back; it is kept to go back to on every way out (Ctrl-C, a closed
    // window).
    virtual void enter_mode(std::uint32_t (*needed)(std::uint32_t)) = 0;
    virtual void leave_mode() = 0;
    // Waits for the next key event and takes it; other events are skipped.
    // False when the input has ended.
    virtual bool read_event(console_key_event& event) = 0;
    // The next key event, left in the input; when none has arrived, waits
    // for one if `wait`. False when there is none, or the input has ended.
    virtual bool peek_event(console_key_event& event, bool wait) = 0;
    // Shows text on the console, as its echo would.
    virtual void show(std::u16string_view text) = 0;
};

// The console as the port of a terminal's keyboard (keys.h), whose bytes
// are UTF-8.
class console_port final : public terminal_port {
public:
    explicit console_port(console_calls& input) : input_(input) {}

    void set_mode(read_mode mode) override {
        input_.enter_mode(mode == read_mode::key ? key_wait_mode : line_read_mode);
    }
    void reset_mode() override { input_.leave_mode(); }
    // Ctrl-C and Ctrl-Break are the console's own events, in every mode a
    // read sets: no key is left to interrupt.
    terminal_modes modes() const override { return {.echo = true, .echoctl = false}; }
    bool read_line_mode(std::string& out) override;
    outcome read_key_mode(std::string& out, int timeout_ms) override;
    void echo(std::string_view text) override { input_.show(utf16_from_utf8(text)); }
    void signal_typed(typed_signal) override {}

private:
    void let_go_of_held_key();
    console_calls& input_;
    key_event_translator events_;
    cooked_text text_;
    bool ended_ = false;
};

}  // namespace console
