// The page's line discipline (console/web/line_discipline.h) against the
// kernel's, on a real pseudo-terminal in the same modes: the usual modes of a
// terminal's line mode (iutf8 on), and a key wait's. The same bursts of keys
// are typed into both, between them the program's own output is written and
// its reads are made, line reads in line mode and the reads of key waits in
// key mode; what each shows and what each read hands over must be the same.
//
// The kernel takes typed keys in a worker of its own, a moment after they are
// written; the page at once. So the typing pauses after every burst until the
// terminal has taken all of it, and only then does the program read, write or
// change the mode: what the kernel does with each key is then what it does on
// a terminal where the person types a little slower than the program reads.
// In line mode the terminal is known to have taken a burst once it has taken
// a Ctrl-S typed after it (its output stops; a Ctrl-Q starts it again), which
// changes nothing else; in key mode once it holds every byte typed.
//
// A difference aborts, with the steps that led to it and what each side gave.
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "console/posix/modes.h"
#include "console/web/line_discipline.h"

namespace {

using namespace std::chrono_literals;

constexpr char ctrl_v = 0x16;
constexpr char stop_output = 0x13;   // Ctrl-S
constexpr char start_output = 0x11;  // Ctrl-Q

// The keys typed: letters, Cyrillic, a word's end, Enter (also as Ctrl-J), a
// tab, control characters the echo shows as ^A and ^@ (Ctrl-Space, the NUL
// that also keeps a Ctrl-D's place), and the line editing keys: Backspace,
// Ctrl-W, Ctrl-U, Ctrl-D and Ctrl-V.
constexpr std::string_view keys[] = {
    "a", "k", "Z", "7", "_", " ", ".", "й", "Ж", "ё",
    "\r", "\n", "\t", "\x01", std::string_view("\0", 1), "\x7f", "\x17", "\x15", "\x04", "\x16",
};

// Whether a Ctrl-V at the end of `burst`, typed in line mode, still waits for
// the key it quotes.
bool ends_quoting(std::string_view burst) {
    bool quoting = false;
    for (const char c : burst) quoting = !quoting && c == ctrl_v;
    return quoting;
}

// Text for the record of the steps: control bytes as \xNN.
std::string visible(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f && c != '\\') {
            out.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out;
}

[[noreturn]] void fail(const std::string& steps, const std::string& what) {
    std::fprintf(stderr, "%s\nthe steps:\n%s", what.c_str(), steps.c_str());
    std::abort();
}

// What a read hands over: a line (or, in key mode, bytes), the end of input,
// or nothing yet.
struct handed {
    enum class kind { bytes, ended, waiting } what = kind::waiting;
    std::string bytes;

    bool operator==(const handed&) const = default;
    std::string text() const {
        switch (what) {
        case kind::bytes: return "\"" + visible(bytes) + "\"";
        case kind::ended: return "the end of input";
        case kind::waiting: return "nothing yet";
        }
        return "";
    }
};

// A pseudo-terminal: its master end types and reads the screen, its slave
// end is the program's.
class pseudo_terminal {
public:
    pseudo_terminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (slave_ < 0) std::abort();
        // The modes the kernel gives a new terminal (line mode, echo, the
        // usual editing keys), with UTF-8 on.
        tcgetattr(slave_, &line_modes_);
        line_modes_.c_iflag |= IUTF8;
        tcsetattr(slave_, TCSANOW, &line_modes_);
        key_modes_ = *console::read_modes(console::read_mode::key, line_modes_, true);
    }
    ~pseudo_terminal() {
        close(slave_);
        close(master_);
    }
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    // Types `bytes` and waits until the terminal has taken them. In line
    // mode they must not end with a Ctrl-V that waits for its key, which
    // would quote the Ctrl-S.
    void type(std::string_view bytes) {
        write_all(master_, bytes);
        if (key_mode_) {
            unread_ += bytes.size();
            wait_until([&] { return waiting_bytes() == unread_; });
            return;
        }
        // The Ctrl-S stops the output once all before it is taken: the slave
        // end is no longer writable (the screen is read all along, so that
        // it is never full).
        write_all(master_, std::string_view(&stop_output, 1));
        wait_until([&] { return !writable(); });
        write_all(master_, std::string_view(&start_output, 1));
        wait_until([&] { return writable(); });
    }

    // The program's output.
    void write(std::string_view bytes) { write_all(slave_, bytes); }

    void set_key_mode(bool on) {
        key_mode_ = on;
        tcsetattr(slave_, TCSANOW, on ? &key_modes_ : &line_modes_);
        unread_ = waiting_bytes();
    }

    // A line read in line mode, all that is there in key mode.
    handed read() {
        handed got;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(slave_, buffer, sizeof buffer);
            if (n > 0) {
                got.what = handed::kind::bytes;
                got.bytes.append(buffer, static_cast<std::size_t>(n));
                unread_ -= key_mode_ ? static_cast<std::size_t>(n) : 0;
                if (!key_mode_) return got;
            } else {
                if (n == 0) got.what = handed::kind::ended;
                return got;
            }
        }
    }

    // Everything shown so far, once it holds `expected`, or whatever it
    // shows that does not begin so.
    const std::string& shown(const std::string& expected) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (take_screen(); shown_.size() < expected.size() && expected.starts_with(shown_); take_screen()) {
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(20us);
        }
        return shown_;
    }

private:
    static void write_all(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR) std::abort();
        }
    }
    std::size_t waiting_bytes() const {
        int n = 0;
        ioctl(slave_, FIONREAD, &n);
        return static_cast<std::size_t>(n);
    }
    bool writable() const {
        pollfd ready{slave_, POLLOUT, 0};
        return poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
    }
    void take_screen() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
            shown_.append(buffer, static_cast<std::size_t>(n));
    }
    // The terminal's worker takes what is typed within microseconds; ten
    // seconds is a terminal that is not going to.
    template <class Done>
    void wait_until(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            take_screen();
            if (std::chrono::steady_clock::now() > deadline) {
                std::fputs("the terminal does not take what is typed\n", stderr);
                std::abort();
            }
            std::this_thread::sleep_for(20us);
        }
    }

    int master_ = -1;
    int slave_ = -1;
    termios line_modes_{};
    termios key_modes_{};
    bool key_mode_ = false;
    std::size_t unread_ = 0;  // key mode: the bytes the terminal holds
    std::string shown_;
};

class differential_run {
public:
    // Types a burst into both; what each shows is compared at once.
    void type(std::string burst) {
        // A pause between a Ctrl-V and the key it quotes is no pause to
        // the page's line discipline, which has no time: the key comes with it.
        if (!key_mode_ && ends_quoting(burst)) burst += "a";
        steps_ += "type \"" + visible(burst) + "\"\n";
        page_shown_ += page_.type(burst);
        terminal_.type(burst);
        compare_screens();
    }

    void write(const std::string& text) {
        steps_ += "write \"" + visible(text) + "\"\n";
        page_shown_ += page_.output(text);
        terminal_.write(text);
        compare_screens();
    }

    void set_key_mode(bool on) {
        if (on == key_mode_) return;
        key_mode_ = on;
        steps_ += on ? "key mode\n" : "line mode\n";
        page_.set_key_mode(on);
        terminal_.set_key_mode(on);
    }

    void read() {
        steps_ += key_mode_ ? "read the keys\n" : "read a line\n";
        handed page;
        if (key_mode_) {
            if (page_.take_bytes(page.bytes)) page.what = handed::kind::bytes;
        } else {
            switch (page_.take_line(page.bytes)) {
            case console::web::line_discipline::line_state::line: page.what = handed::kind::bytes; break;
            case console::web::line_discipline::line_state::ended: page.what = handed::kind::ended; break;
            case console::web::line_discipline::line_state::waiting: break;
            }
        }
        const handed terminal = terminal_.read();
        if (terminal != page) fail(steps_, "the terminal hands over " + terminal.text() + ", the page " + page.text());
    }

    // How much more the page takes now.
    std::size_t room() const { return page_.room(); }

private:
    void compare_screens() {
        const std::string& terminal = terminal_.shown(page_shown_);
        if (terminal != page_shown_)
            fail(steps_, "the terminal shows \"" + visible(terminal) + "\",\nthe page     \"" + visible(page_shown_) + "\"");
    }

    console::web::line_discipline page_;
    pseudo_terminal terminal_;
    bool key_mode_ = false;
    std::string page_shown_;
    std::string steps_;
};

std::string burst_of(FuzzedDataProvider& steps) {
    std::string burst;
    for (int n = steps.ConsumeIntegralInRange(1, 12); n > 0 && steps.remaining_bytes() > 0; --n)
        burst += keys[steps.ConsumeIntegralInRange<std::size_t>(0, std::size(keys) - 1)];
    return burst;
}

// The program's own output: a prompt, part of a line, a line feed, a tab,
// the screen cleared.
std::string output_of(FuzzedDataProvider& steps) {
    constexpr std::string_view pieces[] = {"Цена: ", "ok", "\n", "\t", "1234567", "\x1b[H\x1b[2J"};
    std::string text;
    for (int n = steps.ConsumeIntegralInRange(1, 3); n > 0; --n)
        text += pieces[steps.ConsumeIntegralInRange<std::size_t>(0, std::size(pieces) - 1)];
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider steps(data, size);
    differential_run run;
    // Far from what either holds: what they do when full is not compared.
    constexpr std::size_t most_held = 512;
    for (int step = 0; step < 64 && steps.remaining_bytes() > 0; ++step) {
        switch (steps.ConsumeIntegralInRange(0, 7)) {
        case 0:
        case 1:
        case 2:
            if (console::web::line_discipline::input_capacity - run.room() < most_held) run.type(burst_of(steps));
            break;
        case 3:
        case 4:
            run.read();
            break;
        case 5: run.set_key_mode(true); break;
        case 6: run.set_key_mode(false); break;
        case 7: run.write(output_of(steps)); break;
        }
    }
    return 0;
}
