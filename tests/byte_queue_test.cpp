// The queue of bytes read ahead: lines and bytes taken in order, each with
// its flags, however the bytes came and however many lines were taken.
#include <gtest/gtest.h>

#include <string>

#include "console/byte_queue.h"

namespace {

using console::byte_queue;

TEST(ByteQueue, ALineIsTakenWithItsFeedAndWithoutOneAtTheEnd) {
    byte_queue q;
    q.push("ab");
    q.push("c\nd");
    std::string line;
    EXPECT_TRUE(q.pop_line(line));
    EXPECT_EQ(line, "abc\n");
    EXPECT_FALSE(q.pop_line(line)) << "no line feed yet";
    // pop_line appends, so the rest of the queue joins the line taken before; the result tells
    // only whether a feed was found.
    EXPECT_EQ(line, "abc\nd");
    EXPECT_TRUE(q.empty());
    EXPECT_FALSE(q.pop_line(line));
    EXPECT_EQ(line, "abc\nd");
}

TEST(ByteQueue, BytesTakenSingly) {
    byte_queue q;
    q.push("k\n");
    EXPECT_EQ(q.line_length(), 2u);
    q.drop(1);
    EXPECT_EQ(q.bytes(), "\n");
    q.drop(5);
    EXPECT_TRUE(q.empty()) << "no more is dropped than there is";
    q.push("z");
    EXPECT_EQ(q.bytes(), "z");
}

// Each line flagged by its number, so that a flag that slips from its byte
// shows.
TEST(ByteQueue, ALongPasteKeepsItsOrderAndFlagsAcrossCompaction) {
    byte_queue q;
    const auto flags_of_line = [](int i) { return static_cast<byte_queue::flags>(i % 3); };
    for (int i = 0; i < 3000; ++i) q.push(std::to_string(i) + "\n", flags_of_line(i));
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(q.flags_at(0), flags_of_line(i)) << i;
        ASSERT_EQ(q.flags_at(q.line_length() - 1), flags_of_line(i)) << i;
        std::string line;
        ASSERT_TRUE(q.pop_line(line));
        ASSERT_EQ(line, std::to_string(i) + "\n");
        if (i == 1500) q.push("tail", byte_queue::echoed);
    }
    EXPECT_EQ(q.bytes(), "tail");
    EXPECT_EQ(q.flags_at(3), byte_queue::echoed);
}

TEST(ByteQueue, FlaggedBytesAreFoundAndRewrittenInPlace) {
    byte_queue q;
    q.push("taken\n");
    q.push("ab", byte_queue::echoed);
    q.push('\n', byte_queue::ends_line);
    q.push("c\rd");
    std::string line;
    q.pop_line(line);
    EXPECT_EQ(q.find_flagged(byte_queue::ends_line), 2u);
    EXPECT_EQ(q.find_flagged(byte_queue::echoed), 0u);
    // Carriage returns to line feeds, and "b" dropped.
    q.rewrite([](char& byte, byte_queue::flags& flags) {
        if (byte == '\r') {
            byte = '\n';
            flags = byte_queue::ends_line;
        }
        return byte != 'b';
    });
    EXPECT_EQ(q.bytes(), "a\nc\nd");
    EXPECT_EQ(q.flags_at(0), byte_queue::echoed);
    EXPECT_EQ(q.find_flagged(byte_queue::ends_line), 1u);
    q.drop(2);
    EXPECT_EQ(q.find_flagged(byte_queue::ends_line), 1u);
    EXPECT_EQ(q.find_flagged(byte_queue::echoed), std::string_view::npos);
    q.flag_last(byte_queue::echoed);
    EXPECT_EQ(q.flags_at(2), byte_queue::echoed);
}

}  // namespace
