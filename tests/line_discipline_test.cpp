// The web page's line discipline, in memory: what typed keys hand over, and
// what the screen shows of them, in each mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_meter.h"
#include "console/web/line_discipline.h"

namespace {

using console::web::line_discipline;
namespace allocation_meter = testing_support::allocation_meter;

std::vector<std::string> lines_handed_over(line_discipline& t) {
    std::vector<std::string> lines;
    for (std::string line; t.take_line(line) == line_discipline::line_state::line; line.clear()) lines.push_back(line);
    return lines;
}

std::string times(std::size_t n, const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += text;
    return out;
}

// Types `keys` as a keyboard hands them over, as many at a time as the
// driver has room for, while it has any.
std::string type_as_room_allows(line_discipline& t, std::string_view keys) {
    std::string shown;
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
        line_discipline t;
        EXPECT_EQ(t.type(c.typed), c.shown) << c.what;
        EXPECT_EQ(lines_handed_over(t), c.lines) << c.what;
    }
}

TEST(LineDiscipline, ATabIsAsWideAsTheColumnItStartsAtLeaves) {
    line_discipline t;
    EXPECT_EQ(t.output("Цена: 35"), "Цена: 35");  // eight columns
    EXPECT_EQ(t.type("\t\x7f"), std::string("\t") + times(8, "\b"));
    EXPECT_EQ(t.output("\nabc"), "\r\nabc");
    EXPECT_EQ(t.type("\t\x7f"), std::string("\t") + times(5, "\b"));
}

TEST(LineDiscipline, CtrlDHandsOverWhatThereIsAndOnAnEmptyLineEndsTheInput) {
    line_discipline t;
    EXPECT_EQ(t.type("ab\x04"), "ab");
    std::string out;
    EXPECT_EQ(t.take_line(out), line_discipline::line_state::line);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(t.type("\x04"), "");
    out.clear();
    EXPECT_EQ(t.take_line(out), line_discipline::line_state::ended);
    EXPECT_EQ(out, "");
    EXPECT_EQ(t.take_line(out), line_discipline::line_state::waiting);
}

TEST(LineDiscipline, ALineTakesAtMostItsCapacityButAlwaysItsEnter) {
    line_discipline t;
    const std::string shown = type_as_room_allows(t, std::string(line_discipline::line_capacity + 10, 'x') + "\r");
    EXPECT_EQ(lines_handed_over(t), std::vector<std::string>{std::string(line_discipline::line_capacity, 'x') + "\n"});
    EXPECT_EQ(shown, std::string(line_discipline::line_capacity, 'x') + "\r\n");
}

