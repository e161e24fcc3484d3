#include "console/windows/console_events.h"

#include <optional>
#include <utility>

namespace console {
namespace {

constexpr char16_t ctrl_z = u'\x1A';

bool is_alt(std::uint16_t key) {
    return key == win32::vk_menu || key == win32::vk_lmenu || key == win32::vk_rmenu;
}

bool is_modifier(std::uint16_t key) {
    using namespace win32;
    switch (key) {
    case vk_shift: case vk_control: case vk_menu: case vk_lshift: case vk_rshift: case vk_lcontrol:
    case vk_rcontrol: case vk_lmenu: case vk_rmenu: case vk_lwin: case vk_rwin: case vk_capital:
    case vk_numlock: case vk_scroll: case vk_apps:
        return true;
    default:
        return false;
    }
}

// A digit key of the numeric keypad, with Num Lock on or off.
bool is_keypad_digit(const console_key_event& event) {
    using namespace win32;
    const std::uint16_t key = event.virtual_key;
    if (key >= vk_numpad0 && key <= vk_numpad9) return true;
    if (event.control_keys & enhanced_key) return false;  // the grey arrows and Insert, Home, ...
    switch (key) {
    case vk_insert: case vk_end: case vk_down: case vk_next: case vk_left: case vk_clear: case vk_right:
    case vk_home: case vk_up: case vk_prior:
        return true;
    default:
        return false;
    }
}

// The keys that a layout gives characters: letters, digits, punctuation.
bool types_characters(std::uint16_t key) {
    using namespace win32;
    return (key >= vk_0 && key <= vk_9) || (key >= vk_a && key <= vk_z) || (key >= vk_oem_1 && key <= vk_oem_3) ||
           (key >= vk_oem_4 && key <= vk_oem_8) || key == vk_oem_102;
}

// Only a key of the keyboard can be held down: a character given without
// one (a paste, Wine's console for a character beyond ASCII) cannot.
bool is_physical(std::uint16_t key) { return key != 0 && key != win32::vk_packet; }

// What X makes of Ctrl with a digit for xterm to send.
char control_form_of_digit(char digit) {
    if (digit == '2') return '\0';
    if (digit >= '3' && digit <= '7') return static_cast<char>('\x1b' + (digit - '3'));
    if (digit == '8') return '\x7f';
    return digit;
}

// The keys whose bytes on a Linux terminal are not the console's character
// for them (console_events.h). AltGr, which is Ctrl+Alt, keeps its
// character.
std::optional<std::string> linux_form_of(const console_key_event& event) {
    using namespace win32;
    const bool ctrl = (event.control_keys & (left_ctrl_pressed | right_ctrl_pressed)) != 0 &&
                      (event.control_keys & (left_alt_pressed | right_alt_pressed)) == 0;
    const bool shift = (event.control_keys & shift_pressed) != 0;
    const std::uint16_t key = event.virtual_key;
    if (key == vk_back) return ctrl ? "\b" : "\x7f";
    if (key == vk_tab) return shift ? "\x1b[Z" : "\t";
    if (key == vk_space && ctrl) return std::string(1, '\0');
    if (key >= vk_0 && key <= vk_9 && ctrl && !shift)
        return std::string(1, control_form_of_digit(static_cast<char>('0' + (key - vk_0))));
    return std::nullopt;
}

// What xterm sends for a key without a character, and for any other such
// key xterm's form for a key with a code of its own, its virtual-key code.
std::string sequence_of(std::uint16_t key) {
    using namespace win32;
    switch (key) {
    case vk_up: return "\x1b[A";
    case vk_down: return "\x1b[B";
    case vk_right: return "\x1b[C";
    case vk_left: return "\x1b[D";
    case vk_clear: return "\x1b[E";
    case vk_end: return "\x1b[F";
    case vk_home: return "\x1b[H";
    case vk_insert: return "\x1b[2~";
    case vk_delete: return "\x1b[3~";
    case vk_prior: return "\x1b[5~";
    case vk_next: return "\x1b[6~";
    default: break;
    }
    if (key >= vk_f1 && key < vk_f1 + 4) return std::string("\x1bO") + static_cast<char>('P' + (key - vk_f1));
    if (key >= vk_f1 + 4 && key <= vk_f12) {
        constexpr int f5_to_f12[] = {15, 17, 18, 19, 20, 21, 23, 24};
        return "\x1b[" + std::to_string(f5_to_f12[key - vk_f1 - 4]) + "~";
    }
    return "\x1b[27;1;" + std::to_string(key) + "~";
}

}  // namespace

// ---------------------------------------------------------------- keys

void key_event_translator::take(const console_key_event& event, std::string& out) {
    using namespace win32;
    if (!event.key_down) return release(event, out);
    if (is_modifier(event.virtual_key) || is_repeat(event)) return;
    if (is_physical(event.virtual_key)) held_ = held_key{event.virtual_key, event.unit};
    else held_.reset();
    second_due_ = std::exchange(dead_, false);
    const bool alt = event.control_keys & (left_alt_pressed | right_alt_pressed);
    const bool ctrl = event.control_keys & (left_ctrl_pressed | right_ctrl_pressed);
    if (alt && !ctrl) {
        if (is_keypad_digit(event)) {
            composing_ = true;
            return;
        }
        send("\x1b", out);
        if (event.virtual_key == vk_escape || event.unit == 0 || linux_form_of(event)) return send_key(event, out);
        // The key must be whole: a half of a surrogate pair is a character.
        utf16_to_utf8 alone;
        alone.append(event.unit, out);
        alone.finish(out);
        return;
    }
    if (event.unit == 0 && !ctrl && types_characters(event.virtual_key)) {
        dead_ = true;
        return;
    }
    send_key(event, out);
}

// The second character of a dead key that did not compose comes as one
// more key-down of the next key, before its release, as a repeat would;
// only its character tells it apart.
bool key_event_translator::is_repeat(const console_key_event& event) {
    if (!held_ || event.virtual_key != held_->virtual_key) return false;
    if (std::exchange(second_due_, false) && event.unit != held_->unit) return false;
    return true;
}

void key_event_translator::release(const console_key_event& event, std::string& out) {
    if (held_ && event.virtual_key == held_->virtual_key) {
        held_.reset();
        second_due_ = false;
    }
    if (!is_alt(event.virtual_key)) return;
    const bool composed = std::exchange(composing_, false);
    if (event.unit != 0) return text_.append(event.unit, out);
    if (composed) send(sequence_of(event.virtual_key), out);
}

void key_event_translator::send_key(const console_key_event& event, std::string& out) {
    if (const std::optional<std::string> bytes = linux_form_of(event)) return send(*bytes, out);
    // The console gives Esc a character or none, depending on who runs it.
    if (event.virtual_key == win32::vk_escape) return send("\x1b", out);
    if (event.unit == 0) return send(sequence_of(event.virtual_key), out);
    text_.append(event.unit, out);
}

void key_event_translator::send(std::string_view bytes, std::string& out) {
    text_.finish(out);  // a half of a surrogate pair before it is a character of its own
    out.append(bytes);
}

bool key_event_translator::passes_while_holding(const console_key_event& event) const {
    if (!held_) return false;
    if (event.virtual_key == held_->virtual_key)
        return !event.key_down || !second_due_ || event.unit == held_->unit;
    // A release types nothing, but for Alt's, which brings a composed character.
    if (!event.key_down) return !is_alt(event.virtual_key) || event.unit == 0;
    return is_modifier(event.virtual_key);
}

void key_event_translator::hand_over() { *this = key_event_translator{}; }

// ---------------------------------------------------------------- text

bool cooked_text::append(std::u16string_view units, std::string& out) {
    for (const char16_t unit : units) {
        if (std::exchange(carriage_return_held_, false)) {
            if (unit == u'\n') {
                text_.append(unit, out);
                at_line_start_ = true;
                continue;
            }
            text_.append(u'\r', out);
            at_line_start_ = false;
        }
        if (unit == u'\r') {
            carriage_return_held_ = true;
            continue;
        }
        if (unit == ctrl_z && at_line_start_) return false;
        text_.append(unit, out);
        at_line_start_ = unit == u'\n';
    }
    return true;
}

void cooked_text::finish(std::string& out) {
    if (std::exchange(carriage_return_held_, false)) text_.append(u'\r', out);
    text_.finish(out);
}

// ---------------------------------------------------------------- port

bool console_port::read_line_mode(std::string& out) {
    if (ended_) return false;
    let_go_of_held_key();
    std::u16string units;
    const console_calls::cooked_status status = input_.read_cooked(units);
    const std::size_t before = out.size();
    // A read that gives nothing has met the end of the input. An aborted
    // one was interrupted by Ctrl-C or Ctrl-Break, whose handler is ending
    // the process: reading on lets it, where taking it for the end would run
    // the rest of the session through in a flash.
    if (status == console_calls::cooked_status::read && units.empty()) {
        ended_ = true;
        text_.finish(out);
        return out.size() > before;
    }
    if (!text_.append(units, out)) {
        ended_ = true;
        return out.size() > before;
    }
    return true;
}

// A key held down at the key wait before goes on sending repeats until it
// is released; the cooked read would take them for typed characters. They
// are let go first, while the console's mode lets Ctrl-C interrupt.
void console_port::let_go_of_held_key() {
    while (events_.holding()) {
        console_key_event event;
        if (!input_.peek_event(event, true) || !events_.passes_while_holding(event)) break;
        input_.read_event(event);
        std::string nothing;
        events_.take(event, nothing);
    }
    events_.hand_over();
}

terminal_port::outcome console_port::read_key_mode(std::string& out, int timeout_ms) {
    const std::size_t before = out.size();
    for (;;) {
        console_key_event event;
        if (timeout_ms >= 0 && !input_.peek_event(event, false)) return outcome::timeout;
        if (!input_.read_event(event)) return outcome::ended;
        events_.take(event, out);
        if (out.size() > before) return outcome::key;
    }
}

}  // namespace console
