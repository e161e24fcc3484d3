/*
 * Checks when text sent to the console streams reaches the device, and how widths pad it. Each
 * test writes through io and compares what out recorded. An interactive console writes at once; a
 * redirected one holds text until a read, endl or a full buffer releases it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/streams.h"
#include "memory_console.h"
#include "stream_state.h"

namespace {

using console::endl;
using console::setw;
using console::single;
using testing_support::memory_console;

TEST(Output, RedirectedOutputWaitsForAFlushPoint) {
    memory_console c("1\nk5\n\n");
    auto& [in, out, io] = c;
    std::int16_t n;
    io.cin >> n;  // reads the whole script from the device
    // Nothing was pending, so the read had nothing to write.
    EXPECT_EQ(out.writes, 0u);

    io.cout << "prompt" << 12 << single(2.5f);
    io.clrscr();
    io.getch();  // neither a key wait that need not wait nor the clear flushes
    EXPECT_EQ(out.writes, 0u);

    io.cin >> n;  // every number read flushes first
    EXPECT_EQ(out.text, "prompt122.5");

    io.cout << "x";
    char line[40];
    io.cin.getline(line, 40);  // the buffer still holds "\n": no flush
    EXPECT_EQ(out.text, "prompt122.5");
    io.cout << endl;
    EXPECT_EQ(out.text, "prompt122.5x\n");
    EXPECT_EQ(out.clears, 1u);
}

TEST(Output, AKeyWaitThatMustWaitForTheDeviceShowsWhatWasSaidFirst) {
    for (const bool interactive : {false, true}) {
        memory_console c("k", interactive, 1);
        auto& [in, out, io] = c;
        io.cout << "press a key";
        EXPECT_EQ(io.getch(), 'k');
        EXPECT_EQ(out.text, "press a key");
        io.cout << "and another";
        // The only key is used up, so this wait meets the end of input and returns 4.
        EXPECT_EQ(io.getch(), 4);
        EXPECT_EQ(out.text, "press a keyand another");
    }
}

TEST(Output, AFullBufferIsWritten) {
    memory_console c;
    auto& [in, out, io] = c;
    const std::string chunk(1000, 'a');
    for (int i = 0; i < 4; ++i) io.cout << chunk.c_str();
    EXPECT_EQ(out.writes, 0u);
    io.cout << chunk.c_str();
    // 4000 characters stayed held; the fifth thousand overflows the buffer, and all 5000 go out.
    EXPECT_EQ(out.text.size(), 5000u);
}

TEST(Output, AScreenShowsEveryWriteAtOnce) {
    memory_console c("", true);
    auto& [in, out, io] = c;
    io.cout << "a";
    EXPECT_EQ(out.text, "a");
    io.cout << -32768 << ' ' << 0;
    EXPECT_EQ(out.text, "a-32768 0");
    // One write per item: a, -32768, the space and 0.
    EXPECT_EQ(out.writes, 4u);
}

TEST(Output, WidthPadsTheNextItemOnly) {
    memory_console c("", true);
    auto& [in, out, io] = c;
    // Width 13 puts 12 spaces before 1; "long" is not cut to 2, yet uses that width up.
    io.cout << setw(13) << single(1.0f) << "|" << setw(6) << -12 << setw(2) << "long" << single(2.0f);
    EXPECT_EQ(out.text, "            1|   -12long2");
    EXPECT_EQ(console::stream_state::format(io.cout).width, 0);
}

}  // namespace
