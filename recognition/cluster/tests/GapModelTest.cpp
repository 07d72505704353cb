/*
 * Checks how the gap model file is read, built and written, and the smoothing function. A file
 * holds an eight-byte name, an eight-byte version, 16-bit scores and a 16-bit threshold at byte
 * 816. The fixture points the data directory at a system and a user folder inside a temporary one;
 * the user folder's file takes precedence. Writing happens when a component that was marked as
 * training is freed, so those tests close a scope first and look at the file afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/cluster/GapModel.h"
#include "recognition/cluster/tests/ClusterFixture.h"

namespace zoq::rec::cluster::test {
namespace {

std::string modelBytes(int16_t threshold, const char* version = "1.0   \n") {
    std::string bytes(CL_GAP_FILE_SIZE, '\0');
    // The name fills its eight bytes without a terminator. The version is seven characters, and
    // copying its terminator too fills bytes 8 to 15.
    std::memcpy(bytes.data(), "Gap    \n", 8);
    std::memcpy(bytes.data() + 8, version, std::strlen(version) + 1);
    // The threshold is stored low byte first: -7 becomes F9, then FF.
    bytes[816] = static_cast<char>(threshold & 0xFF);
    bytes[817] = static_cast<char>((threshold >> 8) & 0xFF);
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so a reader that comes next
    // finds the whole content.
    std::ofstream(path, std::ios::binary) << bytes;
}

class GapModel : public ::testing::Test {
protected:
    // Reads the model for the data-directory value "system;user".
    int32_t read(int16_t& threshold) {
        // Starting from zeros keeps both paths terminated, since strncpy is held to one character
        // less than the field.
        ClOpenContext open{};
        const std::string value = system_.string() + ";" + user_.string();
        std::strncpy(open.dataDir, value.c_str(), CL_PATH_SIZE - 1);
        std::strncpy(open.secondField, user_.c_str(), CL_PATH_SIZE - 1);
        // A value that no test expects, so a threshold of 0 afterwards shows that the reader reset
        // it.
        open.gapThreshold = 99;
        const int32_t status = ClReadGapModel(open);
        threshold = open.gapThreshold;
        return status;
    }

    // Must stay the first member, because the two paths below are built from it.
    zoq::test::TempDir dir_;
    std::filesystem::path system_ = dir_ / "system";
    std::filesystem::path user_ = dir_ / "user";
};

// A missing file is no failure: the read succeeds and the threshold is 0. A file that is present
// but malformed fails.
TEST_F(GapModel, NoFileMeansNoModel) {
    int16_t threshold = 0;
    EXPECT_EQ(read(threshold), REC_SUCCESS);
    EXPECT_EQ(threshold, 0);
}

TEST_F(GapModel, TheUserFolderWinsOverTheSystemFolder) {
    writeFile(system_ / "gap.probs", modelBytes(41));
    int16_t threshold = 0;
    EXPECT_EQ(read(threshold), REC_SUCCESS);
    EXPECT_EQ(threshold, 41);
    writeFile(user_ / "gap.probs", modelBytes(-7) + "trailing bytes are not read");
    EXPECT_EQ(read(threshold), REC_SUCCESS);
    EXPECT_EQ(threshold, -7);
}

TEST_F(GapModel, ShortOrForeignFilesAreRefused) {
    // One byte too few, another version, another name and an empty file. Each fails and still
    // clears the threshold.
    const std::string cases[] = {
        modelBytes(41).substr(0, CL_GAP_FILE_SIZE - 1),
        modelBytes(41, "1.1   \n"),
        "Gip" + modelBytes(41).substr(3),
        "",
    };
    for (const std::string& bytes : cases) {
        writeFile(user_ / "gap.probs", bytes);
        int16_t threshold = 0;
        EXPECT_EQ(read(threshold), REC_INVALID_ARGUMENT) << bytes.size();
        EXPECT_EQ(threshold, 0);
    }
}

TEST_F(GapModel, AFailedReadFailsTheOpenAndLeavesTheComponentFree) {
    writeFile(system_ / "gap.probs", modelBytes(41, "2.0   \n"));
    {
        Component c(system_.string());
        EXPECT_EQ(c.openStatus(), REC_INVALID_ARGUMENT);
        // The failed open is not counted, so the component can still be terminated at the end of
        // the scope.
        EXPECT_EQ(static_cast<ClComponent*>(c.component())->openCount, 0);
    }  // the component terminates
    writeFile(system_ / "gap.probs", modelBytes(33));
    Component c(system_.string() + ";" + user_.string());
    ASSERT_EQ(c.openStatus(), REC_SUCCESS);
    EXPECT_EQ(static_cast<ClOpenContext*>(c.open())->gapThreshold, 33);
}

}  // namespace
}  // namespace zoq::rec::cluster::test

namespace zoq::rec::cluster::test {
namespace {

// Intra-word gaps around bin 10, inter-word gaps around bin 50.
ClGapCounts learnedGaps(int32_t interCount) {
    ClGapCounts gaps{};
    for (int32_t bin = 5; bin <= 15; ++bin) {
        gaps.intraNorm[bin] = 50;
    }
    // Puts one gap in each of the 21 bins until the count runs out; 19 gaps fill bins 40 to 58.
    for (int32_t bin = 40; bin <= 60 && interCount > 0; ++bin, --interCount) {
        gaps.interNorm[bin] = 1;
    }
    // Deals what is left round the same bins. For 200 gaps, 179 remain after the first pass, so
    // bins 40 to 50 end with 10 and bins 51 to 60 with 9.
    for (int32_t bin = 40; interCount > 0; bin = bin == 60 ? 40 : bin + 1, --interCount) {
        ++gaps.interNorm[bin];
    }
    return gaps;
}

class GapModelWriter : public GapModel {
protected:
    std::filesystem::path userFile() const { return user_ / "gap.probs"; }
    std::string dataDir() const { return system_.string() + ";" + user_.string(); }
};

TEST_F(GapModelWriter, AWrittenModelIsWholeAndReadsBackItsThreshold) {
    std::filesystem::create_directories(user_);
    std::string bytes;
    int16_t x = 0;
    ASSERT_TRUE(ClGapModelBytes(learnedGaps(200), bytes, x));
    EXPECT_EQ(bytes.size(), CL_GAP_FILE_SIZE);
    // The threshold must separate the two groups: above the last intra-word bin, 15, and no higher
    // than the first inter-word bin, 40.
    EXPECT_GT(x, 15);
    EXPECT_LE(x, 40);
    for (size_t k = 16; k < 816; k += 2) {
        // Bytes 16 to 815 hold 400 scores, low byte first. The bytes go through uint8_t because a
        // negative char would spread its sign over the high byte.
        const auto score = static_cast<int16_t>(static_cast<uint8_t>(bytes[k]) |
                                                static_cast<uint8_t>(bytes[k + 1]) << 8);
        ASSERT_GE(score, -768) << k;
        ASSERT_LE(score, -1) << k;
    }
    {
        Component c(dataDir());
        // The counts go in after the component has opened, and the flag marks them as coming from
        // training; without it nothing is written.
        c.instance()->gaps = learnedGaps(200);
        c.instance()->trainingFlag = 1;
    }  // CLFree writes it
    ASSERT_TRUE(std::filesystem::exists(userFile()));
    EXPECT_EQ(std::filesystem::file_size(userFile()), CL_GAP_FILE_SIZE);
    int16_t threshold = 0;
    EXPECT_EQ(read(threshold), REC_SUCCESS);
    EXPECT_EQ(threshold, x);
}

TEST_F(GapModelWriter, TooFewGapsOrNoTrainingWriteNothing) {
    std::filesystem::create_directories(user_);
    std::string bytes;
    int16_t x = 0;
    // 19 inter-word gaps are too few, although there are 550 intra-word ones.
    EXPECT_FALSE(ClGapModelBytes(learnedGaps(19), bytes, x));
    EXPECT_FALSE(ClGapModelBytes(ClGapCounts{}, bytes, x));
    // An existing model with threshold 33 shows whether either component below has overwritten it.
    writeFile(userFile(), modelBytes(33));
    {
        Component c(dataDir());
        c.instance()->gaps = learnedGaps(19);
        c.instance()->trainingFlag = 1;
    }
    {
        Component c(dataDir());
        c.instance()->gaps = learnedGaps(200);  // not from a training run
    }
    int16_t threshold = 0;
    EXPECT_EQ(read(threshold), REC_SUCCESS);
    EXPECT_EQ(threshold, 33);  // the old model stays
}

TEST_F(GapModelWriter, WithoutAUserFolderTheSystemFolderIsWritten) {
    std::filesystem::create_directories(system_);
    {
        // The data directory names a single folder here, so the model goes there.
        Component c(system_.string());
        c.instance()->gaps = learnedGaps(200);
        c.instance()->trainingFlag = 1;
    }
    EXPECT_TRUE(std::filesystem::exists(system_ / "gap.probs"));
    EXPECT_FALSE(std::filesystem::exists(userFile()));
}

TEST(ClusterSmoothing, Smooth29KeepsAConstantAndMirrorsTheEnds) {
    std::vector<int32_t> flat(200, 70);
    ClSmooth29(flat.data(), 200);
    EXPECT_EQ(flat, std::vector<int32_t>(200, 70));
    std::vector<int32_t> spike(200, 0);
    // With this height the result at index 0 reads as a weight: the middle of the window counts
    // 629 parts in 8091. Had the end value been repeated outside the array, the spike would have
    // counted more than once.
    spike[0] = 8091;
    ClSmooth29(spike.data(), 200);
    EXPECT_EQ(spike[0], 629);  // the spike is its own mirror
    EXPECT_EQ(spike[14], 0);   // c_14 is negative: clamped
}

}  // namespace
}  // namespace zoq::rec::cluster::test
