#include "console/posix/port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/byte_queue.h"
#include "console/channels.h"
#include "console/posix/charset_probe.h"
#include "console/posix/held_input.h"
#include "console/posix/modes.h"
#include "console/posix/signals.h"

namespace console {
namespace {

// Waits until `fd` is ready; an input left non-blocking by an earlier
// program answers EAGAIN, which means "not yet", not the end.
void wait_ready(int fd, short events) {
    pollfd ready{fd, events, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {}
}

// The terminal sends its signals to the foreground of the session whose
// controlling terminal it is; a program started under setsid, or reading
// the terminal of another session, never gets them.
bool signals_reach_us(int fd) {
    const pid_t session = tcgetsid(fd);
    return session != -1 && session == getsid(0);
}

bool open_for_writing(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

// Where the program shows typed bytes that the terminal's own echo did not:
// the terminal the keyboard is, through standard output when that is the
// same terminal, through the keyboard's own descriptor when it is open for
// writing, and otherwise (`agent < /dev/tty > file`) through the terminal
// opened for writing, at the first need. A failure is reported once; the
// run goes on without the echo.
class terminal_echo {
public:
    terminal_echo(int keyboard, std::function<void(std::string_view)> report)
        : keyboard_(keyboard), report_(std::move(report)) {}
    ~terminal_echo() {
        if (opened_) close(fd_);
    }
    terminal_echo(const terminal_echo&) = delete;
    terminal_echo& operator=(const terminal_echo&) = delete;

    void show(std::string_view text) {
        if (failed_) return;
        try {
            if (fd_ < 0) fd_ = find_target();
            write_all(fd_, text);
        } catch (const output_error& error) {
            failed_ = true;
            report_("agent: cannot show typed text on the terminal: " + error.reason + "\n");
        }
    }

private:
    int find_target() {
        if (same_terminal(keyboard_, STDOUT_FILENO)) return STDOUT_FILENO;
        if (open_for_writing(keyboard_)) return keyboard_;
        const char* name = ttyname(keyboard_);
        const int fd = name ? open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
        if (fd < 0) throw output_error{std::strerror(errno)};
        opened_ = true;
        return fd;
    }
    int keyboard_;
    std::function<void(std::string_view)> report_;
    int fd_ = -1;
    bool opened_ = false;
    bool failed_ = false;
};

}  // namespace

// The same device, or both the controlling terminal, which /dev/tty names
// as a device of its own.
bool same_terminal(int a, int b) {
    struct stat sa {}, sb {};
    if (isatty(a) != 1 || isatty(b) != 1 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_rdev == sb.st_rdev || (tcgetsid(a) != -1 && tcgetsid(b) != -1);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                wait_ready(fd, POLLOUT);
                continue;
            }
            const int error = errno;
            // A reader that has gone away ends the program quietly, as
            // SIGPIPE does, also when the signal was only blocked. Started
            // with it ignored, the program meets an ordinary write failure.
            if (error == EPIPE && !ignored(SIGPIPE)) end_by_signal(SIGPIPE);
            throw output_error{std::strerror(error)};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_ready(fd, POLLIN);
            continue;
        }
        // Also a standard input that is closed or not open for reading
        // (EBADF): it cannot be read, which is no end of input.
        throw input_error{std::strerror(errno)};
    }
}

namespace {

// How many bytes the terminal holds: in key mode, every byte typed and not
// yet read (in line mode, only those of whole lines).
std::size_t bytes_held(int fd) {
    int held = 0;
    return ioctl(fd, FIONREAD, &held) == 0 && held > 0 ? static_cast<std::size_t>(held) : 0;
}

// The system calls beneath the keyboard of a terminal. A key wait reads one
// byte at a time, as far as its key, and leaves the rest in the terminal:
// once line mode is back, the terminal hands all it holds to the next read
// as one piece, unechoed where it came in key mode, and the program shows
// those bytes itself (held_input.h counts them). A program that ends leaves
// them for the shell.
class posix_terminal_port final : public posix_port {
public:
    posix_terminal_port(int fd, std::function<void(std::string_view)> report)
        : fd_(fd), signals_reach_program_(signals_reach_us(fd)), echo_(fd, std::move(report)) {}

    // In key mode, so that the answer is neither echoed nor held back for a
    // line. What is typed before the answer is read with it and kept; what
    // follows it stays in the terminal. A terminal that cannot be read gives
    // no answer: the first read of the program's own says why.
    std::optional<bool> ask_whether_utf8(int screen) override {
        const mode_scope key_mode(*this, read_mode::key);
        if (!key_mode_ || !shows(screen, charset_question)) return std::nullopt;
        cursor_report answer{cursor_report::none};
        try {
            answer = await_cursor_report();
        } catch (const input_error&) {
        }
        shows(screen, charset_question_taken_back);
        return answer.status == cursor_report::found ? utf8_by_column(answer.column) : std::nullopt;
    }

    void set_mode(read_mode mode) override {
        termios found;
        if (tcgetattr(fd_, &found) != 0) return;
        if (const std::optional<termios> wanted = read_modes(mode, found, signals_reach_program_))
            set_guarded_modes(fd_, found, *wanted);
        if (mode == read_mode::key && guarded_found_modes()) {
            key_mode_ = true;
            held_.mode_ends(bytes_held(fd_), true);
        }
    }

    void reset_mode() override {
        if (std::exchange(key_mode_, false)) held_.mode_ends(bytes_held(fd_), false);
        put_back_found_modes();
    }

    terminal_modes modes() const override {
        termios found;
        if (const termios* changed = guarded_found_modes()) found = *changed;
        else if (tcgetattr(fd_, &found) != 0) return {};
        return keyboard_modes(found, signals_reach_program_);
    }

