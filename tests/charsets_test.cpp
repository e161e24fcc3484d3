// The character sets of the channels, as names and as the choice per
// channel, and whether a text is UTF-8.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/channels.h"
#include "console/cp866.h"
#include "text.h"

namespace {

using console::encoding;

// A name must match whole, whatever its case: "utf-" and "automatic" name nothing, though the
// command line accepts shortened option names.
TEST(EncodingName, TheNamesInAnyCase) {
    struct Case {
        const char* name;
        std::optional<encoding> named;
    } cases[] = {
        {"auto", encoding::automatic}, {"AUTO", encoding::automatic}, {"cp866", encoding::cp866},
        {"Cp866", encoding::cp866},    {"utf-8", encoding::utf8},     {"UTF-8", encoding::utf8},
        {"utf8", encoding::utf8},      {"uTf8", encoding::utf8},      {"latin1", std::nullopt},
        {"", std::nullopt},            {"utf-", std::nullopt},        {"utf_8", std::nullopt},
        {"cp8666", std::nullopt},      {"automatic", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(console::encoding_named(c.name), c.named) << c.name;
}

// What `choose_charsets` asks: the terminal's character set, and whether the
// redirected input is UTF-8, each answer and how often it was asked.
struct asked {
    bool answer = false;
    // Counts the calls, so that a test can tell a question never asked from one whose answer was
    // not used.
    int times = 0;
    bool operator()() {
        ++times;
        return answer;
    }
};

// With `automatic`, a terminal channel follows the terminal's answer, a redirected keyboard
// follows the file's, and a redirected screen is CP866. The terminal is asked once even when both
// channels need it, and a question that decides nothing is not asked. For keyboard false, screen
// true, terminal false and file true, the keyboard is UTF-8 by its file, the screen is not, and
// each question is asked once. A set chosen by name holds for both channels and asks nothing.
TEST(ChooseCharsets, EachChannelAndWhatIsAsked) {
    struct Case {
        encoding chosen;
        bool keyboard_is_terminal;
        bool screen_is_terminal;
        // What the terminal would answer if asked. Rows where it is true but `terminal_asked` is 0
        // show that the answer has no effect there.
        bool terminal_utf8;
        bool file_utf8;
        bool keyboard_utf8;
        bool screen_utf8;
        int terminal_asked;
        int file_asked;
    } cases[] = {
        {encoding::automatic, false, false, true, false, false, false, 0, 1},  // no terminal: no locale read
        {encoding::automatic, false, false, true, true, true, false, 0, 1},    // a UTF-8 file, into a file
        {encoding::automatic, true, true, true, true, true, true, 1, 0},
        {encoding::automatic, true, false, true, true, true, false, 1, 0},
        {encoding::automatic, false, true, true, false, false, true, 1, 1},
        {encoding::automatic, false, true, false, true, true, false, 1, 1},    // a UTF-8 file, CP866 screen
        {encoding::automatic, true, true, false, true, false, false, 1, 0},
        {encoding::cp866, true, true, true, true, false, false, 0, 0},
        {encoding::cp866, false, false, true, true, false, false, 0, 0},
        {encoding::utf8, false, false, false, false, true, true, 0, 0},
        {encoding::utf8, true, false, false, false, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(c.chosen) << ", terminals "
                                        << c.keyboard_is_terminal << c.screen_is_terminal << ", utf-8 terminal "
                                        << c.terminal_utf8 << ", file " << c.file_utf8);
        asked terminal{c.terminal_utf8}, file{c.file_utf8};
        // Passed through std::ref so that the calls are counted in the two objects above; a copy
        // would keep its own count and leave `times` here at 0.
        const console::channel_charsets got = console::choose_charsets(
            c.chosen, c.keyboard_is_terminal, c.screen_is_terminal, {std::ref(terminal), std::ref(file)});
        EXPECT_EQ(got.keyboard_utf8, c.keyboard_utf8);
        EXPECT_EQ(got.screen_utf8, c.screen_utf8);
        EXPECT_EQ(terminal.times, c.terminal_asked);
        EXPECT_EQ(file.times, c.file_asked);
    }
}

// Whether an answers file is UTF-8, however its reads cut it: whole, in two
// pieces at every place, and a byte at a time.
TEST(Utf8TextCheck, WellFormedUtf8WithAByteAbove127OrAByteOrderMark) {
    using testing_support::to_cp866;
    // The expected answer is true for a byte-order mark at the start, or for well-formed text with
    // at least one byte above 127. ASCII alone is false, since it reads the same in either set,
    // and one malformed or unfinished character makes the whole text false unless the mark came
    // first.
    struct Case {
        const char* what;
        std::string text;
        bool utf8;
    } cases[] = {
        {"Russian in UTF-8", "Италия\n350\n", true},
        {"Russian in CP866", to_cp866("Италия\n350\n"), false},
        {"CP866 box drawing and letters", to_cp866("╔═╗ Рим ё"), false},
        {"ASCII alone: the same bytes either way", "Rome\n350\n", false},
        {"nothing", "", false},
        {"a byte-order mark and ASCII", "\xEF\xBB\xBFRome\n", true},
        {"a byte-order mark, whatever follows", "\xEF\xBB\xBF\x90\xA8\xAC\n", true},
        {"a byte-order mark cut short", "\xEF\xBB", false},
        {"UTF-8 with one stray byte", "Италия\n\xFF", false},
        {"a character cut short at the end", "Итали\xD1", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"an overlong form", "\xC0\xAF", false},
        {"a code above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a character of four bytes", "\xF0\x9F\x98\x80 ok", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each call starts a new checker, so nothing carries over from one way of cutting to the
        // next. The verdict is asked only after the last piece, because a character still
        // unfinished then counts against the text.
        const auto check = [](const std::vector<std::string_view>& pieces) {
            console::cp866::utf8_text_check text;
            for (const std::string_view piece : pieces) text.look_at(piece);
            return text.utf8();
        };
        const std::string_view text = c.text;
        EXPECT_EQ(check({text}), c.utf8);
        // Both ends are included, so the first and the last cut hand over an empty piece, which
        // must not disturb the state. For the empty text this is one round with two empty pieces.
        for (std::size_t cut = 0; cut <= text.size(); ++cut)
            EXPECT_EQ(check({text.substr(0, cut), text.substr(cut)}), c.utf8) << "cut at " << cut;
        std::vector<std::string_view> bytes;
        // A character of four bytes now arrives in four calls, so the checker has to remember how
        // far it got. For the empty text the list stays empty and `look_at` is never called.
        for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(text.substr(i, 1));
        EXPECT_EQ(check(bytes), c.utf8) << "a byte at a time";
    }
}

}  // namespace
