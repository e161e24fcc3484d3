/*
 * Feeds scripted bytes to the console's input stream and key waits, and checks the stored value,
 * what stays in the line buffer and the state bits. The stream fetches a line when its buffer has
 * nothing left to give, and getline and the number reads consume from that buffer. A key wait goes
 * past the buffer and takes the next byte of the source, so the order of calls decides which read
 * gets which byte. State bits last from one read to the next, so most tables build a new console
 * for each case.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/streams.h"
#include "memory_console.h"
#include "stream_state.h"

namespace {

using console::istream;
using console::stream_state;

// Short names for the tables, where bits are joined with | and 0 is a good stream.
constexpr unsigned eof = istream::eofbit;
constexpr unsigned fail = istream::failbit;
constexpr unsigned bad = istream::badbit;

// A console over a scripted input, as a redirected session sees it.
struct scripted : testing_support::memory_console {
    // The chunk is how many bytes one read of the source may give; a small one splits lines, CR LF
    // pairs and characters between reads.
    explicit scripted(std::string input, std::size_t chunk = 4096)
        : memory_console(std::move(input), false, chunk) {}
};

// Room for 40 means 39 characters and a terminator. After 38 letters the line feed is still met
// and taken; after 39 the array is full first, so the line feed stays. Unlike the standard
// istream, which takes the line feed in that case and sets failbit on a longer line, both leave
// the state at 0.
TEST(Getline, StoresAtMost39CharactersOfALine) {
    struct Case {
        std::string input;
        std::string stored;
        std::string left;  // what the next read starts with
        unsigned state;
    } cases[] = {
        {std::string(38, 'a') + "\nz", std::string(38, 'a'), "z", 0},
        {std::string(39, 'b') + "\nz", std::string(39, 'b'), "\n", 0},
        {std::string(39, 'c') + "XY\n", std::string(39, 'c'), "XY\n", 0},
        {"\nz", "", "z", 0},
        {"Италия\n", "Италия", "", 0},
        {"tail", "tail", "", eof},
        {"", "", "", eof | fail},
    };
    for (const Case& c : cases) {
        scripted s(c.input);
        char name[40];
        // With the array full of X, the text compares equal only if getline wrote the terminator
        // itself, also for empty input.
        std::memset(name, 'X', sizeof name);
        s.io.cin.getline(name, 40);
        EXPECT_EQ(std::string(name), c.stored) << c.input;
        EXPECT_EQ(stream_state::rdstate(s.io.cin), c.state) << c.input;
        if (c.left == "z") {
            // The next line is only fetched when asked for.
            char next[40];
            s.io.cin.getline(next, 40);
            EXPECT_STREQ(next, "z");
        } else {
            EXPECT_EQ(stream_state::buffered(s.io.cin), c.left) << c.input;
        }
    }
}

TEST(Getline, ThirtyNineCharactersLeaveTheLineFeedForTheNextNumber) {
    scripted s(std::string(39, 'x') + "\n350\n");
    char name[40];
    std::int16_t price = 0;
    s.io.cin.getline(name, 40);
    // The line feed left in the buffer is skipped as white space, so the number comes from the
    // second line.
    s.io.cin >> price;
    EXPECT_EQ(price, 350);
    EXPECT_TRUE(s.io.cin.good());
}

// The prefix picks the base: 0x1F4 is 256 + 240 + 4 and 0764 is 448 + 48 + 4, both 500. In 08 the
// 0 already makes the number octal, so the 8 ends it and is left. The sum is kept to 32 bits and
// then cut to 16: 70000 - 65536 = 4464, and 40000 - 65536 = -25536.
TEST(ReadInteger, BasesSignsWrapAndWhatIsLeft) {
    // A failed read leaves the target alone but may still consume: a sign or 0x with no digit
    // after it is gone from the buffer, while the letters of abc all stay. An input that ends
    // right after 0x sets badbit instead of failbit.
    struct Case {
        std::string input;
        int value;  // 1234 is the target's value before the read
        std::string left;
        unsigned state;
    } cases[] = {
        {"0x1F4\n", 500, "\n", 0},
        {"0X1f4\n", 500, "\n", 0},
        {"0764\n", 500, "\n", 0},
        {"0100\n", 64, "\n", 0},
        {"0\n", 0, "\n", 0},
        {"08\n", 0, "8\n", 0},
        {"0789\n", 7, "89\n", 0},
        {"-12\n", -12, "\n", 0},
        {"+7\n", 7, "\n", 0},
        {"-0x10\n", -16, "\n", 0},
        {"12abc\n", 12, "abc\n", 0},
        {"300 долларов\n", 300, " долларов\n", 0},
        {" \t\n\n  42\n", 42, "\n", 0},
        {"65536\n", 0, "\n", 0},
        {"32768\n", -32768, "\n", 0},
        {"40000\n", -25536, "\n", 0},
        {"70000\n", 4464, "\n", 0},
        {"4294967297\n", 1, "\n", 0},      // the accumulator wraps at 2^32
        {"-4294967295\n", 1, "\n", 0},
        {"42", 42, "", eof},
        {"0", 0, "", eof},
        {"abc\n", 1234, "abc\n", fail},
        {"- 5\n", 1234, " 5\n", fail},
        {"0xg\n", 1234, "g\n", fail},
        {"0x", 1234, "", eof | bad},
        {"-", 1234, "", eof | fail},
        {"", 1234, "", eof | fail},
        {"\n\n", 1234, "", eof | fail},
    };
    for (const Case& c : cases) {
        scripted s(c.input);
        std::int16_t target = 1234;
        s.io.cin >> target;
        EXPECT_EQ(target, c.value) << c.input;
        EXPECT_EQ(stream_state::buffered(s.io.cin), c.left) << c.input;
        EXPECT_EQ(stream_state::rdstate(s.io.cin), c.state) << c.input;
    }
}

// A value too large for a single becomes the largest finite one, and one too small becomes 0, both
// with a good state. The exponents of twenty digits do not fit in 64 bits, so their size must not
// wrap round into a small or opposite one. An exponent with no digits fails after its e and sign
// have been consumed.
TEST(ReadReal, SyntaxValuesAndClamping) {
    // No case reads 77, so finding it afterwards means the target was not written.
    const float keep = 77.0f;
    struct Case {
        std::string input;
        float value;
        std::string left;
        unsigned state;
    } cases[] = {
        {".5\n", 0.5f, "\n", 0},
        {"5.\n", 5.0f, "\n", 0},
        {"1e3\n", 1000.0f, "\n", 0},
        {"1.e3\n", 1000.0f, "\n", 0},
        {"-2.5E-1\n", -0.25f, "\n", 0},
        {"+12\n", 12.0f, "\n", 0},
        {"123.456\n", 123.456f, "\n", 0},
        {"0.0001\n", 0.0001f, "\n", 0},
        {"1e99\n", FLT_MAX, "\n", 0},
        {"-1e99\n", -FLT_MAX, "\n", 0},
        {"3.4028235e38\n", FLT_MAX, "\n", 0},
        {"1e99999999999999999999\n", FLT_MAX, "\n", 0},
        {"1e-99999999999999999999\n", 0.0f, "\n", 0},
        {"0e99999\n", 0.0f, "\n", 0},
        {"1e-50\n", 0.0f, "\n", 0},
        {"1.4e-45\n", 0x1p-149f, "\n", 0},
        {"2.5x\n", 2.5f, "x\n", 0},
        {"2.5", 2.5f, "", eof},
        {"1e\n", keep, "\n", fail},
        {"1e+\n", keep, "\n", fail},
        {"1e", keep, "", eof | fail},
        {"-\n", keep, "\n", fail},
        {".\n", keep, "\n", fail},
        {"e5\n", keep, "e5\n", fail},
        {"abc\n", keep, "abc\n", fail},
        {"", keep, "", eof | fail},
    };
    for (const Case& c : cases) {
        scripted s(c.input);
        console::single target = keep;
        s.io.cin >> target;
        EXPECT_EQ(target.value(), c.value) << c.input;
        EXPECT_EQ(stream_state::buffered(s.io.cin), c.left) << c.input;
        EXPECT_EQ(stream_state::rdstate(s.io.cin), c.state) << c.input;
    }
}

// The table above cannot show this, as 0 and -0 compare equal; the sign has to be asked for.
TEST(ReadReal, NegativeZeroKeepsItsSign) {
    scripted s("-0\n");
    console::single x = 1.0f;
    s.io.cin >> x;
    EXPECT_TRUE(std::signbit(x.value()));
}

// The digits are accumulated as one whole number before any scaling, so 5000 nines pass the
// extended format's limit of about 1.19 x 10^4932. That throws, whereas 1e99 accumulates only a 1
// and is clamped at the end.
TEST(ReadReal, DigitsBeyondTheExtendedRangeStopTheRun) {
    scripted overflowing(std::string(5000, '9') + "\n");
    console::single x;
    EXPECT_THROW(overflowing.io.cin >> x, console::fp_overflow);

    // The same count of decimal places after a leading 1 is still digits.
    scripted decimals("1." + std::string(5000, '0') + "\n");
    EXPECT_THROW(decimals.io.cin >> x, console::fp_overflow);

    // Leading zeros keep the accumulated number at zero.
    scripted zeros(std::string(100000, '0') + "1.5\n");
    zeros.io.cin >> x;
    EXPECT_EQ(x.value(), 1.5f);

    // Only a 1 is accumulated here; dividing it by 10^61 gives a value below the smallest single,
    // which is a plain 0 and no exception.
    scripted tiny("0." + std::string(60, '0') + "1\n");
    tiny.io.cin >> x;
    EXPECT_EQ(x.value(), 0.0f);
}

// A divisor 10^n beyond the extended range is applied as 10^4932 and then
// 10^(n - 4932): only a magnitude that is itself too small becomes 0.
TEST(ReadReal, DivisorsBeyondTheExtendedRangeScaleInTwoSteps) {
    // In the first case the digits make 10^4932 and the divisor is 10^4933: the first step gives 1
    // and the second, by 10, gives 0.1. With e-4970 the second step divides by 10^38. In the last
    // case 4933 decimals less an exponent of 4900 leave a divisor of 10^33.
    const std::string zeros(4932, '0');
    struct Case {
        std::string input;
        float value;
    } cases[] = {
        {"0.1" + zeros + "\n", 0.1f},            // 4933 decimals, digits within the range
        {"1" + zeros + "e-4970\n", 1e-38f},       // a subnormal single
        {"-1" + zeros + "e-4970\n", -1e-38f},
        {"11" + zeros.substr(1) + "e-4969\n", 1.1e-37f},
        {"1" + zeros + "e-9999\n", 0.0f},         // the rest of the divisor is beyond the range too
        {"1e-5000\n", 0.0f},                      // below the extended range after both steps
        {"0." + zeros + "1e4900\n", 1e-33f},      // a divisor within the range: one step
    };
    for (const Case& c : cases) {
        scripted s(c.input);
        console::single target = 77.0f;
        s.io.cin >> target;
        // The inputs run to thousands of characters, so a failure shows only the start and the
        // length.
        EXPECT_EQ(target.value(), c.value) << c.input.substr(0, 8) << "... (" << c.input.size() << " characters)";
        EXPECT_EQ(stream_state::rdstate(s.io.cin), 0u);
    }
    // The sign must outlast a magnitude that scales down to nothing.
    scripted negative("-1e-5000\n");
    console::single x = 1.0f;
    negative.io.cin >> x;
    EXPECT_EQ(x.value(), 0.0f);
    EXPECT_TRUE(std::signbit(x.value()));
}

// Nine significant digits tell any two singles apart, so reading the text back must give exactly
// the same value. The fixed seed repeats the same patterns on every run.
TEST(ReadReal, ReadsBackThePrintedFormOfSampledFloats) {
    std::mt19937 random(20261221);
    std::uniform_int_distribution<std::uint32_t> bits;
    int checked = 0;
    auto check = [&](float f) {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g\n", static_cast<double>(f));
        scripted s(text);
        console::single x;
        s.io.cin >> x;
        // A failed assertion returns from the lambda only, so a mismatch is reported but not
        // counted and the sampling goes on.
        ASSERT_EQ(x.value(), f) << text;
        ++checked;
    };
    // Edges first: both ends of the normal range, the smallest and the largest subnormal, and
    // 16777217, which as a single is already 16777216.
    for (float f : {FLT_MAX, -FLT_MAX, FLT_MIN, 0x1p-149f, 0x1.fffffcp-127f, 1.0f, 0.1f, 16777217.0f})
        check(f);
    while (checked < 200000) {
        std::uint32_t pattern = bits(random);
        float f;
        std::memcpy(&f, &pattern, sizeof f);
        // Infinities and NaNs print as words that are no number for the reader, so they are passed
        // over and not counted.
        if (std::isfinite(f)) check(f);
    }
}

TEST(FailureState, AFailedReadStopsEveryLaterRead) {
    scripted s("abc 5\nline\n");
    std::int16_t price = 9;
    s.io.cin >> price;
    ASSERT_TRUE(s.io.cin.fail());
    EXPECT_EQ(price, 9);

    console::single x = 3.0f;
    s.io.cin >> x;
    // The text put here shows that getline on a failed stream still stores an empty string, while
    // the number reads leave their targets as they were.
    char name[40] = "before";
    s.io.cin.getline(name, 40);
    s.io.cin >> price;
    EXPECT_EQ(x.value(), 3.0f);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(price, 9);
    EXPECT_EQ(stream_state::buffered(s.io.cin), "abc 5\n");  // nothing consumed
}

// The end of input met by getline sets eofbit alone, and that is enough to make the next read fail
// without touching its target.
TEST(FailureState, InputEndedInsideALineStopsLaterReads) {
    scripted s("tail");
    char name[40];
    s.io.cin.getline(name, 40);
    EXPECT_STREQ(name, "tail");
    EXPECT_EQ(stream_state::rdstate(s.io.cin), eof);
    std::int16_t price = 5;
    s.io.cin >> price;
    EXPECT_EQ(price, 5);
    EXPECT_TRUE(s.io.cin.fail());
}

TEST(KeyWait, TakesTheByteAfterTheLineBufferAndLeavesTheBuffer) {
    scripted s("350 7\nk\nxy");
    std::int16_t price;
    s.io.cin >> price;
    EXPECT_EQ(s.io.getch(), 'k');
    EXPECT_EQ(stream_state::buffered(s.io.cin), " 7\n");
    console::single x;
    s.io.cin >> x;
    EXPECT_EQ(x.value(), 7.0f);
    EXPECT_EQ(s.io.getch(), 13);  // the line feed after the k
    EXPECT_EQ(s.io.getch(), 'x');
    EXPECT_EQ(s.io.getch(), 'y');
    EXPECT_EQ(s.io.getch(), 4);  // the end of input lasts
    EXPECT_EQ(s.io.getch(), 4);
}

TEST(KeyWait, CarriageReturnIsEnterAndHighBytesAreThemselves) {
    scripted s("\r\xF0");
    EXPECT_EQ(s.io.getch(), 13);
    // The code comes back as 240, not as a negative char.
    EXPECT_EQ(s.io.getch(), 0xF0);
}

// Only a CR directly before the line feed goes, and it goes before getline counts: 39 letters with
// CR LF behave as with LF alone, leaving the line feed to be read as an empty line. With a chunk
// of 1 the CR arrives before it is known what follows it.
TEST(LineSource, ACarriageReturnBeforeTheLineFeedIsDropped) {
    struct Case {
        const char* what;
        std::string input;
        std::size_t chunk;
        std::vector<std::string> lines;  // as getline stores them
    } cases[] = {
        {"a file saved with CR LF line ends", "Италия\r\n350\r\n", 4096, {"Италия", "350"}},
        {"the CR and the LF in different reads", "ab\r\ncd\r\n", 1, {"ab", "cd"}},
        {"an empty line", "\r\nz\n", 4096, {"", "z"}},
        {"only the CR right before the LF", "\r\r\n", 4096, {"\r"}},
        {"a CR inside a line is a byte", "a\rb\n", 4096, {"a\rb"}},
        {"a CR at the end of input, with no LF", "tail\r", 4096, {"tail\r"}},
        {"39 characters and CR LF", std::string(39, 'x') + "\r\nz\r\n", 4096, {std::string(39, 'x'), "", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scripted s(c.input, c.chunk);
        for (const std::string& line : c.lines) {
            char stored[40];
            s.io.cin.getline(stored, 40);
            EXPECT_EQ(std::string(stored), line);
        }
        EXPECT_EQ(stream_state::buffered(s.io.cin), "");
        // An empty buffer says nothing about the source, so a key wait, which goes past the
        // buffer, checks that it has ended too.
        EXPECT_EQ(s.io.getch(), console::end_of_input_key) << "the whole input was taken";
    }
}

TEST(LineSource, ANumberLeavesOnlyTheLineFeedOfACrLfLine) {
    scripted s("350\r\n");
    std::int16_t price = 0;
    s.io.cin >> price;
    EXPECT_EQ(price, 350);
    EXPECT_EQ(stream_state::buffered(s.io.cin), "\n");
}

// Key waits take raw bytes, so here the CR is Enter and is not dropped with its line feed. After
// the k, the remaining CR LF is fetched as a line and comes out empty.
TEST(KeyWait, TakesTheCarriageReturnOfACrLfPairAndLeavesTheLineFeedAsALine) {
    scripted s("\r\nk\r\nz\r\n");
    EXPECT_EQ(s.io.getch(), 13);
    char line[40];
    s.io.cin.getline(line, 40);
    EXPECT_STREQ(line, "") << "the line feed ends an empty line";
    EXPECT_EQ(s.io.getch(), 'k');
    s.io.cin.getline(line, 40);
    EXPECT_STREQ(line, "") << "a key on its own line leaves an empty one";
    s.io.cin.getline(line, 40);
    EXPECT_STREQ(line, "z");
}

TEST(LineSource, LinesLongerThanOneReadAreWhole) {
    // A one-byte chunk makes every line span many reads.
    scripted s("12345678901234567890 ab\nnext\n", 1);
    console::single x;
    s.io.cin >> x;
    EXPECT_EQ(x.value(), 12345678901234567890.0f);
    EXPECT_EQ(stream_state::buffered(s.io.cin), " ab\n");
    // The n of the second line is still in the source: however many reads a line takes, fetching
    // stops at its line feed.
    EXPECT_EQ(s.io.getch(), 'n');
}

TEST(Utf8Stream, EveryRuleCountsCharactersAsOnTheCp866Twin) {
    using namespace console::literals;
    // 39 two-byte letters fill a country line exactly as their CP866 bytes
    // do, leaving its line feed for the next read; a key is one whole
    // character, however the bytes arrive.
    std::string letters;
    for (int i = 0; i < 39; ++i) letters += "Ж";
    // Chunks of 1 to 3 bytes cut the two- and three-byte characters at different places, and 4096
    // gives the whole input at once.
    for (const std::size_t chunk : {1, 2, 3, 4096}) {
        SCOPED_TRACE(chunk);
        // The input opens with a byte order mark, which must not take one of the 39 places in the
        // name.
        testing_support::memory_console s("\xEF\xBB\xBF" + letters + "\nЁ1€\xD0", false, chunk, true);
        char name[40];
        s.io.cin.getline(name, 40);
        EXPECT_EQ(std::string(name), std::string(39, U'Ж'_cp866));
        EXPECT_EQ(stream_state::buffered(s.io.cin), "\n");
        // The cast matches getch, which gives bytes from 128 up as positive numbers, where a plain
        // char may be negative.
        EXPECT_EQ(s.io.getch(), static_cast<unsigned char>(U'Ё'_cp866));
        EXPECT_EQ(s.io.getch(), '1');
        EXPECT_EQ(s.io.getch(), '?');  // no CP866 byte
        EXPECT_EQ(s.io.getch(), '?');  // cut short by the end
        EXPECT_EQ(s.io.getch(), 4);
    }
}

}  // namespace
