#include "console/web/line_discipline.h"

#include <cstddef>

#include "console/cp866.h"
#include "console/screen_control.h"

namespace console::web {
namespace {

constexpr char end_of_file_key = 0x04;  // Ctrl-D
constexpr char erase_key = 0x7F;        // Backspace
constexpr char erase_key_alternative = 0x08;  // Ctrl-H, which some keyboards send for it
constexpr char kill_key = 0x15;         // Ctrl-U
constexpr char word_erase_key = 0x17;   // Ctrl-W
constexpr char quote_key = 0x16;        // Ctrl-V

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// ---------------------------------------------------------------- typing

std::size_t line_discipline::room() const { return input_capacity - handed_over_.size() - line_.size(); }

std::string line_discipline::type(std::string_view keys) {
    std::string shown;
    for (const char key : keys.substr(0, room())) {
        if (interrupted_) break;
        if (quoting_) {
            quoting_ = false;
            add_to_line(key, shown, true);
        } else if (key == interrupt_key) {
            interrupted_ = true;
            if (!key_mode_) shown += output(echo_form(std::string_view(&key, 1), modes()));
            handed_over_.clear();
            line_.clear();
            shown_.clear();
        } else if (key_mode_) {
            handed_over_.push(key, 0);
        } else {
            type_in_line_mode(key, shown);
        }
    }
    return shown;
}

void line_discipline::type_in_line_mode(char key, std::string& shown) {
    switch (key) {
    case '\r':  // Enter arrives as a line feed
    case '\n':
        line_.push_back('\n');
        shown += output("\n");
        hand_over_line(false);
        break;
    case end_of_file_key:
        hand_over_line(true);
        break;
    case erase_key:
    case erase_key_alternative:
        erase_last(shown);
        break;
    case kill_key:
        while (erase_last(shown)) {}
        break;
    case word_erase_key:
        erase_word(shown);
        break;
    case quote_key:
        // The terminal's echo: a caret that the quoted key's echo covers.
        quoting_ = true;
        shown += output("^\b");
        break;
    default:
        add_to_line(key, shown, false);
    }
}

// A quoted key is a character of the line whatever it would do, a line
// feed too, which the echo then shows as the control character it is.
void line_discipline::add_to_line(char key, std::string& shown, bool quoted) {
    if (line_.size() >= line_capacity) return;
    line_.push_back(key);
    // A UTF-8 character is taken back whole: its later bytes belong to it.
    if (is_continuation(static_cast<unsigned char>(key)) && !shown_.empty() && !shown_.back().tab) {
        ++shown_.back().bytes;
        shown += output(std::string_view(&key, 1));
        return;
    }
    if (shown_.empty()) line_start_column_ = column_;
    const bool tab = key == '\t';
    const std::string form = quoted && key == '\n' ? "^J" : echo_form(std::string_view(&key, 1), modes());
    // A control character shows as two columns, "^" and its letter.
    shown_.push_back({1, static_cast<std::uint8_t>(tab ? 0 : form.size()), tab});
    shown += output(form);
}

// How far the cursor goes back over the tab that ends the line, as the
// terminal reckons it when it takes the tab back: over the columns of the
// characters typed since the tab before it, or else since the line began,
// from the column where it began; whatever the program has written among
// them, but for a line feed or carriage return, which makes that column 0.
unsigned line_discipline::tab_width() const {
    unsigned columns = 0;
    for (auto c = shown_.rbegin() + 1; c != shown_.rend(); ++c) {
        if (c->tab) return 8 - columns % 8;
        columns += c->columns;
    }
    return 8 - (line_start_column_ + columns) % 8;
}

bool line_discipline::erase_last(std::string& shown) {
    if (shown_.empty()) return false;
    const shown_character c = shown_.back();
    // A tab left only empty columns: the cursor goes back over them.
    const unsigned columns = c.tab ? tab_width() : c.columns;
    shown_.pop_back();
    line_.resize(line_.size() - c.bytes);
    for (unsigned i = 0; i < columns; ++i) shown += output(c.tab ? "\b" : "\b \b");
    return true;
}

// As the driver sees a word: letters, digits and "_", and any character
// beyond ASCII.
bool line_discipline::word_at_end() const {
    const auto lead = static_cast<unsigned char>(line_[line_.size() - shown_.back().bytes]);
    return lead >= 0x80 || lead == '_' || (lead >= '0' && lead <= '9') || ((lead | 0x20) >= 'a' && (lead | 0x20) <= 'z');
}

// Back over what is not a word, then over the word.
void line_discipline::erase_word(std::string& shown) {
    while (!shown_.empty() && !word_at_end()) erase_last(shown);
    while (!shown_.empty() && word_at_end()) erase_last(shown);
}

// The line's Enter ends it, or Ctrl-D, whose place is a NUL byte after the
// line, as a terminal keeps it: a line read stops there without it (on an
// empty line, that is the end of input), a key read takes it as a byte.
void line_discipline::hand_over_line(bool end_of_file) {
    handed_over_.push(line_);
    if (end_of_file) handed_over_.push('\0', byte_queue::ends_line);
    else handed_over_.flag_last(byte_queue::ends_line);
    line_.clear();
    shown_.clear();
}

// Everything typed can be read now, the line being typed too, as bytes:
// there are no lines, and a Ctrl-D is its NUL.
void line_discipline::hand_over_all_as_bytes() {
    handed_over_.rewrite([](char&, byte_queue::flags& flags) {
        flags = 0;
        return true;
    });
    handed_over_.push(line_);
    line_.clear();
    shown_.clear();
}

void line_discipline::set_key_mode(bool on) {
    if (on == key_mode_) return;
    key_mode_ = on;
    quoting_ = false;
    if (on) hand_over_all_as_bytes();
    // Keys not yet taken wait for a line read as one piece, which ends at
    // their last byte.
    else handed_over_.flag_last(byte_queue::ends_line);
}

// ---------------------------------------------------------------- reading

// A line read takes the line up to the byte that ends it. The terminal
// knows a Ctrl-D's place only as a NUL that ends a line, so a NUL there is
// none of the line, whatever put it there: a Ctrl-D, or the last of the
// keys left from key mode, a Ctrl-D's NUL again or a NUL typed there
// (Ctrl-Space). Alone, it is the end of input. A NUL typed inside a line is
// a byte of it.
line_discipline::line_state line_discipline::take_line(std::string& out) {
    const std::size_t end = handed_over_.find_flagged(byte_queue::ends_line);
    if (end == std::string_view::npos) return line_state::waiting;
    const bool ends_at_nul = handed_over_.bytes()[end] == '\0';
    out.append(handed_over_.bytes().substr(0, ends_at_nul ? end : end + 1));
    handed_over_.drop(end + 1);
    return ends_at_nul && end == 0 ? line_state::ended : line_state::line;
}

bool line_discipline::take_bytes(std::string& out) {
    const bool any = !handed_over_.empty();
    out.append(handed_over_.bytes());
    handed_over_.clear();
    return any;
}

// ---------------------------------------------------------------- output

std::string line_discipline::output(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\n') shown.push_back('\r');
        shown.push_back(c);
        track_column(static_cast<unsigned char>(c));
    }
    return shown;
}

// The column is counted as a terminal driver counts it, only to know where
// a typed line begins: printable bytes move one column, those of escape
// sequences too, and so the count starts afresh at each new line.
void line_discipline::track_column(unsigned char byte) {
    switch (byte) {
    case '\r':
    case '\n': column_ = line_start_column_ = 0; break;
    case '\b':
        if (column_ > 0) --column_;
        break;
    case '\t': column_ += 8 - column_ % 8; break;
    default:
        if (byte >= 0x20 && byte != 0x7F && !is_continuation(byte)) ++column_;
    }
}

// ---------------------------------------------------------------- port

// Only as many keys as the driver has room for: the rest wait at the
// keyboard for the program to read.
bool widget_port::wait_and_type(int timeout_ms) {
    std::string keys;
    if (!widget_.wait_for_keys(keys, driver_.room(), timeout_ms, driver_.key_mode())) return false;
    const std::string shown = driver_.type(keys);
    if (!shown.empty()) widget_.show(shown);
    if (driver_.interrupted()) widget_.interrupt();
    return true;
}

bool widget_port::read_line_mode(std::string& out) {
    for (;;) {
        switch (driver_.take_line(out)) {
        case line_discipline::line_state::line: return true;
        case line_discipline::line_state::ended: return false;
        case line_discipline::line_state::waiting: break;
        }
        wait_and_type(-1);
    }
}

void widget_port::read_arrived(std::string& out, int gap_ms) {
    do driver_.take_bytes(out);
    while (wait_and_type(gap_ms));
}

terminal_port::outcome widget_port::read_key_mode(std::string& out, int timeout_ms) {
    while (!driver_.take_bytes(out))
        if (!wait_and_type(timeout_ms)) return outcome::timeout;
    return outcome::bytes;
}

// ---------------------------------------------------------------- screen

void widget_screen::write(std::string_view bytes) { widget_.show(driver_.output(encoder_.encode(bytes))); }

void widget_screen::clear_screen() { widget_.show(driver_.output(clear_screen_sequence)); }

}  // namespace console::web
