// The terminal layer on POSIX systems: termios, poll and signals.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/cp866.h"
#include "console/keys.h"
#include "console/platform_channels.h"
#include "console/posix/locale_name.h"
#include "console/posix/modes.h"
#include "console/screen_control.h"
#include "console/channels.h"

namespace console {
namespace {

// ---------------------------------------------------------------- modes
//
// The modes found before a wait changed them, and the change, kept where
// the signal handlers can reach them while the change lasts. Handlers make
// only async-signal-safe calls, and leave the terminal alone while the
// process is a background job of it: there a mode change would stop the
// process (SIGTTOU), and the shell owns the terminal then anyway.
termios found_modes;
termios wait_modes;  // key mode, or a line read's
int changed_fd = -1;
volatile std::sig_atomic_t modes_changed = 0;

// The terminal sends its signals to the foreground of the session whose
// controlling terminal it is; a program started under setsid, or reading
// the terminal of another session, never gets them.
bool signals_reach_us(int fd) {
    const pid_t session = tcgetsid(fd);
    return session != -1 && session == getsid(0);
}

int key_of(cc_t character) { return character == _POSIX_VDISABLE ? -1 : character; }

// A background job of its controlling terminal, whose modes the shell owns.
// For a terminal that is not the controlling one (no controlling terminal
// after setsid, or the terminal of another session) tcgetpgrp fails: no
// shell moves the process about there, and the modes are ours to put back.
bool in_background_of(int fd) {
    const pid_t foreground = tcgetpgrp(fd);
    return foreground != -1 && foreground != getpgrp();
}

// TCSANOW, never TCSAFLUSH: keys typed ahead are kept.
void set_modes(int fd, const termios& modes) {
    while (tcsetattr(fd, TCSANOW, &modes) != 0 && errno == EINTR) {}
}

void put_back_found_modes() {
    if (modes_changed && !in_background_of(changed_fd)) tcsetattr(changed_fd, TCSANOW, &found_modes);
}

void put_back_wait_modes() {
    if (modes_changed && !in_background_of(changed_fd)) tcsetattr(changed_fd, TCSANOW, &wait_modes);
}

// ---------------------------------------------------------------- signals

void unblock(int signal_number) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void set_default_and_raise(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    unblock(signal_number);
    raise(signal_number);
}

bool ignored(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

// Every signal whose default action ends the process: the terminal gets its
// modes back, then the same signal ends the process as it would have. The
// kernel drops it for a namespace's init (PID 1 in a container); the
// program then ends all the same, with the status a shell shows for it.
[[noreturn]] void on_termination(int signal_number) {
    put_back_found_modes();
    set_default_and_raise(signal_number);
    _exit(128 + signal_number);
}

void install(int signal_number, void (*handler)(int));

// Within a handler SIGCONT is blocked: a stop that happened and was
// continued leaves it pending.
bool continue_pending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

// Ctrl-Z: the shell gets its terminal back as it was before the wait.
void on_stop(int signal_number) {
    const int saved_errno = errno;
    put_back_found_modes();
    set_default_and_raise(signal_number);
    // Continued: on_continue puts the wait's modes back. A stop that never
    // happened (the kernel drops it for an orphaned process group, as under
    // `tmux new agent`, and for a namespace's init) leaves the wait going
    // on: its modes come back at once.
    if (!continue_pending()) put_back_wait_modes();
    install(signal_number, on_stop);
    errno = saved_errno;
}

// Continued after any stop, Ctrl-Z or SIGSTOP: a wait in the foreground
// needs its modes again, whatever the shell did to the modes meanwhile.
void on_continue(int) {
    const int saved_errno = errno;
    put_back_wait_modes();
    errno = saved_errno;
}

constexpr int terminating_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1,
    SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF,
    SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

sigset_t guarded_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : terminating_signals) sigaddset(&set, s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
#endif
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    // One handler at a time: none of them runs inside another.
    action.sa_mask = guarded_signals();
    sigaction(signal_number, &action, nullptr);
}

// A signal that the process was started with ignored (nohup) stays ignored,
// and one that already has a handler (a sanitizer's) keeps it.
void install_if_default(int signal_number, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) install(signal_number, handler);
}

void install_signal_guards() {
    for (const int s : terminating_signals) install_if_default(s, on_termination);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) install_if_default(s, on_termination);
#endif
    install_if_default(SIGTSTP, on_stop);
    install(SIGCONT, on_continue);
}

