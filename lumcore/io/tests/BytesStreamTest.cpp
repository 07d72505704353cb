/*
 * Checks how a BytesStream grows, overwrites, seeks and resets by appending known text and
 * comparing both the content and the capacity. Capacities are compared exactly for small writes,
 * because the growth step is part of what is tested; for large writes only the number of growths
 * is bounded. Content is read through one helper that copes with an empty stream.
 */
#include <gtest/gtest.h>

#include <string>

#include "lumcore/io/BytesStream.h"

namespace Lumora {
namespace {

// An empty stream may give a null data pointer, which std::string must not be given, so an empty
// literal takes its place.
std::string content(const BytesStream& s) {
    const Bytes b = s.getBytes();
    return std::string(b.data() ? b.data() : "", b.length());
}

TEST(BytesStreamTest, GrowthCases) {
    const std::string data(200, 'x');
    struct Case {
        const char* name;
        std::uint32_t size;
        std::uint32_t first;
        std::uint32_t second;
        std::uint32_t capacityAfterFirst;
        std::uint32_t capacityAfterSecond;
    };
    // The expected capacities fit one rule: once a write fills the buffer, old capacity plus write
    // length goes up to the next higher multiple of the step. For 62 then 2 that is 64 + 2 = 66,
    // giving 128; for 64 at once it is 128, giving 192. A size of 0 behaves as a step of 64.
    const Case cases[] = {
        {"63 then 1", 0, 63, 1, 64, 128},           {"62 then 2 fills exactly", 64, 62, 2, 64, 128},
        {"64 at once", 64, 64, 0, 192, 192},        {"step 10", 10, 9, 1, 10, 20},
        {"step 10, 25 at once", 10, 25, 0, 40, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BytesStream s(c.size);
        s.appendBytes(data.data(), c.first);
        EXPECT_EQ(s.capacity(), c.capacityAfterFirst);
        s.appendBytes(data.data(), c.second);
        EXPECT_EQ(s.capacity(), c.capacityAfterSecond);
        EXPECT_EQ(content(s), data.substr(0, c.first + c.second));
    }
}

TEST(BytesStreamTest, NewStreamIsEmpty) {
    BytesStream s;
    EXPECT_EQ(s.tell(), 0u);
    EXPECT_EQ(s.getBytes().length(), 0u);
    EXPECT_EQ(s.capacity(), 64u);
}

TEST(BytesStreamTest, OverwriteInTheMiddleThenExtend) {
    BytesStream s;
    s.appendBytes("abcdefghijklmnopqrst", 20);
    s.seek(4);
    s.appendBytes("WXYZ", 4);
    EXPECT_EQ(s.tell(), 8u);
    s.seek(20);
    EXPECT_EQ(content(s), "abcdWXYZijklmnopqrst");
    EXPECT_EQ(s.tell(), 20u);
    s.appendBytes("1234", 4);
    EXPECT_EQ(content(s), "abcdWXYZijklmnopqrst1234");
    // Overwriting across the end extends the content to the new position.
    s.seek(22);
    // Positions 22 and 23 held "34" and are overwritten; the third byte lands at 24 and makes the
    // content 25 bytes long.
    s.appendBytes("!!!", 3);
    EXPECT_EQ(content(s), "abcdWXYZijklmnopqrst12!!!");
}

TEST(BytesStreamTest, ResetKeepsCapacityAndSeekPastEndFillsZeros) {
    BytesStream s;
    s.appendBytes(std::string(100, 'x').data(), 100);
    EXPECT_EQ(s.capacity(), 192u);
    s.reset();
    EXPECT_EQ(s.capacity(), 192u);
    EXPECT_EQ(s.getBytes().length(), 0u);
    // Old bytes behind the reset never show through a gap.
    s.seek(3);
    s.appendBytes("a", 1);
    EXPECT_EQ(content(s), std::string("\0\0\0a", 4));
    s.seek(300);
    EXPECT_GT(s.capacity(), 300u);
    EXPECT_EQ(s.getBytes().length(), 300u);
}

// Doubling from 4 KiB to 4 MiB takes ten steps, while growing by one chunk at a time would take
// about a thousand, so a limit of 40 tells the two apart.
TEST(BytesStreamTest, LargeWritesGrowGeometrically) {
    BytesStream s;
    const std::string chunk(4096, 'z');
    int grows = 0;
    std::uint32_t last = s.capacity();
    for (int i = 0; i < 1024; ++i) {
        s.appendBytes(chunk.data(), 4096);
        if (s.capacity() != last) {
            ++grows;
            last = s.capacity();
        }
    }
    EXPECT_EQ(s.getBytes().length(), 4u << 20);
    EXPECT_LT(grows, 40);
}

}  // namespace
}  // namespace Lumora
