/*
 * Writes small training files into a temporary folder, runs the converters on them and compares
 * the resulting binary files byte by byte or field by field. Some tests go through FileToMMF,
 * others call one step directly and put the .mmf images it reads in place first. The expected
 * offsets and sizes therefore spell out the binary layouts, and a change of format has to change
 * them too.
 */
#include "recognition/engine/convert/ModelConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, so a missing output fails the
    // comparison that follows.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Appends each value in the host's byte order with no padding. T is named at the call so that a
// literal such as 1 takes two bytes and not four.
template <typename T>
std::string le(std::initializer_list<T> values) {
    std::string out;
    for (const T v : values) {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    return out;
}

// Gives zeros when the range runs past the end, so check the size before trusting an expected
// zero. The copy also copes with unaligned offsets, such as 4-byte scores at offset 22.
template <typename T>
std::vector<T> valuesAt(const std::string& bytes, size_t offset, size_t count) {
    std::vector<T> out(count);
    if (offset + count * sizeof(T) <= bytes.size()) {
        std::memcpy(out.data(), bytes.data() + offset, count * sizeof(T));
    }
    return out;
}

class ConvertTest : public ::testing::Test {
protected:
    const char* folder() const { return folder_.c_str(); }
    fs::path operator/(const char* name) const { return dir_ / name; }

    zoq::test::TempDir dir_;
    // Declared after dir_ because members are initialised in that order and this one reads dir_.
    std::string folder_ = dir_.path().string();
};

TEST_F(ConvertTest, WordsAndAllographsBecomeVersionedBigEndianImages) {
    writeBytes(*this / "words", "3\na\nb\nc\n");
    writeBytes(*this / "algrph", "4\na 1 0\nb 2 1 3\nc 1 2\n");
    ASSERT_EQ(FileToMMF(folder()), 0);
    // The explicit lengths keep the embedded zero bytes. Here 9 is a 4-byte version, a 2-byte
    // count and three characters; the 20 below is 4 + 2, three 2-byte variant counts and four
    // 2-byte lexeme numbers.
    EXPECT_EQ(readBytes(*this / "words.mmf"), std::string("\0\0\0\1\0\3abc", 9));
    EXPECT_EQ(readBytes(*this / "algrph.mmf"), std::string("\0\0\0\1\0\4"
                                                           "\0\1\0\2\0\1"
                                                           "\0\0\0\1\0\3\0\2",
                                                           20));
}

TEST_F(ConvertTest, LexemeLengthsBecomeIntAndDoubleRows) {
    writeBytes(*this / "words", "1\na\n");
    writeBytes(*this / "algrph", "1\na 1 0\n");
    writeBytes(*this / "lxlen", "2 4 -5 -7 -9\n");
    zoq::test::LogCapture log;
    ASSERT_EQ(FileToMMF(folder()), 0);
    EXPECT_TRUE(log.contains("MaxFrames=4, MinFrames=2\n"));

    const std::string ints = readBytes(*this / "lxlen.int");
    // The 8 bytes are MaxFrames, MinFrames and the one lexeme's minimum and maximum. Its row has
    // cells for 0 to 4 frames; 0 and 1 lie below the minimum and hold the floor.
    ASSERT_EQ(ints.size(), 8u + 5 * 4);
    EXPECT_EQ(valuesAt<uint16_t>(ints, 0, 4), (std::vector<uint16_t>{4, 2, 2, 4}));
    EXPECT_EQ(valuesAt<int32_t>(ints, 8, 5),
              (std::vector<int32_t>{-1000000, -1000000, -5, -7, -9}));
    const std::string doubles = readBytes(*this / "lxlen.flt");
    ASSERT_EQ(doubles.size(), 8u + 5 * 8);
    // Above the floor the doubles are the integers divided by 64: -5 / 64 = -0.078125.
    EXPECT_EQ(valuesAt<double>(doubles, 8, 5),
              (std::vector<double>{-1e306, -1e306, -0.078125, -0.109375, -0.140625}));
}

TEST_F(ConvertTest, LexemeLengthRowsKeepTheirAllocatedWidth) {
    // Two lexemes, but the characters name only one: the first pass sees
    // MaxFrames 2, the second a line reaching 6.
    writeBytes(*this / "words.mmf", std::string("\0\0\0\1\0\1a", 7));
    writeBytes(*this / "algrph.mmf", std::string("\0\0\0\1\0\2\0\1\0\0", 10));
    writeBytes(*this / "lxlen", "1 2 -1 -2\n5 6 -3 -4 -1000001\n");
    ASSERT_EQ(WDReadLexlengthRange((*this / "lxlen").c_str(), folder(), 1), REC_SUCCESS);
    const std::string ints = readBytes(*this / "lxlen.int");
    ASSERT_EQ(valuesAt<uint16_t>(ints, 0, 1)[0], 2);
    ASSERT_EQ(ints.size(), 4u + 2 * 2 * 2 + 2 * 3 * 4);
    // Minimums come first, then maximums: the second lexeme's 6 is cut to the row width of 2,
    // while its minimum stays 5.
    EXPECT_EQ(valuesAt<uint16_t>(ints, 4, 4), (std::vector<uint16_t>{1, 5, 2, 2}));
}

TEST_F(ConvertTest, LexemeLengthFailures) {
    writeBytes(*this / "words.mmf", std::string("\0\0\0\1\0\1a", 7));
    writeBytes(*this / "algrph.mmf", std::string("\0\0\0\1\0\1\0\1\0\0", 10));
    const struct {
        const char* text;
        int32_t status;
    } cases[] = {
        {"", 1},                 // a missing line
        {"2 4 -5 -7\n", 1},      // too short
        {"4 2\n", 1},            // M below m
        {"1 70000 1\n", 1},      // beyond any frame count
        {"1 1 x\n", 1},          // not a number
        {"1 1 -3\nextra\n", 0},  // lines beyond the lexemes are ignored
    };
    for (const auto& c : cases) {
        writeBytes(*this / "lxlen", c.text);
        EXPECT_EQ(WDReadLexlengthRange((*this / "lxlen").c_str(), folder(), 1), c.status) << c.text;
    }
    EXPECT_EQ(WDReadLexlengthRange((*this / "missing").c_str(), folder(), 1), REC_FILE_ERROR);
}

// The score is the value times 64 with the fraction dropped: -0.999 gives -63.936 and so -63, and
// 0.01 gives 0. A result above zero, or one below the floor, becomes -32768.
TEST(FenoneTransitionTest, ScoresAreTruncatedAndNeverPositive) {
    zoq::test::LogCapture log;
    const struct {
        double probability;
        int32_t score;
    } cases[] = {{0.5, -32768}, {0.01, 0},         {-0.5, -32},
                 {-0.999, -63}, {-1000.0, -32768}, {-1e300, -32768}};
    for (const auto& c : cases) {
        EXPECT_EQ(FenoneTransitionScore(c.probability), c.score) << c.probability;
    }
    EXPECT_TRUE(log.contains("Bad State Trans, fTemp = 0.500000 iTemp = 32\n"));
}

TEST_F(ConvertTest, FenonesKeepTheirValuesAndScoreTheirTransitions) {
    writeBytes(*this / "params", "set CB_ACTIVE = (0)\n");
    writeBytes(*this / "fen0", le<uint16_t>({1, 7, 8, 9, 0}) + le<double>({-0.5, 0.01, 0.5}));
    ASSERT_EQ(FileToMMF(folder()), 0);
    const std::string out = readBytes(*this / "fen0.int");
    // A 2-byte count, three zeroed 4-byte words, four 2-byte values and three 4-byte scores.
    ASSERT_EQ(out.size(), 2u + 12 + 8 + 12);
    EXPECT_EQ(valuesAt<uint32_t>(out, 2, 3), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(valuesAt<uint16_t>(out, 14, 4), (std::vector<uint16_t>{7, 8, 9, 0}));
    EXPECT_EQ(valuesAt<int32_t>(out, 22, 3), (std::vector<int32_t>{-32, 0, -32768}));

    // A prototype list stops the conversion and writes nothing.
    fs::remove(*this / "fen0.int");
    writeBytes(*this / "fen0", le<uint16_t>({1, 7, 8, 9, 2, 5}));
    EXPECT_EQ(ConvertFenoneFile(folder(), 0), REC_FILE_ERROR);
    // The earlier output was removed first, so its absence shows that the refused call wrote
    // nothing.
    EXPECT_FALSE(fs::exists(*this / "fen0.int"));
}

TEST_F(ConvertTest, BaseformRecordsAreRearranged) {
    writeBytes(*this / "basf", le<uint16_t>({1}) + "0123456789" +
                                   le<uint16_t>({0x1111, 3, 0xDDDD, 0x2222, 5, 6, 7}));
    // The 3 is the number of states. It moves to the front, 0x1111 and 0x2222 swap order, and
    // 0xDDDD is dropped.
    ASSERT_EQ(ConvertBaseformFile(folder()), REC_SUCCESS);
    const std::string expected = le<uint16_t>({1}) + std::string(4, '\0') +
                                 le<uint16_t>({3, 0x2222, 0x1111}) + "0123456789" +
                                 le<uint16_t>({5, 6, 7});
    EXPECT_EQ(readBytes(*this / "basf.mmf"), expected);

    // A state list running past the end.
    writeBytes(*this / "basf",
               le<uint16_t>({1}) + "0123456789" + le<uint16_t>({0x1111, 30, 0xDDDD, 0x2222, 5}));
    EXPECT_EQ(ConvertBaseformFile(folder()), REC_FILE_ERROR);
    // The record claims 30 states and holds one; the image of the previous run must survive the
    // refusal.
    EXPECT_EQ(readBytes(*this / "basf.mmf"), expected);
}

TEST_F(ConvertTest, AMissingInputSkipsItsStep) {
    writeBytes(*this / "basf", le<uint16_t>({0}));
    writeBytes(*this / "words", "2\na\n");  // short
    zoq::test::LogCapture log;
    // A step that fails shows only in the files left behind, not in the return value.
    EXPECT_EQ(FileToMMF(folder()), 0);
    EXPECT_TRUE(fs::exists(*this / "basf.mmf"));
    EXPECT_FALSE(fs::exists(*this / "words.mmf"));
    EXPECT_FALSE(fs::exists(*this / "algrph.mmf"));
    EXPECT_TRUE(log.contains("Done.\n"));
}

}  // namespace
