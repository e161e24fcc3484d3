// The command line on the process: each request's answer, on which channel,
// with what exit status, and that nothing else happens (no screen, no read);
// what the help and the version say of the program, against what the program
// does and what it was built from. What each list of arguments requests is
// tested in memory (command_line_test.cpp).
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "run_agent.h"

namespace {

using testing_support::read_file;
using testing_support::run_agent;

std::string shown(const std::vector<std::string>& arguments) {
    std::string line = "agent";
    for (const std::string& a : arguments) line += " " + a;
    return line;
}

struct option_case {
    std::vector<std::string> arguments;
    int status;
    std::string out_begins;  // standard output starts so; "": nothing on it
    std::string err;         // all of standard error
};

TEST(CommandLine, EachRequestGetsItsAnswerAndNothingElseHappens) {
    const option_case cases[] = {
        {{"foo", "--help"}, 0, "Usage: agent ", ""},
        {{"--vers"}, 0, "agent " AGENT_BUILT_VERSION "\n", ""},
        {{"--enc=latin1"}, 2, "", "agent: unknown encoding 'latin1' (try 'agent --help')\n"},
        // The argument's bytes as they came.
        {{"--encoding=утф8"}, 2, "", "agent: unknown encoding 'утф8' (try 'agent --help')\n"},
        // In the UTF-8 chosen before the mistake.
        {{"--encoding=utf-8", "Италия"}, 2, "", "agent: unexpected argument 'Италия' (try 'agent --help')\n"},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        const auto result = run_agent("Италия\n350\nk", {.arguments = c.arguments});
        EXPECT_EQ(result.status, c.status);
        if (c.out_begins.empty()) {
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_TRUE(result.out.starts_with(c.out_begins)) << result.out;
        }
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.input_taken, 0) << "the input was read";
    }
}

// The options that the help names, written as it writes them: "--name", or
// "--name=a|b" for each value it allows.
std::set<std::string> options_named_in(const std::string& help) {
    std::set<std::string> named;
    const std::regex option(R"(--[a-z][a-z0-9-]*(=[a-z0-9|-]+)?)");
    for (auto m = std::sregex_iterator(help.begin(), help.end(), option); m != std::sregex_iterator(); ++m) {
        const std::string whole = m->str();
        const std::size_t equals = whole.find('=');
        if (equals == std::string::npos) {
            named.insert(whole);
            continue;
        }
        const std::string values = whole.substr(equals + 1) + "|";
        for (std::size_t start = 0, bar; (bar = values.find('|', start)) != std::string::npos; start = bar + 1)
            named.insert(whole.substr(0, equals + 1) + values.substr(start, bar - start));
    }
    return named;
}

// The help tells the truth: every option it names, the examples of a cut
// name among them, is one the program takes, and every option and value
// the program takes is named in it.
TEST(CommandLine, TheHelpNamesExactlyWhatTheProgramTakes) {
    const std::string help = run_agent("", {.arguments = {"--help"}}).out;
    const std::set<std::string> named = options_named_in(help);
    for (const char* taken : {"--encoding=auto", "--encoding=cp866", "--encoding=utf-8", "--help", "--version"})
        EXPECT_TRUE(named.contains(taken)) << taken << " is not in the help:\n" << help;
    EXPECT_TRUE(named.contains("--enc=utf-8") && named.contains("--h")) << "no cut names shown:\n" << help;
    for (const std::string& option : named) {
        SCOPED_TRACE(shown({option}));
        const auto result = run_agent("", {.arguments = {option}});
        EXPECT_NE(result.status, 2);
        EXPECT_EQ(result.err, "");
    }
}

// The version is the one built, its holder the licence's, and the licence
// is named as its file names it.
TEST(CommandLine, TheVersionIsTheBuildsWithTheLicencesCopyright) {
    const std::string licence = read_file(AGENT_SOURCE_DIR "/LICENSE");
    const std::string licence_name = licence.substr(0, licence.find(" License\n"));
    const std::size_t copyright = licence.find("Copyright ");
    ASSERT_NE(copyright, std::string::npos);
    const std::string holder = licence.substr(copyright, licence.find('\n', copyright) + 1 - copyright);
    const auto result = run_agent("", {.arguments = {"--version"}});
    EXPECT_TRUE(result.out.starts_with("agent " AGENT_BUILT_VERSION "\n" + holder)) << result.out;
    EXPECT_NE(result.out.find("License: " + licence_name), std::string::npos) << result.out;
}

TEST(CommandLine, HelpThatCannotBeWrittenIsAFailure) {
    const auto result = run_agent("", {.stdout_path = "/dev/full", .arguments = {"--help"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "agent: cannot write to standard output: No space left on device\n");
}

}  // namespace
