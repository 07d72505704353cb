/*
 * Checks the byte-order helpers against fixed byte patterns, then checks that each put function is
 * undone by its get function.
 */
#include "platform/bytes/ByteOrder.h"

#include <gtest/gtest.h>

#include <array>

namespace zoq::platform {
namespace {

TEST(ByteOrderTest, ReadsEachOrderWhateverTheHost) {
    // Four different bytes show up any swap, and the last has its top bit set, so getLe32 must
    // carry 0xF8 into the highest byte.
    const std::array<std::uint8_t, 4> b{0x12, 0x34, 0x56, 0xF8};
    EXPECT_EQ(getBe16(b.data()), 0x1234);
    EXPECT_EQ(getLe16(b.data()), 0x3412);
    EXPECT_EQ(getBe32(b.data()), 0x123456F8u);
    EXPECT_EQ(getLe32(b.data()), 0xF8563412u);
}

TEST(ByteOrderTest, WritesWhatItReadsBack) {
    std::array<std::uint8_t, 4> b{};
    putBe32(b.data(), 0x80000001u);
    EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0x80, 0x00, 0x00, 0x01}));
    EXPECT_EQ(getBe32(b.data()), 0x80000001u);
    putLe32(b.data(), 0x80000001u);
    EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0x01, 0x00, 0x00, 0x80}));
    EXPECT_EQ(getLe32(b.data()), 0x80000001u);
    putBe16(b.data(), 0xFFFE);
    EXPECT_EQ(getBe16(b.data()), 0xFFFE);
    putLe16(b.data(), 0xFFFE);
    // The low byte of 0xFFFE comes first; a round trip alone would also pass if both functions
    // used the wrong order.
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(getLe16(b.data()), 0xFFFE);
}

}  // namespace
}  // namespace zoq::platform
