#include "console/posix/signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace console {
namespace {

// ---------------------------------------------------------------- modes
//
// The modes found before a read changed them, and the change, kept where
// the signal handlers can reach them while the change lasts. Handlers make
// only async-signal-safe calls, and leave the terminal alone while the
// process is a background job of it: there a mode change would stop the
// process (SIGTTOU), and the shell owns the terminal then anyway.
termios found_modes;
termios wait_modes;  // key mode, or a line read's
int changed_fd = -1;
volatile std::sig_atomic_t modes_changed = 0;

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

// Within a handler: one call, no retry, nothing that is not async-signal-safe.
void put_back_found_modes_in_handler() {
    if (modes_changed && !in_background_of(changed_fd)) tcsetattr(changed_fd, TCSANOW, &found_modes);
}

void put_back_wait_modes_in_handler() {
    if (modes_changed && !in_background_of(changed_fd)) tcsetattr(changed_fd, TCSANOW, &wait_modes);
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

// The status a shell shows for a process that the signal ended.
[[noreturn]] void exit_as_ended_by(int signal_number) { _exit(128 + signal_number); }

// What the default action of a signal that ends the process does: the
// signal itself ends it, and where the kernel drops that action (for a
// namespace's init, PID 1 in a container) the program ends all the same,
// with the status a shell shows for it.
[[noreturn]] void act_as_default(int signal_number) {
    set_default_and_raise(signal_number);
    exit_as_ended_by(signal_number);
}

// Every signal whose default action ends the process: the terminal gets its
// modes back, then the signal acts as its default would have.
[[noreturn]] void on_termination(int signal_number) {
    put_back_found_modes_in_handler();
    act_as_default(signal_number);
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
    put_back_found_modes_in_handler();
    set_default_and_raise(signal_number);
    // Continued: on_continue puts the wait's modes back. A stop that never
    // happened (the kernel drops it for an orphaned process group, as under
    // `tmux new agent`, and for a namespace's init) leaves the wait going
    // on: its modes come back at once.
    if (!continue_pending()) put_back_wait_modes_in_handler();
    install(signal_number, on_stop);
    errno = saved_errno;
}

// Continued after any stop, Ctrl-Z or SIGSTOP: a wait in the foreground
// needs its modes again, whatever the shell did to the modes meanwhile.
void on_continue(int) {
    const int saved_errno = errno;
    put_back_wait_modes_in_handler();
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

void install_if_default(int signal_number, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) install(signal_number, handler);
}

void install_termination_guards() {
    for (const int s : terminating_signals) install_if_default(s, on_termination);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) install_if_default(s, on_termination);
#endif
}

}  // namespace

void install_signal_guards() {
    install_termination_guards();
    install_if_default(SIGTSTP, on_stop);
    install(SIGCONT, on_continue);
}

void install_guards_of_init() {
    if (getpid() == 1) install_termination_guards();
}

void set_guarded_modes(int fd, const termios& found, const termios& wanted) {
    job_control_pause pause;
    found_modes = found;
    wait_modes = wanted;
    changed_fd = fd;
    // A handler that sees the flag must see the modes it guards.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    modes_changed = 1;
    set_modes(fd, wait_modes);
}

// No handler changes the flag, so it can be looked at before the pause.
void put_back_found_modes() {
    if (!modes_changed) return;
    job_control_pause pause;
    if (!in_background_of(changed_fd)) set_modes(changed_fd, found_modes);
    modes_changed = 0;
}

const termios* guarded_found_modes() { return modes_changed ? &found_modes : nullptr; }

bool ignored(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

void end_by_signal(int signal_number) { on_termination(signal_number); }

void act_on_typed_signal(int signal_number) {
    if (ignored(signal_number)) return;
    put_back_found_modes();
    raise(signal_number);
    // Blocked, or a handler not ours that returned: the key still ends
    // the program, as it says.
    exit_as_ended_by(signal_number);
}

}  // namespace console
