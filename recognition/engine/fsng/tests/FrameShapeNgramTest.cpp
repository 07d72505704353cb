/*
 * Checks the parameter lookup, the reader and the scorer against n-gram files built in memory.
 * FsngFile assembles the bytes tag by tag, and the fixture writes them to a temporary folder and
 * reads them back into a model that lives in the fixture's heaps. The scoring tests then compare
 * running scores with sums worked out by hand, and the last test feeds damaged files and checks
 * status and log text. Sections are written in the order they are called, and the dimensions must
 * come before any table.
 */
#include "recognition/engine/fsng/FrameShapeNgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

// Builds an "fsng.int" file section by section.
class FsngFile {
public:
    // Each file opens with the four magic bytes, a zero-terminated text and two 32-bit words; the
    // tagged sections follow.
    FsngFile() {
        bytes_ = "#FSG";
        bytes_ += "a model";
        bytes_ += '\0';
        u32(0);
        u32(0);
    }
    FsngFile& u32(uint32_t v) {
        bytes_.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    FsngFile& value(uint32_t tag, int32_t v) { return u32(tag).u32(static_cast<uint32_t>(v)); }
    // A length byte of 0 stands for a histogram that is not there, yet it still takes its place in
    // the table.
    FsngFile& absent() {
        bytes_ += '\0';
        return *this;
    }
    // The length is a single byte, so a histogram built here can hold at most 255 scores.
    FsngFile& histogram(const std::vector<int32_t>& values) {
        bytes_ += static_cast<char>(values.size());
        for (const int32_t v : values) {
            u32(static_cast<uint32_t>(v));
        }
        return *this;
    }
    void write(const std::string& path) const {
        std::ofstream(path, std::ios::binary)
            .write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    }
    std::string bytes_;
};

class FsngTest : public ::testing::Test {
protected:
    FsngTest() { MemCreateHeapIdDir(&heaps_); }
    ~FsngTest() override { MemDestroyHeapIdDir(&heaps_); }

    // Each call overwrites the same file and replaces model_; earlier models stay in the heaps
    // until the fixture is destroyed.
    int32_t read(const FsngFile& file) {
        file.write(path_);
        return FSReadNGrams(path_.c_str(), &heaps_, &model_);
    }

    // One character (B = 1), two shapes (A = 2), default -7, shape prior {1, 2}.
    static FsngFile base() {
        FsngFile f;
        f.value(1024, 1).value(2048, 2).value(16384, -7);
        f.u32(8192).histogram({1, 2});
        return f;
    }

