// The program on a pseudo-terminal, driven as a person at the keyboard
// would: what the screen shows, what is echoed, and the terminal's modes
// before, during and after the run.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "run_agent.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The program in the foreground of its own terminal, started by a small job
// shell so that it can be stopped and continued like any job.
class terminal_run {
public:
    explicit terminal_run(const char* locale) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        tcgetattr(slave_, &before_);
        int pid_pipe[2];
        if (pipe(pid_pipe) != 0) throw std::runtime_error("pipe");
        shell_ = fork();
        if (shell_ == 0) {
            close(master_);
            close(pid_pipe[0]);
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            const pid_t job = fork();
            if (job == 0) {
                // Taking the foreground, as a shell does for its job.
                signal(SIGTTOU, SIG_IGN);
                setpgid(0, 0);
                tcsetpgrp(slave_, getpgrp());
                signal(SIGTTOU, SIG_DFL);
                for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
                close(slave_);
                close(pid_pipe[1]);
                setenv("LC_ALL", locale, 1);
                execl(AGENT_PATH, AGENT_PATH, static_cast<char*>(nullptr));
                _exit(127);
            }
            setpgid(job, job);
            if (write(pid_pipe[1], &job, sizeof job) != sizeof job) _exit(126);
            int status = 0;
            while (waitpid(job, &status, 0) < 0) {}
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        close(pid_pipe[1]);
        if (read(pid_pipe[0], &job_, sizeof job_) != sizeof job_) throw std::runtime_error("job pid");
        close(pid_pipe[0]);
    }