// Blocks job-control signals for a moment, so that a mode change and the
// flag that tells the handlers about it happen as one.
class job_control_pause {
public:
    job_control_pause() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGCONT);
        sigaddset(&set, SIGTSTP);
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~job_control_pause() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    job_control_pause(const job_control_pause&) = delete;
    job_control_pause& operator=(const job_control_pause&) = delete;

private:
    sigset_t before_;
};

// ---------------------------------------------------------------- raw I/O

// Waits until `fd` is ready; an input left non-blocking by an earlier
// program answers EAGAIN, which means "not yet", not the end.
void wait_ready(int fd, short events) {
    pollfd ready{fd, events, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {}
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
            if (error == EPIPE && !ignored(SIGPIPE)) on_termination(SIGPIPE);
            throw output_error{std::strerror(error)};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// One read(): the count, 0 at the end of input. A failure throws, also for
// a standard input that is closed or not open for reading (EBADF).
std::size_t read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_ready(fd, POLLIN);
            continue;
        }
        throw input_error{std::strerror(errno)};
    }
}

// ---------------------------------------------------------------- devices

// A redirected standard input: one byte stream.
class redirected_input final : public byte_stream_input {
public:
    redirected_input(int fd, bool utf8) : byte_stream_input(utf8), fd_(fd) {}

private:
    std::size_t read_bytes(char* buffer, std::size_t size) override { return read_some(fd_, buffer, size); }
    int fd_;
};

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

// The system calls beneath the keyboard of a terminal.
class posix_terminal_port final : public terminal_port {
public:
    posix_terminal_port(int fd, output_device& errors)
        : fd_(fd), own_signals_(!signals_reach_us(fd)), echo_(fd, errors) {}

    bool read_line_mode(std::string& out) override {
        if (own_signals_) change_modes(line_read_modes);
        const modes_restored restored(*this);
        char buffer[4096];
        const std::size_t n = read_some(fd_, buffer, sizeof buffer);
        out.append(buffer, n);
        return n != 0;
    }

    void enter_key_mode() override {
        change_modes([this](const termios& found) { return key_modes(found, own_signals_); });
    }

    void leave_key_mode() override { restore_modes(); }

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

    echo_modes line_modes() const override {
        termios modes = found_modes;
        if (!modes_changed && tcgetattr(fd_, &modes) != 0) return {};
        echo_modes echo{.echo = (modes.c_lflag & ECHO) != 0,
                        .echoctl = (modes.c_lflag & ECHOCTL) != 0,
                        .icrnl = (modes.c_iflag & ICRNL) != 0,
                        .igncr = (modes.c_iflag & IGNCR) != 0};
        if (own_signals_ && (modes.c_lflag & ISIG) != 0) {
            echo.interrupt_key = key_of(modes.c_cc[VINTR]);
            echo.quit_key = key_of(modes.c_cc[VQUIT]);
        }
        return echo;
    }

    void signal_typed(typed_signal signal) override {
        const int signal_number = signal == typed_signal::interrupt ? SIGINT : SIGQUIT;
        if (ignored(signal_number)) return;
        restore_modes();
        raise(signal_number);
        // Blocked, or a handler not ours that returned: the key still ends
        // the program, as it says.
        _exit(128 + signal_number);
    }

private:
    // The modes of a wait, from the modes found, until restore_modes.
    template <class Change>
    void change_modes(Change wanted) {
        termios modes;
        if (tcgetattr(fd_, &modes) != 0) return;
        job_control_pause pause;
        found_modes = modes;
        wait_modes = wanted(modes);
        changed_fd = fd_;
        // A handler that sees the flag must see the modes it guards.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        modes_changed = 1;
        set_modes(fd_, wait_modes);
    }