    zoq::test::TempDir dir_;
    std::string path_ = (dir_ / "fsng.int").string();
    MemDirectory heaps_{};
    FSNgramModel* model_ = nullptr;
};

TEST(FSSetNGramTypeTest, MapsTheParameterToTheModelType) {
    const struct {
        const char* value;
        uint32_t type;
        uint8_t optional;
    } cases[] = {{"xT", 64, 1}, {"S2", 36, 0}, {"BS", 36, 0}, {"B", 32, 0},
                 {"u", 16, 0},  {"", 0, 0},    {"X", 0, 1},   {"Q", 32, 0}};
    for (const auto& c : cases) {
        zoq::test::TempDir dir;
        std::ofstream(dir / "params") << "set FSNGRAM = " << c.value << "\n";
        uint8_t optional = 0;
        // Starting from 99 shows that the empty value really writes 0 and does not just leave the
        // output alone.
        uint32_t type = 99;
        FSSetNGramType(dir.path().c_str(), &optional, &type);
        EXPECT_EQ(type, c.type) << c.value;
        EXPECT_EQ(optional, c.optional) << c.value;
    }
}

TEST_F(FsngTest, TrigramFallsBackToBigramUnigramAndDefault) {
    // Trigram: 2 x 2 x 1 histograms, only (s2 0, s1 0) present. Bigram: only s1 1.
    FsngFile f = base();
    f.u32(16).histogram({100, 200});
    f.u32(17).histogram({10, 20});
    // Tag 33 is the table for the second frame and tag 34 the one for later frames, so the two
    // hold different scores to show which was read.
    f.u32(33).histogram({30, 40}).histogram({50, 60});
    f.u32(34).absent().histogram({70, 80});
    f.u32(66).histogram({1000, 2000}).absent().absent().absent();
    ASSERT_EQ(read(f), REC_SUCCESS);

    const struct {
        std::vector<uint16_t> shapes;  // s2, s1, s0
        int32_t expected;              // added to a running score of 5
    } cases[] = {
        {{0, 0, 1}, 2000 - 2},  // the trigram
        {{0, 1, 0}, 70 - 1},    // no trigram: the bigram at s1 1
        {{1, 0, 1}, 200 - 2},   // neither: the unigram
    };
    // The score of shape s0 in the chosen histogram is added and its shape prior taken off: for
    // {0, 0, 1} that is 5 + 2000 - 2 = 2003.
    for (const auto& c : cases) {
        int32_t running = 5;
        FSDistanceNGramOK(FS_NGRAM_TRIGRAM, model_, &running, 0, 2, c.shapes.data() + 2);
        EXPECT_EQ(running, 5 + c.expected);
    }
    int32_t running = 5;
    const uint16_t first[] = {1};
    FSDistanceNGramOK(FS_NGRAM_TRIGRAM, model_, &running, 0, 0, first);
    EXPECT_EQ(running, 20 - 2);  // reset, then the first-frame histogram
    // At position 1 the previous shape 1 picks the second histogram {50, 60}, and shape 0 picks
    // 50, less its prior of 1.
    const uint16_t second[] = {1, 0};
    FSDistanceNGramOK(FS_NGRAM_TRIGRAM, model_, &running, 0, 1, second + 1);
    EXPECT_EQ(running, 18 + 50 - 1);
}

TEST_F(FsngTest, WithoutHistogramsTheDefaultScoreIsUsedAndTheFloorHolds) {
    FsngFile f = base();
    f.u32(16).absent();
    ASSERT_EQ(read(f), REC_SUCCESS);
    const uint16_t shapes[] = {0, 0, 1};
    int32_t running = 0;
    FSDistanceNGramOK(FS_NGRAM_BIGRAM, model_, &running, 0, 2, shapes + 2);
    EXPECT_EQ(running, -7 - 2);

    // The sum would be -1200000002, which still fits 32 bits but lies under the floor.
    model_->defaultScore = -600000000;
    running = -600000000;
    FSDistanceNGramOK(FS_NGRAM_BIGRAM, model_, &running, 0, 2, shapes + 2);
    EXPECT_EQ(running, FS_NGRAM_FLOOR);
}

TEST_F(FsngTest, DamagedFilesAreRefused) {
    zoq::test::LogCapture log;
    FsngFile badMagic;
    badMagic.bytes_[1] = 'X';
    EXPECT_EQ(read(badMagic), 1);
    EXPECT_TRUE(log.contains("Wrong magic number in n-gram file.\n"));

    FsngFile tableFirst;
    tableFirst.u32(16).histogram({1});
    tableFirst.value(1024, 1).value(2048, 1);
    EXPECT_EQ(read(tableFirst), 1);

    FsngFile unknown = base();
    unknown.u32(12345);
    EXPECT_EQ(read(unknown), 1);
    EXPECT_TRUE(log.contains("Unknown tag type in NGram file 12345.\n"));

    FsngFile shortValue = base();
    shortValue.u32(16384);
    EXPECT_EQ(read(shortValue), REC_FILE_ERROR);

    // A huge trigram table in a small file.
    FsngFile huge;
    // The dimensions call for 65536 x 65536 x 65536 histograms while one byte follows, so the
    // reader has to fail on the missing data and not on memory.
    huge.value(1024, 65536).value(2048, 65536).u32(66).absent();
    EXPECT_EQ(read(huge), 1);

    FsngFile shortHistogram = base();
    // The length byte promises two scores, eight bytes, and only one byte follows.
    shortHistogram.u32(16).bytes_ += "\x02\x01";
    EXPECT_EQ(read(shortHistogram), 1);
    EXPECT_EQ(model_, nullptr);

    EXPECT_EQ(FSReadNGrams((dir_ / "missing").c_str(), &heaps_, &model_), 1);
}

}  // namespace
