// The terminal driver of a terminal widget, in memory: what typed keys hand
// over, and what the screen shows of them, in each mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/tty.h"

namespace {

using console::tty;

// Takes lines until the state is something other than line, so waiting and ended both stop it and
// the caller can't tell which came. An unfinished line is not among the results.
std::vector<std::string> lines_handed_over(tty& t) {
    std::vector<std::string> lines;
    for (std::string line; t.take_line(line) == tty::line_state::line; line.clear()) lines.push_back(line);
    return lines;
}

// Builds the expected erasures, one copy of text per column; zero or less gives an empty string.
std::string times(int n, const std::string& text) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

TEST(Tty, LineModeEchoesAndEditsTheLineBeingTyped) {
    // Wipes one column: step left, overwrite with a blank, step left again. A tab is undone with
    // bare \b instead, one per column it spanned: after "ab" it runs from column 2 to 8, hence
    // six.
    const std::string back = "\b \b";
    // Literals such as "\x7f" "c" are split because a hex escape takes in each hex digit that
    // follows, so "\x7fc" would be a single, too large character.
    struct Case {
        const char* what;
        std::string typed;
        std::vector<std::string> lines;
        std::string shown;
    } cases[] = {
        {"Enter hands the line over", "Италия\r", {"Италия\n"}, "Италия\r\n"},
        {"a line feed as well", "a\nb\n", {"a\n", "b\n"}, "a\r\nb\r\n"},
        {"Backspace", "ab\x7f" "c\r", {"ac\n"}, "ab" + back + "c\r\n"},
        {"Ctrl-H as Backspace", "ab\bc\r", {"ac\n"}, "ab" + back + "c\r\n"},
        {"a Cyrillic letter goes whole", "Ия\x7f\r", {"И\n"}, "Ия" + back + "\r\n"},
        {"a three-byte character too", "a€\x7f\r", {"a\n"}, "a€" + back + "\r\n"},
        {"nothing to take back", "\x7f\x7f" "a\r", {"a\n"}, "a\r\n"},
        {"Ctrl-U takes back the line", "Франция\x15Италия\r", {"Италия\n"},
         "Франция" + times(7, back) + "Италия\r\n"},
        {"Ctrl-W a word and the blanks after it", "one two  \x17\r", {"one \n"}, "one two  " + times(5, back) + "\r\n"},
        {"Ctrl-W stops at punctuation", "Рим.Италия\x17\r", {"Рим.\n"}, "Рим.Италия" + times(6, back) + "\r\n"},
        {"Ctrl-W at the start of the line", "\x17" "a\r", {"a\n"}, "a\r\n"},
        {"a control character shows as ^X, two columns", "a\x01\x7f\r", {"a\n"}, "a^A" + back + back + "\r\n"},
        {"an arrow is typed as its sequence", "\x1b[A\r", {"\x1b[A\n"}, "^[[A\r\n"},
        {"a tab goes back over its columns", "ab\t\x7f" "c\r", {"abc\n"}, "ab\t" + times(6, "\b") + "c\r\n"},
        {"a tab after a tab", "\t\t\x7f\x7f\r", {"\n"}, "\t\t" + times(16, "\b") + "\r\n"},
        {"lines typed ahead are all echoed", "a\rb\rc", {"a\n", "b\n"}, "a\r\nb\r\nc"},
    };
    for (const Case& c : cases) {
        // A fresh terminal for each case, since column and pending input carry over between calls.
        tty t;
        EXPECT_EQ(t.type(c.typed), c.shown) << c.what;
        EXPECT_EQ(lines_handed_over(t), c.lines) << c.what;
    }
}

// Output and echo share one column count, kept in characters rather than bytes. From column 8 a
// tab reaches 16 and takes eight steps back; after the newline, "abc" leaves it at 3, so five.
TEST(Tty, ATabIsAsWideAsTheColumnItStartsAtLeaves) {
    tty t;
    EXPECT_EQ(t.output("Цена: 35"), "Цена: 35");  // eight columns
    EXPECT_EQ(t.type("\t\x7f"), std::string("\t") + times(8, "\b"));
    EXPECT_EQ(t.output("\nabc"), "\r\nabc");
    EXPECT_EQ(t.type("\t\x7f"), std::string("\t") + times(5, "\b"));
}

// The text comes without a "\n", which tells it from a line ended by Enter. The end of input is
// reported once; the next call is back to waiting.
TEST(Tty, CtrlDHandsOverWhatThereIsAndOnAnEmptyLineEndsTheInput) {
    tty t;
    EXPECT_EQ(t.type("ab\x04"), "ab");
    std::string out;
    EXPECT_EQ(t.take_line(out), tty::line_state::line);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(t.type("\x04"), "");
    out.clear();
    EXPECT_EQ(t.take_line(out), tty::line_state::ended);
    EXPECT_EQ(out, "");
    EXPECT_EQ(t.take_line(out), tty::line_state::waiting);
}

// The ten surplus characters are neither stored nor echoed, yet Enter still fits, so the line
// handed over is line_capacity + 1 bytes long.
TEST(Tty, ALineTakesAtMostItsCapacityButAlwaysItsEnter) {
    tty t;
    const std::string shown = t.type(std::string(tty::line_capacity + 10, 'x') + "\r");
    EXPECT_EQ(lines_handed_over(t), std::vector<std::string>{std::string(tty::line_capacity, 'x') + "\n"});
    EXPECT_EQ(shown, std::string(tty::line_capacity, 'x') + "\r\n");
}

// Editing keys lose their meaning here: \r stays \r, and Backspace and Ctrl-D arrive as plain
// bytes.
TEST(Tty, KeyModeHandsEveryByteOverAsItComesWithoutEcho) {
    tty t;
    t.set_key_mode(true);
    EXPECT_EQ(t.type("k\rИ\x7f\x04"), "");
    std::string bytes;
    EXPECT_TRUE(t.take_bytes(bytes));
    EXPECT_EQ(bytes, "k\rИ\x7f\x04");
    EXPECT_FALSE(t.take_bytes(bytes));
}

// The \r became \n when it was typed, before the switch, and the unfinished "cd" is readable
// without an Enter.
TEST(Tty, WhatWasTypedAheadInLineModeIsReadInKeyMode) {
    tty t;
    t.type("ab\rcd");
    t.set_key_mode(true);
    std::string bytes;
    EXPECT_TRUE(t.take_bytes(bytes));
    EXPECT_EQ(bytes, "ab\ncd");
}

// The \r typed in key mode neither splits the piece nor turns into \n.
TEST(Tty, KeysLeftFromKeyModeAreOnePieceForALineRead) {
    tty t;
    t.set_key_mode(true);
    t.type("x\ry");
    t.set_key_mode(false);
    std::string out;
    EXPECT_EQ(t.take_line(out), tty::line_state::line);
    EXPECT_EQ(out, "x\ry");
    EXPECT_EQ(t.type("z\x7f"), "z\b \b") << "and a line typed after them is edited alone";
}

// Before Ctrl-C there is a finished line, "a", and an unfinished "b"; both go. What follows it in
// the same call, and the later "e", is not echoed, even after interrupted() has been asked.
TEST(Tty, CtrlCInterruptsInEitherModeAndDropsEverythingTyped) {
    for (const bool key_mode : {false, true}) {
        tty t;
        t.type("a\rb");
        t.set_key_mode(key_mode);
        EXPECT_EQ(t.type("c\x03" "d\r"), key_mode ? "" : "c^C") << key_mode;
        EXPECT_TRUE(t.interrupted());
        std::string out;
        EXPECT_FALSE(t.take_bytes(out));
        EXPECT_EQ(t.take_line(out), tty::line_state::waiting);
        EXPECT_EQ(t.type("e\r"), "");
    }
}

// Only the newline is rewritten; escape sequences pass through unchanged.
TEST(Tty, OutputStartsEachNewLineAtTheLeftEdge) {
    tty t;
    EXPECT_EQ(t.output("a\nb\n\n"), "a\r\nb\r\n\r\n");
    EXPECT_EQ(t.output("\x1b[H\x1b[2J"), "\x1b[H\x1b[2J");
}

}  // namespace
