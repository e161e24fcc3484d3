#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testing_support {
namespace {

bool same_modes(const termios& a, const termios& b) {
    // Compared field by field: line speeds take no part, and neither does padding, which a memcmp
    // of the whole structure would include.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string proc_file(pid_t pid, const char* name) { return "/proc/" + std::to_string(pid) + "/" + name; }

// A process as /proc shows it at one moment.
struct process_state {
    char state = '?';  // as in /proc: S asleep, T stopped, Z ended; '?' gone
    long sleeps = -1;  // voluntary context switches
    bool signalled = false;  // a signal on its way
    bool exiting = false;    // on its way out, with its last system call still in its registers

    bool gone() const { return state == '?' || state == 'Z' || state == 'X'; }
    bool asleep() const { return state == 'S' && !signalled && !exiting; }
};

process_state state_of(pid_t pid) {
    constexpr unsigned long exiting = 0x4;  // PF_EXITING
    process_state seen;
    std::ifstream status(proc_file(pid, "status"));
    for (std::string line; std::getline(status, line);) {
        const std::string value = line.substr(line.find(':') + 1);
        if (line.starts_with("State:")) seen.state = value[value.find_first_not_of(" \t")];
        // One mask is the thread's, the other the whole process's, both in hexadecimal. A signal
        // that is pending because it is blocked counts too.
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
            seen.signalled |= std::stoull(value, nullptr, 16) != 0;
        if (line.starts_with("voluntary_ctxt_switches:")) seen.sleeps = std::stol(value);
    }
    std::ifstream stat(proc_file(pid, "stat"));
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one: "12 (a) b) S 1" leaves "S 1".
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i < 9; ++i) fields >> field;  // the state to the terminal's group
    // Starts out set: when the file is gone the reads above have already failed, this one leaves
    // the value alone, and the process counts as on its way out.
    unsigned long flags = exiting;
    fields >> flags;
    seen.exiting = (flags & exiting) != 0;
    return seen;
}

// The system call a process is in, when it waits with no time limit for
// its standard input: a read of it, or a poll without a timeout.
bool in_endless_wait_for_input(pid_t pid) {
    std::ifstream file(proc_file(pid, "syscall"));
    std::string number;
    std::string arguments[3];
    file >> number >> arguments[0] >> arguments[1] >> arguments[2];
    // A process blocked outside a system call shows -1 and two addresses, one word short of the
    // four read, so the stream fails here as well.
    if (!file || number == "running") return false;
    const auto argument = [&](int i) { return std::stoull(arguments[i], nullptr, 16); };
    const long call = std::stol(number);
    if (call == SYS_read) return argument(0) == 0;
#ifdef SYS_poll
    // The timeout is an int in a wider register: 0xffffffff has to become -1 before its sign is
    // tested.
    if (call == SYS_poll) return static_cast<int>(argument(2)) < 0;
#endif
    // Here the third argument is a pointer to the time limit, and null means none.
    return call == SYS_ppoll && argument(2) == 0;
}

// The processes that `pid` has started, those they have started, and so on.
std::vector<pid_t> descendants(pid_t pid) {
    std::vector<pid_t> found;
    std::error_code error;
    // Each thread lists only the children it started itself, so all threads are visited. A process
    // that has vanished gives an empty range through the error code.
    for (const auto& task : std::filesystem::directory_iterator(proc_file(pid, "task"), error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child; children >> child;) {
            found.push_back(child);
            const std::vector<pid_t> theirs = descendants(child);
            found.insert(found.end(), theirs.begin(), theirs.end());
        }
    }
    return found;
}

std::string executable_of(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink(proc_file(pid, "exe"), error).string();
}

// Sets the terminal's own flags as the setup asks; gives the modes it then has.
termios set_up_modes(int terminal, const terminal_setup& setup) {
    termios modes;
    tcgetattr(terminal, &modes);
    if (setup.iutf8) modes.c_iflag |= IUTF8;
    else modes.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
    if (setup.igncr) modes.c_iflag |= IGNCR;
    tcsetattr(terminal, TCSANOW, &modes);
    // Read back because tcsetattr reports success when only some of the changes were made; later
    // comparisons need the modes the terminal really has.
    tcgetattr(terminal, &modes);
    return modes;
}

// What the program is started under, the program and its arguments.
std::vector<const char*> command_line(const terminal_setup& setup) {
    // The pointers borrow from the setup, which must live until the exec. The first word is what
    // gets executed: {"sh", "-c", SCRIPT} gives sh -c SCRIPT PROGRAM, and the program itself comes
    // first when nothing is set.
    std::vector<const char*> argv;
    for (const char* word : setup.started_under)
        if (word) argv.push_back(word);
    argv.push_back(setup.program);
    if (setup.argument) {
        argv.push_back(setup.argument);
        for (const std::string& argument : setup.more_arguments) argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    return argv;
}

// Gives the foreground of the controlling terminal to `group`. The terminal
// is opened for the moment only, so that once the job has ended nothing
// holds it.
void give_foreground(pid_t group) {
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (terminal < 0) _exit(124);
    tcsetpgrp(terminal, group);
    close(terminal);
}

// What a shell does with a job: when it stops, the shell takes the terminal
// back, and `fg` or `kill %1` come as commands. Ends with the job's status
// as a shell gives it.
[[noreturn]] void job_shell(pid_t job, int commands) {
    for (;;) {
        int status = 0;
        while (waitpid(job, &status, WUNTRACED) < 0) {}
        if (!WIFSTOPPED(status)) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        give_foreground(getpgrp());
        char command = 0;
        if (read(commands, &command, 1) != 1) _exit(125);
        if (command == 'f') give_foreground(job);
        if (command == 'k') kill(-job, SIGTERM);
        kill(-job, SIGCONT);
    }
}

}  // namespace

pty_session::pty_session(const terminal_setup& setup) : patience_(setup.patience) {
    if (!setup.program) throw std::invalid_argument("no program to start");
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    before_ = set_up_modes(slave, setup);
    const std::string device = ttyname(slave);
    int pid_pipe[2];
    int out_pipe[2] = {-1, -1};
    if (pipe(pid_pipe) != 0 || pipe(commands_) != 0) throw std::runtime_error("pipe");
    if (setup.stdout_to_pipe && pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    const std::vector<const char*> argv = command_line(setup);
    const auto start_program = [&] {
        signal(SIGTTOU, SIG_DFL);
        signal(SIGINT, SIG_DFL);  // Ctrl-C ends it, whatever the test runner ignores
        if (setup.interrupt_blocked) {
            sigset_t interrupt;
            sigemptyset(&interrupt);
            sigaddset(&interrupt, SIGINT);
            sigprocmask(SIG_BLOCK, &interrupt, nullptr);
        }
        for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
        if (setup.input != input_channel::shared) {
            const char* name = setup.input == input_channel::dev_tty ? "/dev/tty" : device.c_str();
            const int in = open(name, O_RDONLY | O_NOCTTY);
            if (in < 0) _exit(124);
            dup2(in, 0);
            close(in);
        }
        if (out_pipe[1] >= 0) dup2(out_pipe[1], 1);
        if (setup.nonblocking) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
        for (const int fd : {slave, pid_pipe[1], commands_[0], out_pipe[0], out_pipe[1]})
            if (fd > 2) close(fd);
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
        if (setup.locale) setenv("LC_ALL", setup.locale, 1);
        setenv("TERM", setup.term, 1);
        const rlimit no_core{};  // a program ended by SIGQUIT leaves no file behind
        setrlimit(RLIMIT_CORE, &no_core);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    };
    shell_ = fork();
    if (shell_ == 0) {
        close(master_);
        close(pid_pipe[0]);
        close(commands_[1]);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (setup.terminal_command) {
            const pid_t self = getpid();
            if (write(pid_pipe[1], &self, sizeof self) != sizeof self) _exit(126);
            start_program();
        }
        signal(SIGTTOU, SIG_IGN);  // as a shell, which moves the foreground about
        const pid_t job = fork();
        if (job == 0) {
            if (setup.own_session) {
                setsid();
            } else {
                setpgid(0, 0);
                tcsetpgrp(slave, getpgrp());
            }
            start_program();
        }
        close(slave);
        if (!setup.own_session) setpgid(job, job);
        if (write(pid_pipe[1], &job, sizeof job) != sizeof job) _exit(126);
        job_shell(job, commands_[0]);
    }
    // The program holds the terminal now; once it has ended, nothing does.
    close(slave);
    close(pid_pipe[1]);
    close(commands_[0]);
    if (out_pipe[1] >= 0) close(out_pipe[1]);
    output_ = out_pipe[0];
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (read(pid_pipe[0], &job_, sizeof job_) != sizeof job_) throw std::runtime_error("job pid");
    close(pid_pipe[0]);
}

pty_session::~pty_session() {
    close(commands_[1]);  // a shell waiting for a command gives up
    if (!ended()) {
        kill(job_, SIGKILL);
        waitpid(shell_, nullptr, 0);
    }
    close(master_);
    if (output_ >= 0) close(output_);
}

bool pty_session::type(std::string_view bytes) {
    // Nothing is typed once the program has ended or let go of the
    // terminal, which would still echo it, onto the program's last screen;
    // a little at a time, so that little is on its way at the end.
    constexpr std::size_t piece = 1024;
    bool key_mode_seen = false;
    for (bool first = true; !bytes.empty(); first = false) {
        if (ended() || !terminal_held()) {
            paste_broken_ |= !first;
            return false;
        }
        // A key wait that ends before the paste does took a pause in the
        // typing for the paste's end.
        const bool key_mode = (modes().c_lflag & ICANON) == 0;
        paste_broken_ |= key_mode_seen && !key_mode;
        key_mode_seen |= key_mode;
        const ssize_t n = ::write(master_, bytes.data(), std::min(bytes.size(), piece));
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("cannot type");
        // The terminal takes more once the program reads, which it may do
        // only once its output has been taken. Its master end never tells
        // when there is room (poll finds it writable all along), so the
        // wait is short: a key wait takes a pause of 10 ms in a paste for
        // its end, and would go back to line mode with the rest on its way.
        take_output(1);
    }
    return true;
}

bool pty_session::terminal_held() const {
    pollfd hung_up{master_, 0, 0};
    return poll(&hung_up, 1, 0) == 0 || (hung_up.revents & POLLHUP) == 0;
}

bool pty_session::take_output(int timeout_ms) {
    // A terminal that nothing holds any more says so at once, and has only
    // what was written before to give: then the wait is the pipe's alone.
    const bool held = terminal_held();
    pollfd ready[] = {{master_, POLLIN, 0}, {output_, POLLIN, 0}};
    if (!held && take_screen()) return true;
    if (!held) ready[0].fd = -1;
    if (poll(ready, 2, timeout_ms) <= 0) return false;
    bool took = false;
    if (ready[0].revents & POLLIN) took |= take_screen();
    if (ready[1].revents & (POLLIN | POLLHUP)) took |= take_piped();
    return took;
}

bool pty_session::take_screen() {
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    rendered_.feed(std::string(buffer, static_cast<std::size_t>(n)));
    for (ssize_t i = 0; i < n; ++i)
        if (buffer[i] != '\r') shown_.push_back(buffer[i]);
    return true;
}

bool pty_session::take_piped() {
    char buffer[4096];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) {
        // Closed by the program: there is no more to wait for.
        close(output_);
        output_ = -1;
        return false;
    }
    piped_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

void pty_session::take_all_output() {
    // Quiet means 30 ms without output; each arrival starts the count again, with no limit
    // overall.
    while (take_output(30)) {}
}

bool pty_session::wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    // The condition is tested before the clock, so one that comes true during the last poll still
    // counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        take_output(2);
    }
    return true;
}