    ~terminal_run() {
        if (shell_ > 0) {
            kill(job_, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
        close(master_);
        close(slave_);
    }

    void type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

    // Reads the screen until `text` appears (carriage returns dropped);
    // returns everything read since the previous wait.
    std::string wait_for(const std::string& text) {
        const auto deadline = clock_type::now() + 10s;
        while (screen_.find(text, consumed_) == std::string::npos && clock_type::now() < deadline) read_some(100);
        const std::size_t at = screen_.find(text, consumed_);
        EXPECT_NE(at, std::string::npos) << "never shown: " << text << "\nscreen:\n" << screen_;
        const std::size_t end = at == std::string::npos ? screen_.size() : at + text.size();
        std::string part = screen_.substr(consumed_, end - consumed_);
        consumed_ = end;
        return part;
    }

    // Waits until the program is in (or out of) its key-wait mode.
    bool wait_key_mode(bool wanted) {
        const auto deadline = clock_type::now() + 10s;
        while (clock_type::now() < deadline) {
            termios now;
            tcgetattr(slave_, &now);
            if (((now.c_lflag & ICANON) == 0) == wanted) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    bool wait_stopped() {
        const auto deadline = clock_type::now() + 10s;
        while (clock_type::now() < deadline) {
            std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
            std::string pid, name, state;
            stat >> pid >> name >> state;
            if (state == "T") return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    void resume() { kill(job_, SIGCONT); }

    // The exit status, or 128 + the signal that ended the program.
    int wait_exit() {
        int status = 0;
        waitpid(shell_, &status, 0);
        shell_ = -1;
        drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool modes_as_before() const {
        termios after;
        tcgetattr(slave_, &after);
        return same_modes(before_, after);
    }
    const std::string& screen() const { return screen_; }

private:
    void read_some(int timeout_ms) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, timeout_ms) <= 0) return;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] != '\r') screen_.push_back(buffer[i]);
    }
    void drain() {
        for (int i = 0; i < 5; ++i) read_some(20);
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t shell_ = -1;
    pid_t job_ = -1;
    termios before_{};
    std::string screen_;
    std::size_t consumed_ = 0;
};

std::string matrix_rows(int first) {
    std::string rows;
    for (int i = first; i <= 40; ++i) rows += std::to_string(i) + (i % 5 == 0 ? "\n" : " ");
    return rows;
}

TEST(Terminal, Utf8SessionFromStartToEnd) {
    terminal_run run("C.UTF-8");
    EXPECT_TRUE(run.wait_for("\x1b[H\x1b[2J").size() == 7) << "the screen is cleared first";
    run.wait_for("Пожалуйста, введите название любой страны:\n");
    run.type("Италия\n");
    run.wait_for(" - Да, например, Италия.\n\n - Италия? Очень интересно! А сколько стоит тур?");
    run.type("350 7\n");  // the 7 stays in the line buffer for the matrix
    run.wait_for("350 - это дорого для такой крохотной поездки!");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("k");
    const std::string after_key = run.wait_for("Массив M: \n\n7   ");
    EXPECT_EQ(after_key.find('k'), std::string::npos) << "the key was echoed: " << after_key;
    EXPECT_TRUE(after_key.starts_with("\x1b[H\x1b[2J")) << after_key;

    run.type(matrix_rows(2));
    run.wait_for("Сумма элементов массива = 826");  // 7 in place of 1
    const std::string table = run.wait_for("╚═════════════╩═════════════╩═════════════╩═════════════╩═════════════╝\n");
    ASSERT_TRUE(run.wait_key_mode(true));
    int framed_lines = 0;
    for (std::size_t start = 0, end; (end = table.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = table.substr(start, end - start);
        if (!line.starts_with("╔") && !line.starts_with("║") && !line.starts_with("╟") &&
            !line.starts_with("╠") && !line.starts_with("╚"))
            continue;
        ++framed_lines;
        const std::u32string columns = [&] {
            std::u32string out;
            for (std::size_t i = 0; i < line.size(); ++i)
                if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) out.push_back(U'x');
            return out;
        }();
        EXPECT_EQ(columns.size(), 71u) << line;
    }
    EXPECT_EQ(framed_lines, 3 + 8 + 8);  // borders and captions, rows, separators
    EXPECT_EQ(run.screen().find("строке"), std::string::npos) << "the search shows before the key";

    run.type("k");
    run.wait_for("\nВ 0-ой строке выводится 7\n\nВ 2-ой строке элементов нет.\n"
                 "\nВ 4-ой строке элементов нет.\n\nВ 6-ой строке элементов нет.\n");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("q\x1b[A");  // an arrow is one key, and gives no character
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.modes_as_before());
}

TEST(Terminal, Cp866BytesUnderTheCLocaleAndCtrlCAtAKeyWait) {
    terminal_run run("C");
    run.wait_for(testing_support::to_cp866("страны:\n"));
    run.type(testing_support::to_cp866("Италия\n"));
    run.wait_for(testing_support::to_cp866(" - Да, например, Италия."));
    run.type("350\n");
    run.wait_for(testing_support::to_cp866("поездки!"));
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("\x03");
    EXPECT_EQ(run.wait_exit(), 128 + SIGINT);
    EXPECT_TRUE(run.modes_as_before());
}

TEST(Terminal, CtrlZAtAKeyWaitGivesTheTerminalBackUntilContinued) {
    terminal_run run("C.UTF-8");
    run.wait_for("страны:\n");
    run.type("Ital\xFFя\n");  // malformed UTF-8 is shown as "?"
    run.wait_for(" - Да, например, Ital?я.");
    run.type("0\n");
    run.wait_for("покупаю!");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("\x1a");
    ASSERT_TRUE(run.wait_stopped());
    EXPECT_TRUE(run.modes_as_before());
    run.resume();
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("\r");
    run.wait_for("Массив M: ");
    run.type(matrix_rows(1));
    run.wait_for("╚");
    ASSERT_TRUE(run.wait_key_mode(true));
    run.type("\x04");  // Ctrl-D is an ordinary key in a key wait
    run.wait_for("6-ой строке");
    run.type("ab");
    EXPECT_EQ(run.wait_exit(), 'b');
    EXPECT_TRUE(run.modes_as_before());
}

}  // namespace
