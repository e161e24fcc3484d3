#include "console/windows_keys.h"

#include <utility>

#include "console/cp866.h"
#include "console/keys.h"

namespace console {
namespace {

constexpr char ctrl_z = '\x1A';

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

char32_t code_point(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
}

}  // namespace

event_key key_event_reader::take(const console_key_event& event) {
    using namespace win32;
    if (!event.key_down) {
        if (!is_alt(event.virtual_key)) return {event_key::none};
        const bool composed = std::exchange(composing_, false);
        if (event.unit != 0) return {event_key::character, event.unit};
        return {composed ? event_key::no_character : event_key::none};
    }
    if (is_modifier(event.virtual_key)) return {event_key::none};
    const bool alt = event.control_keys & (left_alt_pressed | right_alt_pressed);
    const bool ctrl = event.control_keys & (left_ctrl_pressed | right_ctrl_pressed);
    if (alt && !ctrl) {
        if (!is_keypad_digit(event)) return {event_key::no_character};
        composing_ = true;
        return {event_key::none};
    }
    // The console gives Esc a character or none, depending on who runs it.
    if (event.virtual_key == vk_escape) return {event_key::character, escape_key};
    if (event.unit != 0) return {event_key::character, event.unit};
    return {event_key::no_character};
}

int key_of_unit(char16_t unit) { return key_of_byte(static_cast<unsigned char>(cp866::byte_for(unit))); }

// ---------------------------------------------------------------- text

void utf16_to_cp866::append(std::u16string_view units, std::string& out) {
    for (const char16_t unit : units) {
        if (held_ != 0 && is_low_surrogate(unit)) {
            out.push_back(cp866::byte_for(code_point(std::exchange(held_, 0), unit)));
            continue;
        }
        finish(out);
        if (is_high_surrogate(unit)) held_ = unit;
        else out.push_back(cp866::byte_for(unit));  // a lone low half has no byte either
    }
}

void utf16_to_cp866::finish(std::string& out) {
    if (std::exchange(held_, 0) != 0) out.push_back('?');
}

std::string cp866_from_utf16(std::u16string_view units) {
    std::string out;
    utf16_to_cp866 text;
    text.append(units, out);
    text.finish(out);
    return out;
}

// ---------------------------------------------------------------- keyboard

bool console_keyboard::read_line(std::string& line) {
    line.clear();
    for (;;) {
        if (line.empty() && !ahead_.empty() && ahead_.front() == ctrl_z) {
            end_input();
            return false;
        }
        if (pop_line(line) || !read_more()) break;
    }
    drop_carriage_return_before_feed(line);
    return !line.empty();
}

int console_keyboard::read_key() {
    if (!ahead_.empty()) {
        // Typed ahead: the key is already here, as it would be on a pipe.
        const auto byte = static_cast<unsigned char>(ahead_.front());
        ahead_.erase(0, 1);
        return key_of_byte(byte);
    }
    if (ended_) return end_of_input_key;
    flush_tie();
    return wait_for_key();
}

// Appends the bytes up to and including the first line feed, or all of them
// when there is none. True when a line feed ended it.
bool console_keyboard::pop_line(std::string& line) {
    const std::size_t feed = ahead_.find('\n');
    const std::size_t end = feed == std::string::npos ? ahead_.size() : feed + 1;
    line.append(ahead_, 0, end);
    ahead_.erase(0, end);
    return feed != std::string::npos;
}

// Reads until the console has handed over at least one more byte. False
// once the input has ended with nothing more.
bool console_keyboard::read_more() {
    while (!ended_) {
        std::u16string units;
        const console_port::cooked_status status = port_.read_cooked(units);
        if (status == console_port::cooked_status::failed ||
            (units.empty() && status == console_port::cooked_status::read)) {
            ended_ = true;
            units_.finish(ahead_);
            break;
        }
        // An aborted read with nothing in it was interrupted by Ctrl-C or
        // Ctrl-Break, whose handler is ending the process: reading on lets
        // it, where taking it for the end would run the rest of the session
        // through in a flash.
        const std::size_t before = ahead_.size();
        units_.append(units, ahead_);
        if (ahead_.size() > before) return true;
    }
    return !ahead_.empty();
}

void console_keyboard::end_input() {
    ended_ = true;
    ahead_.clear();
}

int console_keyboard::wait_for_key() {
    key_mode_scope scope(port_);
    for (;;) {
        console_key_event event;
        if (!port_.read_event(event)) {
            ended_ = true;
            return end_of_input_key;
        }
        const event_key key = events_.take(event);
        switch (key.kind) {
        case event_key::none:
            continue;
        case event_key::no_character:
            return no_character_key;
        case event_key::character:
            if (is_high_surrogate(key.unit)) take_rest_of_pair();
            return key_of_unit(key.unit);
        }
    }
}

// The low half of a pair arrives with the high one: taken with the key,
// nothing of the character is left to start the next line.
void console_keyboard::take_rest_of_pair() {
    console_key_event event;
    while (port_.peek_event(event)) {
        key_event_reader after = events_;
        const event_key key = after.take(event);
        if (key.kind == event_key::no_character) return;
        if (key.kind == event_key::character && !is_low_surrogate(key.unit)) return;
        port_.read_event(event);
        events_ = after;
        if (key.kind == event_key::character) return;
    }
}

}  // namespace console
