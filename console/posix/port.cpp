#include "console/posix/port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "console/channels.h"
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

// One terminal behind both descriptors: the same device, or both the
// controlling terminal, which /dev/tty names as a device of its own.
bool same_terminal(int a, int b) {
    struct stat sa {}, sb {};
    if (isatty(a) != 1 || isatty(b) != 1 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_rdev == sb.st_rdev || (tcgetsid(a) != -1 && tcgetsid(b) != -1);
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
    terminal_echo(int keyboard, output_device& errors) : keyboard_(keyboard), errors_(errors) {}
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
            report(errors_, "agent: cannot show typed text on the terminal: " + error.reason + "\n");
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
    output_device& errors_;
    int fd_ = -1;
    bool opened_ = false;
    bool failed_ = false;
};

}  // namespace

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

// The system calls beneath the keyboard of a terminal.
class posix_terminal_port final : public terminal_port {
public:
    posix_terminal_port(int fd, output_device& errors)
        : fd_(fd), signals_reach_program_(signals_reach_us(fd)), echo_(fd, errors) {}

    void set_mode(read_mode mode) override {
        termios found;
        if (tcgetattr(fd_, &found) != 0) return;
        if (const std::optional<termios> wanted = read_modes(mode, found, signals_reach_program_))
            set_guarded_modes(fd_, found, *wanted);
    }

    void reset_mode() override { put_back_found_modes(); }

    terminal_modes modes() const override {
        termios found;
        if (const termios* changed = guarded_found_modes()) found = *changed;
        else if (tcgetattr(fd_, &found) != 0) return {};
        return keyboard_modes(found, signals_reach_program_);
    }

    bool read_line_mode(std::string& out) override {
        char buffer[4096];
        const std::size_t n = read_some(fd_, buffer, sizeof buffer);
        out.append(buffer, n);
        return n != 0;
    }

    // What the terminal holds the moment key mode begins was taken in line
    // mode. A paste beyond its line buffer resumes only once that is read,
    // so it is read by its count, and what the paste goes on with is left
    // for the reads of key mode, as typed unechoed.
    void read_echoed(std::string& out) override {
        int waiting = 0;
        if (ioctl(fd_, FIONREAD, &waiting) != 0) return;
        char buffer[4096];
        for (auto left = static_cast<std::size_t>(waiting); left > 0;) {
            const ssize_t n = ::read(fd_, buffer, std::min(left, sizeof buffer));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            out.append(buffer, static_cast<std::size_t>(n));
            left -= static_cast<std::size_t>(n);
        }
    }

    void read_arrived(std::string& out, int gap_ms) override {
        char buffer[4096];
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            int ready_count;
            while ((ready_count = poll(&ready, 1, gap_ms)) < 0 && errno == EINTR) {}
            if (ready_count <= 0 || (ready.revents & POLLIN) == 0) return;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }

    outcome read_key_mode(std::string& out, int timeout_ms) override {
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            const int n = poll(&ready, 1, timeout_ms);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return outcome::timeout;
            char buffer[256];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                out.append(buffer, static_cast<std::size_t>(got));
                return outcome::bytes;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (got < 0) throw input_error{std::strerror(errno)};
            return outcome::ended;
        }
    }

    void echo(std::string_view text) override { echo_.show(text); }

    void signal_typed(typed_signal signal) override {
        act_on_typed_signal(signal == typed_signal::interrupt ? SIGINT : SIGQUIT);
    }

private:
    int fd_;
    bool signals_reach_program_;
    terminal_echo echo_;
};

}  // namespace

std::unique_ptr<terminal_port> terminal_port_of(int fd, output_device& errors) {
    return std::make_unique<posix_terminal_port>(fd, errors);
}

}  // namespace console