TEST(LineDiscipline, TakesKeysOnlyUpToItsCapacityAndMoreOnceTheyAreRead) {
    const std::size_t capacity = line_discipline::input_capacity;
    struct Case {
        const char* what;
        bool key_mode;
        std::string typed;  // more than it holds
        std::string first;  // the first line read, or the bytes
        std::size_t room;   // then
    } cases[] = {
        {"lines handed over", false, times(capacity, "ab\r"), "ab\n", 3},
        {"ends of input, which have no byte", false, std::string(capacity + 5, '\x04'), "", 1},
        {"keys in key mode", true, std::string(capacity + 5, 'k'), std::string(capacity, 'k'), capacity},
    };
    for (const Case& c : cases) {
        line_discipline t;
        t.set_key_mode(c.key_mode);
        EXPECT_EQ(t.room(), capacity) << c.what;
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

TEST(LineDiscipline, WhatWasTypedAheadInLineModeIsReadInKeyMode) {
    line_discipline t;
    t.type("ab\rcd");
    t.set_key_mode(true);
    std::string bytes;
    EXPECT_TRUE(t.take_bytes(bytes));
    EXPECT_EQ(bytes, "ab\ncd");
}

TEST(LineDiscipline, KeysLeftFromKeyModeAreOnePieceForALineRead) {
    line_discipline t;
    t.set_key_mode(true);
    t.type("x\ry");
    t.set_key_mode(false);
    std::string out;
    EXPECT_EQ(t.take_line(out), line_discipline::line_state::line);
    EXPECT_EQ(out, "x\ry");
    EXPECT_EQ(t.type("z\x7f"), "z\b \b") << "and a line typed after them is edited alone";
}

TEST(LineDiscipline, CtrlCInterruptsInEitherModeAndDropsEverythingTyped) {
    for (const bool key_mode : {false, true}) {
        line_discipline t;
        t.type("a\rb");
        t.set_key_mode(key_mode);
        EXPECT_EQ(t.type("c\x03" "d\r"), key_mode ? "" : "c^C") << key_mode;
        EXPECT_TRUE(t.interrupted());
        std::string out;
        EXPECT_FALSE(t.take_bytes(out));
        EXPECT_EQ(t.take_line(out), line_discipline::line_state::waiting);
        EXPECT_EQ(t.type("e\r"), "");
    }
}

TEST(LineDiscipline, OutputStartsEachNewLineAtTheLeftEdge) {
    line_discipline t;
    EXPECT_EQ(t.output("a\nb\n\n"), "a\r\nb\r\n\r\n");
    EXPECT_EQ(t.output("\x1b[H\x1b[2J"), "\x1b[H\x1b[2J");
}

// A keyboard with a paste on it, handed over as the driver takes it, and a
// screen that counts the lines it shows and keeps none of them.
class pasting_widget final : public console::web::widget {
public:
    explicit pasting_widget(std::string paste) : paste_(std::move(paste)) {}

    bool wait_for_keys(std::string& out, std::size_t most, int timeout_ms, bool) override {
        const std::size_t n = std::min(most, paste_.size() - taken_);
        if (n == 0) {
            if (timeout_ms >= 0) return false;
            throw std::logic_error("a wait for keys that never come");
        }
        out.append(paste_, taken_, n);
        taken_ += n;
        return true;
    }
    void show(std::string_view text) override {
        lines_shown += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    [[noreturn]] void interrupt() override { throw std::logic_error("an interrupt"); }

    std::size_t lines_shown = 0;

private:
    std::string paste_;
    std::size_t taken_ = 0;
};

// Megabytes pasted are read line by line or in key mode, while the driver
// and its port hold only what they did for a few keys: the keys they take
// at a time, the line, the lines handed over, their echo.
TEST(LineDiscipline, AHugePasteIsTypedInLittleMemory) {
    const std::size_t mebibyte = 1 << 20;
    struct Case {
        const char* what;
        std::string line;
        std::size_t lines;
        bool key_mode;
    } cases[] = {
        {"lines of numbers", "1 2 3 4 5\r", 2 * mebibyte / 10, false},
        {"empty lines", "\r", mebibyte, false},
        {"lines of numbers at a key wait", "1 2 3 4 5\r", 2 * mebibyte / 10, true},
    };
    for (const Case& c : cases) {
        pasting_widget widget(times(c.lines, c.line));
        line_discipline driver;
        console::web::widget_port port(driver, widget);
        std::string read;
        read.reserve(line_discipline::input_capacity);
        const std::size_t before = allocation_meter::held();
        allocation_meter::start_peak();
        std::size_t lines_read = 0;
        if (c.key_mode) {
            port.enter_key_mode();
            for (; port.read_key_mode(read, 0) == console::terminal_port::outcome::bytes; read.clear())
                lines_read += static_cast<std::size_t>(std::count(read.begin(), read.end(), '\r'));
        } else {
            std::string expected = c.line;
            expected.back() = '\n';
            for (std::size_t i = 0; i < c.lines; ++i, read.clear())
                lines_read += port.read_line_mode(read) && read == expected;
        }
        const std::size_t most = allocation_meter::peak() - before;
        EXPECT_EQ(lines_read, c.lines) << c.what;
        EXPECT_EQ(widget.lines_shown, c.key_mode ? 0 : c.lines) << c.what << ": echoed";
        EXPECT_LE(most, 16 * line_discipline::input_capacity) << c.what;
        EXPECT_GE(most, line_discipline::input_capacity) << c.what << ": the meter sees the keys taken";
    }
}

}  // namespace
