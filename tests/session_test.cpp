// The real program as a process over pipes and files, where a scripted
// session in the folder cannot show it: what it does with the bytes of a
// UTF-8 input, and a program that drives it prompt by prompt. The folder's
// sessions themselves are tests of their own (play_session.cmake).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "run_agent.h"

namespace {

using testing_support::read_file;
using testing_support::run_agent;

TEST(Utf8Session, AByteOrderMarkIsSkippedAndWhatCp866LacksIsAQuestionMark) {
    const auto result =
        run_agent("\xEF\xBB\xBFРим€\xFF\n100\n", {.arguments = {"--encoding", "UTF-8"}});
    EXPECT_NE(result.out.find(" - Да, например, Рим??.\n\n - Рим??? Очень интересно!"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("100 - это мне подходит, покупаю!"), std::string::npos) << result.out;
    EXPECT_EQ(result.status, 4);
}

// A program that drives the exercise through pipes, as a person would: it
// writes each answer only once it has seen what the answer is for.
class pipe_driver {
public:
    explicit pipe_driver(const char* argument) {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to[0], 0);
            dup2(from[1], 1);
            for (const int fd : {to[0], to[1], from[0], from[1]}) close(fd);
            execl(AGENT_PATH, AGENT_PATH, argument, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        input_ = to[1];
        output_ = from[0];
    }
    ~pipe_driver() {
        if (input_ >= 0) close(input_);
        close(output_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Waits, for a few seconds at most, until the output shows `text`.
    bool sees(const std::string& text) {
        for (int waited = 0; shown_.find(text, looked_) == std::string::npos; ++waited) {
            pollfd ready{output_, POLLIN, 0};
            if (waited == 100 || poll(&ready, 1, 100) < 0) return false;
            char buffer[4096];
            const ssize_t n = ready.revents ? read(output_, buffer, sizeof buffer) : 0;
            if (n > 0) shown_.append(buffer, static_cast<std::size_t>(n));
        }
        looked_ = shown_.find(text, looked_) + text.size();
        return true;
    }
    void answer(const std::string& text) {
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    int exit_status() {
        close(input_);
        input_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& everything_shown() {
        char buffer[4096];
        for (ssize_t n; (n = read(output_, buffer, sizeof buffer)) > 0;) shown_.append(buffer, static_cast<std::size_t>(n));
        return shown_;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string shown_;
    std::size_t looked_ = 0;
};

TEST(PipeDriver, SeesEachPromptBeforeItAnswersAndGetsTheWholeScreen) {
    pipe_driver agent("--encoding=utf-8");
    ASSERT_TRUE(agent.sees("страны:\n"));
    agent.answer("Италия\n");
    ASSERT_TRUE(agent.sees("долларах США:\n"));
    agent.answer("350\n");
    ASSERT_TRUE(agent.sees("поездки!"));
    agent.answer("k");
    ASSERT_TRUE(agent.sees("Массив M: \n"));
    for (int row = 0; row < 8; ++row) {
        std::string typed, echoed;
        for (int j = 1; j <= 5; ++j) {
            typed += std::to_string(row * 5 + j) + (j < 5 ? " " : "\n");
            echoed += std::to_string(row * 5 + j) + "   ";
        }
        agent.answer(typed);
        ASSERT_TRUE(agent.sees(echoed)) << "row " << row;
    }
    ASSERT_TRUE(agent.sees("╝\n"));
    agent.answer("k");
    ASSERT_TRUE(agent.sees("В 6-ой строке элементов нет.\n"));
    agent.answer("k");
    agent.answer("q");
    EXPECT_EQ(agent.exit_status(), 'q');
    EXPECT_EQ(agent.everything_shown(), read_file(SESSIONS_DIR "/typical.out"));
}

}  // namespace

