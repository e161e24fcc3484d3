// The command line: what each argument makes the program say, with what
// exit status, and that nothing else happens (no screen, no read).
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

std::string hint(const std::string& what) { return "agent: " + what + " (try 'agent --help')\n"; }

TEST(CommandLine, EachArgumentGetsItsAnswerAndNothingElseHappens) {
    const std::string usage(agent::usage());
    const option_case cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"--version"}, 0, "agent " AGENT_VERSION "\n", ""},
        {{"--encoding=utf-8", "--help"}, 0, usage, ""},
        {{"--help", "foo"}, 0, usage, ""},  // read left to right: help answers first
        {{"-x"}, 2, "", hint("unknown option '-x'")},
        {{"--helpme"}, 2, "", hint("unknown option '--helpme'")},
        {{"foo"}, 2, "", hint("unexpected argument 'foo'")},
        {{"-"}, 2, "", hint("unexpected argument '-'")},
        {{"--", "--help"}, 2, "", hint("unexpected argument '--help'")},
        {{"foo", "--help"}, 2, "", hint("unexpected argument 'foo'")},
        {{"--encoding=latin1"}, 2, "", hint("unknown encoding 'latin1'")},
        {{"--encoding=утф8"}, 2, "", hint("unknown encoding 'утф8'")},  // the argument's bytes as they came
        {{"--encoding="}, 2, "", hint("unknown encoding ''")},
        {{"--encoding"}, 2, "", hint("a value is missing after '--encoding'")},
        {{"--encoding", "utf-8", "extra"}, 2, "", hint("unexpected argument 'extra'")},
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

TEST(CommandLine, TheUsageFitsAnEightyColumnScreen) {
    const std::string usage(agent::usage());
    for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
}

}  // namespace
