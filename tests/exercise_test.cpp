// The exercise over an in-memory console: the cases that differ in a line or
// two of the screen, without a whole session file each.
#include <gtest/gtest.h>

#include <string>

#include "console/streams.h"
#include "exercise/agent.h"
#include "memory_console.h"
#include "text.h"

namespace {

using testing_support::from_cp866;
using testing_support::to_cp866;

struct screen {
    std::string text;  // as UTF-8
    int status;
};

// The flush must come before out.text is read, or text still held in cout would be missing. An
// exception from run passes through and the screen is lost, so a test that expects one builds its
// own console.
screen play(const std::string& typed_utf8) {
    testing_support::memory_console c(to_cp866(typed_utf8));
    auto& [in, out, io] = c;
    const int status = agent::run(io);
    io.cout.flush();
    return {from_cp866(out.text), status};
}

bool shows(const screen& s, const std::string& text) { return s.text.find(text) != std::string::npos; }

// Both sides of each band's edge are typed. The price is repeated as a signed 16-bit number: 70000
// becomes 70000 - 65536 = 4464, and 40000 becomes -25536 and lands in the lowest band. The prefix
// sets the base, so 0100 is octal 64.
TEST(TourDialogue, PriceBands) {
    struct Case {
        const char* typed;
        const char* line;
    } cases[] = {
        {"501", "501 - это очень дорого для меня."},
        {"32767", "32767 - это очень дорого для меня."},
        {"70000", "4464 - это очень дорого для меня."},
        {"500", "500 - это дорого для такой крохотной поездки!"},
        {"0x1F4", "500 - это дорого для такой крохотной поездки!"},
        {"201", "201 - это дорого для такой крохотной поездки!"},
        {"200", "200 - нормальная цена, но у меня не хватает денег. Приду завтра."},
        {"101", "101 - нормальная цена, но у меня не хватает денег. Приду завтра."},
        {"100", "100 - это мне подходит, покупаю!\n\n"},
        {"0", "0 - это мне подходит, покупаю!\n\n"},
        {"-5", "-5 - это мне подходит, покупаю!\n\n"},
        {"0100", "64 - это мне подходит, покупаю!\n\n"},
        {"40000", "-25536 - это мне подходит, покупаю!\n\n"},
    };
    for (const Case& c : cases) {
        const screen s = play(std::string("Италия\n") + c.typed + "\nk\nkkq");
        // Matching from the prompt before the line to the heading after it pins the blank lines
        // too.
        EXPECT_TRUE(shows(s, "США:\n" + std::string(c.line) + "\nМассив M: \n")) << c.typed;
    }
}

// An empty line is accepted as a name. No keys follow the price, so run has to return when the
// input ends.
TEST(TourDialogue, TheNameIsRepeated) {
    const screen italy = play("Италия\n350\n");
    EXPECT_TRUE(shows(italy, " - Да, например, Италия.\n\n - Италия? Очень интересно! А сколько стоит тур?"));
    const screen empty = play("\n350\n");
    EXPECT_TRUE(shows(empty, " - Да, например, .\n\n - ? Очень интересно! А сколько стоит тур?"));
}

// The price takes only 300; the word after it is still in the stream when the first element is
// read, and the whole row is echoed as zeros.
TEST(TourDialogue, TextAfterThePriceFailsTheFirstElement) {
    const screen s = play("Италия\n300 долларов\nkkkq");
    EXPECT_TRUE(shows(s, "300 - это дорого для такой крохотной поездки!"));
    EXPECT_TRUE(shows(s, "\n\n0   0   0   0   0   \n"));
    EXPECT_EQ(s.status, 'q');
}

// 123.456 is echoed to nine significant digits of its nearest float. The exact sum, 12345801.9571,
// is shown as 12345802.
TEST(MatrixEntry, EchoAndSum) {
    const screen s = play("Италия\n350\nk1 2.5 -3 0.001 12345678\n0.0001 123.456\nkkq");
    EXPECT_TRUE(shows(s, "\n1   2.5   -3   0.001   12345678   \n1e-04   123.456001   0   0   0   \n"));
    EXPECT_TRUE(shows(s, "Сумма элементов массива = 12345802\n"));
}

// 3e38 + 3e38 exceeds the largest float, about 3.4e38. The second element is echoed before the
// throw, and 1 and 2 are not reached.
TEST(MatrixEntry, AnOverflowingSumStopsAfterItsEcho) {
    testing_support::memory_console c(to_cp866("Италия\n350\nk3e38 3e38 1 2\nkkq"));
    auto& [in, out, io] = c;
    EXPECT_THROW(agent::run(io), console::fp_overflow);
    io.cout.flush();
    const std::string text = from_cp866(out.text);
    EXPECT_TRUE(text.ends_with("\n\n3e+38   3e+38   ")) << text;

    // With opposite signs the partial sums stay in range, so elements of this size are accepted by
    // themselves.
    const screen balanced = play("Италия\n350\nk3e38 -3e38\nkkq");
    EXPECT_TRUE(shows(balanced, "Сумма элементов массива = 0\n"));
}

// The 40 elements of 1.5 sum to 60. Four columns use scientific notation and the fifth does not.
TEST(MatrixTable, EveryLineOfTheFrame) {
    std::string rows;
    for (int i = 0; i < 8; ++i) rows += "1.5 1.5 1.5 1.5 1.5\n";
    const screen s = play("Италия\n350\nk" + rows + "kkq");
    const std::string cells = "║      1.5e+00║      1.5e+00║      1.5e+00║      1.5e+00║          1.5║\n";
    const std::string between = "╟─────────────╫─────────────╫─────────────╫─────────────╫─────────────╢\n";
    const std::string bottom = "╚═════════════╩═════════════╩═════════════╩═════════════╩═════════════╝\n";
    std::string table =
        "Сумма элементов массива = 60\n\n                            Массив данных               \n"
        "╔═════════════╦═════════════╦═════════════╦═════════════╦═════════════╗\n"
        "║  Столбец 1  ║  Столбец 2  ║  Столбец 3  ║  Столбец 4  ║  Стоблец 5  ║\n"
        "╠═════════════╬═════════════╬═════════════╬═════════════╬═════════════╣\n";
    for (int row = 0; row < 8; ++row) table += cells + (row < 7 ? between : bottom);
    EXPECT_TRUE(shows(s, table + "\nВ 0-ой строке элементов нет.\n")) << s.text;
}

// Rows 0, 2, 4 and 6 are reported, each with its first element from 4 to 10, ends included: row 4
// gives 10 although 4 follows, and row 2 has 3 and 11 just outside. The fives of row 7 leave no
// line.
TEST(RowSearch, WholeOutputOfTheSearch) {
    std::string rows;
    for (const char* row : {"1 5 7 12 9", "0 0 0 0 0", "1 2 3 11 12", "0 0 0 0 0", "10 4 0 0 0",
                            "0 0 0 0 0", "-4 -10 0 0 0", "5 5 5 5 5"})
        rows += std::string(row) + "\n";
    const screen s = play("Италия\n350\nk" + rows + "kkq");
    const std::string search =
        "\nВ 0-ой строке выводится 5\n\nВ 2-ой строке элементов нет.\n"
        "\nВ 4-ой строке выводится 10\n\nВ 6-ой строке элементов нет.\n";
    // With a shorter text the subtraction below would wrap around and substr would throw.
    ASSERT_GE(s.text.size(), search.size());
    EXPECT_EQ(s.text.substr(s.text.size() - search.size()), search);

    // Fixed notation, left set by the table, without trailing zeros.
    const screen fraction = play("Италия\n350\nk3 7.25 9.1\nkkq");
    EXPECT_TRUE(shows(fraction, "\nВ 0-ой строке выводится 7.25\n")) << fraction.text;

    // 4 itself is in the range, and comes before a 5.
    const screen four = play("Италия\n350\nk3 4 5\nkkq");
    EXPECT_TRUE(shows(four, "\nВ 0-ой строке выводится 4\n")) << four.text;
}

}  // namespace
