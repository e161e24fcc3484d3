// Whole sessions through the real program: a script on standard input, and
// standard output compared byte for byte with the expected screen.
//
// Each case is sessions/NAME.in (the keys typed) and sessions/NAME.out (the
// output), both kept as UTF-8 text for reading and turned into the CP866
// bytes that the program reads and writes; sessions/NAME.err holds what a
// case writes to standard error. AGENT_UPDATE_SESSIONS=1 rewrites the .out
// and .err files from the program, for review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "run_agent.h"

namespace {

using testing_support::from_cp866;
using testing_support::read_file;
using testing_support::run_agent;
using testing_support::to_cp866;

struct session_case {
    const char* name;
    int status;
};

const session_case sessions[] = {
    {"typical", 'q'},            // the four price bands: table, search, typical, huge_values
    {"long_name", 'q'},          // the name spills its price into the next read
    {"failed_price", 'q'},       // the price read fails, and so does every later read
    {"line_feed_keys", 13},      // Enter at every key wait, and an empty country
    {"input_ends_early", 4},     // no key at all: every wait ends at once
    {"table", 'q'},
    {"search", 13},              // a carriage return as the last key
    {"mixed_first_row", 'q'},
    {"one_line", 'q'},           // all forty values on one line; 16777216 + 1
    {"garbage_in_matrix", 'q'},
    {"overflow", 3},
    {"huge_values", 'q'},        // 3e38 - 3e38 does not overflow; a wide fifth column
};

std::string session_file(const std::string& name) { return std::string(SESSIONS_DIR) + "/" + name; }

class Session : public testing::TestWithParam<session_case> {};

TEST_P(Session, ProducesTheExpectedScreen) {
    const session_case& c = GetParam();
    const std::string input = to_cp866(read_file(session_file(std::string(c.name) + ".in")));
    const auto result = run_agent(input);
    const std::string err_file = session_file(std::string(c.name) + ".err");

    if (std::getenv("AGENT_UPDATE_SESSIONS")) {
        std::ofstream(session_file(std::string(c.name) + ".out"), std::ios::binary) << from_cp866(result.out);
        if (!result.err.empty()) std::ofstream(err_file, std::ios::binary) << result.err;
    }

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, to_cp866(read_file(session_file(std::string(c.name) + ".out"))));
    EXPECT_EQ(result.err, std::filesystem::exists(err_file) ? read_file(err_file) : "");
}

INSTANTIATE_TEST_SUITE_P(Scripted, Session, testing::ValuesIn(sessions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
