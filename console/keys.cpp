#include "console/keys.h"

#include "console/cp866.h"

namespace console {
namespace {

using byte = unsigned char;

byte at(std::string_view bytes, std::size_t i) { return static_cast<byte>(bytes[i]); }

key_decoding key(int code, std::size_t length) { return {key_decoding::complete, code, length}; }

// A sequence that is not whole yet: wait, or take what came as the key.
key_decoding unfinished(std::size_t have, bool final, key_decoding::status_t wait) {
    return final ? key(no_character_key, have) : key_decoding{wait};
}

bool is_final_byte(byte c) { return c >= 0x40 && c <= 0x7E; }
bool is_parameter_byte(byte c) { return c >= 0x20 && c <= 0x3F; }

// After ESC "[": parameters and intermediates, then a final byte. The Linux
// console's F1 to F5 are ESC "[" "[" and a letter.
key_decoding control_sequence(std::string_view bytes, bool final) {
    constexpr std::size_t longest = 32;
    if (bytes.size() > 2 && at(bytes, 2) == '[') {
        if (bytes.size() == 3) return unfinished(3, final, key_decoding::wait_briefly);
        return key(no_character_key, is_final_byte(at(bytes, 3)) ? 4 : 3);
    }
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const byte c = at(bytes, i);
        if (is_final_byte(c)) return key(no_character_key, i + 1);
        if (!is_parameter_byte(c) || i == longest) return key(no_character_key, i);
    }
    return unfinished(bytes.size(), final, key_decoding::wait_briefly);
}

// After ESC "O": a final byte (F1 to F4, the keypad in xterm).
key_decoding single_shift(std::string_view bytes, bool final) {
    if (bytes.size() == 2) return unfinished(2, final, key_decoding::wait_briefly);
    return key(no_character_key, is_final_byte(at(bytes, 2)) ? 3 : 2);
}

bool introduces_sequence(byte c) { return c == '[' || c == 'O'; }

// ESC, then "[" or "O": an arrow or a function key.
key_decoding introduced_sequence(std::string_view bytes, bool final) {
    return at(bytes, 1) == '[' ? control_sequence(bytes, final) : single_shift(bytes, final);
}

// After ESC ESC: a terminal whose Meta key sends Esc puts one before a
// whole sequence (Alt+Up is ESC ESC "[" "A"), and Alt+Esc is the two alone.
key_decoding escape_prefixed(std::string_view bytes, bool final) {
    if (bytes.size() == 2) return unfinished(2, final, key_decoding::wait_briefly);
    if (!introduces_sequence(at(bytes, 2))) return key(no_character_key, 2);
    key_decoding prefixed = introduced_sequence(bytes.substr(1), final);
    if (prefixed.status == key_decoding::complete) ++prefixed.length;
    return prefixed;
}

key_decoding escape_sequence(std::string_view bytes, bool utf8, bool final) {
    if (bytes.size() == 1) return final ? key(escape_key, 1) : key_decoding{key_decoding::wait_briefly};
    const byte second = at(bytes, 1);
    if (introduces_sequence(second)) return introduced_sequence(bytes, final);
    if (second == escape_key) return escape_prefixed(bytes, final);
    if (utf8 && second >= 0x80) {
        // Alt with a letter that UTF-8 sends in several bytes.
        const cp866::decoded c = cp866::decode_utf8(bytes.substr(1));
        if (c.status == cp866::decoded::unfinished) return unfinished(bytes.size(), final, key_decoding::wait);
        return key(no_character_key, 1 + c.length);
    }
    return key(no_character_key, 2);  // Alt with a single-byte key
}

}  // namespace

key_decoding decode_key(std::string_view bytes, bool utf8, bool final) {
    if (bytes.empty()) return {key_decoding::wait};
    const byte first = at(bytes, 0);
    if (first == escape_key) return escape_sequence(bytes, utf8, final);
    if (!utf8 || first < 0x80) return key(key_of_byte(first), 1);
    // No time cut inside a character: its bytes may come apart on a slow link.
    const cp866::decoded c = final ? cp866::decode_whole_utf8(bytes) : cp866::decode_utf8(bytes);
    if (c.status == cp866::decoded::unfinished) return {key_decoding::wait};
    return key(static_cast<byte>(cp866::byte_for(c)), c.length);
}

std::string echo_form(std::string_view bytes, const terminal_modes& modes) {
    std::string shown;
    for (const char ch : bytes) {
        const auto c = static_cast<byte>(ch);
        const bool control = (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
        if (control && modes.echoctl) {
            shown.push_back('^');
            shown.push_back(c == 0x7F ? '?' : static_cast<char>(c + 0x40));
        } else {
            shown.push_back(ch);
        }
    }
    return shown;
}

std::optional<typed_signal> signal_of(unsigned char byte, const terminal_modes& modes) {
    if (byte == modes.interrupt_key) return typed_signal::interrupt;
    if (byte == modes.quit_key) return typed_signal::quit;
    return std::nullopt;
}

// ---------------------------------------------------------------- queue

void type_ahead::add(std::string_view bytes, bool echoed) { queue_.push(bytes, echoed ? byte_queue::echoed : 0); }

void type_ahead::map_unechoed_carriage_returns(const terminal_modes& modes) {
    queue_.rewrite([&modes](char& byte, byte_queue::flags& flags) {
        if (byte != '\r' || (flags & byte_queue::echoed) != 0) return true;
        if (modes.igncr) return false;
        if (modes.icrnl) byte = '\n';
        return true;
    });
}

bool type_ahead::pop_line(std::string& line, std::string& unshown) {
    const std::string_view taken = queue_.bytes().substr(0, queue_.line_length());
    for (std::size_t i = 0; i < taken.size(); ++i)
        if ((queue_.flags_at(i) & byte_queue::echoed) == 0) unshown.push_back(taken[i]);
    return queue_.pop_line(line);
}

// ---------------------------------------------------------------- keyboard

bool terminal_keys::read_line(std::string& line) {
    line.clear();
    std::string unshown;
    const auto show = [&] {
        if (unshown.empty()) return;
        const terminal_modes modes = port_.modes();
        if (modes.echo) port_.echo(echo_form(unshown, modes));
        unshown.clear();
    };
    while (!queue_.pop_line(line, unshown)) {
        // The rest of this line is still to be typed: what came ahead of it is
        // shown first, where the terminal's echo would have put it.
        show();
        std::string arrived;
        if (ended_ || !read_typed_line(arrived)) {
            ended_ = true;
            break;
        }
        keep_typed_line(arrived);
    }
    show();
    if (line.empty()) return false;
    if (utf8_) line = cp866::from_utf8(line);
    return true;
}

bool terminal_keys::read_typed_line(std::string& out) {
    const mode_scope line_mode(port_, read_mode::line);
    return port_.read_line_mode(out);
}

// What a line read got: typed in line mode, and echoed, unless the
// terminal held it from key mode, where a key wait would have taken it.
void terminal_keys::keep_typed_line(std::string& line) {
    if (!port_.last_read_echoed(read_mode::line)) keep_unechoed(line, port_.modes());
    else if (!ended_by_signal_key(line)) queue_.add(line, true);
}

// Bytes typed while echo was off: every key among them that interrupts or
// quits acts, and each Enter is what line mode would have made of it.
void terminal_keys::keep_unechoed(std::string& bytes, const terminal_modes& modes) {
    act_on_signal_keys(bytes, modes);
    queue_.add(bytes, false);
    queue_.map_unechoed_carriage_returns(modes);
}

// A line that the terminal ended at a key that interrupts or quits. Its
// signal acts; ignored, it drops the line typed so far, as a terminal's
// interrupt does. Only the last byte can be such a key: one typed literally
// (after Ctrl-V) is a character of the line.
bool terminal_keys::ended_by_signal_key(const std::string& line) {
    if (line.empty() || line.back() == '\n') return false;
    const std::optional<typed_signal> signal = signal_of(static_cast<unsigned char>(line.back()), port_.modes());
    if (!signal) return false;
    port_.signal_typed(*signal);
    return true;
}

// Keys that interrupt or quit act the moment they come, wherever they are
// among the bytes, as the terminal's own signals would; ignored, they are
// dropped.
void terminal_keys::act_on_signal_keys(std::string& bytes, const terminal_modes& modes) {
    if (modes.interrupt_key < 0 && modes.quit_key < 0) return;
    std::string kept;
    for (const char c : bytes) {
        if (const std::optional<typed_signal> signal = signal_of(static_cast<unsigned char>(c), modes))
            port_.signal_typed(*signal);
        else
            kept.push_back(c);
    }
    bytes = std::move(kept);
}

int terminal_keys::consume(const key_decoding& key) {
    queue_.drop(key.length);
    return key.code;
}

// Typed ahead: the key is already here, as it would be on a pipe.
std::optional<int> terminal_keys::key_ahead() {
    const key_decoding ahead = decode_key(queue_.bytes(), utf8_, ended_);
    if (ahead.status == key_decoding::complete) return consume(ahead);
    if (ended_) return end_of_input_key;
    return std::nullopt;
}

int terminal_keys::wait_for_key() {
    const mode_scope key_mode(port_, read_mode::key);
    const terminal_modes modes = port_.modes();
    // What was typed before the wait began came in line mode, echoed.
    std::string arrived;
    port_.read_echoed(arrived);
    act_on_signal_keys(arrived, modes);
    queue_.add(arrived, true);
    key_decoding key = decode_key(queue_.bytes(), utf8_, false);
    while (key.status != key_decoding::complete) {
        arrived.clear();
        const int timeout = key.status == key_decoding::wait_briefly ? escape_gap_ms : -1;
        const terminal_port::outcome got = port_.read_key_mode(arrived, timeout);
        if (got == terminal_port::outcome::ended) {
            ended_ = true;
            if (queue_.empty()) return end_of_input_key;
            key = decode_key(queue_.bytes(), utf8_, true);
            break;
        }
        act_on_signal_keys(arrived, modes);
        queue_.add(arrived, port_.last_read_echoed(read_mode::key));
        const bool whole = got == terminal_port::outcome::timeout || got == terminal_port::outcome::key;
        key = decode_key(queue_.bytes(), utf8_, whole);
    }
    const int code = consume(key);
    // What came with or after the key is kept before line mode returns:
    // there it would become a line the user never saw.
    if (!ended_) {
        arrived.clear();
        port_.read_arrived(arrived, burst_gap_ms);
        act_on_signal_keys(arrived, modes);
        queue_.add(arrived, false);
    }
    queue_.map_unechoed_carriage_returns(modes);
    return code;
}

}  // namespace console