// The master end reads and sets the modes of the terminal, its slave end.
termios pty_session::modes() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
}

bool pty_session::modes_as_before() const { return same_modes(before_, modes()); }

void pty_session::put_back_modes_as_a_shell_does() { tcsetattr(master_, TCSANOW, &before_); }

void pty_session::command(char c) {
    // The byte stays in the pipe until the shell next sees the job stop, so a command sent early
    // applies to that stop.
    if (write(commands_[1], &c, 1) != 1) throw std::runtime_error("the job shell takes no command");
}

pid_t pty_session::running(const std::string& program) const {
    std::error_code error;
    // /proc names executables with links resolved, so the wanted path is resolved too. The job is
    // searched before its descendants.
    const std::filesystem::path wanted = std::filesystem::canonical(program, error);
    if (error) return -1;
    std::vector<pid_t> processes = descendants(job_);
    processes.insert(processes.begin(), job_);
    for (const pid_t pid : processes)
        if (executable_of(pid) == wanted.string()) return pid;
    return -1;
}

sighting pty_session::look_at(pid_t pid) {
    if (ended()) return {activity::ended};
    const process_state before = state_of(pid);
    if (before.gone()) return {activity::ended};
    if (before.state == 'T') return {activity::stopped};
    const bool waits_for_input = in_endless_wait_for_input(pid);
    const termios now = modes();
    const process_state after = state_of(pid);
    // The two readings bracket the system call and the modes: 7 sleeps before and 7 after mean one
    // unbroken wait, 7 and 8 that it woke in between, which counts as busy.
    if (!before.asleep() || !after.asleep() || before.sleeps != after.sleeps || !waits_for_input) return {};
    return {(now.c_lflag & ICANON) ? activity::waiting_for_line : activity::waiting_for_key, after.sleeps};
}

long pty_session::sleeps(pid_t pid) { return state_of(pid).sleeps; }

bool pty_session::ended() {
    // A child can be reaped only once, so the result is remembered and later calls skip waitpid.
    if (!reaped_) {
        int status = 0;
        if (waitpid(shell_, &status, WNOHANG) != shell_) return false;
        reaped_ = true;
        if (WIFEXITED(status)) status_ = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) status_ = 128 + WTERMSIG(status);
    }
    return true;
}

}  // namespace testing_support
