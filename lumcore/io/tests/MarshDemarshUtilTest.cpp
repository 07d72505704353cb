/*
 * Pins down the byte layouts written by the marshalling helpers and the way the matching readers
 * move an offset, on good, short and malformed input. Writers return Bytes, and the two local
 * helpers convert between Bytes and plain vectors so that single bytes can be compared. Readers
 * take the offset by reference and leave it behind the value just read, so reads must follow the
 * order of the writes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/io/MarshDemarshUtil.h"

namespace Lumora {
namespace {

using ByteList = std::vector<unsigned char>;

ByteList list(const Bytes& b) {
    return ByteList(b.data(), b.data() + b.length());
}

Bytes bytes(const ByteList& l) {
    return Bytes(reinterpret_cast<const char*>(l.data()), static_cast<std::uint32_t>(l.size()));
}

using M = MarshDemarshUtil;

TEST(MarshDemarshUtilTest, Encodings) {
    // Low byte first, unlike the integers, longs, dates, lengths and counts below, which go high
    // byte first.
    EXPECT_EQ(list(M::marshallShort(0x1234)), (ByteList{0x34, 0x12}));
    EXPECT_EQ(list(M::marshallInteger(0x1234)), (ByteList{0, 0, 0x12, 0x34}));
    // The date 1 is stored as 0x03E8, which is 1000, so the stored unit is a thousandth of the one
    // passed in.
    EXPECT_EQ(list(M::marshallDate(1)), (ByteList{0, 0, 0, 0, 0, 0, 0x03, 0xE8}));
    EXPECT_EQ(list(M::marshallLong(-2)),
              (ByteList{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(list(M::marshallFloat(1.0f)), (ByteList{0x3F, 0x80, 0, 0}));
    EXPECT_EQ(list(M::marshallString("ab")), (ByteList{0, 2, 'a', 'b'}));
    const std::int32_t values[] = {1, -1};
    EXPECT_EQ(list(M::marshallIntArray(values, 2)),
              (ByteList{0, 0, 0, 2, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(MarshDemarshUtilTest, ValuesReadBackWithOneOffset) {
    // The two-argument Bytes constructor joins its parts, here 8 + 6 + 4 + 2 + 8 = 28 bytes.
    const Bytes data(
        Bytes(M::marshallDate(1), M::marshallString("note")),
        Bytes(M::marshallInteger(42), Bytes(M::marshallShort(-5), M::marshallLong(1LL << 40))));
    std::uint32_t offset = 0;
    EXPECT_EQ(M::demarshallDate(data, offset), 1);
    EXPECT_EQ(offset, 8u);
    EXPECT_EQ(M::demarshallString(data, offset), "note");
    EXPECT_EQ(offset, 14u);
    EXPECT_EQ(M::demarshallInteger(data, offset), 42);
    EXPECT_EQ(M::demarshallShort(data, offset), -5);
    // 1 << 40 does not fit in 32 bits, so a reader that lost the upper half would fail here.
    EXPECT_EQ(M::demarshallLong(data, offset), 1LL << 40);
    EXPECT_EQ(offset, data.length());
    EXPECT_THROW(M::demarshallInteger(data, offset), IOException);
    // The assignment yields offset itself as an lvalue, so it can bind to the reference parameter
    // and reset it in one step.
    EXPECT_EQ(M::demarshallFloat(M::marshallFloat(-3.5f), offset = 0), -3.5f);
}

TEST(MarshDemarshUtilTest, IntArrays) {
    std::uint32_t offset = 0;
    // A stale value, so that the check for 0 proves the reader wrote the count.
    std::uint32_t count = 99;
    EXPECT_EQ(M::demarshallIntArray(M::marshallIntArray(nullptr, 0), offset, count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(offset, 4u);

    const std::int32_t values[] = {7, 8, 9};
    offset = 0;
    auto read = M::demarshallIntArray(M::marshallIntArray(values, 3), offset, count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(read[2], 9);
    EXPECT_EQ(offset, 16u);
}

TEST(MarshDemarshUtilTest, DamagedDataFailsCleanly) {
    struct Case {
        const char* name;
        ByteList data;
    };
    // Counted in bytes, 0x7FFFFFFF elements of four bytes do not fit in 32 bits, so a length check
    // in that width could be fooled. The third case needs 8 bytes after its count and has 7.
    const Case cases[] = {
        {"huge count", {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}},
        {"all ones count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"one element short", {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}},
        {"no count", {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t offset = 0;
        std::uint32_t count = 5;
        try {
            M::demarshallIntArray(bytes(c.data), offset, count);
            FAIL() << "no exception";
        } catch (const IOException& e) {
            EXPECT_EQ(e.getMessage(), "end of file");
        }
        EXPECT_EQ(count, 0u);
    }
}

TEST(MarshDemarshUtilTest, StringLongerThanItsData) {
    // The 0xEE stands before the string and is skipped by starting at 1. The length says 10 but
    // four bytes follow, so the read ends at 1 + 2 + 4 = 7.
    const Bytes data = bytes({0xEE, 0, 10, 'a', 'b', 'c', 'd'});
    std::uint32_t offset = 1;
    EXPECT_EQ(M::demarshallString(data, offset), "abcd");
    EXPECT_EQ(offset, 7u);
    offset = 100;
    EXPECT_THROW(M::demarshallString(data, offset), IOException);
}

TEST(MarshDemarshUtilTest, BadStrings) {
    // 70000 is more than 65535, the largest length that two bytes can hold.
    EXPECT_THROW(M::marshallString(std::string(70000, 'a')), IOException);
    std::uint32_t offset = 0;
    // The length is right here; the content fails, because 0xF8 cannot start a character in UTF-8.
    EXPECT_THROW(M::demarshallString(bytes({0, 1, 0xF8}), offset), IOException);
}

}  // namespace
}  // namespace Lumora