    // No handler changes the flag, so it can be looked at before the pause.
    void restore_modes() {
        if (!modes_changed) return;
        job_control_pause pause;
        if (!in_background_of(fd_)) set_modes(fd_, found_modes);
        modes_changed = 0;
    }

    // A line read's modes last as long as the read, whatever way it ends.
    class modes_restored {
    public:
        explicit modes_restored(posix_terminal_port& port) : port_(port) {}
        ~modes_restored() { port_.restore_modes(); }
        modes_restored(const modes_restored&) = delete;
        modes_restored& operator=(const modes_restored&) = delete;

    private:
        posix_terminal_port& port_;
    };

    int fd_;
    bool own_signals_;
    terminal_echo echo_;
};

class screen_output final : public output_device {
public:
    screen_output(int fd, bool terminal, bool utf8)
        : fd_(fd), terminal_(terminal), clears_(terminal && !dumb_terminal()), encoder_(utf8) {}

    void write(std::string_view bytes) override { write_all(fd_, encoder_.encode(bytes)); }
    bool interactive() const override { return terminal_; }
    void clear_screen() override {
        if (clears_) write_all(fd_, clear_screen_sequence);
    }

private:
    // A terminal without cursor control would show the sequence as junk.
    static bool dumb_terminal() {
        const char* term = std::getenv("TERM");
        return term && std::strcmp(term, "dumb") == 0;
    }
    int fd_;
    bool terminal_;
    bool clears_;
    cp866::channel_encoder encoder_;
};

// ---------------------------------------------------------------- charset

bool terminal_flags_utf8() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        termios modes;
        if (isatty(fd) == 1 && tcgetattr(fd, &modes) == 0) return (modes.c_iflag & IUTF8) != 0;
    }
    return false;
}

const char* first_locale_variable() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

// The locale's character set when the locale is there; the one its name
// gives when it is not installed; the terminal's own flag when no locale
// says anything.
bool uses_utf8() {
    const char* locale = std::setlocale(LC_CTYPE, "");
    if (locale) {
        if (std::strcmp(locale, "C") != 0 && std::strcmp(locale, "POSIX") != 0) {
            const char* codeset = nl_langinfo(CODESET);
            return codeset && std::strcmp(codeset, "UTF-8") == 0;
        }
    } else if (const char* named = first_locale_variable()) {
        switch (charset_named_in(named)) {
        case named_charset::utf8: return true;
        case named_charset::other: return false;
        case named_charset::none: break;
        }
    }
    return terminal_flags_utf8();
}

}  // namespace

// ---------------------------------------------------------------- process

class posix_channels final : public platform_channels {
public:
    posix_channels() : platform_channels(isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1) {}

    output_device& open_screen(bool utf8) override {
        screen_ = std::make_unique<screen_output>(STDOUT_FILENO, screen_is_terminal, utf8);
        return *screen_;
    }
    // Never cleared, and every text it gets is ASCII (the system's reasons
    // too, as no locale is asked for messages).
    output_device& open_errors(bool utf8) override {
        errors_ = std::make_unique<screen_output>(STDERR_FILENO, false, utf8);
        return *errors_;
    }
    terminal_port& open_terminal_port() override {
        port_ = std::make_unique<posix_terminal_port>(STDIN_FILENO, *errors_);
        // Only a key wait changes the terminal's modes, so only a terminal
        // keyboard needs signals that put them back.
        install_signal_guards();
        return *port_;
    }
    input_device& open_redirected_keyboard(bool utf8) override {
        keyboard_ = std::make_unique<redirected_input>(STDIN_FILENO, utf8);
        return *keyboard_;
    }

private:
    std::unique_ptr<posix_terminal_port> port_;
    std::unique_ptr<input_device> keyboard_;
    std::unique_ptr<screen_output> screen_;
    std::unique_ptr<screen_output> errors_;
};

std::unique_ptr<platform_channels> open_platform_channels() { return std::make_unique<posix_channels>(); }
bool terminal_uses_utf8() { return uses_utf8(); }

void report_command_line_mistake(std::string_view line, encoding) {
    screen_output errors(STDERR_FILENO, false, false);
    report(errors, line);
}

}  // namespace console
