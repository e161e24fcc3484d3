// The console streams: an output channel with its formatting state and
// pending output, an input channel with its line buffer and failure state,
// the key wait and the screen clear.
//
// The semantics are those of this console, not of std's iostreams: how the
// readers parse, when output is flushed, and how a failure stops every later
// read. Everything here works over the two device interfaces, so a session
// can run wholly in memory; the terminal devices are in terminal.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/real.h"

namespace console {

// Where typed lines and key presses come from.
class input_device {
public:
    virtual ~input_device() = default;
    // Replaces `line` with the next line: its bytes up to and including the
    // line feed, or up to the end of input. False once the input has ended.
    virtual bool read_line(std::string& line) = 0;
    // Waits for one key and returns its code, 0 to 255.
    virtual int read_key() = 0;
    // True for a keyboard, where a person waits to see what to type.
    virtual bool interactive() const { return false; }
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

// The key code of the end of input: once the input has ended, every key wait
// returns it at once.
inline constexpr int end_of_input_key = 4;
inline constexpr int enter_key = 13;

// Lines and keys over a byte stream, as a redirected input gives them: a key
// is the next single byte after the lines already taken, and a line feed or
// carriage return taken as a key is Enter.
class byte_stream_input : public input_device {
public:
    bool read_line(std::string& line) override;
    int read_key() override;

protected:
    // Reads at most `size` bytes into `buffer`; 0 at the end of input.
    virtual std::size_t read_bytes(char* buffer, std::size_t size) = 0;
    bool ended() const { return ended_; }

private:
    bool refill();
    // Bytes read from the stream but not yet handed over: [next_, end_).
    std::unique_ptr<char[]> ahead_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

// A scripted keyboard: the bytes of a whole session.
class script_input final : public byte_stream_input {
public:
    explicit script_input(std::string bytes, std::size_t chunk = 4096)
        : bytes_(std::move(bytes)), chunk_(chunk ? chunk : 1) {}

private:
    std::size_t read_bytes(char* buffer, std::size_t size) override;
    std::string bytes_;
    std::size_t chunk_;
    std::size_t taken_ = 0;
};

// A screen in memory. `interactive` decides the flushing rules it gets; each
// write is kept apart so that tests can see when output was flushed.
class memory_output final : public output_device {
public:
    explicit memory_output(bool interactive = false) : interactive_(interactive) {}
    void write(std::string_view bytes) override;
    bool interactive() const override { return interactive_; }
    void clear_screen() override { ++clears; }

    std::string text;      // everything written
    std::size_t writes = 0;
    std::size_t clears = 0;

private:
    bool interactive_;
};

class ostream;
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
    const number_format& format() const { return format_; }

    // Pending output is written once it reaches this size.
    static constexpr std::size_t buffer_capacity = 4096;

private:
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
    istream(const istream&) = delete;
    istream& operator=(const istream&) = delete;

    // Stores at most size - 1 characters and a terminator; `delim` ends the
    // line, is consumed and is not stored.
    istream& getline(char* target, std::ptrdiff_t size, char delim = '\n');
    istream& operator>>(std::int16_t& target);
    istream& operator>>(single& target);

    unsigned rdstate() const { return state_; }
    bool good() const { return state_ == goodbit; }
    bool eof() const { return state_ & eofbit; }
    bool fail() const { return state_ & (failbit | badbit); }
    bool bad() const { return state_ & badbit; }
    // Characters of the last typed line not yet read.
    std::string_view buffered() const { return std::string_view(line_).substr(next_); }

private:
    int peek();  // the next character, -1 at the end of input
    void advance() { ++next_; }
    int skip_white_space();
    // What every number read does first: flush the prompt, refuse after a
    // failure, skip white space and take a sign. False: nothing to read.
    bool start_number(int& c, bool& negative);
    void fail_at(int c);  // a read failed on character c (-1: the input ended)
    struct digits;
    long long accumulate_digits(int& c, digits& number);
    void flush_tie();

    input_device& device_;
    ostream* tie_;
    std::string line_;
    std::size_t next_ = 0;
    unsigned state_ = goodbit;
};

// The console of one run: its two channels, the key wait and the screen clear.
class console {
public:
    console(input_device& keyboard, output_device& screen)
        : cout(screen), cin(keyboard, &cout), keyboard_(keyboard) {}

    ostream cout;
    istream cin;

    // Waits for a key without echo; the line buffer is neither used nor
    // consumed. A person at the keyboard sees what was said before the key is
    // asked for, even when the output is redirected.
    int getch() {
        if (keyboard_.interactive()) cout.flush();
        return keyboard_.read_key();
    }
    void clrscr() { cout.clear_screen(); }

private:
    input_device& keyboard_;
};

}  // namespace console
