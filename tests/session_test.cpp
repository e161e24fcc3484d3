// Whole sessions through the real program: a script on standard input, and
// standard output compared byte for byte with the expected screen.
//
// The sessions are the folder's: each is sessions/NAME.in (the keys typed)
// and sessions/NAME.out (the output), both kept as UTF-8 text for reading and
// turned into the CP866 bytes that the program reads and writes;
// sessions/NAME.err holds what a session writes to standard error, and
// sessions/index the exit status of each. AGENT_UPDATE_SESSIONS=1 rewrites
// the .out and .err files from the program, for review.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_agent.h"

namespace {

using testing_support::from_cp866;
using testing_support::read_file;
using testing_support::run_agent;
using testing_support::to_cp866;

constexpr int unknown_status = -1;

struct session_case {
    std::string name;
    int status = unknown_status;  // from the index
    bool scripted = false;        // NAME.in is there
};

void PrintTo(const session_case& c, std::ostream* out) { *out << c.name; }

std::string session_file(const std::string& name) { return std::string(SESSIONS_DIR) + "/" + name; }

// The index's lines: a name and an exit status, then what the session shows;
// "#" starts a comment line.
std::map<std::string, int> index_statuses() {
    std::map<std::string, int> statuses;
    std::istringstream index(read_file(session_file("index")));
    for (std::string line; std::getline(index, line);) {
        std::istringstream fields(line);
        std::string name;
        int status = unknown_status;
        if (!(fields >> name) || name.starts_with('#')) continue;
        fields >> status;
        statuses[name] = status;
    }
    return statuses;
}

// Every session of the folder, and every name of the index, so that one
// without the other is a failing case rather than a missing one.
std::vector<session_case> sessions() {
    std::map<std::string, session_case> found;
    for (const auto& [name, status] : index_statuses()) found[name] = {name, status, false};
    for (const auto& entry : std::filesystem::directory_iterator(SESSIONS_DIR)) {
        if (entry.path().extension() != ".in") continue;
        const std::string name = entry.path().stem().string();
        found.try_emplace(name, session_case{name});
        found[name].scripted = true;
    }
    std::vector<session_case> all;
    for (auto& [name, c] : found) all.push_back(std::move(c));
    return all;
}

class Session : public testing::TestWithParam<session_case> {};

TEST_P(Session, ProducesTheExpectedScreen) {
    const session_case& c = GetParam();
    ASSERT_TRUE(c.scripted) << "sessions/index names " << c.name << ", which has no " << c.name << ".in";
    ASSERT_NE(c.status, unknown_status) << c.name << " has no exit status in sessions/index";
    const std::string input = to_cp866(read_file(session_file(c.name + ".in")));
    const auto result = run_agent(input);
    const std::string err_file = session_file(c.name + ".err");

    if (std::getenv("AGENT_UPDATE_SESSIONS")) {
        std::ofstream(session_file(c.name + ".out"), std::ios::binary) << from_cp866(result.out);
        if (!result.err.empty()) std::ofstream(err_file, std::ios::binary) << result.err;
    }

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, to_cp866(read_file(session_file(c.name + ".out"))));
    EXPECT_EQ(result.err, std::filesystem::exists(err_file) ? read_file(err_file) : "");
}

// The same session kept as UTF-8 and read and written as UTF-8 gives the
// UTF-8 form of the same screen: every rule counts characters alike.
TEST_P(Session, ProducesTheSameScreenInUtf8) {
    const session_case& c = GetParam();
    ASSERT_TRUE(c.scripted && c.status != unknown_status);
    const auto result = run_agent(read_file(session_file(c.name + ".in")), {.arguments = {"--encoding=utf-8"}});
    const std::string err_file = session_file(c.name + ".err");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, read_file(session_file(c.name + ".out")));
    EXPECT_EQ(result.err, std::filesystem::exists(err_file) ? read_file(err_file) : "");
}

// The session's own file, UTF-8 as it is kept, given as the input with no
// option: a file that is UTF-8 is read as UTF-8, and the screen, a file
// too, is its CP866 twin's.
TEST_P(Session, ProducesTheExpectedScreenFromItsUtf8File) {
    const session_case& c = GetParam();
    ASSERT_TRUE(c.scripted && c.status != unknown_status);
    const std::string in_file = session_file(c.name + ".in");
    const auto result = run_agent("", {.stdin_path = in_file.c_str()});
    const std::string err_file = session_file(c.name + ".err");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, to_cp866(read_file(session_file(c.name + ".out"))));
    EXPECT_EQ(result.err, std::filesystem::exists(err_file) ? read_file(err_file) : "");
}

INSTANTIATE_TEST_SUITE_P(Scripted, Session, testing::ValuesIn(sessions()),
                         [](const auto& instance) { return instance.param.name; });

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
    EXPECT_EQ(agent.everything_shown(), read_file(session_file("typical.out")));
}

}  // namespace

