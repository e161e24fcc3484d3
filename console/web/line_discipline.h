// The web page's line discipline. A terminal widget on a page has no
// terminal driver beneath it, and the program's keyboard (console/keys.h)
// is written for a terminal that has one: this is that driver, in plain
// code, doing what a POSIX terminal's line discipline does with its usual
// modes (icanon echo echoe echoke echoctl icrnl isig iexten iutf8 onlcr), so that
// the page gives the same screens as a real terminal. Nothing here touches
// the browser: the page's terminal layer (terminal.cpp beside it) only
// hands it the widget, so it is built and tested in memory everywhere.
//
// Line mode edits the line being typed and echoes it: Backspace takes back
// one character, Ctrl-W the last word and what follows it, Ctrl-U the whole
// line; Enter hands the line over, Ctrl-D what there is of it (nothing, on
// an empty line: the end of input); Ctrl-V makes the next key a character of
// the line, whatever it would do. Key mode hands every byte over as it
// comes, without echo, and a Ctrl-D typed ahead of it as the NUL byte that
// a terminal keeps in its place. Ctrl-C interrupts the program in either
// mode.
//
// Like a terminal's input queue it holds only a little: the line being typed
// and the lines handed over and not yet read. The keys typed beyond that
// wait at the keyboard until the program reads, so that a paste of any size
// is typed as the program takes it, in memory of a fixed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/byte_queue.h"
#include "console/keys.h"
#include "console/streams.h"

namespace console::web {

class line_discipline {
public:
    // The longest line that line mode takes; keys beyond it are dropped.
    static constexpr std::size_t line_capacity = 4095;
    // What it holds of keys typed and not yet read: the bytes of the line
    // being typed and of the lines handed over, a whole line and its Enter at
    // the least. A Ctrl-D takes a place too, its NUL.
    static constexpr std::size_t input_capacity = line_capacity + 1;
    static constexpr char interrupt_key = 0x03;  // Ctrl-C

    enum class line_state { waiting, line, ended };

    // How many bytes of keys it takes now. Never none while the program
    // waits for input: a line read has taken every line handed over, a key
    // read every byte.
    std::size_t room() const;
    // Bytes typed at the keyboard, taken in the mode of the moment: at most
    // room() of them, those beyond are dropped. Returns what the screen
    // shows of them, ready for the screen (as output()).
    std::string type(std::string_view keys);
    // Program output as the screen takes it: a line feed also returns the
    // cursor to the left edge.
    std::string output(std::string_view bytes);

    void set_key_mode(bool on);
    bool key_mode() const { return key_mode_; }
    // Ctrl-C came: everything typed is dropped, and so is all that follows.
    bool interrupted() const { return interrupted_; }

    // Line mode: appends the next line that was handed over, or what Ctrl-D
    // handed over; `ended` once for Ctrl-D on an empty line. Keys left from
    // key mode are one line, which, as a terminal takes it, ends in no NUL:
    // a NUL alone is the end of input too.
    line_state take_line(std::string& out);
    // Key mode: appends every byte typed and not yet taken. True if any.
    bool take_bytes(std::string& out);

    // The terminal modes it keeps, which are always the usual ones.
    terminal_modes modes() const { return {}; }

private:
    // A character of the line being typed, as its echo showed it: what
    // taking it back needs.
    struct shown_character {
        std::uint16_t bytes;  // at most line_capacity
        std::uint8_t columns;  // a tab's are reckoned as it is taken back
        bool tab;
    };
    void type_in_line_mode(char key, std::string& shown);
    void add_to_line(char key, std::string& shown, bool quoted);
    unsigned tab_width() const;
    bool erase_last(std::string& shown);
    void erase_word(std::string& shown);
    bool word_at_end() const;
    void hand_over_line(bool end_of_file);
    void hand_over_all_as_bytes();
    void track_column(unsigned char byte);

    bool key_mode_ = false;
    bool interrupted_ = false;
    bool quoting_ = false;  // line mode: a Ctrl-V waits for its key
    // The lines handed over and not yet read, each flagged where it ends
    // (its Enter, the NUL that keeps the place of its Ctrl-D, or the last of
    // the keys left from key mode); in key mode, the bytes typed.
    byte_queue handed_over_;
    std::string line_;                      // line mode: the line being typed
    std::vector<shown_character> shown_;    // its characters
    unsigned column_ = 0;                   // the cursor's column, as output moved it
    unsigned line_start_column_ = 0;        // where the line being typed began
};

// The terminal widget beneath the line discipline: its keyboard and its
// screen.
class widget {
public:
    virtual ~widget() = default;
    // Waits up to `timeout_ms` (-1: no limit) for keys and appends the bytes
    // they send, at most `most` of them: the rest stay at the keyboard, there
    // already for the next call. False when none came in time. `key_wait`: a
    // key wait, not a line, is what the program waits for.
    virtual bool wait_for_keys(std::string& out, std::size_t most, int timeout_ms, bool key_wait) = 0;
    virtual void show(std::string_view text) = 0;
    // Ctrl-C: the program ends at once.
    [[noreturn]] virtual void interrupt() = 0;
};

// The keyboard side of terminal_keys over the line discipline and its
// widget.
class widget_port final : public terminal_port {
public:
    widget_port(line_discipline& driver, widget& device) : driver_(driver), widget_(device) {}

    // Line mode is the driver's own; only key mode is set.
    void set_mode(read_mode mode) override { driver_.set_key_mode(mode == read_mode::key); }
    void reset_mode() override { driver_.set_key_mode(false); }
    terminal_modes modes() const override { return driver_.modes(); }
    bool read_line_mode(std::string& out) override;
    void read_echoed(std::string& out) override { driver_.take_bytes(out); }
    void read_arrived(std::string& out, int gap_ms) override;
    outcome read_key_mode(std::string& out, int timeout_ms) override;
    void echo(std::string_view text) override { widget_.show(driver_.output(text)); }
    // The line discipline acts on Ctrl-C itself and leaves no such key to
    // the program.
    void signal_typed(typed_signal) override { widget_.interrupt(); }

private:
    // Waits for keys and types them; false when none came in time.
    bool wait_and_type(int timeout_ms);
    line_discipline& driver_;
    widget& widget_;
};

// The screen of the line discipline's widget. `utf8`: the program's CP866
// bytes are shown as UTF-8, which is what the widget takes.
class widget_screen final : public output_device {
public:
    widget_screen(line_discipline& driver, widget& device, bool utf8)
        : driver_(driver), widget_(device), encoder_(utf8) {}
    void write(std::string_view bytes) override;
    bool interactive() const override { return true; }
    void clear_screen() override;

private:
    line_discipline& driver_;
    widget& widget_;
    cp866::channel_encoder encoder_;
};

}  // namespace console::web
