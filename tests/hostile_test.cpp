// Hostile and large input, and output that cannot be written, through the
// real program.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "run_agent.h"

namespace {

using testing_support::run_agent;
using testing_support::to_cp866;

// Eight rows of five, each closed by a line feed, so keys appended after it start on a fresh line.
const std::string matrix = [] {
    std::string rows;
    for (int i = 1; i <= 40; ++i) rows += std::to_string(i) + (i % 5 == 0 ? "\n" : " ");
    return rows;
}();

// The program writes CP866, so the expected UTF-8 text is converted before it is sought as bytes.
bool shows(const testing_support::run_result& r, const std::string& utf8) {
    return r.out.find(to_cp866(utf8)) != std::string::npos;
}

// The full stop expected right after 39 letters shows where the name was cut: a 40th letter would
// break the match.
TEST(HostileInput, AHundredMegabyteLineKeepsItsFirst39Characters) {
    std::string input(100u << 20, 'a');
    input += "\nkkkq";
    const auto r = run_agent(input);
    EXPECT_EQ(r.status, 'q');
    EXPECT_TRUE(shows(r, " - Да, например, " + std::string(39, 'a') + ".\n"));
    EXPECT_TRUE(shows(r, "США:\n0 - это мне подходит"));  // the rest of the line is no price
}

// The 1 ahead of the long number is shown before the overflow ends the run, so output from before
// the stop must not be lost.
TEST(HostileInput, AMillionDigitsStopTheRunAsAnOverflow) {
    const auto r = run_agent(to_cp866("Италия\n350\nk1 ") + std::string(1'000'000, '7') + "\nkkq");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Floating point error: Overflow.\nAbnormal program termination\n");
    EXPECT_TRUE(shows(r, "Массив M: \n\n1   "));
}

// Leading zeros add nothing, so the long token is a plain 5. It takes the first place of the row,
// and 1 to 4 from the matrix fill the other four.
TEST(HostileInput, AMillionLeadingZerosAreJustZero) {
    const auto r = run_agent(to_cp866("Италия\n350\nk") + std::string(1'000'000, '0') + "5\n" + matrix + "kkq");
    EXPECT_EQ(r.status, 'q');
    EXPECT_TRUE(shows(r, "Массив M: \n\n5   1   2   3   4   \n"));
}

TEST(HostileInput, NulAndHighBytesAreOrdinaryCharacters) {
    std::string input = "It";
    input += '\0';
    // The literal is split after \xFF because a hex escape takes every hex digit that follows:
    // unsplit, 1 and 2 would become part of it.
    input += "aly\xFF\x80\n\xFF" "12\n";
    // This NUL is a key, in the place of the first of the three k's in the long-line test.
    input += '\0';
    input += "kkq";
    const auto r = run_agent(input);
    EXPECT_EQ(r.status, 'q');
    // The stored name holds the NUL, and a text ends at its terminator.
    EXPECT_TRUE(shows(r, " - Да, например, It.\n\n - It? Очень"));
    EXPECT_TRUE(shows(r, "США:\n0 - это мне подходит"));  // byte 255 is no digit
}

// A key wait at the end of input gives 4, so the run reaches its last message and exits with that
// code.
TEST(HostileInput, AnEndedOrEmptyInputEndsEveryWait) {
    struct Case {
        const char* what;
        std::string input;
        testing_support::run_options options;
    } cases[] = {
        {"input ends inside the name", to_cp866("Ита"), {}},
        {"empty input", "", {}},
        {"/dev/null", "", {.stdin_path = "/dev/null"}},
    };
    for (const Case& c : cases) {
        const auto r = run_agent(c.input, c.options);
        EXPECT_EQ(r.status, 4) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_TRUE(shows(r, "\nВ 6-ой строке элементов нет.\n")) << c.what;
    }
}

// As `cat` says it: a closed or write-only standard input (`<&-`,
// `0>/dev/null`, the latter as under nohup) cannot be read, which is not the
// end of an input.
TEST(HostileInput, AReadErrorIsNoEndOfInput) {
    // A directory can be opened, but reading it fails with EISDIR; a closed or write-only
    // descriptor fails with EBADF.
    struct Case {
        const char* what;
        testing_support::run_options options;
        const char* reason;
    } cases[] = {
        {"a directory", {.stdin_path = "/"}, "Is a directory"},
        {"closed", {.close_stdin = true}, "Bad file descriptor"},
        {"write-only /dev/null", {.stdin_path = "/dev/null", .stdin_write_only = true}, "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        const auto r = run_agent("", c.options);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, std::string("agent: cannot read standard input: ") + c.reason + "\n") << c.what;
        EXPECT_TRUE(shows(r, "\n - Здравствуйте, у Вас есть горячие туры?\n\nПожалуйста, введите название любой страны:\n"))
            << c.what << ": what was said before the read is kept";
    }
}

// Every write to /dev/full fails with ENOSPC. The input is a complete session, so the failure
// comes from the output alone.
TEST(OutputFailure, AFullDiskIsAnErrorWithAMessage) {
    const auto r = run_agent(to_cp866("Италия\n350\nk") + matrix + "kkq", {.stdout_path = "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "agent: cannot write to standard output: No space left on device\n");
}

// The default action of SIGPIPE ends the process at a write to the closed pipe, which leaves a
// signal to check and no message.
TEST(OutputFailure, AReaderThatHasGoneEndsTheProgramQuietly) {
    const auto r = run_agent(to_cp866("Италия\n350\nk") + matrix + "kkq", {.stdout_to_closed_pipe = true});
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
}

// A reader that has gone away, with SIGPIPE as the parent left it.
TEST(OutputFailure, AnIgnoredSigpipeStaysIgnoredAndABlockedOneStillEndsTheProgram) {
    using disposition = testing_support::run_options::disposition;
    // When SIGPIPE is ignored, the write just fails with EPIPE. When it is blocked, the write
    // fails the same way while the signal stays pending, so ending by it takes more than the
    // failed write. A status of -1 stands for an end by signal, a signal of 0 for an ordinary
    // exit.
    struct Case {
        const char* what;
        disposition sigpipe;
        int status;
        int signal;
        const char* err;
    } cases[] = {
        {"ignored: an ordinary write failure", disposition::ignored, 1, 0,
         "agent: cannot write to standard output: Broken pipe\n"},
        {"blocked: quietly, by the signal", disposition::blocked, -1, SIGPIPE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = run_agent(to_cp866("Италия\n350\nk") + matrix + "kkq",
                                 {.stdout_to_closed_pipe = true, .sigpipe = c.sigpipe});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
