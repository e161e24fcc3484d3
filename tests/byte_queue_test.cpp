// The queue of bytes read ahead: lines and bytes taken in order, however
// the bytes came and however many lines were taken.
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
    byte_queue q("k\n");
    // The feed counts in the length: one byte for k, one for the feed.
    EXPECT_EQ(q.line_length(), 2u);
    q.drop(1);
    EXPECT_EQ(q.bytes(), "\n");
    q.drop(5);
    EXPECT_TRUE(q.empty()) << "no more is dropped than there is";
    q.push("z");
    EXPECT_EQ(q.bytes(), "z");
}

TEST(ByteQueue, ALongPasteKeepsItsOrderAcrossCompaction) {
    byte_queue q;
    std::string paste;
    for (int i = 0; i < 3000; ++i) paste += std::to_string(i) + "\n";
    q.push(paste);
    for (int i = 0; i < 3000; ++i) {
        // Fresh in each turn, since pop_line appends.
        std::string line;
        ASSERT_TRUE(q.pop_line(line));
        ASSERT_EQ(line, std::to_string(i) + "\n");
        // Pushed with about half the lines taken, so it must land behind the 1499 still unread.
        if (i == 1500) q.push("tail");
    }
    EXPECT_EQ(q.bytes(), "tail");
}

}  // namespace
