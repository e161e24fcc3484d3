// The command line in memory: what each list of arguments asks for. The
// program's answer to each request (what it prints, its exit status) is
// checked on the process in options_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exercise/command_line.h"

namespace {

using agent::command_line;
using request = command_line::request;
using console::encoding;

// Puts the program's name in front, as main receives it, so the arguments under test start at
// index 1. The pointers borrow the strings in `arguments`, which outlive the call.
command_line read(const std::vector<std::string>& arguments, agent::conventions style = agent::conventions::posix) {
    std::vector<const char*> argv{"agent"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    return agent::read_command_line(static_cast<int>(argv.size()), argv.data(), style);
}

// The full text of a mistake: hint("unknown option '-x'") gives "agent: unknown option '-x' (try
// 'agent --help')".
std::string hint(const std::string& what) { return "agent: " + what + " (try 'agent --help')"; }

// Fields left out of a row take the defaults below, but a `{}` written for `charset` is the
// enumerator of value zero, not the default. Rows written that way hold only while `automatic` is
// that enumerator.
struct option_case {
    std::vector<std::string> arguments;
    request what;
    encoding charset = encoding::automatic;
    // Empty stands for no mistake, and it is compared in each row, so a help or version row also
    // asserts that no mistake was noted.
    std::string mistake = "";
};

void expect_each(const std::vector<option_case>& cases, agent::conventions style = agent::conventions::posix) {
    for (const option_case& c : cases) {
        // The command line as one would type it, shown with a failure to tell which row it came
        // from.
        std::string shown = "agent";
        for (const std::string& a : c.arguments) shown += " " + a;
        SCOPED_TRACE(shown);
        const command_line line = read(c.arguments, style);
        EXPECT_EQ(line.what, c.what);
        // For help and version the character set is left unchecked, so a row such as
        // `--encoding=utf-8 --help` need not state one.
        if (c.what == request::run || c.what == request::mistake) {
            EXPECT_EQ(line.charset, c.charset);
        }
        EXPECT_EQ(line.mistake, c.mistake);
    }
}

// An option's name may be cut to any beginning that fits one option only, down to `--e`, and its
// value may follow an equals sign or stand as the next argument. The value ignores case; the name
// does not, as `--Help` shows among the mistakes.
TEST(CommandLine, TheEncodingInEveryForm) {
    expect_each({
        {{}, request::run, encoding::automatic},
        {{"--encoding=utf-8"}, request::run, encoding::utf8},
        {{"--encoding=UTF8"}, request::run, encoding::utf8},
        {{"--encoding", "cp866"}, request::run, encoding::cp866},
        {{"--encoding=Auto"}, request::run, encoding::automatic},
        {{"--enc=utf-8"}, request::run, encoding::utf8},
        {{"--e", "CP866"}, request::run, encoding::cp866},
        {{"--encoding=cp866", "--encoding=utf-8"}, request::run, encoding::utf8},  // the last one holds
    });
}

// Reading stops at the first help or version, so `--help --encoding` never gets to the missing
// value. An operand does not stop the reading: in `foo --help` the operand is only remembered, and
// the help asked for after it wins.
TEST(CommandLine, HelpAndVersionAnswerWhereverTheyStand) {
    expect_each({
        {{"--help"}, request::help},
        {{"--version"}, request::version},
        {{"--h"}, request::help},
        {{"--vers"}, request::version},
        {{"--v"}, request::version},
        {{"--encoding=utf-8", "--help"}, request::help},
        {{"--help", "foo"}, request::help},
        {{"foo", "--help"}, request::help},
        {{"foo", "bar", "--vers"}, request::version},
        {{"--help", "-x"}, request::help},          // met first, it answers
        {{"--version", "--help"}, request::version},
        {{"--help", "--encoding"}, request::help},
    });
}

// Which mistake is named follows from the order of reading. In `foo -x` the operand waits while
// the options are read, so `-x` is reported; in `foo bar` no option is wrong and the first operand
// is. After `--` everything is an operand, even `--help`. A known option is named in full however
// it was shortened, so `--enc` gives '--encoding', while an unknown one is quoted as typed. In
// `--=utf-8` the name is empty, which begins all three options.
TEST(CommandLine, EachMistakeIsNamed) {
    expect_each({
        {{"-x"}, request::mistake, {}, hint("unknown option '-x'")},
        {{"--helpme"}, request::mistake, {}, hint("unknown option '--helpme'")},
        {{"--Help"}, request::mistake, {}, hint("unknown option '--Help'")},
        {{"--encodings=utf-8"}, request::mistake, {}, hint("unknown option '--encodings=utf-8'")},
        {{"-x", "--help"}, request::mistake, {}, hint("unknown option '-x'")},  // met before help
        {{"foo"}, request::mistake, {}, hint("unexpected argument 'foo'")},
        {{"-"}, request::mistake, {}, hint("unexpected argument '-'")},
        {{"foo", "bar"}, request::mistake, {}, hint("unexpected argument 'foo'")},
        {{"foo", "-x"}, request::mistake, {}, hint("unknown option '-x'")},
        {{"--", "--help"}, request::mistake, {}, hint("unexpected argument '--help'")},
        {{"--encoding=utf-8", "--", "-x"}, request::mistake, encoding::utf8, hint("unexpected argument '-x'")},
        {{"--encoding", "utf-8", "extra"}, request::mistake, encoding::utf8, hint("unexpected argument 'extra'")},
        {{"extra", "--encoding", "utf-8"}, request::mistake, encoding::utf8, hint("unexpected argument 'extra'")},
        {{"--encoding=latin1"}, request::mistake, {}, hint("unknown encoding 'latin1'")},
        {{"--encoding="}, request::mistake, {}, hint("unknown encoding ''")},
        {{"--encoding", "--help"}, request::mistake, {}, hint("unknown encoding '--help'")},  // the value, whatever it is
        {{"--encoding"}, request::mistake, {}, hint("a value is missing after '--encoding'")},
        {{"--enc"}, request::mistake, {}, hint("a value is missing after '--encoding'")},
        {{"--help=yes"}, request::mistake, {}, hint("option '--help' takes no value")},
        {{"--vers=2"}, request::mistake, {}, hint("option '--version' takes no value")},
        {{"--=utf-8"}, request::mistake, {},
         hint("option '--=utf-8' is ambiguous: it may be '--encoding', '--help' or '--version'")},
    });
}

// The mistake is written in the encoding chosen before it; an operand is a
// mistake only once every option has been read.
TEST(CommandLine, AMistakeKeepsTheEncodingChosenBeforeIt) {
    // A mistake in an option stops the reading, so `-x --encoding=utf-8` still has `automatic`. An
    // operand lets it go on, so the same choice after `Италия` takes effect. A value that is not
    // known leaves the earlier choice: cp866 and then latin1 keeps cp866.
    expect_each({
        {{"--encoding=utf-8", "-x"}, request::mistake, encoding::utf8, hint("unknown option '-x'")},
        {{"--enc", "utf8", "--bogus"}, request::mistake, encoding::utf8, hint("unknown option '--bogus'")},
        {{"--encoding=cp866", "--encoding=latin1"}, request::mistake, encoding::cp866,
         hint("unknown encoding 'latin1'")},
        {{"--encoding=utf-8", "--help=yes"}, request::mistake, encoding::utf8,
         hint("option '--help' takes no value")},
        {{"--encoding=utf-8", "--encoding"}, request::mistake, encoding::utf8,
         hint("a value is missing after '--encoding'")},
        {{"--encoding=utf-8", "--=x"}, request::mistake, encoding::utf8,
         hint("option '--=x' is ambiguous: it may be '--encoding', '--help' or '--version'")},
        {{"-x", "--encoding=utf-8"}, request::mistake, encoding::automatic, hint("unknown option '-x'")},
        {{"Италия", "--encoding=utf-8"}, request::mistake, encoding::utf8, hint("unexpected argument 'Италия'")},
    });
}

// A Windows user asks for the usage with /? first; elsewhere /? is a file's
// name, and -? no option.
TEST(CommandLine, OnWindowsSlashQuestionMarkAsksForTheUsage) {
    // Here `/?` acts as an option: it is found after an operand, but not after `--` or after an
    // unknown option. Only the exact text counts, so `/h` is an operand. The escape in `/?\?`
    // stands for a plain question mark, and in the hint it keeps the two marks and the quote from
    // being read as a trigraph where a compiler still knows them.
    const std::vector<option_case> on_windows = {
        {{"/?"}, request::help},
        {{"-?"}, request::help},
        {{"foo", "/?"}, request::help},
        {{"/?", "--bogus"}, request::help},
        {{"--encoding=utf-8", "-?"}, request::help},
        {{"--bogus", "/?"}, request::mistake, {}, hint("unknown option '--bogus'")},  // met before it
        {{"--", "/?"}, request::mistake, {}, hint("unexpected argument '/?'")},
        {{"/h"}, request::mistake, {}, hint("unexpected argument '/h'")},
        {{"/?\?"}, request::mistake, {}, hint("unexpected argument '/?\?'")},
        {{"--help"}, request::help},
    };
    expect_each(on_windows, agent::conventions::windows);
    // The same two arguments under the other conventions: without a leading dash `/?` is an
    // ordinary operand, and `-?` is an unknown option.
    expect_each({
        {{"/?"}, request::mistake, {}, hint("unexpected argument '/?'")},
        {{"-?"}, request::mistake, {}, hint("unknown option '-?'")},
    });
}

// Each system's usage says how to ask for it there and where its manual is.
TEST(CommandLine, TheUsageNamesWhatTheSystemHas) {
    const std::string posix = agent::usage(agent::conventions::posix);
    const std::string windows = agent::usage(agent::conventions::windows);
    EXPECT_NE(posix.find("The manual: man agent\n"), std::string::npos) << posix;
    EXPECT_EQ(posix.find("/?"), std::string::npos) << posix;
    // The line feeds and spaces in these patterns belong to the check: they tie each match to the
    // start or the end of a line, and so to the layout of the usage.
    EXPECT_NE(windows.find("agent --help | /? | --version\n"), std::string::npos) << windows;
    EXPECT_NE(windows.find("\n  --help, /?  "), std::string::npos) << windows;
    EXPECT_NE(windows.find("README.txt beside agent.exe"), std::string::npos) << windows;
    EXPECT_EQ(windows.find("man agent"), std::string::npos) << windows;
    // What decides UTF-8: a terminal's locale, flag and answer are POSIX's; a
    // console always shows Unicode. A reader gone is a status only on
    // Windows, where no signal ends the program.
    EXPECT_NE(posix.find("stty iutf8"), std::string::npos) << posix;
    EXPECT_EQ(windows.find("stty"), std::string::npos) << windows;
    EXPECT_NE(windows.find("the console in Unicode"), std::string::npos) << windows;
    EXPECT_NE(windows.find("\n  141    "), std::string::npos) << windows;
    EXPECT_EQ(posix.find("141"), std::string::npos) << posix;
    // Nothing else differs: every other line of one is a line of the other,
    // but for the description of auto.
    const auto lines_only_in = [](const std::string& one, const std::string& other) {
        // Collects, in order, the lines of `one` that `other` lacks. The lines under
        // `--encoding=auto` are left out, as they differ by design.
        std::vector<std::string> only;
        bool in_auto = false;
        // Each step takes one line up to its line feed. Text after the last line feed would not be
        // compared.
        for (std::size_t start = 0, end; (end = one.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = one.substr(start, end - start + 1);
            // Set anew only at a line that starts an option, so the continuation lines of the auto
            // entry are skipped with it until the next option begins.
            if (line.starts_with("  --")) in_auto = line.starts_with("  --encoding=auto ");
            // `line` keeps its line feed, so it is found only where a line of the other text ends
            // the same way.
            if (!in_auto && other.find(line) == std::string::npos) only.push_back(line);
        }
        return only;
    };
    // Compared in both directions, since a line missing from one text shows only when the other is
    // searched. A change of wording in one usage alone fails here until it is made in both or
    // listed.
    EXPECT_EQ(lines_only_in(posix, windows), (std::vector<std::string>{"       agent --help | --version\n",
                                                                        "  --help             show this help and exit\n",
                                                                        "The manual: man agent\n"}));
    EXPECT_EQ(lines_only_in(windows, posix),
              (std::vector<std::string>{"       agent --help | /? | --version\n",
                                        "  --help, /?         show this help and exit\n",
                                        "  141    the reader of the output went away (a pager that quit)\n",
                                        "The manual: README.txt beside agent.exe, and the project's README.md\n"}));
}

TEST(CommandLine, TheVersionNamesTheCopyrightAndTheLicence) {
    const std::string text = agent::version_text();
    const std::size_t first = text.find('\n');
    // Without any line feed `first` is npos and `first + 1` wraps to 0, so this search finds
    // nothing either, and the assertion below covers both cases. It has to stop the test: with
    // `second` at npos, the licence would be looked for at the start of the text.
    const std::size_t second = text.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_TRUE(text.starts_with("agent ")) << text;
    EXPECT_TRUE(text.substr(first + 1).starts_with("Copyright (c) ")) << text;
    EXPECT_NE(text.find("agent maintainers\n"), std::string::npos) << text;
    EXPECT_TRUE(text.substr(second + 1).starts_with("License: MIT (Expat)")) << text;
    EXPECT_TRUE(text.ends_with("\n"));
}

// The length is counted without the line feed, and 79 leaves the last column free. It is counted
// in bytes, which equals columns as long as the texts are ASCII. Only lines that end in a line
// feed are measured; the test above makes sure that the version text ends in one.
TEST(CommandLine, WhatItPrintsFitsAnEightyColumnScreen) {
    for (const std::string& text :
         {agent::usage(agent::conventions::posix), agent::usage(agent::conventions::windows), agent::version_text()})
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
}

}  // namespace
