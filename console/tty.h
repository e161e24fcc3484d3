// A terminal driver for a terminal that has none beneath it, such as a
// terminal widget on a web page: it does what a POSIX terminal's line
// discipline does with its usual modes (icanon echo echoe echoke echoctl
// icrnl isig iutf8 onlcr), so that the keyboard code of keys.h runs over it
// as it does over a real terminal.
//
// Line mode edits the line being typed and echoes it: Backspace takes back
// one character, Ctrl-W the last word and what follows it, Ctrl-U the whole
// line; Enter hands the line over, Ctrl-D what there is of it (nothing, on
// an empty line: the end of input). Key mode hands every byte over as it
// comes, without echo. Ctrl-C interrupts the program in either mode.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/streams.h"

namespace console {

class tty {
public:
    // The longest line that line mode takes; keys beyond it are dropped.
    static constexpr std::size_t line_capacity = 4095;
    static constexpr char interrupt_key = 0x03;  // Ctrl-C

    enum class line_state { waiting, line, ended };

    // Bytes typed at the keyboard, taken in the mode of the moment. Returns
    // what the screen shows of them, ready for the screen (as output()).
    std::string type(std::string_view keys);
    // Program output as the screen takes it: a line feed also returns the
    // cursor to the left edge.
    std::string output(std::string_view bytes);

    void set_key_mode(bool on);
    bool key_mode() const { return key_mode_; }
    // Ctrl-C came: everything typed is dropped, and so is all that follows.
    bool interrupted() const { return interrupted_; }

    // Line mode: appends the next line that was handed over, or what Ctrl-D
    // handed over; `ended` once for Ctrl-D on an empty line.
    line_state take_line(std::string& out);
    // Key mode: appends every byte typed and not yet taken. True if any.
    bool take_bytes(std::string& out);

    line_discipline discipline() const { return {}; }

private:
    // A character of the line being typed, as its echo showed it.
    struct shown_character {
        std::size_t bytes;
        unsigned columns;
        bool tab;
    };
    void type_in_line_mode(char key, std::string& shown);
    void add_to_line(char key, std::string& shown);
    bool erase_last(std::string& shown);
    void erase_word(std::string& shown);
    bool word_at_end() const;
    void hand_over_line();
    void track_column(unsigned char byte);

    bool key_mode_ = false;
    bool interrupted_ = false;
    std::string handed_over_;               // typed and handed over: [head_, end) not yet taken
    std::size_t head_ = 0;
    std::deque<std::size_t> line_lengths_;  // line mode: how that splits into lines
    std::string line_;                      // line mode: the line being typed
    std::vector<shown_character> shown_;    // its characters
    unsigned column_ = 0;                   // the cursor's column, as output moved it
};

// The terminal widget beneath a tty: its keyboard and its screen.
class terminal_widget {
public:
    virtual ~terminal_widget() = default;
    // Waits up to `timeout_ms` (-1: no limit) for keys and appends the bytes
    // they send; false when none came in time. `key_wait`: a key wait, not a
    // line, is what the program waits for.
    virtual bool wait_for_keys(std::string& out, int timeout_ms, bool key_wait) = 0;
    virtual void show(std::string_view text) = 0;
    // Ctrl-C: the program ends at once.
    [[noreturn]] virtual void interrupt() = 0;
};

// The keyboard side of terminal_keys over a tty and its widget.
class tty_port final : public terminal_port {
public:
    tty_port(tty& driver, terminal_widget& widget) : tty_(driver), widget_(widget) {}

    bool read_line_mode(std::string& out) override;
    void enter_key_mode() override { tty_.set_key_mode(true); }
    void leave_key_mode() override { tty_.set_key_mode(false); }
    void read_arrived(std::string& out, int gap_ms) override;
    outcome read_key_mode(std::string& out, int timeout_ms) override;
    void echo(std::string_view text) override { widget_.show(tty_.output(text)); }
    line_discipline discipline() const override { return tty_.discipline(); }
    // The tty acts on Ctrl-C itself and leaves no such key to the program.
    void signal_typed(typed_signal) override { widget_.interrupt(); }

private:
    // Waits for keys and types them; false when none came in time.
    bool wait_and_type(int timeout_ms);
    tty& tty_;
    terminal_widget& widget_;
};

// The screen of a tty's widget. `utf8`: the program's CP866 bytes are shown
// as UTF-8, which is what the widget takes.
class tty_screen final : public output_device {
public:
    tty_screen(tty& driver, terminal_widget& widget, bool utf8) : tty_(driver), widget_(widget), utf8_(utf8) {}
    void write(std::string_view bytes) override;
    bool interactive() const override { return true; }
    void clear_screen() override;

private:
    tty& tty_;
    terminal_widget& widget_;
    bool utf8_;
    std::string converted_;
};

}  // namespace console
