/*
 * Checks the bit writer and reader against each other and against fixed byte strings. The writer
 * packs bits highest first and puts a zero byte behind each 0xFF, which the reader drops again.
 * toBytes fills the last byte with zero bits, so a caller must know how many bits are real.
 * Reading past the last byte throws BitReaderException.
 */
#include <gtest/gtest.h>

#include <string>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/BitReader.h"
#include "lumcore/device/BitWriter.h"
#include "lumcore/device/tests/ByteStrings.h"

namespace Lumora {
namespace {

using test::asString;
using test::bytesOf;

TEST(BitStreamTest, StuffsAndDropsZeroAfterFF) {
    BitWriter writer(4);
    writer.write(0xFF, 8);
    writer.write(1, 1);
    const Bytes bytes = writer.toBytes();
    // Nine ones make 0xFF, its stuffing byte and a lone 1 filled up to 0x80. The length is given
    // because the zero byte would end the literal.
    EXPECT_EQ(asString(bytes), std::string("\xFF\x00\x80", 3));

    BitReader reader(bytes, 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(reader.readBit(), 1) << "bit " << i;
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(reader.readBit(), 0);
    }
    EXPECT_THROW(reader.readBit(), BitReaderException);
}

TEST(BitStreamTest, KeepsNonZeroByteAfterFF) {
    const Bytes bytes = bytesOf("\xFF\x01");
    BitReader reader(bytes, 0);
    EXPECT_EQ(reader.readByte(), 0xFF);
    EXPECT_EQ(reader.readByte(), 0x01);
}

TEST(BitStreamTest, StuffingByteAtTheEndIsNoData) {
    const Bytes bytes = bytesOf(std::string("\xFF\x00", 2));
    BitReader reader(bytes, 0);
    EXPECT_EQ(reader.readByte(), 0xFF);
    // The reader has to look past the dropped zero before it can tell whether data is left.
    EXPECT_THROW(reader.readBit(), BitReaderException);
}

TEST(BitStreamTest, ReadByteAtBitOffset) {
    const Bytes bytes = bytesOf("\xAB\xCD");
    BitReader reader(bytes, 0);
    EXPECT_EQ(reader.readBit(), 1);
    EXPECT_EQ(reader.readBit(), 0);
    EXPECT_EQ(reader.readBit(), 1);
    // 0xAB is 10101011; after 101 its last five bits, 01011, join the first three of 0xCD, 110, to
    // make 01011110.
    EXPECT_EQ(reader.readByte(), 0x5E);
    // Five bits of 0xCD remain: 01101.
    for (int expected : {0, 1, 1, 0, 1}) {
        EXPECT_EQ(reader.readBit(), expected);
    }
    EXPECT_THROW(reader.readBit(), BitReaderException);
}

TEST(BitStreamTest, StartPastTheEndThrowsAtOnce) {
    const Bytes bytes = bytesOf("\x01\x02\x03\x04");
    // Making the reader does not throw, even with nothing to read; the first read does.
    BitReader reader(bytes, 4);
    EXPECT_THROW(reader.readBit(), BitReaderException);
    BitReader far(bytes, 0x7FFFFFFF);
    EXPECT_THROW(far.readByte(), BitReaderException);
    const Bytes none;
    BitReader empty(none, 0);
    EXPECT_THROW(empty.readByte(), BitReaderException);
}

TEST(BitStreamTest, WritesThirtyTwoOnes) {
    BitWriter writer(2);
    writer.write(0xFFFFFFFFu, 32);
    // The last 0xFF is stuffed too, though no data follows it.
    EXPECT_EQ(asString(writer.toBytes()), std::string("\xFF\x00\xFF\x00\xFF\x00\xFF\x00", 8));
}

TEST(BitStreamTest, EmptyWritesAndRepeatedToBytes) {
    BitWriter writer(4);
    writer.write(0xFFFF, 0);
    EXPECT_EQ(writer.toBytes().length(), 0u);
    writer.write(0x5, 3);
    // The bits 101 filled with zeros are 0xA0. toBytes also empties the writer, so a second call
    // gives nothing and the next write starts a new byte.
    EXPECT_EQ(asString(writer.toBytes()), "\xA0");
    EXPECT_EQ(writer.toBytes().length(), 0u);
    // Only the low `count` bits are taken.
    writer.write(0xF1, 4);
    EXPECT_EQ(asString(writer.toBytes()), "\x10");
}

TEST(BitStreamTest, GrowthKeepsEarlierBytes) {
    BitWriter writer(2);
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        // The mask keeps the bytes below 0xFF, so no stuffing disturbs the comparison.
        const int byte = (i * 37) & 0x7F;
        writer.write(static_cast<std::uint32_t>(byte), 8);
        expected += static_cast<char>(byte);
    }
    EXPECT_EQ(asString(writer.toBytes()), expected);
}

TEST(BitStreamTest, RoundTripsMixedWidths) {
    BitWriter writer(1);
    // The widths add up to 87 bits, so fields cross byte borders and the last byte gets one bit of
    // filling.
    const int widths[] = {1, 3, 8, 15, 16, 32, 5, 7};
    const std::uint32_t values[] = {1, 5, 0xFF, 0x6AF8, 0xFFFF, 0xDEADBEEF, 0x1F, 0x40};
    for (int i = 0; i < 8; ++i) {
        writer.write(values[i], widths[i]);
    }
    const Bytes bytes = writer.toBytes();
    BitReader reader(bytes, 0);
    for (int i = 0; i < 8; ++i) {
        std::uint32_t value = 0;
        for (int b = 0; b < widths[i]; ++b) {
            value = (value << 1) | static_cast<std::uint32_t>(reader.readBit());
        }
        EXPECT_EQ(value, values[i]) << "field " << i;
    }
}

}  // namespace
}  // namespace Lumora
