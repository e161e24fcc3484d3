// The keyboard of a terminal, as plain code over bytes: what one key press
// is, the queue of bytes typed ahead, and the lines and key waits over a
// small port to the terminal. Only the port touches the system, and each
// platform's layer has its own: a POSIX terminal's, the Windows console's
// (its key events made a terminal's bytes) and the page's line discipline.
// So all of this runs in memory in the tests, on every platform.
//
// Typed lines come through the terminal's canonical mode, with its own echo
// and editing; a key wait switches to key mode (no echo, byte at a time) for
// as long as it waits. Whatever the terminal hands over beyond what a read
// needs is kept in the queue, in order, and the next read, line or key,
// takes it first, just as a redirected input would give the same bytes.
// Bytes that arrived while echo was off are shown when a line read takes
// them, so that nothing becomes input the user never saw. A terminal that
// holds what was typed until it is read, and can tell how each byte came (a
// POSIX terminal), is read no further than a key needs: what was typed
// after the key stays there for the next read, or for the shell once the
// program has ended.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/byte_queue.h"
#include "console/key_codes.h"
#include "console/streams.h"

namespace console {

// What the bytes at the front of the queue make of a key press.
struct key_decoding {
    enum status_t {
        complete,    // `code`, taking `length` bytes
        wait,        // the key is not whole yet: wait for more, however long
        wait_briefly // only a short gap tells Esc from a sequence: wait that long
    } status;
    int code = 0;
    std::size_t length = 0;
};

// One key press at the front of `bytes`: a single byte, a UTF-8 character
// (its CP866 byte, "?" without one, and "?" for each maximal subpart of a
// broken one, as a line has them), or an escape sequence, which gives 0
// (arrows, function keys, Alt with a letter, and Alt with an arrow or a
// function key, which a Meta key that sends Esc puts after one more Esc).
// Enter is 13 whether it came as a carriage return or a line feed. `final`:
// no more bytes will come in time (the gap has passed, or the input has
// ended), so what is there is the whole key. A byte that breaks a sequence
// is never part of the key.
key_decoding decode_key(std::string_view bytes, bool utf8, bool final);

// The signals that the user of a terminal types: Ctrl-C and Ctrl-\.
enum class typed_signal { interrupt, quit };

// The mode a read needs of the terminal.
enum class read_mode {
    line,  // typed lines, with the terminal's own echo and line editing
    key    // one key at a time, without echo
};

// The terminal's modes as found, before a read changed them: how it shows
// and hands over what is typed, and the keys that interrupt and quit when
// the program has to act on them itself.
struct terminal_modes {
    bool echo = true;      // typed characters are shown
    bool echoctl = true;   // control characters are shown as ^X
    bool icrnl = true;     // a carriage return arrives as a line feed
    bool igncr = false;    // a carriage return is dropped
    // The keys that interrupt and quit, as the terminal's settings name them,
    // when the program has to act on them itself: a terminal that is not the
    // program's controlling terminal cannot send it their signals. Then the
    // terminal hands them over like other keys, and in line mode ends a line
    // at them. -1: the terminal sends the signal, or the key is off.
    int interrupt_key = -1;
    int quit_key = -1;
};

// The signal that a typed byte stands for, when the program acts on it.
std::optional<typed_signal> signal_of(unsigned char byte, const terminal_modes& modes);

// The text the terminal's echo shows for typed bytes.
std::string echo_form(std::string_view bytes, const terminal_modes& modes);

// Bytes the program has read from the terminal but not yet handed over,
// each flagged when the terminal echoed it.
class type_ahead {
public:
    // `echoed`: the terminal has already shown them (they came in line mode).
    void add(std::string_view bytes, bool echoed);
    bool empty() const { return queue_.empty(); }
    std::string_view bytes() const { return queue_.bytes(); }
    // A key wait takes them: nothing is shown.
    void drop(std::size_t count) { queue_.drop(count); }
    // Bytes typed in key mode, as line mode would have given them: each
    // carriage return a line feed (icrnl), or dropped (igncr).
    void map_unechoed_carriage_returns(const terminal_modes& modes);
    // Appends to `line` the bytes up to and including the first line feed, or
    // all of them when there is none, and to `unshown` those of them that the
    // terminal did not echo. True when a line feed ended it.
    bool pop_line(std::string& line, std::string& unshown);

private:
    byte_queue queue_;
};

// The system calls beneath the keyboard of a terminal, or of a console
// whose key events are made a terminal's bytes (console/windows/).
class terminal_port {
public:
    enum class outcome {
        bytes,    // bytes arrived; they may end inside a key
        key,      // bytes that end with a whole key, as a console reports them: no gap tells where
        timeout,
        ended
    };

