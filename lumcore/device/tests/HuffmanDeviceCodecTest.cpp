/*
 * Checks the Huffman stroke codec in both directions: strokes are encoded and compared with known
 * bytes, and given bytes are decoded and compared with expected points. The coded form is two
 * 16-bit coordinates for the first point, then a code for the dx and dy of the points that follow.
 * strokeOf and devicePoints convert to and from whole device units, so most results compare as
 * integers. A codec keeps settings, a sticky error flag and a budget of made-up points between
 * calls, which is why many tests build a fresh codec for a case or clear the flag between
 * decodings.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/device/tests/ByteStrings.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/CoordinateTransform.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {
namespace {

using test::asString;
using test::bytesOf;

// A stroke through device points.
Stroke strokeOf(const std::vector<std::pair<int, int>>& devicePoints) {
    InkArray<Point> points;
    for (const auto& [x, y] : devicePoints) {
        // A device unit is a hundredth of the unit a Point holds, so 123 is stored as 1.23f and
        // cmToDevice has to bring it back to 123.
        points.add(Point(static_cast<float>(x) / 100.0f, static_cast<float>(y) / 100.0f));
    }
    return Stroke(0, points);
}

// The decoded points in device units.
std::vector<std::pair<int, int>> devicePoints(const InkArray<Point>& points) {
    std::vector<std::pair<int, int>> result;
    result.reserve(static_cast<std::size_t>(points.size()));
    for (std::int32_t i = 0; i < points.size(); ++i) {
        result.emplace_back(CoordinateTransform::cmToDevice(points.at(i).x()),
                            CoordinateTransform::cmToDevice(points.at(i).y()));
    }
    return result;
}

using Points = std::vector<std::pair<int, int>>;

// One expected entry: the signed difference, the number of bits in its code, and the code as a
// right-aligned integer. {-1, 3, 2} therefore means the bits 010.
struct TableCode {
    int value;
    int length;
    std::uint32_t code;
};

// Sorted by length and, within a length, by code. The length is part of a code's identity, since
// leading zeros count. 17 has no entry, nor has anything below -16 or above 18.
const TableCode deviceTable[] = {
    {0, 2, 0},       {-1, 3, 2},     {1, 3, 3},       {2, 4, 9},        {-2, 4, 11},
    {-5, 5, 16},     {3, 5, 21},     {-4, 5, 24},     {-3, 5, 27},      {5, 6, 35},
    {-7, 6, 40},     {-6, 6, 51},    {4, 6, 52},      {-10, 7, 68},     {7, 7, 82},
    {-9, 7, 83},     {6, 7, 101},    {-8, 7, 107},    {9, 8, 138},      {8, 8, 200},
    {-11, 8, 212},   {11, 9, 278},   {10, 9, 279},    {-13, 9, 403},    {-12, 9, 426},
    {-14, 10, 804},  {12, 10, 805},  {14, 11, 1708},  {15, 11, 1709},   {13, 11, 1710},
    {-15, 12, 3422}, {16, 13, 6847}, {18, 14, 13693}, {-16, 15, 27385},
};

TEST(HuffmanDeviceCodecTest, ReproducesTheDeviceTable) {
    HuffmanDeviceCodec codec;
    int coded = 0;
    for (int symbol = 0; symbol < 256; ++symbol) {
        // Length 0 marks a symbol without a code, so this counts the coded ones. The total of 34
        // equals the number of deviceTable entries; a surplus code in the codec fails here, while
        // the loop over the table would not notice it.
        coded += codec.codeLength(symbol) > 0;
    }
    EXPECT_EQ(coded, 34);
    EXPECT_EQ(codec.escapeLength(), 15);
    // The escape sits directly below 27385, the 15-bit code of -16.
    EXPECT_EQ(codec.escapeCode(), 27384u);
    EXPECT_EQ(codec.maxLength(), 15);
    EXPECT_EQ(codec.codeLength(17), 0);
    EXPECT_EQ(codec.codeLength(300), 0);
    // lookup knows coded differences only: the bits of the escape give noSymbol, and so does
    // length 16, one past the longest code.
    EXPECT_EQ(codec.lookup(15, 27384), HuffmanCodec::noSymbol);
    EXPECT_EQ(codec.lookup(16, 0), HuffmanCodec::noSymbol);
    for (const TableCode& entry : deviceTable) {
        // A symbol is the difference as a byte, so negative values wrap by 256: -16 is symbol 240.
        const int symbol = entry.value < 0 ? entry.value + 256 : entry.value;
        EXPECT_EQ(codec.codeLength(symbol), entry.length) << entry.value;
        EXPECT_EQ(codec.codeValue(symbol), entry.code) << entry.value;
        EXPECT_EQ(codec.lookup(entry.length, entry.code), symbol) << entry.value;
    }
}

TEST(HuffmanDeviceCodecTest, EveryCodeRoundTrips) {
    HuffmanDeviceCodec codec;
    for (const TableCode& entry : deviceTable) {
        // Moving by the same amount on both axes puts the code into the stream twice. Starting at
        // 500 keeps the coordinates positive for negative entries.
        const Points points{{500, 500}, {500 + entry.value, 500 + entry.value}};
        // The bits behind the four-byte first point are padded to whole bytes. For -16 that is 2 *
        // 15 = 30 bits, so 4 + 37 / 8 = 8 bytes.
        const Bytes data = codec.encode(strokeOf(points));
        // Two codes of the entry's length behind the first point.
        EXPECT_EQ(data.length(), 4u + (2u * entry.length + 7) / 8) << entry.value;
        EXPECT_EQ(devicePoints(*codec.decode(data, 2)), points) << entry.value;
        EXPECT_FALSE(codec.decodeError());
    }
}

TEST(HuffmanDeviceCodecTest, EncodesTheDocumentedBytes) {
    HuffmanDeviceCodec codec;
    struct Case {
        Points points;
        std::string bytes;
    };
    // The strings need an explicit length because they contain zero bytes. For (1, 0), 011 and 00
    // make 01100, padded to 0x60. For 17, the escape 110101011111000, the byte 00010001 and the
    // final 00 make 25 bits, hence four bytes behind the first point.
    const Case cases[] = {
        {{{0, 0}}, std::string(4, '\0')},
        {{{0, 0}, {1, 0}}, std::string("\0\0\0\0\x60", 5)},
        // 17 has no code: the escape, then the byte, then dy 0.
        {{{0, 0}, {17, 0}}, std::string("\0\0\0\0\xD5\xF0\x22\x00", 8)},
        {{{0x123, 0x456}, {0x123, 0x456}}, std::string("\x01\x23\x04\x56\x00", 5)},
    };
    for (const Case& c : cases) {
        const Bytes data = codec.encode(strokeOf(c.points));
        EXPECT_EQ(asString(data), c.bytes);
        EXPECT_EQ(devicePoints(*codec.decode(data, static_cast<std::int32_t>(c.points.size()))),
                  c.points);
    }
}

TEST(HuffmanDeviceCodecTest, EscapesClampUnlessWide) {
    struct Case {
        int difference;
        bool wide;
        int decoded;
    };
    // Without wide escapes a difference is held to a signed byte, so 200 decodes as 127. 17 and
    // -128 fit the byte and come back unchanged; they are escaped because the table has no code
    // for them.
    const Case cases[] = {
        {200, false, 127},   {200, true, 200},    {255, false, 127},    {255, true, 255},
        {-256, false, -128}, {-256, true, -256},  {-300, true, -300},   {128, false, 127},
        {17, false, 17},     {-128, false, -128}, {30000, true, 30000},
    };
    for (const Case& c : cases) {
        HuffmanDeviceCodec codec;
        // The same codec encodes and decodes, so both directions work under one wide setting.
        codec.setWideEscapes(c.wide);
        // Cutting the difference to eight bits would turn 255 into the symbol of -1 and -256 into
        // that of 0. The first coded byte is therefore compared with 11010101, the leading eight
        // bits of the escape.
        const Bytes data = codec.encode(strokeOf({{0, 0}, {c.difference, 0}}));
        // Never the code of symbol 255 or 0: the escape (15 bits) comes first.
        EXPECT_EQ(static_cast<unsigned char>(data.data()[4]), 0xD5) << c.difference;
        EXPECT_EQ(devicePoints(*codec.decode(data, 2)), (Points{{0, 0}, {c.decoded, 0}}))
            << c.difference << (c.wide ? " wide" : "");
    }
}

TEST(HuffmanDeviceCodecTest, BadBitsRepeatTheLastGoodPoint) {
    HuffmanDeviceCodec codec;
    // dx 1 (011), dy 0 (00), then 111, which no code starts with.
    const Bytes data = bytesOf(std::string("\0\x10\0\x10\x67\x00", 6));
    // 0x67 is 01100111: the second point uses up 01100 and the third meets 111. The requested
    // count is still met, by repeating (17, 16).
    const auto points = devicePoints(*codec.decode(data, 4));
    EXPECT_TRUE(codec.decodeError());
    EXPECT_EQ(points, (Points{{16, 16}, {17, 16}, {17, 16}, {17, 16}}));
    // Sticky until cleared; the checks clear it themselves.
    codec.decode(bytesOf(std::string("\0\0\0\0", 4)), 1);
    EXPECT_TRUE(codec.decodeError());
    EXPECT_FALSE(codec.isDecodable(data, 4));
    // Two points need only the bits before the bad ones, so the same data passes with the smaller
    // count.
    EXPECT_TRUE(codec.isDecodable(data, 2));
    EXPECT_FALSE(codec.decodeError());
}

TEST(HuffmanDeviceCodecTest, MapsTheFirstPointByOrientation) {
    // Orientations 1 and 2 give x = 100 - 20, 3 and 4 give 2174 - 100; 1 and 4 give y = 200 - 22,
    // 2 and 3 give 2944 - 200. An axis mirrored for the first point also has its differences
    // negated. Orientations 0 and 5 return the first point unmapped and nothing after it, although
    // three points are asked for.
    struct Case {
        int orientation;
        Points expected;
    };
    // First point (100, 200), then dx 1, dy 0 (0x60) and dx 0, dy 1 (0x0C, 00 011).
    const Case cases[] = {
        {1, {{80, 178}, {81, 178}, {81, 179}}},
        {2, {{80, 2744}, {81, 2744}, {81, 2743}}},
        {3, {{2074, 2744}, {2073, 2744}, {2073, 2743}}},
        {4, {{2074, 178}, {2073, 178}, {2073, 179}}},
        {0, {{100, 200}}},
        {5, {{100, 200}}},
    };
    const Bytes data = bytesOf(std::string("\x00\x64\x00\xC8\x60\xC0", 6));
    for (const Case& c : cases) {
        HuffmanDeviceCodec codec;
        codec.setTransform(true);
        codec.setOrientation(c.orientation);
        EXPECT_EQ(devicePoints(*codec.decode(data, 3)), c.expected) << c.orientation;
    }
}

TEST(HuffmanDeviceCodecTest, DifferencesFollowOrientationWithoutTransform) {
    HuffmanDeviceCodec codec;
    codec.setOrientation(3);
    // The origin is subtracted from the first point: (100 - 10, 200 - 20). With the transform off
    // that point is not mirrored, yet orientation 3 still negates dx, so x goes from 90 to 89.
    codec.setOrigin(10, 20);
    const Bytes data = bytesOf(std::string("\x00\x64\x00\xC8\x60", 5));
    EXPECT_EQ(devicePoints(*codec.decode(data, 2)), (Points{{90, 180}, {89, 180}}));
}

TEST(HuffmanDeviceCodecTest, ReadsLittleEndianFirstPoints) {
    HuffmanDeviceCodec codec;
    codec.setLittleEndian(true);
    // The bytes 10 00 read as 16, which a Point holds as 0.16. The encoder has to follow the same
    // byte order, or a codec could not read its own output.
    const auto points = codec.decode(bytesOf(std::string("\x10\x00\x20\x00", 4)), 1);
    ASSERT_EQ(points->size(), 1);
    EXPECT_FLOAT_EQ(points->at(0).x(), 0.16f);
    EXPECT_FLOAT_EQ(points->at(0).y(), 0.32f);
    EXPECT_EQ(asString(codec.encode(strokeOf({{16, 32}}))), std::string("\x10\x00\x20\x00", 4));
}

TEST(HuffmanDeviceCodecTest, ShortDataGivesNoPointsAndAnUnsetBox) {
    HuffmanDeviceCodec codec;
    // Two bytes cannot hold the four-byte first point, whatever the count. A clear error flag thus
    // does not mean that the data is decodable.
    for (std::int32_t count : {0, 1, 2, 5}) {
        const Bytes shortData = bytesOf("\x01\x02");
        codec.clearDecodeError();
        EXPECT_EQ(codec.decode(shortData, count)->size(), 0) << count;
        // An empty stroke, not a decoding error, as the readers have always had it.
        EXPECT_FALSE(codec.decodeError()) << count;
        EXPECT_TRUE(!codec.boundingBox(shortData, count)) << count;
        EXPECT_FALSE(codec.isDecodable(shortData, count)) << count;
        EXPECT_TRUE(!codec.boundingBox(Bytes(), count)) << count;
    }
}

TEST(HuffmanDeviceCodecTest, AStreamEndingEarlyKeepsThePointCount) {
    HuffmanDeviceCodec codec;
    // dx 1 (011), dy 0 (00), dx 1, then the last byte ends inside dy.
    const Bytes data = bytesOf(std::string("\0\x10\0\x10\x63", 5));
    const auto points = codec.decode(data, 5);
    // The dx read before the data ran out still counts, with dy taken as 0. That makes the third
    // point (18, 16), which then fills up the count.
    EXPECT_EQ(devicePoints(*points), (Points{{16, 16}, {17, 16}, {18, 16}, {18, 16}, {18, 16}}));
    EXPECT_TRUE(codec.decodeError());
    // The coordinate form the readers use gives the same points.
    std::vector<float> xs;
    std::vector<float> ys;
    codec.decodeCoordinates(data, 5, xs, ys);
    ASSERT_EQ(xs.size(), 5u);
    for (std::int32_t i = 0; i < points->size(); ++i) {
        // Points are compared without a tolerance, so both forms must arrive at identical floats.
        EXPECT_EQ(Point(xs[i], ys[i]), points->at(i)) << i;
    }
    EXPECT_FALSE(codec.isDecodable(data, 5));
    EXPECT_TRUE(!codec.boundingBox(data, 5));
}

TEST(HuffmanDeviceCodecTest, MadeUpPointsStopAtTheLongestStroke) {
    HuffmanDeviceCodec codec;
    // One coded byte holds at most four differences, so at most two more points.
    const Bytes data = bytesOf(std::string("\0\0\0\0\0", 5));
    // The largest int32_t also exercises the size arithmetic at the limit of the type.
    for (std::int32_t count : {65535, std::numeric_limits<std::int32_t>::max()}) {
        codec.clearDecodeError();
        EXPECT_EQ(codec.decode(data, count)->size(), HuffmanDeviceCodec::longestStroke) << count;
        EXPECT_TRUE(codec.decodeError());
        EXPECT_LE(codec.decodeDeltas(data, count).size(), 4u);
        EXPECT_FALSE(codec.isDecodable(data, count));
        EXPECT_TRUE(!codec.boundingBox(data, count));
    }
    codec.clearDecodeError();
    // Three is exactly what the data holds, the first point and four 00 codes, so nothing is made
    // up and no error is raised.
    EXPECT_EQ(codec.decode(data, 3)->size(), 3);
    EXPECT_FALSE(codec.decodeError());

    // Many such strokes in one read stop getting made-up points at the budget.
    HuffmanDeviceCodec reader;
    // The budget belongs to the codec object, so reader starts with an untouched one. Each call
    // adds up to three real points on top of it, which is the 20 * 3 in the bound.
    std::int64_t total = 0;
    for (int i = 0; i < 20; ++i) {
        total += reader.decode(data, 65535)->size();
    }
    EXPECT_LE(total, HuffmanDeviceCodec::madeUpPointBudget + std::int64_t{20} * 3);
    // Relies on the 20 calls having spent the budget: an oversized count now gives the real points
    // alone.
    EXPECT_EQ(reader.decode(data, 65535)->size(), 3);
    EXPECT_TRUE(codec.isDecodable(data, 3));
    EXPECT_TRUE(codec.decodeDeltas(data, -5).empty());
}

TEST(HuffmanDeviceCodecTest, BoundingBoxCoversAllPoints) {
    HuffmanDeviceCodec codec;
    // The second point sets the left and upper limits and the third the other two, so a box made
    // from just the first and last points would fail.
    const Bytes data = codec.encode(strokeOf({{100, 100}, {90, 130}, {140, 95}}));
    const BoundingBox box = codec.boundingBox(data, 3);
    ASSERT_FALSE(!box);
    EXPECT_FLOAT_EQ(box.lx(), 0.90f);
    EXPECT_FLOAT_EQ(box.ly(), 0.95f);
    EXPECT_FLOAT_EQ(box.ux(), 1.40f);
    EXPECT_FLOAT_EQ(box.uy(), 1.30f);
    // 0xE0 starts with 111, which begins no code; data that fails to decode gets an unset box.
    EXPECT_TRUE(!codec.boundingBox(bytesOf(std::string("\0\0\0\0\xE0", 5)), 2));
}

TEST(HuffmanDeviceCodecTest, RejectsABadEscapeLength) {
    // The negative length ends the table, leaving one code: symbol 0, the index of its entry, as a
    // single 0 bit.
    const HuffmanCodec::Code table[] = {{1, 0}, {-1, 0}};
    // Supplies the overrides needed to create an object. Neither is called, as only the
    // constructor and the tables are under test.
    class Plain : public HuffmanCodec {
    public:
        using HuffmanCodec::HuffmanCodec;
        Bytes encode(const Stroke&) override { return Bytes(); }
        std::unique_ptr<InkArray<Point>> decode(const Bytes&, std::int32_t) override {
            return nullptr;
        }
    };
    EXPECT_THROW(Plain(table, 0, 0), IOException);
    EXPECT_THROW(Plain(table, 33, 0), IOException);
    const Plain plain(table, 32, 5);
    // maxLength includes the escape: the one code in the table has a single bit, yet the result is
    // 32.
    EXPECT_EQ(plain.maxLength(), 32);
    EXPECT_EQ(plain.lookup(1, 0), 0);
}

}  // namespace
}  // namespace Lumora

namespace Lumora {
namespace {

// Readers decode straight into a stroke; that must give exactly the points
// and the error of the array form, for good data and bad, in every
// orientation the device has and some it has not.
TEST(HuffmanDeviceCodecTest, DecodingIntoAStrokeMatchesTheArrayForm) {
    std::mt19937 random(39);
    std::vector<Bytes> inputs = {Bytes(), bytesOf(std::string("\0\x10", 2)),
                                 bytesOf(std::string("\0\x10\0\x10", 4)),
                                 bytesOf(std::string("\0\x10\0\x10\x63", 5)),
                                 bytesOf(std::string("\x12\x34\x01\x02\xE0\0\xFF\0", 8))};
    for (int i = 0; i < 40; ++i) {
        // Lengths run from 4 to 63 bytes, so the first point is present. For even i the mask 0x63
        // leaves four bits of a byte free and clears the others; odd i uses unrestricted bytes.
        std::string bytes(4 + random() % 60, '\0');
        for (char& b : bytes) {
            // Mostly short codes, as handwriting gives, with some noise.
            b = static_cast<char>(i % 2 ? random() : random() & 0x63);
        }
        inputs.push_back(bytesOf(bytes));
    }
    for (const std::int32_t orientation : {0, 1, 2, 3, 4, 5}) {
        for (const bool transform : {false, true}) {
            for (const Bytes& data : inputs) {
                for (const std::int32_t count : {0, 1, 2, 7, 40, 300}) {
                    // A fresh codec for each combination, so neither the error flag nor a partly
                    // spent budget carries over from the case before.
                    HuffmanDeviceCodec codec;
                    codec.setOrientation(orientation);
                    codec.setTransform(transform);
                    codec.setOrigin(5, -7);
                    const auto points = codec.decode(data, count);
                    const bool arrayError = codec.decodeError();
                    // The flag is sticky; left set, it would hide a decodeStroke that fails to
                    // report the error.
                    codec.clearDecodeError();
                    const Stroke stroke = codec.decodeStroke(data, count, 77);
                    const std::string where = asString(data) + " count " + std::to_string(count) +
                                              " orientation " + std::to_string(orientation);
                    EXPECT_EQ(codec.decodeError(), arrayError) << where;
                    ASSERT_EQ(stroke.pointCount(), points->size()) << where;
                    for (std::int32_t p = 0; p < points->size(); ++p) {
                        EXPECT_EQ(stroke.pointAt(p), points->at(p)) << where << " point " << p;
                    }
                    // Without points the result must equal the null stroke, so the timestamp
                    // passed in is checked only for strokes that have points.
                    if (points->size() == 0) {
                        EXPECT_EQ(stroke, Stroke::nullStroke()) << where;
                    } else {
                        EXPECT_EQ(stroke.getTimestamp(), 77);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace Lumora
