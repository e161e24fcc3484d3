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

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

INSTANTIATE_TEST_SUITE_P(Scripted, Session, testing::ValuesIn(sessions()),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace
