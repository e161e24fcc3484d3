// The web page's line discipline, in memory: what typed keys hand over, and
// what the screen shows of them, in each mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/web/line_discipline.h"
#include "text.h"

namespace {

using console::web::line_discipline;
using testing_support::repeated;

// Stops at waiting and at ended alike; a line not yet entered stays in the driver.
std::vector<std::string> lines_handed_over(line_discipline& t) {
    std::vector<std::string> lines;
    for (std::string line; t.take_line(line) == line_discipline::line_state::line; line.clear()) lines.push_back(line);
    return lines;
}

// Types `keys` as a keyboard hands them over, as many at a time as the
// driver has room for, while it has any.
std::string type_as_room_allows(line_discipline& t, std::string_view keys) {
    std::string shown;
    // Nothing is read here, so a driver that fills up ends the loop with the remaining keys
    // untyped.
    while (!keys.empty() && t.room() > 0) {
        const std::size_t n = std::min(keys.size(), t.room());
        shown += t.type(keys.substr(0, n));
        keys.remove_prefix(n);
    }
    return shown;
}

TEST(LineDiscipline, LineModeEchoesAndEditsTheLineBeingTyped) {
    const std::string back = "\b \b";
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
         "Франция" + repeated(7, back) + "Италия\r\n"},
        {"Ctrl-W a word and the blanks after it", "one two  \x17\r", {"one \n"}, "one two  " + repeated(5, back) + "\r\n"},
        {"Ctrl-W stops at punctuation", "Рим.Италия\x17\r", {"Рим.\n"}, "Рим.Италия" + repeated(6, back) + "\r\n"},
        {"Ctrl-W at the start of the line", "\x17" "a\r", {"a\n"}, "a\r\n"},
        {"a control character shows as ^X, two columns", "a\x01\x7f\r", {"a\n"}, "a^A" + back + back + "\r\n"},
        {"a NUL (Ctrl-Space) is a character, at the end of a line too", std::string("a\0b\r\0\r", 6),
         {std::string("a\0b\n", 4), std::string("\0\n", 2)}, "a^@b\r\n^@\r\n"},
        {"an arrow is typed as its sequence", "\x1b[A\r", {"\x1b[A\n"}, "^[[A\r\n"},
        {"a tab goes back over its columns", "ab\t\x7f" "c\r", {"abc\n"}, "ab\t" + repeated(6, "\b") + "c\r\n"},
        {"a tab after a tab", "\t\t\x7f\x7f\r", {"\n"}, "\t\t" + repeated(16, "\b") + "\r\n"},
        {"lines typed ahead are all echoed", "a\rb\rc", {"a\n", "b\n"}, "a\r\nb\r\nc"},
        // Its caret stays where the quoted key's echo does not cover it.
        {"Ctrl-V makes Enter a character", "a\x16\rb\r", {"a\rb\n"}, "a^\b^Mb\r\n"},
        {"a line feed, Ctrl-D, Ctrl-U, Ctrl-C and Ctrl-V too", "\x16\n\x16\x04\x16\x15\x16\x03\x16\x16\r",
         {"\n\x04\x15\x03\x16\n"}, "^\b^J^\b^D^\b^U^\b^C^\b^V\r\n"},
        {"a quoted Backspace is taken back as one character", "\x16\x7f\x7f\r", {"\n"},
         "^\b^?" + back + back + "\r\n"},
    };
    for (const Case& c : cases) {
        line_discipline t;
        EXPECT_EQ(t.type(c.typed), c.shown) << c.what;
        EXPECT_EQ(lines_handed_over(t), c.lines) << c.what;
    }
}

TEST(LineDiscipline, ACtrlVWaitingForItsKeyIsForgottenWhenTheModeChanges) {
    line_discipline t;
    t.type("\x16");
    t.set_key_mode(true);
    t.set_key_mode(false);
    EXPECT_EQ(t.type("\r"), "\r\n");
    EXPECT_EQ(lines_handed_over(t), std::vector<std::string>{"\n"});
}

TEST(LineDiscipline, ATabIsAsWideAsTheTerminalReckonsFromWhereTheLineBegan) {
    line_discipline t;
    EXPECT_EQ(t.output("Цена: 35"), "Цена: 35");  // eight columns
    EXPECT_EQ(t.type("\t\x7f"), std::string("\t") + repeated(8, "\b"));
    EXPECT_EQ(t.output("\nabc"), "\r\nabc");
    EXPECT_EQ(t.type("\t\x7f"), std::string("\t") + repeated(5, "\b"));
    // Output among the typed characters moves the cursor, not the tab stops
    // the terminal reckons from where the line began.
    EXPECT_EQ(t.type("x"), "x");
    EXPECT_EQ(t.output("12345"), "12345");
    EXPECT_EQ(t.type("\t\x7f"), std::string("\t") + repeated(4, "\b"));
    // But for a line feed, from which it reckons the line began at column 0,
    // and a tab typed before it, from which it reckons anew.
    EXPECT_EQ(t.output("\n"), "\r\n");
    EXPECT_EQ(t.type("\t\x7f"), std::string("\t") + repeated(7, "\b"));
    EXPECT_EQ(t.type("\tab\t\x7f"), std::string("\tab\t") + repeated(6, "\b"));
}

TEST(LineDiscipline, CtrlDHandsOverWhatThereIsAndOnAnEmptyLineEndsTheInput) {
    line_discipline t;
    EXPECT_EQ(t.type("ab\x04"), "ab");
    std::string out;
    EXPECT_EQ(t.take_line(out), line_discipline::line_state::line);
    EXPECT_EQ(out, "ab");
    // The line is empty again now that "ab" has been handed over, so the same key ends the input.
    EXPECT_EQ(t.type("\x04"), "");
    out.clear();
    EXPECT_EQ(t.take_line(out), line_discipline::line_state::ended);
    EXPECT_EQ(out, "");
    // The end is reported once; after it the driver waits for keys again.
    EXPECT_EQ(t.take_line(out), line_discipline::line_state::waiting);
}

TEST(LineDiscipline, ALineTakesAtMostItsCapacityButAlwaysItsEnter) {
    line_discipline t;
    // The ten x's over the limit get neither a place nor an echo, while the Enter after them is
    // still taken; otherwise it could not finish a full line.
    const std::string shown = type_as_room_allows(t, std::string(line_discipline::line_capacity + 10, 'x') + "\r");
    EXPECT_EQ(lines_handed_over(t), std::vector<std::string>{std::string(line_discipline::line_capacity, 'x') + "\n"});
    EXPECT_EQ(shown, std::string(line_discipline::line_capacity, 'x') + "\r\n");
}

// The room after one read shows what each kind of input costs: a line "ab" with its line feed
// gives back 3, an end of input 1 though it hands over no byte, and key mode everything, since
// take_bytes empties the driver.
TEST(LineDiscipline, TakesKeysOnlyUpToItsCapacityAndMoreOnceTheyAreRead) {
    const std::size_t capacity = line_discipline::input_capacity;
    struct Case {
        const char* what;
        bool key_mode;
        std::string typed;  // more than it holds
        std::string first;  // the first line read, or the bytes
        std::size_t room;   // then
    } cases[] = {
        {"lines handed over", false, repeated(capacity, "ab\r"), "ab\n", 3},
        {"ends of input, which have no byte", false, std::string(capacity + 5, '\x04'), "", 1},
        {"keys in key mode", true, std::string(capacity + 5, 'k'), std::string(capacity, 'k'), capacity},
    };
    for (const Case& c : cases) {
        line_discipline t;
        t.set_key_mode(c.key_mode);
        EXPECT_EQ(t.room(), capacity) << c.what;
        // The surplus is dropped: the key mode case reads back exactly the capacity, not the five
        // keys more.
        t.type(c.typed);
        EXPECT_EQ(t.room(), 0u) << c.what;
        std::string out;
        if (c.key_mode) EXPECT_TRUE(t.take_bytes(out)) << c.what;
        else EXPECT_NE(t.take_line(out), line_discipline::line_state::waiting) << c.what;
        EXPECT_EQ(out, c.first) << c.what;
        EXPECT_EQ(t.room(), c.room) << c.what;
    }
}

TEST(LineDiscipline, KeyModeHandsEveryByteOverAsItComesWithoutEcho) {
    line_discipline t;
    t.set_key_mode(true);
    EXPECT_EQ(t.type("k\rИ\x7f\x04"), "");
    std::string bytes;
    EXPECT_TRUE(t.take_bytes(bytes));
    EXPECT_EQ(bytes, "k\rИ\x7f\x04");
    EXPECT_FALSE(t.take_bytes(bytes));
}

// As a terminal keeps a Ctrl-D: a NUL in its place, which a line read
// stops at and a key read takes.
TEST(LineDiscipline, WhatWasTypedAheadInLineModeIsReadInKeyMode) {
    struct Case {
        const char* what;
        std::string typed;
        std::string bytes;
    } cases[] = {
        {"lines and the line being typed", "ab\rcd", "ab\ncd"},
        {"Ctrl-D on an empty line", "ab\r\x04", std::string("ab\n\0", 4)},
        {"Ctrl-D after part of a line, and again", "c\x04\x04" "d", std::string("c\0\0d", 4)},
    };
    for (const Case& c : cases) {
        line_discipline t;
        t.type(c.typed);
        t.set_key_mode(true);
        std::string bytes;
        EXPECT_TRUE(t.take_bytes(bytes)) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
    }
}

TEST(LineDiscipline, KeysLeftFromKeyModeAreOnePieceForALineRead) {
    line_discipline t;
    t.set_key_mode(true);
    t.type("x\ry");
    t.set_key_mode(false);
    std::string out;
    EXPECT_EQ(t.take_line(out), line_discipline::line_state::line);
    // The carriage return stays as key mode took it and does not split the piece, and no line feed
    // is added.
    EXPECT_EQ(out, "x\ry");
    EXPECT_EQ(t.type("z\x7f"), "z\b \b") << "and a line typed after them is edited alone";
}

// A line read takes no NUL that ends the keys left from key mode, as a
// terminal takes none (it cannot tell it from a Ctrl-D's place): typed
// ahead in line mode, as a Ctrl-D or a NUL typed, or typed in key mode. A
// NUL alone is the end of input; one before the last byte is a byte of the
// line.
TEST(LineDiscipline, KeysLeftFromKeyModeEndInNoNulForALineRead) {
    const std::nullopt_t ended = std::nullopt;
    struct Case {
        const char* what;
        std::string in_line_mode;  // then key mode
        std::string in_key_mode;   // then line mode
        std::string after;         // typed in line mode again
        // The lines read until a read waits; none for the end of input.
        std::vector<std::optional<std::string>> reads;
    } cases[] = {
        {"Ctrl-D alone", "\x04", "", "ёЖЖ", {ended}},
        {"part of a line and Ctrl-D", "ab\x04", "", "", {"ab"}},
        {"a line and Ctrl-D", "ab\r\x04", "", "", {"ab\n"}},
        {"two Ctrl-Ds: only the last", "\x04\x04", "", "", {std::string(1, '\0')}},
        {"a NUL typed at the end of the line being typed", std::string("ab\0", 3), "", "", {"ab"}},
        {"a NUL typed in key mode", "", std::string("ab\0", 3), "", {"ab"}},
        {"a NUL alone typed in key mode", "", std::string(1, '\0'), "", {ended}},
        {"a Ctrl-D's NUL before a key typed in key mode", "\x04", "x", "", {std::string("\0x", 2)}},
    };
    for (const Case& c : cases) {
        line_discipline t;
        t.type(c.in_line_mode);
        t.set_key_mode(true);
        t.type(c.in_key_mode);
        t.set_key_mode(false);
        t.type(c.after);
        std::vector<std::optional<std::string>> reads;
        for (std::string line;; line.clear()) {
            const line_discipline::line_state got = t.take_line(line);
            if (got == line_discipline::line_state::waiting) break;
            reads.push_back(got == line_discipline::line_state::line ? std::optional(line) : std::nullopt);
        }
        EXPECT_EQ(reads, c.reads) << c.what;
    }
}

TEST(LineDiscipline, CtrlCInterruptsInEitherModeAndDropsEverythingTyped) {
    for (const bool key_mode : {false, true}) {
        line_discipline t;
        t.type("a\rb");
        t.set_key_mode(key_mode);
        // Typing stops at the Ctrl-C: the "d" and Enter after it are neither kept nor echoed, and
        // the finished line "a" is lost with the rest.
        EXPECT_EQ(t.type("c\x03" "d\r"), key_mode ? "" : "c^C") << key_mode;
        EXPECT_TRUE(t.interrupted());
        std::string out;
        EXPECT_FALSE(t.take_bytes(out));
        EXPECT_EQ(t.take_line(out), line_discipline::line_state::waiting);
        // Keys after an interrupt get no echo, even in line mode.
        EXPECT_EQ(t.type("e\r"), "");
    }
}

TEST(LineDiscipline, OutputStartsEachNewLineAtTheLeftEdge) {
    line_discipline t;
    EXPECT_EQ(t.output("a\nb\n\n"), "a\r\nb\r\n\r\n");
    EXPECT_EQ(t.output("\x1b[H\x1b[2J"), "\x1b[H\x1b[2J");
}

}  // namespace
