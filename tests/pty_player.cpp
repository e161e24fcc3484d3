#include "pty_player.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "screen_model.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

enum class activity { busy, waiting_for_line, waiting_for_key, ended };

// The program with a pseudo-terminal as its standard channels, and what it
// is doing, as the kernel tells it: the system call it sleeps in, and how
// often it has gone to sleep.
class pty_program {
public:
    explicit pty_program(const std::string& program) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
        termios modes;
        tcgetattr(slave, &modes);
        modes.c_iflag |= IUTF8;
        tcsetattr(slave, TCSANOW, &modes);
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
            if (slave > 2) close(slave);
            signal(SIGINT, SIG_DFL);  // Ctrl-C ends it, whatever the test runner ignores
            for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("TERM", "xterm", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(slave);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~pty_program() {
        if (!ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }
    pty_program(const pty_program&) = delete;
    pty_program& operator=(const pty_program&) = delete;

    bool ended() {
        if (status_ < 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return status_ >= 0;
    }
    int status() const { return status_; }

    // Waiting with no time limit: for a line in a read or a poll of the
    // terminal in line mode, for a key in a poll in key mode. The kernel
    // tells the system call of a process that is not on a processor even
    // when it is about to run, so the process must be asleep before and
    // after it is looked at, without having slept in between.
    activity now() {
        last_sleeps_ = -1;
        if (ended()) return activity::ended;
        const sleep_count before = sleeps();
        std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
        std::string number;
        std::string arguments[3];
        file >> number >> arguments[0] >> arguments[1] >> arguments[2];
        termios modes;
        tcgetattr(master_, &modes);
        const sleep_count after = sleeps();
        if (!before.asleep || !after.asleep || before.count != after.count) return activity::busy;
        if (!file || number == "running") return activity::busy;
        const auto argument = [&](int i) { return std::stoull(arguments[i], nullptr, 16); };
        const long call = std::stol(number);
        const bool read_of_input = call == SYS_read && argument(0) == 0;
        const bool endless_poll = (call == SYS_poll && static_cast<int>(argument(2)) < 0) ||
                                  (call == SYS_ppoll && argument(2) == 0);
        if (!read_of_input && !endless_poll) return activity::busy;
        last_sleeps_ = after.count;
        return (modes.c_lflag & ICANON) ? activity::waiting_for_line : activity::waiting_for_key;
    }

    // How often the process had gone to sleep when now() saw it waiting.
    long sleeps_seen() const { return last_sleeps_; }

    // How often the process has gone to sleep, and whether it is asleep
    // now: in a system call, with no signal on its way and not on its way
    // out (an ending process sleeps too, with the last system call still
    // in its registers).
    struct sleep_count {
        long count = -1;
        bool asleep = false;
    };
    sleep_count sleeps() {
        constexpr unsigned long exiting = 0x4;  // PF_EXITING
        sleep_count sleeps;
        bool signalled = false;
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("State:")) sleeps.asleep = line.find("S (sleeping)") != std::string::npos;
            if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
                signalled |= std::stoull(line.substr(line.find(':') + 1), nullptr, 16) != 0;
            if (line.starts_with("voluntary_ctxt_switches:")) sleeps.count = std::stol(line.substr(line.find(':') + 1));
        }
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string field;
        for (int i = 3; i < 9; ++i) fields >> field;  // the state to the terminal's group
        unsigned long flags = exiting;
        fields >> flags;
        sleeps.asleep = sleeps.asleep && !signalled && (flags & exiting) == 0;
        return sleeps;
    }

    void type(const std::string& key) {
        std::string_view rest = key;
        while (!rest.empty()) {
            const ssize_t n = ::write(master_, rest.data(), rest.size());
            if (n > 0) rest.remove_prefix(static_cast<std::size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("cannot type");
            else take_output(5);
        }
    }

    // Renders what the program wrote within `ms`; false when nothing came.
    bool take_output(int ms) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, ms) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        screen_.feed(std::string(buffer, static_cast<std::size_t>(n)));
        return true;
    }
    // All it has written, once it is quiet.
    void take_all_output() {
        while (take_output(30)) {}
    }

    void wait_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the program does not wait");
            take_output(2);
        }
    }

    std::string screen() const { return screen_.text(); }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    long last_sleeps_ = -1;
    screen_model screen_;
};

bool is_waiting(activity a) { return a == activity::waiting_for_line || a == activity::waiting_for_key; }

// Keys that a line read wakes up for; in key mode every key wakes it.
bool ends_a_line_read(const std::string& key) { return key.find_first_of("\r\n\x03\x04") != std::string::npos; }

}  // namespace

std::vector<std::string> keys_typing(std::string_view text) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (text[i] == '\n') keys.emplace_back("\r");
        else if ((byte & 0xC0) == 0x80 && !keys.empty()) keys.back().push_back(text[i]);
        else keys.emplace_back(1, text[i]);
    }
    return keys;
}

played_session play_on_pty(const std::vector<std::string>& keys, const std::string& program) {
    pty_program run(program);
    played_session played;
    for (const std::string& key : keys) {
        // Typed once the program waits; a program that is not waiting has
        // not yet taken what came before.
        activity before = activity::busy;
        run.wait_until([&] { return (before = run.now()) != activity::busy; });
        if (before == activity::ended) break;
        if (before == activity::waiting_for_key) {
            run.take_all_output();
            played.key_wait_screens.push_back(run.screen());
        }
        const long sleeps = run.sleeps_seen();
        run.type(key);
        if (before == activity::waiting_for_key || ends_a_line_read(key)) {
            // Taken once it has gone to sleep again, waiting for more.
            run.wait_until([&] {
                const activity now = run.now();
                return now == activity::ended || (is_waiting(now) && run.sleeps_seen() > sleeps);
            });
        } else {
            // The person sees the echo before the next key; a Ctrl-C would
            // drop an echo still on its way.
            if (run.take_output(1000)) {
                while (run.take_output(0)) {}
            }
        }
    }
    if (!run.ended()) return played;
    run.take_all_output();
    played.final_screen = run.screen();
    played.status = run.status();
    return played;
}

}  // namespace testing_support
