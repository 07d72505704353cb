/*
 * Checks the ink output and input streams down to single bytes, positions and error messages.
 * Written values are collected in memory and compared with literal bytes, or read back from both a
 * standard stream and a memory block so that the two sources must agree. Many tables keep the
 * expected result and the expected error text in one string, which lets good and bad input share a
 * loop. Positions are compared with fixed numbers or with a plain standard stream taken through
 * the same steps. Cases with local times first fix the time zone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

using ByteList = std::vector<unsigned char>;

// Runs the writes on a fresh stream in the default byte order and copies the result into a vector,
// which stays valid after the sink is gone.
ByteList written(const std::function<void(InkOutputStream&)>& write) {
    BytesStream sink;
    InkOutputStream out(sink);
    write(out);
    const Bytes b = sink.getBytes();
    return ByteList(b.data(), b.data() + b.length());
}

// Built from the iterator range, so zero bytes stay in the string.
std::string raw(const ByteList& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Only IOException is turned into text; another type escapes and fails the test. The fallback text
// differs from the messages the tests expect, so a missing exception shows up as a mismatch.
std::string messageOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const IOException& e) {
        return e.getMessage();
    }
    return "no exception";
}

// A fixed, non-UTC zone for the device-time cases, restored afterwards.
struct FixedZone {
    // In the POSIX form the sign counts westwards, so CET-1 is one hour ahead of UTC. No summer
    // time is named, so the offset is the same all year.
    zoq::test::ScopedEnv tz{"TZ", "CET-1"};
    // Members are set up before the constructor body runs, so tzset() already sees the new TZ
    // value.
    FixedZone() { tzset(); }
    ~FixedZone() { tzset(); }
};

// Takes the calendar year and a month from 1 to 12, and converts them to the 1900-based year and
// 0-based month of std::tm. The result depends on the zone in force at the time of the call.
std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime() decide whether summer time applies.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(InkOutputStreamTest, ByteExactEncodings) {
    struct Case {
        const char* name;
        std::function<void(InkOutputStream&)> write;
        ByteList bytes;
    };
    // Two rows need some arithmetic. SDK time is stored in milliseconds, so -1 second is -1000, or
    // 0xFFFFFFFFFFFFFC18 in eight bytes. U+1F600 less 0x10000 is 0xF600, which splits into the
    // surrogates 0xD83D and 0xDE00; at three bytes each they give a length of 6, though the UTF-8
    // text has only 4 bytes.
    const Case cases[] = {
        {"int -2", [](auto& o) { o.writeInt(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"int -2 little",
         [](auto& o) {
             // With the flag set, writeInt() gives the same bytes as writeLittleInt() gives
             // without it.
             o.useLittleEndian();
             o.writeInt(-2);
         },
         {0xFE, 0xFF, 0xFF, 0xFF}},
        {"writeLittleInt", [](auto& o) { o.writeLittleInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"short", [](auto& o) { o.writeShort(0x1234); }, {0x12, 0x34}},
        {"short little",
         [](auto& o) {
             o.useLittleEndian();
             o.writeUnsignedShort(0x1234);
         },
         {0x34, 0x12}},
        {"writeLittleShort", [](auto& o) { o.writeLittleShort(0x1234); }, {0x34, 0x12}},
        {"unsigned int", [](auto& o) { o.writeUnsignedInt(0x80000001u); }, {0x80, 0, 0, 1}},
        {"boolean and byte",
         [](auto& o) {
             o.writeBoolean(true);
             o.writeBoolean(false);
             o.writeUnsignedByte(0xAB);
         },
         {1, 0, 0xAB}},
        {"float 1.0", [](auto& o) { o.writeFloat(1.0f); }, {0x3F, 0x80, 0, 0}},
        {"float ignores the flag",
         [](auto& o) {
             // Floats keep the high byte first even after this call, so a reader must not swap
             // them.
             o.useLittleEndian();
             o.writeFloat(1.0f);
         },
         {0x3F, 0x80, 0, 0}},
        {"double 1.0", [](auto& o) { o.writeDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"SDK time -1",
         [](auto& o) { o.writeSDKTime(-1); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x18}},
        {"UTF empty", [](auto& o) { o.writeUTF(""); }, {0, 0}},
        {"UTF e-acute", [](auto& o) { o.writeUTF("\xC3\xA9"); }, {0, 2, 0xC3, 0xA9}},
        {"UTF stops at NUL",
         [](auto& o) { o.writeUTF(std::string("ab\0cd", 5)); },
         {0, 2, 'a', 'b'}},
        {"UTF little length",
         [](auto& o) {
             // The flag reverses the two length bytes; the text bytes keep their order.
             o.useLittleEndian();
             o.writeUTF("a");
         },
         {1, 0, 'a'}},
        {"UTF above U+FFFF as a surrogate pair",
         [](auto& o) { o.writeUTF("\xF0\x9F\x98\x80"); },
         {0, 6, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole lists are compared, so extra bytes at the end fail as well as wrong ones.
        EXPECT_EQ(written(c.write), c.bytes);
    }
}

TEST(InkOutputStreamTest, UtfLimits) {
    // The length field has 16 bits, so 65535 stored bytes is the most that fits, and the two
    // length bytes make 65537.
    EXPECT_EQ(written([](auto& o) { o.writeUTF(std::string(65535, 'a')); }).size(), 65537u);
    // The limit counts bytes, not characters: 65533 plus the two of the accented letter is exactly
    // 65535. One more plain letter, as in the loop below, makes 65536 and is refused.
    EXPECT_EQ(written([](auto& o) { o.writeUTF(std::string(65533, 'a') + "\xC3\xA9"); }).size(),
              65537u);
    BytesStream sink;
    InkOutputStream out(sink);
    for (const std::string& text :
         {std::string(65536, 'a'), std::string(65534, 'a') + "\xC3\xA9"}) {
        EXPECT_THROW(out.writeUTF(text), TextTooLongException);
        // messageOf() catches IOException only, so this also needs TextTooLongException to be
        // derived from it.
        EXPECT_EQ(
            messageOf([&] { out.writeUTF(text); }),
            "Text too long to store: " + std::to_string(text.size()) + " bytes, at most 65535");
    }
    // In order: a lead byte with nothing after it, a two-byte form cut short, an encoded
    // surrogate, an overlong form of NUL and a five-byte form. None of them is valid UTF-8.
    for (const char* bad : {"\xE9", "\xC3", "\xED\xA0\x80", "\xC0\x80", "\xF8\x88\x80\x80\x80"}) {
        EXPECT_EQ(messageOf([&] { out.writeUTF(bad); }), "Invalid UTF string");
    }
    // Not even a length may be left behind by a refused text, so checking and converting must come
    // before the first write.
    EXPECT_EQ(sink.getBytes().length(), 0u);
}

TEST(InkOutputStreamTest, DeviceTimesPackYearsSince1900) {
    FixedZone zone;
    // The bytes are month, day, year, hour, minute and second, with one decimal digit in each
    // half.
    EXPECT_EQ(written([](auto& o) { o.writeDeviceTime(localSeconds(1999, 12, 31, 23, 59, 59)); }),
              (ByteList{0x12, 0x31, 0x99, 0x23, 0x59, 0x59}));
    // The year is 101 after 1900. Its tens part is 10 and goes into the upper half as A, giving
    // 0xA1, so the upper half of the year byte is not limited to 9.
    EXPECT_EQ(written([](auto& o) { o.writeDeviceTime(localSeconds(2001, 2, 3, 4, 5, 6)); }),
              (ByteList{0x02, 0x03, 0xA1, 0x04, 0x05, 0x06}));
    // 0 is midnight UTC, 01:00 in this zone.
    EXPECT_EQ(written([](auto& o) { o.writeDeviceTime(0); }),
              (ByteList{0x01, 0x01, 0x70, 0x01, 0x00, 0x00}));
}

TEST(InkOutputStreamTest, StandardStreamPositionsAndFailures) {
    std::ostringstream os;
    os << "head";
    InkOutputStream out(os);
    // The constructor switches on exceptions in the caller's own stream, so code that goes on
    // using that stream directly can get them too.
    EXPECT_EQ(os.exceptions(), std::ios::failbit | std::ios::badbit);
    // Positions count from where the stream stood at construction, here four bytes in. So seek(0)
    // below goes back to just after "head" and leaves that text alone.
    EXPECT_EQ(out.tell(), 0);
    out.writeInt(1);
    out.writeInt(2);
    EXPECT_EQ(out.tell(), 8);
    out.seek(0);
    out.writeInt(7);
    // Puts the position back at the end after the overwrite.
    out.seek(8);
    EXPECT_EQ(os.str(), std::string("head\0\0\0\x07\0\0\0\x02", 12));

    // A stream that was never opened has no error set yet, so construction succeeds and the first
    // write is what fails. The message text is not compared, only that there is one.
    std::ofstream closed;
    InkOutputStream broken(closed);
    EXPECT_NE(messageOf([&] { broken.writeInt(1); }), "no exception");

    std::ostringstream failed;
    // Switching on exceptions for a stream that has already failed throws at once, and this must
    // reach the caller as an IOException.
    failed.setstate(std::ios::failbit);
    EXPECT_THROW(InkOutputStream{failed}, IOException);
}

TEST(InkInputStreamTest, ReadsBackEveryValue) {
    // The little-endian calls fix the order for one value without touching the flag, so they can
    // be mixed with the others. The floating-point values are exact in binary and can be compared
    // for equality.
    const ByteList bytes = written([](InkOutputStream& o) {
        o.writeBoolean(true);
        o.writeByte('x');
        o.writeShort(-3);
        o.writeInt(-2);
        o.writeLittleInt(0x01020304);
        o.writeLittleShort(0x0506);
        o.writeFloat(2.5f);
        o.writeDouble(-0.125);
        o.writeSDKTime(-1);
        o.writeSDKTime(1234567);
        o.writeUTF("h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80");
        o.writeUTF("");
    });
    const std::string data = raw(bytes);
    std::istringstream source(data);
    InkInputStream fromStream(source);
    InkInputStream fromMemory(data.data(), static_cast<std::uint32_t>(data.size()), 0);
    // The same checks run on both sources, and each read must take exactly the bytes its write
    // produced, or the values after it no longer match.
    for (InkInputStream* in : {&fromStream, &fromMemory}) {
        EXPECT_TRUE(in->readBoolean());
        EXPECT_EQ(in->readByte(), 'x');
        EXPECT_EQ(in->readShort(), -3);
        EXPECT_EQ(in->readInt(), -2);
        EXPECT_EQ(in->readLittleInt(), 0x01020304);
        EXPECT_EQ(in->readLittleShort(), 0x0506);
        EXPECT_EQ(in->readFloat(), 2.5f);
        EXPECT_EQ(in->readDouble(), -0.125);
        EXPECT_EQ(in->readSDKTime(), -1);
        EXPECT_EQ(in->readSDKTime(), 1234567);
        EXPECT_EQ(in->readUTF(), "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80");
        EXPECT_EQ(in->readUTF(), "");
        EXPECT_EQ(in->tell(), static_cast<std::int64_t>(data.size()));
        // All data is used up at this point, so one more byte must report the end.
        EXPECT_EQ(messageOf([&] { in->readByte(); }), "end of file");
    }
}

TEST(InkInputStreamTest, UtfReadCases) {
    struct Case {
        const char* name;
        ByteList bytes;
        std::string text;  // or the message
    };
    // The 0xF0 row fails because stored codes take at most three bytes. In the unchecked row only
    // the low six bits of the second byte count: 0xC3 gives 3 << 6 = 0xC0, and 0x29 added to it
    // makes 0xE9, the accented letter. A length beyond the data gives the text that is there,
    // while a code cut in the middle is an error. The pair 0xC0 0x80 reads as a NUL inside the
    // string.
    const Case cases[] = {
        {"empty", {0, 0}, ""},
        {"e-acute", {0, 2, 0xC3, 0xA9}, "\xC3\xA9"},
        {"truncated string ends early", {0, 5, 'a', 'b', 'c'}, "abc"},
        {"lead byte 0xF0", {0, 4, 0xF0, 0x9F, 0x98, 0x80}, "Invalid UTF code"},
        {"continuation as lead", {0, 1, 0x80}, "Invalid UTF code"},
        {"cut-short sequence", {0, 2, 'a', 0xC3}, "Invalid UTF code"},
        {"unchecked continuation", {0, 2, 0xC3, 0x29}, "\xC3\xA9"},
        {"lone low surrogate", {0, 3, 0xED, 0xB8, 0x80}, "Invalid UTF code"},
        {"high surrogate alone", {0, 4, 0xED, 0xA0, 0xBD, 'a'}, "Invalid UTF code"},
        {"embedded NUL code", {0, 3, 'a', 0xC0, 0x80}, std::string("a\0", 2)},
        {"length only", {0, 3}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = raw(c.bytes);
        InkInputStream in(data.data(), static_cast<std::uint32_t>(data.size()), 0);
        // Holds either the text or the message, so one comparison serves both kinds of row.
        std::string got;
        try {
            got = in.readUTF();
        } catch (const IOException& e) {
            got = e.getMessage();
        }
        EXPECT_EQ(got, c.text);
    }
}

// With its length field this takes 65537 bytes, far more than the 4096 of one bulk read, so the
// string has to be put together over many refills.
TEST(InkInputStreamTest, LongestStringRoundTripsThroughAStream) {
    const std::string text(65535, 'q');
    const std::string data = raw(written([&](auto& o) { o.writeUTF(text); }));
    std::istringstream source(data);
    InkInputStream in(source);
    EXPECT_EQ(in.readUTF(), text);
}

TEST(InkInputStreamTest, EndOfDataPerOperation) {
    const std::string two("\x01\x02", 2);
    struct Case {
        const char* name;
        std::function<std::string(InkInputStream&)> op;
        std::string expected;
    };
    const auto text = [](auto v) { return std::to_string(v); };
    // Running out of data has three outcomes. Integers throw, block operations report the shorter
    // count, and floating-point values and times act as if zeros followed. So bytes 01 02 become
    // the float bits 0x01020000, and a time of 0x0102000000000000 milliseconds, divided by 1000
    // for seconds.
    const Case cases[] = {
        {"readInt throws", [](auto& in) { return messageOf([&] { in.readInt(); }); },
         "end of file"},
        {"readShort reads", [&](auto& in) { return text(in.readShort()); }, "258"},
        {"readFloat pads with zeros",
         [](auto& in) {
             // The bits are compared, because a float this small would print as 0.000000 and hide
             // a wrong value.
             const float f = in.readFloat();
             return std::to_string(std::bit_cast<std::uint32_t>(f));
         },
         std::to_string(0x01020000u)},
        {"readDouble does not throw",
         [](auto& in) {
             // Only the absence of an exception is checked here, not the value.
             in.readDouble();
             return std::string("ok");
         },
         "ok"},
        {"readSDKTime pads", [&](auto& in) { return text(in.readSDKTime()); },
         text(0x0102000000000000LL / 1000)},
        {"readDeviceTime long form pads", [&](auto& in) { return text(in.readDeviceTime(true)); },
         text(0x0102000000000000LL / 1000)},
        {"read(n) shorter", [&](auto& in) { return text(in.read(100).length()); }, "2"},
        {"read into memory",
         [&](auto& in) {
             char b[8];
             return text(in.read(b, 8));
         },
         "2"},
        {"skipBytes", [&](auto& in) { return text(in.skipBytes(10)); }, "2"},
        {"available", [&](auto& in) { return text(in.available()); }, "2"},
        {"readUTF length only", [](auto& in) { return in.readUTF(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each operation uses up data, so each row needs new streams.
        std::istringstream source(two);
        InkInputStream fromStream(source);
        InkInputStream fromMemory(two.data(), 2, 0);
        EXPECT_EQ(c.op(fromStream), c.expected);
        EXPECT_EQ(c.op(fromMemory), c.expected);
    }
}

// An integer that does not fit in the remaining data still takes what there is: the position ends
// at 2, and going on gives the end of file, not the leftover bytes.
TEST(InkInputStreamTest, ReadIntConsumesTheLastBytesBeforeThrowing) {
    std::istringstream source(std::string("\x01\x02", 2));
    InkInputStream in(source);
    EXPECT_THROW(in.readInt(), IOException);
    EXPECT_EQ(in.tell(), 2);
    EXPECT_EQ(messageOf([&] { in.readByte(); }), "end of file");
}

TEST(InkInputStreamTest, FailedSourceReportsIOError) {
    // Unlike the output stream, the input stream accepts a source that has already failed. The
    // failure shows later: single values throw "IO error" instead of "end of file", the position
    // is -1 and a block read comes back empty.
    std::ifstream missing("/nonexistent/ink/file");
    InkInputStream in(missing);
    EXPECT_EQ(messageOf([&] { in.readInt(); }), "IO error");
    EXPECT_EQ(in.tell(), -1);
    EXPECT_EQ(in.read(10).length(), 0u);
}

TEST(InkInputStreamTest, HugeReadGrowsOnlyWithTheData) {
    std::istringstream source(std::string(10000, 'a'));
    InkInputStream in(source);
    // The request is close to 4 GiB while the source holds 10000 bytes. The length asked for is
    // only an upper limit, and the result has the length of what was found.
    EXPECT_EQ(in.read(0xFFFFFFF0u).length(), 10000u);
    EXPECT_EQ(in.skipBytes(0xFFFFFFF0u), 0u);
}

TEST(InkInputStreamTest, PrefixPositions) {
    std::istringstream source(std::string("PRE!\x00\x00\x00\x05tail", 12));
    char prefix[4];
    // Acts as a caller that has read the first four bytes to recognise the format and now hands
    // them over with the rest.
    source.read(prefix, 4);
    InkInputStream in(source, prefix, 4);
    EXPECT_EQ(in.tell(), 0);
    // The prefix comes first again and is read as ordinary data: "PRE!" is 50 52 45 21 in
    // hexadecimal.
    EXPECT_EQ(in.readInt(), 0x50524521);
    EXPECT_EQ(in.tell(), 4);
    EXPECT_EQ(in.readInt(), 5);
    EXPECT_EQ(in.tell(), 8);
    in.seek(0);
    EXPECT_EQ(in.tell(), 0);
    EXPECT_EQ(in.readInt(), 0x50524521);
    // Lands inside the prefix, which therefore has to be kept after it has been read once. Bytes 2
    // and 3 are "E!", or 0x4521.
    in.seek(2);
    EXPECT_EQ(in.readShort(), 0x4521);
    EXPECT_EQ(in.tell(), 4);
    // Offset 4 is the first byte that comes from the source, so this is the border between the
    // two.
    in.seek(4);
    EXPECT_EQ(in.tell(), 4);
    EXPECT_EQ(in.readInt(), 5);
    in.seek(9);
    // Of the twelve bytes in all, three are left after offset 9.
    EXPECT_EQ(in.read(10).length(), 3u);
    EXPECT_EQ(in.tell(), 12);
}

// tell() keeps its own count; a plain stream driven through the same reads,
// skips and seeks says by its tellg() where the answer must be.
TEST(InkInputStreamTest, TellFollowsTheSourceAcrossReadsSkipsAndSeeks) {
    enum class Op { Byte, Int, Read, ReadInto, Skip, Seek };
    struct Step {
        Op op;
        // Byte count, or target offset for Seek; not used by Byte and Int.
        std::uint32_t n;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    constexpr std::uint32_t size = 10000;
    // The offsets are chosen around the 4096-byte refills and the end of the data. Skipping 4094
    // bytes, for example, leaves an integer half before and half after the first border.
    const Case cases[] = {
        {"mixed reads",
         {{Op::Int, 0}, {Op::Byte, 0}, {Op::Read, 5000}, {Op::Skip, 3000}, {Op::ReadInto, 100}}},
        {"across refills", {{Op::Skip, 4094}, {Op::Int, 0}, {Op::ReadInto, 8000}, {Op::Read, 10}}},
        {"short reads at the end",
         {{Op::Skip, 9990},
          {Op::Read, 100},
          {Op::Read, 5},
          {Op::Int, 0},
          {Op::Skip, 7},
          {Op::Byte, 0}}},
        {"read into memory past the end",
         {{Op::Skip, 5000}, {Op::ReadInto, 6000}, {Op::ReadInto, 1}, {Op::Byte, 0}}},
        {"int cut off by the end", {{Op::Seek, size - 2}, {Op::Int, 0}, {Op::Byte, 0}}},
        {"seeks",
         {{Op::Read, 10},
          {Op::Seek, 9000},
          {Op::Read, 1500},
          {Op::Seek, 3},
          {Op::Int, 0},
          {Op::Seek, size},
          {Op::Byte, 0},
          {Op::Seek, 0},
          {Op::Skip, 4096},
          {Op::Byte, 0},
          {Op::Seek, 2},
          {Op::ReadInto, 4100}}},
    };
    std::string data(size, '\0');
    for (std::uint32_t i = 0; i < size; ++i) {
        // i * 7 alone repeats after 256 bytes. Adding the block number makes neighbouring blocks
        // differ, so data read from the wrong block shows up.
        data[i] = static_cast<char>(i * 7 + i / 256);
    }
    const zoq::test::TempDir dir;
    const auto path = dir / "ink";
    std::ofstream(path, std::ios::binary) << data;

    // Runs the steps on `in` and on `plain`, comparing what each reads and where it stands.
    const auto run = [&](InkInputStream& in, std::istream& plain, const Case& c) {
        std::string want(size, '\0');
        std::string got(size, '\0');
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            std::uint32_t gotLength = 0;
            // What the reference stream will be asked for. A Byte takes one and an Int four,
            // whatever n says.
            std::uint32_t wantLength = s.op == Op::Byte ? 1 : s.op == Op::Int ? 4 : s.n;
            try {
                switch (s.op) {
                    case Op::Byte:
                        // The length is set only after the read has returned, so a read that
                        // throws leaves it at 0.
                        got[0] = in.readByte();
                        gotLength = 1;
                        break;
                    case Op::Int: {
                        const auto value = static_cast<std::uint32_t>(in.readInt());
                        for (int b = 0; b < 4; ++b) {
                            // Takes the value apart again with the high byte first, the order it
                            // has in the data, so it can be compared with raw bytes.
                            got[b] = static_cast<char>(value >> (24 - 8 * b));
                        }
                        gotLength = 4;
                        break;
                    }
                    case Op::Read: {
                        const Bytes bytes = in.read(s.n);
                        gotLength = bytes.length();
                        std::copy(bytes.data(), bytes.data() + gotLength, got.begin());
                        break;
                    }
                    case Op::ReadInto:
                        gotLength = in.read(got.data(), s.n);
                        break;
                    case Op::Skip:
                        gotLength = in.skipBytes(s.n);
                        break;
                    case Op::Seek:
                        in.seek(s.n);
                        break;
                }
            } catch (const IOException&) {
                // Single values throw at the end; what they took stays taken.
            }
            if (s.op == Op::Seek) {
                plain.seekg(s.n);
                wantLength = 0;
            } else if (s.op == Op::Skip) {
                plain.ignore(s.n);
                wantLength = static_cast<std::uint32_t>(plain.gcount());
            } else {
                plain.read(want.data(), wantLength);
                wantLength = static_cast<std::uint32_t>(plain.gcount());
                // An Int at offset 9998 throws with a length of 0, while the plain stream took two
                // bytes, so there is nothing to compare. The position check below still demands
                // that both stand at 10000.
                const bool whole = s.op != Op::Byte && s.op != Op::Int;
                if (whole || wantLength == gotLength) {
                    EXPECT_EQ(got.substr(0, gotLength), want.substr(0, wantLength));
                }
            }
            // A short read sets the end and fail bits, and with the fail bit set tellg() would
            // give -1.
            plain.clear();
            // Byte and Int are left out because they report a shortage by throwing, not by a
            // length.
            if (s.op == Op::Skip || s.op == Op::Read || s.op == Op::ReadInto) {
                EXPECT_EQ(gotLength, wantLength);
            }
            EXPECT_EQ(in.tell(), static_cast<std::int64_t>(plain.tellg()));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The steps and the expected positions are the same with and without a prefix, since
        // position 0 is then the first prefix byte.
        for (const bool withPrefix : {false, true}) {
            SCOPED_TRACE(withPrefix ? "prefix" : "no prefix");
            std::ifstream file(path, std::ios::binary);
            std::istringstream text(data);
            // File and string buffers read and seek in different ways, so both are tried.
            for (std::istream* source :
                 {static_cast<std::istream*>(&file), static_cast<std::istream*>(&text)}) {
                SCOPED_TRACE(source == &file ? "file" : "string");
                char prefix[4] = {};
                if (withPrefix) {
                    // Moves the source past the bytes that are handed over separately below.
                    source->read(prefix, 4);
                }
                InkInputStream in(*source, withPrefix ? prefix : nullptr, withPrefix ? 4 : 0);
                // The reference starts at 0 over the whole data and knows nothing of the prefix.
                std::istringstream plain(data);
                run(in, plain, c);
            }
        }
    }
}

// Takes the bytes of its second bulk read and then fails, reporting none.
class FailingMidReadBuffer : public std::stringbuf {
public:
    using std::stringbuf::stringbuf;

protected:
    // The first call works as usual. The second moves the read position on and then throws, so
    // bytes are gone from the source although no count comes back. Later calls work again, which
    // allows a recovery to be tested.
    std::streamsize xsgetn(char* data, std::streamsize n) override {
        if (++reads_ == 2) {
            // gbump() does no range check, so the move is limited to what is available.
            gbump(static_cast<int>(std::min<std::streamsize>(n, in_avail())));
            throw std::runtime_error("device gone");
        }
        return std::stringbuf::xsgetn(data, n);
    }

private:
    int reads_ = 0;
};

TEST(InkInputStreamTest, TellAsksTheSourceAfterItFailedMidRead) {
    std::string data(10000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i);
    }
    FailingMidReadBuffer buffer(data);
    std::istream source(&buffer);
    InkInputStream in(source);
    // The first bulk read: its 4096 bytes are all skipped, so the next readByte() has to go back
    // to the source.
    EXPECT_EQ(in.skipBytes(4096), 4096u);
    EXPECT_EQ(messageOf([&] { in.readByte(); }), "IO error");
    // The reader knows of 4096 bytes, but the failed read took another 4096. Only the source can
    // give the real position, 8192.
    EXPECT_EQ(in.tell(), 8192);
    // A seek gets the stream going again after the failure. Since the data counts upwards, the
    // byte at offset 100 has the value 100.
    in.seek(100);
    EXPECT_EQ(in.readByte(), static_cast<char>(100));
    EXPECT_EQ(in.tell(), 101);
}

TEST(InkInputStreamTest, ValuesStraddlingBufferRefills) {
    // The integer lies at 4094 to 4097, two bytes on each side of the 4096 border. Its value is
    // 0x100, so losing or swapping bytes at the border gives something other than 256.
    std::string data(4094, 'x');
    data += std::string("\x00\x00\x01\x00", 4);
    data += std::string(8000, 'y');
    data += std::string("\x3F\x80\x00\x00", 4);
    std::istringstream source(data);
    InkInputStream in(source);
    in.skipBytes(4094);
    EXPECT_EQ(in.readInt(), 256);
    EXPECT_EQ(in.tell(), 4098);
    EXPECT_EQ(in.read(8000).length(), 8000u);
    EXPECT_EQ(in.readFloat(), 1.0f);
    EXPECT_EQ(in.tell(), static_cast<std::int64_t>(data.size()));
    // The same value is read again after a seek, which has to drop or reposition what was
    // buffered.
    in.seek(4094);
    EXPECT_EQ(in.readInt(), 256);
}

TEST(InkInputStreamTest, OffsetsCountFromConstruction) {
    Bytes data(20u);
    // Counted from the start offset of 10 this is the fourth byte, the low one of the integer, so
    // the value is 7.
    data[13] = 7;
    InkInputStream in(data, 10);
    EXPECT_EQ(in.tell(), 0);
    EXPECT_EQ(in.readInt(), 7);
    EXPECT_EQ(in.tell(), 4);
    // A start beyond the 20 bytes is accepted at construction and acts like an empty source.
    InkInputStream beyond(data, 30);
    EXPECT_EQ(messageOf([&] { beyond.readByte(); }), "end of file");
}

TEST(InkInputStreamTest, LittleEndianFlag) {
    const std::string data("\x01\x00\x02\x00\x00\x00\x03\x00", 8);
    InkInputStream in(data.data(), 8, 0);
    // The flag holds for all the following integers, of two bytes and of four.
    in.useLittleEndian();
    EXPECT_EQ(in.readShort(), 1);
    EXPECT_EQ(in.readInt(), 2);
    EXPECT_EQ(in.readShort(), 3);
}

TEST(InkInputStreamTest, DeviceTimes) {
    // Must come before the table, because its rows call localSeconds(), which uses the current
    // zone.
    FixedZone zone;
    struct Case {
        ByteList bytes;
        bool longForm;
        std::int64_t seconds;
    };
    // In the short form, year bytes up to 0x94 mean 2000 to 2094, and 0x95 to 0x99 mean 1995 to
    // 1999. A byte such as 0xA1 counts from 1900: ten tens and one make 101, so 2001. The long
    // form holds milliseconds: 0x03E8 is 1000 and gives 1, while the negative -1000 gives 0 here,
    // not the -1 that readSDKTime() returns.
    const Case cases[] = {
        {{0x12, 0x31, 0x99, 0x23, 0x59, 0x59}, false, localSeconds(1999, 12, 31, 23, 59, 59)},
        {{0x01, 0x01, 0x00, 0x00, 0x00, 0x00}, false, localSeconds(2000, 1, 1, 0, 0, 0)},
        {{0x03, 0x04, 0x94, 0x05, 0x06, 0x07}, false, localSeconds(2094, 3, 4, 5, 6, 7)},
        {{0x03, 0x04, 0x95, 0x05, 0x06, 0x07}, false, localSeconds(1995, 3, 4, 5, 6, 7)},
        {{0x02, 0x03, 0xA1, 0x04, 0x05, 0x06}, false, localSeconds(2001, 2, 3, 4, 5, 6)},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x18}, true, 0},
        {{0, 0, 0, 0, 0, 0, 0x03, 0xE8}, true, 1},
    };
    // Midnight here is 23:00 UTC the day before, 3600 less than the UTC value 946684800. This
    // shows that the fixed zone is really in force; otherwise both sides of the loop could be
    // wrong together.
    EXPECT_EQ(localSeconds(2000, 1, 1, 0, 0, 0), 946681200);
    for (const auto& c : cases) {
        const std::string data = raw(c.bytes);
        InkInputStream in(data.data(), static_cast<std::uint32_t>(data.size()), 0);
        EXPECT_EQ(in.readDeviceTime(c.longForm), c.seconds);
    }
}

}  // namespace
}  // namespace Lumora

namespace Lumora {
namespace {

TEST(IOProgressTest, MessageAndCopies) {
    // The total comes first and the current count second, the reverse of their order in the
    // message.
    const IOProgress third(12, 3);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the point
    IOProgress copy = third;
    EXPECT_EQ(copy.message(), "Processed 3 of 12");
    EXPECT_EQ(copy.total(), 12);
    EXPECT_EQ(copy.current(), 3);
}

}  // namespace
}  // namespace Lumora
