// The command line on the process: each request's answer, on which channel,
// with what exit status, and that nothing else happens (no screen, no read).
// What each list of arguments requests is tested in memory
// (command_line_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exercise/command_line.h"
#include "run_agent.h"

namespace {

using testing_support::run_agent;

struct option_case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // all of standard output
    std::string err;  // all of standard error
};

TEST(CommandLine, EachRequestGetsItsAnswerAndNothingElseHappens) {
    const option_case cases[] = {
        {{"foo", "--help"}, 0, std::string(agent::usage()), ""},
        {{"--vers"}, 0, agent::version_text(), ""},
        {{"--enc=latin1"}, 2, "", "agent: unknown encoding 'latin1' (try 'agent --help')\n"},
        // The argument's bytes as they came.
        {{"--encoding=утф8"}, 2, "", "agent: unknown encoding 'утф8' (try 'agent --help')\n"},
        // In the UTF-8 chosen before the mistake.
        {{"--encoding=utf-8", "Италия"}, 2, "", "agent: unexpected argument 'Италия' (try 'agent --help')\n"},
    };
    for (const option_case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += " " + a;
        SCOPED_TRACE("agent" + shown);
        const auto result = run_agent("Италия\n350\nk", {.arguments = c.arguments});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.input_taken, 0) << "the input was read";
    }
}

TEST(CommandLine, HelpThatCannotBeWrittenIsAFailure) {
    const auto result = run_agent("", {.stdout_path = "/dev/full", .arguments = {"--help"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "agent: cannot write to standard output: No space left on device\n");
}

}  // namespace