    // What was read ahead comes first (keys typed while the question was
    // asked, the rest of a piece after a key that signals), then what the
    // terminal holds from key mode, as one piece, read in runs that came
    // alike.
    bool read_line_mode(std::string& out) override {
        if (!read_ahead_.empty()) {
            line_read_echoed_ = hand_over_read_ahead(out, read_ahead_.size());
            return true;
        }
        char buffer[4096];
        const bool held = held_.alike() != 0;
        const std::size_t wanted = held ? std::min(held_.alike(), sizeof buffer) : sizeof buffer;
        const std::size_t n = read_some(fd_, buffer, wanted);
        out.append(buffer, n);
        bool taken = n != 0;
        if (held && n < wanted) taken = took_short_piece(out, n, wanted);
        else line_read_echoed_ = held_.take(n, true);
        if (held && line_read_echoed_) end_at_signal_key(out);
        return taken;
    }

    outcome read_key_mode(std::string& out, int timeout_ms) override {
        if (!read_ahead_.empty()) {
            key_read_echoed_ = hand_over_read_ahead(out, 1);
            return outcome::bytes;
        }
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            const int n = poll(&ready, 1, timeout_ms);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return outcome::timeout;
            char byte;
            const ssize_t got = ::read(fd_, &byte, 1);
            if (got > 0) {
                out.push_back(byte);
                key_read_echoed_ = held_.take(1, false);
                return outcome::bytes;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (got < 0) throw input_error{std::strerror(errno)};
            return outcome::ended;
        }
    }

    bool last_read_echoed(read_mode mode) const override {
        return mode == read_mode::line ? line_read_echoed_ : key_read_echoed_;
    }

    void echo(std::string_view text) override { echo_.show(text); }

    void signal_typed(typed_signal signal) override {
        act_on_typed_signal(signal == typed_signal::interrupt ? SIGINT : SIGQUIT);
    }

private:
    // Milliseconds that a terminal has to answer the question of its
    // character set, a slow link's too.
    static constexpr int answer_wait_ms = 200;

    static bool shows(int screen, std::string_view text) {
        try {
            write_all(screen, text);
            return true;
        } catch (const output_error&) {
            return false;
        }
    }

    // Reads a byte at a time until the answer is whole or the time is up,
    // and keeps every byte but the answer's for the reads to come.
    cursor_report await_cursor_report() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_wait_ms);
        std::string typed;
        std::vector<bool> echoed;
        cursor_report answer{cursor_report::none};
        for (;;) {
            answer = find_cursor_report(typed);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (answer.status == cursor_report::found || left.count() <= 0) break;
            if (read_key_mode(typed, static_cast<int>(left.count())) != outcome::bytes) break;
            echoed.push_back(key_read_echoed_);
        }
        const std::size_t kept = answer.status == cursor_report::found ? answer.at : typed.size();
        for (std::size_t i = 0; i < kept; ++i) read_ahead_.push(typed[i], echoed[i] ? byte_queue::echoed : 0);
        return answer;
    }

    // At most `most` of the bytes read ahead, all of them typed alike and
    // none after one that ends a line: whether they were echoed.
    bool hand_over_read_ahead(std::string& out, std::size_t most) {
        const auto echoed = [this](std::size_t i) { return (read_ahead_.flags_at(i) & byte_queue::echoed) != 0; };
        const auto ends_line = [this](std::size_t i) { return (read_ahead_.flags_at(i) & byte_queue::ends_line) != 0; };
        std::size_t n = 1;
        while (n < most && n < read_ahead_.size() && echoed(n) == echoed(0) && !ends_line(n - 1)) ++n;
        const bool were_echoed = echoed(0);
        out.append(read_ahead_.bytes().substr(0, n));
        read_ahead_.drop(n);
        return were_echoed;
    }

    // Lines typed in line mode and held over a key wait come as one piece:
    // the terminal has forgotten that it ended a line at a key that
    // interrupts or quits (which it does where the program takes those keys
    // itself). Each such key ends the line again, and what follows it is
    // read next, as the terminal would have handed it over.
    void end_at_signal_key(std::string& piece) {
        const terminal_modes found = modes();
        const auto signals = [&](char c) { return signal_of(static_cast<unsigned char>(c), found).has_value(); };
        const auto first = std::find_if(piece.begin(), piece.end(), signals);
        if (first == piece.end() || first + 1 == piece.end()) return;
        for (auto c = first + 1; c != piece.end(); ++c)
            read_ahead_.push(*c, signals(*c) ? byte_queue::echoed | byte_queue::ends_line : byte_queue::echoed);
        piece.erase(first + 1, piece.end());
    }

    // The piece ended before the bytes known: the terminal takes a NUL as
    // its last byte for the place of a Ctrl-D, which ends a line and is no
    // byte of it (and alone, the end of input). Here it was a byte, typed
    // in key mode or read past there; short by more, the terminal has lost
    // what it held.
    bool took_short_piece(std::string& out, std::size_t n, std::size_t wanted) {
        const bool last_run = held_.alike() == held_.known();
        line_read_echoed_ = held_.take(n, true);
        if (last_run && n + 1 == wanted) {
            out.push_back('\0');
            held_.take(1, true);
            return true;
        }
        held_.forget();
        return n != 0;
    }

    int fd_;
    bool signals_reach_program_;
    terminal_echo echo_;
    held_input held_;
    byte_queue read_ahead_;  // read, and not yet handed over
    bool key_mode_ = false;
    bool line_read_echoed_ = true;
    bool key_read_echoed_ = false;
};

}  // namespace

std::unique_ptr<posix_port> terminal_port_of(int fd, std::function<void(std::string_view)> report) {
    return std::make_unique<posix_terminal_port>(fd, std::move(report));
}

}  // namespace console