    virtual ~terminal_port() = default;
    // The mode of a read, one pair for both kinds (mode_scope): set_mode
    // makes what `mode` needs of the modes found, and keeps those;
    // reset_mode puts them back. They are put back on every way out, a
    // signal's too.
    virtual void set_mode(read_mode mode) = 0;
    virtual void reset_mode() = 0;
    // The modes found: those in force, or, while a read has changed them,
    // those it found.
    virtual terminal_modes modes() const = 0;

    // Line mode: waits for what the terminal hands over (a line, or what
    // Ctrl-D sent) and appends it. False once the input has ended.
    virtual bool read_line_mode(std::string& out) = 0;
    // Key mode, just begun: appends what the terminal took in line mode, and
    // so echoed, before the switch, and nothing typed since. A paste longer
    // than the terminal's line buffer goes on arriving in key mode, unechoed.
    // A terminal that takes in keys only for a read (the console, whose
    // cooked read echoes them), or holds them and tells how they came, has
    // none.
    virtual void read_echoed(std::string&) {}
    // Key mode: appends what has already arrived, and what goes on arriving
    // with gaps of at most `gap_ms`. A terminal whose input keeps typed keys
    // until a read needs them (the console, which gives them the line
    // editing and echo of a line read; a POSIX terminal, which tells later
    // how they came), leaves them there.
    virtual void read_arrived(std::string&, int) {}
    // Key mode: waits up to `timeout_ms` (-1: no limit) for bytes.
    virtual outcome read_key_mode(std::string& out, int timeout_ms) = 0;
    // Whether the terminal echoed the bytes that the last read in `mode`
    // appended. As a rule a line read's were echoed and a key read's were
    // not; a terminal that holds what was typed in key mode beyond a key
    // hands it to a later read as it came, the bytes of one read alike.
    virtual bool last_read_echoed(read_mode mode) const { return mode == read_mode::line; }
    // Shows bytes on the terminal, as its own echo would.
    virtual void echo(std::string_view text) = 0;
    // A key that interrupts or quits came, left to the program: it acts as
    // the signal would have, modes as found. Returns only when the program
    // ignores that signal, and then the key is dropped.
    virtual void signal_typed(typed_signal signal) = 0;
};

// A read's mode lasts exactly as long as the read, whatever way it ends.
class mode_scope {
public:
    mode_scope(terminal_port& port, read_mode mode) : port_(port) { port_.set_mode(mode); }
    ~mode_scope() { port_.reset_mode(); }
    mode_scope(const mode_scope&) = delete;
    mode_scope& operator=(const mode_scope&) = delete;

private:
    terminal_port& port_;
};

// Lines and keys of a terminal, over its port.
class terminal_keys final : public input_device {
public:
    // Milliseconds of silence after Esc that make it the Esc key alone.
    static constexpr int escape_gap_ms = 50;
    // Milliseconds within which bytes that follow a key count as typed with
    // it (a burst, a paste): they are taken while echo is still off.
    static constexpr int burst_gap_ms = 10;

    terminal_keys(terminal_port& port, bool utf8) : port_(port), utf8_(utf8) {}
    bool read_line(std::string& line) override;
    std::optional<int> key_ahead() override;
    int wait_for_key() override;

private:
    int consume(const key_decoding& key);
    bool read_typed_line(std::string& out);
    void keep_typed_line(std::string& line);
    void keep_unechoed(std::string& bytes, const terminal_modes& modes);
    bool ended_by_signal_key(const std::string& line);
    void act_on_signal_keys(std::string& bytes, const terminal_modes& modes);
    terminal_port& port_;
    bool utf8_;
    bool ended_ = false;
    type_ahead queue_;
};

}  // namespace console
