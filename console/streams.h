// The console streams: an output channel with its formatting state and
// pending output, an input channel with its line buffer and failure state,
// the key wait and the screen clear.
//
// The semantics are those of this console, not of std's iostreams: how the
// readers parse, when output is flushed, and how a failure stops every later
// read. Everything here works over the two device interfaces, so a session
// can run wholly in memory (tests/memory_devices.h); the devices of the
// process's own channels are each platform's, behind channels.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/byte_queue.h"
#include "console/cp866.h"
#include "console/key_codes.h"
#include "console/numbers/real.h"

namespace console {

class ostream;

// Where typed lines and key presses come from.
class input_device {
public:
    virtual ~input_device() = default;
    // Replaces `line` with the next line: its bytes up to and including the
    // line feed, or up to the end of input. False once the input has ended.
    // A read that fails is no end of input: the device throws its platform's
    // error (channels.h) from this and from the key reads.
    virtual bool read_line(std::string& line) = 0;
    // Takes a key that needs no wait: one already read ahead, or, from a
    // device that gives it so, the end of input once it knows that the input
    // has ended (a terminal's keyboard does; a byte stream leaves that to
    // the wait). Nothing when the key has to be waited for.
    virtual std::optional<int> key_ahead() = 0;
    // Waits for one key and returns its code, 0 to 255.
    virtual int wait_for_key() = 0;
};

// Where output goes.
class output_device {
public:
    virtual ~output_device() = default;
    virtual void write(std::string_view bytes) = 0;
    // True for a screen, where every write must show at once; false for a
    // redirected channel, whose output is buffered.
    virtual bool interactive() const = 0;
    virtual void clear_screen() = 0;
};

// A line of a text saved with CR LF line ends, as its LF twin has it. Only
// the pair counts: a CR anywhere else is one more byte of the line.
void drop_carriage_return_before_feed(std::string& line);

// Lines and keys over a byte stream, as a redirected input gives them: a key
// is the next single byte after the lines already taken, and a line feed or
// carriage return taken as a key is Enter. A line that ends in CR LF comes
// without its CR, as a text file saved with those line ends means it. A
// stream that carries UTF-8 is taken as the CP866 bytes of its characters,
// so that a key is one character and a line holds as many characters as its
// CP866 twin.
class byte_stream_input : public input_device {
public:
    explicit byte_stream_input(bool utf8 = false);
    bool read_line(std::string& line) override;
    std::optional<int> key_ahead() override;
    int wait_for_key() override;

protected:
    // Reads at most `size` bytes into `buffer`; 0 at the end of input. A
    // failure throws.
    virtual std::size_t read_bytes(char* buffer, std::size_t size) = 0;

private:
    bool refill();
    std::size_t read_utf8(char* buffer, std::size_t size);
    byte_queue ahead_;  // read from the stream but not yet handed over
    std::unique_ptr<char[]> chunk_;  // what one read gives, before it joins them
    bool ended_ = false;
    // For a UTF-8 stream: its bytes as read, before they become CP866.
    std::unique_ptr<cp866::utf8_decoder> decoder_;
    std::unique_ptr<char[]> undecoded_;
};

using manipulator = ostream& (*)(ostream&);

struct field_width {
    int width;
};
constexpr field_width setw(int width) { return {width}; }

class ostream {
public:
    explicit ostream(output_device& device);
    ostream(const ostream&) = delete;
    ostream& operator=(const ostream&) = delete;

    ostream& operator<<(const char* text);  // a terminated text, unchanged
    ostream& operator<<(char byte);
    ostream& operator<<(int number);
    ostream& operator<<(single number);
    ostream& operator<<(field_width w) {
        format_.width = w.width;
        return *this;
    }
    ostream& operator<<(manipulator m) { return m(*this); }
    // Built-in reals would silently pick the integer writer; the console's
    // reals are `single`.
    ostream& operator<<(float) = delete;
    ostream& operator<<(double) = delete;
    ostream& operator<<(long double) = delete;

    void flush();
    void clear_screen() { device_.clear_screen(); }
    void notation(floatfield field) { format_.notation = field; }

    // Pending output is written once it reaches this size.
    static constexpr std::size_t buffer_capacity = 4096;

private:
    // The checks read the format (tests/stream_state.h); the program needs
    // none of it.
    friend struct stream_state;
    void put_item(std::string_view text);
    output_device& device_;
    number_format format_;
    std::string pending_;
};

ostream& endl(ostream& out);
ostream& fixed(ostream& out);
ostream& scientific(ostream& out);

class istream {
public:
    enum state : unsigned { goodbit = 0, eofbit = 1, failbit = 2, badbit = 4 };

    // `tie` is flushed before reads, so that a prompt shows before typing.
    istream(input_device& device, ostream* tie);
    ostream* tie() const { return tie_; }
    istream(const istream&) = delete;
    istream& operator=(const istream&) = delete;

    // Stores at most size - 1 characters and a terminator; `delim` ends the
    // line, is consumed and is not stored.
    istream& getline(char* target, std::ptrdiff_t size, char delim = '\n');
    istream& operator>>(std::int16_t& target);
    istream& operator>>(single& target);

    bool good() const { return state_ == goodbit; }
    bool eof() const { return state_ & eofbit; }
    bool fail() const { return state_ & (failbit | badbit); }

private:
    // The checks read the state and the rest of the line
    // (tests/stream_state.h); the program needs neither.
    friend struct stream_state;
    int peek();  // the next character, -1 at the end of input
    void advance() { ++next_; }
    int skip_white_space();
    // What every number read does first: flush the prompt, refuse after a
    // failure, skip white space and take a sign. False: nothing to read.
    bool start_number(int& c, bool& negative);
    void fail_at(int c);  // a read failed on character c (-1: the input ended)
    long long accumulate_digits(int& c, typed_real& number);
    void flush_tie();

    input_device& device_;
    ostream* tie_;
    std::string line_;
    std::size_t next_ = 0;
    unsigned state_ = goodbit;
};

// The console session of one run: its two channels, the key wait and the
// screen clear.
class session {
public:
    session(input_device& keyboard, output_device& screen) : cout(screen), cin(keyboard, &cout), keyboard_(keyboard) {}

    ostream cout;
    istream cin;

    // Waits for a key without echo; the line buffer is neither used nor
    // consumed. When the key has to be waited for, what was said before shows
    // first, even on a redirected output (the input is tied to `cout`): the
    // person, or the program at the other end of a pipe, answers what it
    // sees.
    int getch() {
        if (const std::optional<int> key = keyboard_.key_ahead()) return *key;
        if (ostream* const said = cin.tie()) said->flush();
        return keyboard_.wait_for_key();
    }
    void clrscr() { cout.clear_screen(); }

private:
    input_device& keyboard_;
};

}  // namespace console
