#include "console/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include "console/cp866.h"

namespace console {
namespace {

// ---------------------------------------------------------------- key mode
//
// The modes in force before a key wait, kept where the signal handlers can
// reach them. Only async-signal-safe calls touch them from a handler.
struct termios modes_before_key_wait;
int key_wait_fd = -1;
volatile std::sig_atomic_t in_key_wait = 0;

termios key_wait_modes(const termios& before) {
    termios modes = before;
    // ISIG stays on: Ctrl-C still interrupts. ICRNL off: Enter arrives as a
    // carriage return, code 13.
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

bool enter_key_mode(int fd) {
    if (tcgetattr(fd, &modes_before_key_wait) != 0) return false;
    const termios modes = key_wait_modes(modes_before_key_wait);
    key_wait_fd = fd;
    in_key_wait = 1;
    // TCSANOW, not TCSAFLUSH: keys typed ahead are kept.
    if (tcsetattr(fd, TCSANOW, &modes) != 0) {
        in_key_wait = 0;
        return false;
    }
    return true;
}

void restore_modes() {
    if (in_key_wait) {
        in_key_wait = 0;
        tcsetattr(key_wait_fd, TCSANOW, &modes_before_key_wait);
    }
}

struct key_mode_scope {
    explicit key_mode_scope(int fd) : active(enter_key_mode(fd)) {}
    ~key_mode_scope() { restore_modes(); }
    key_mode_scope(const key_mode_scope&) = delete;
    key_mode_scope& operator=(const key_mode_scope&) = delete;
    bool active;
};

// ---------------------------------------------------------------- signals

void unblock(int signal_number) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void on_termination(int signal_number) {
    const int saved_errno = errno;
    restore_modes();
    std::signal(signal_number, SIG_DFL);
    unblock(signal_number);
    raise(signal_number);
    errno = saved_errno;
}

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Ctrl-Z at a key wait: the shell gets its terminal back as it was, and the
// wait resumes in key mode after the job is continued.
void on_stop(int signal_number) {
    const int saved_errno = errno;
    const bool waiting = in_key_wait;
    if (waiting) tcsetattr(key_wait_fd, TCSANOW, &modes_before_key_wait);
    std::signal(signal_number, SIG_DFL);
    unblock(signal_number);
    raise(signal_number);
    // Continued.
    install(signal_number, on_stop);
    if (waiting && in_key_wait) {
        const termios modes = key_wait_modes(modes_before_key_wait);
        tcsetattr(key_wait_fd, TCSANOW, &modes);
    }
    errno = saved_errno;
}

void install_signal_guards() {
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) install(s, on_termination);
    install(SIGTSTP, on_stop);
    // A reader that has gone away ends the program quietly.
    std::signal(SIGPIPE, SIG_DFL);
}

// ---------------------------------------------------------------- raw I/O

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw output_error{errno};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void write_error_text(std::string_view text) {
    try {
        write_all(STDERR_FILENO, text);
    } catch (const output_error&) {
        // Nowhere left to report it.
    }
}

int utf8_sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

constexpr int escape = 0x1B;
constexpr int sequence_gap_ms = 50;  // bytes of one key arrive together

}  // namespace

bool locale_is_utf8() {
    if (!std::setlocale(LC_CTYPE, "")) return false;
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// ---------------------------------------------------------------- keyboard

terminal_keyboard::terminal_keyboard(int fd, bool utf8)
    : fd_(fd), terminal_(isatty(fd) == 1), utf8_(utf8 && terminal_) {}

std::size_t terminal_keyboard::read_bytes(char* buffer, std::size_t size) {
    if (keys_ended_) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return 0;  // a closed or hung-up input has ended
    }
}

bool terminal_keyboard::read_line(std::string& line) {
    if (!byte_stream_input::read_line(line)) return false;
    if (utf8_) line = cp866::from_utf8(line);
    return true;
}

int terminal_keyboard::read_key() {
    if (!terminal_) return byte_stream_input::read_key();
    if (ended() || keys_ended_) return end_of_input_key;
    key_mode_scope scope(fd_);
    const int key = read_terminal_key();
    if (key < 0) {
        keys_ended_ = true;
        return end_of_input_key;
    }
    return key;
}

int terminal_keyboard::read_key_byte(int timeout_ms) {
    if (timeout_ms >= 0) {
        pollfd ready{fd_, POLLIN, 0};
        int n;
        while ((n = poll(&ready, 1, timeout_ms)) < 0 && errno == EINTR) {}
        if (n <= 0) return -1;
    }
    unsigned char byte;
    for (;;) {
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

// One key press: a single byte, a UTF-8 character, or a whole escape
// sequence (arrows, function keys), which gives 0. -1 at the end of input.
int terminal_keyboard::read_terminal_key() {
    const int first = read_key_byte(-1);
    if (first < 0) return -1;
    if (first == '\r' || first == '\n') return enter_key;
    if (first == escape) {
        const int second = read_key_byte(sequence_gap_ms);
        if (second < 0) return escape;  // the Esc key alone
        if (second == '[') {
            // Parameters and intermediates up to the final byte, @ to ~.
            for (int i = 0; i < 32; ++i) {
                const int c = read_key_byte(sequence_gap_ms);
                if (c < 0 || (c >= 0x40 && c <= 0x7E)) break;
            }
        } else if (second == 'O') {
            read_key_byte(sequence_gap_ms);
        }
        return 0;
    }
    if (!utf8_ || first < 0x80) return first;
    std::string sequence(1, static_cast<char>(first));
    for (int i = 1; i < utf8_sequence_length(static_cast<unsigned char>(first)); ++i) {
        const int c = read_key_byte(sequence_gap_ms);
        if (c < 0) break;
        sequence.push_back(static_cast<char>(c));
        if ((c & 0xC0) != 0x80) break;
    }
    return static_cast<unsigned char>(cp866::from_utf8(sequence).front());
}

// ---------------------------------------------------------------- screen

terminal_screen::terminal_screen(int fd, bool utf8)
    : fd_(fd), terminal_(isatty(fd) == 1), utf8_(utf8 && terminal_) {}

void terminal_screen::write(std::string_view bytes) {
    if (!utf8_) return write_all(fd_, bytes);
    converted_.clear();
    cp866::append_utf8(converted_, bytes);
    write_all(fd_, converted_);
}

void terminal_screen::clear_screen() {
    if (terminal_) write_all(fd_, "\x1b[H\x1b[2J");
}

// ---------------------------------------------------------------- process

terminal::terminal() : terminal(locale_is_utf8()) {}

terminal::terminal(bool utf8) : keyboard(STDIN_FILENO, utf8), screen(STDOUT_FILENO, utf8) {
    install_signal_guards();
}

void terminal::report_overflow() {
    write_error_text("Floating point error: Overflow.\nAbnormal program termination\n");
}

void terminal::report_output_error(const output_error& error) {
    std::string message = "agent: cannot write to standard output: ";
    message += std::strerror(error.code);
    message += '\n';
    write_error_text(message);
}

}  // namespace console
