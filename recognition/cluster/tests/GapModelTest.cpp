#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/cluster/GapModel.h"
#include "recognition/cluster/tests/ClusterFixture.h"

namespace zoq::rec::cluster::test {
namespace {

std::string modelBytes(int16_t threshold, const char* version = "1.0   \n") {
    std::string bytes(CL_GAP_FILE_SIZE, '\0');
    std::memcpy(bytes.data(), "Gap    \n", 8);
    std::memcpy(bytes.data() + 8, version, std::strlen(version) + 1);
    bytes[816] = static_cast<char>(threshold & 0xFF);
    bytes[817] = static_cast<char>((threshold >> 8) & 0xFF);
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class GapModel : public ::testing::Test {
protected:
    // Reads the model for the data-directory value "system;user".
    int32_t read(int16_t& threshold) {
        ClOpenContext open{};
        const std::string value = system_.string() + ";" + user_.string();
        std::strncpy(open.dataDir, value.c_str(), CL_PATH_SIZE - 1);
        std::strncpy(open.secondField, user_.c_str(), CL_PATH_SIZE - 1);
        open.gapThreshold = 99;
        const int32_t status = ClReadGapModel(open);
        threshold = open.gapThreshold;
        return status;
    }

    zoq::test::TempDir dir_;
    std::filesystem::path system_ = dir_ / "system";
    std::filesystem::path user_ = dir_ / "user";
};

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
        EXPECT_EQ(static_cast<ClComponent*>(c.component())->openCount, 0);
    }  // the component terminates
    writeFile(system_ / "gap.probs", modelBytes(33));
    Component c(system_.string() + ";" + user_.string());
    ASSERT_EQ(c.openStatus(), REC_SUCCESS);
    EXPECT_EQ(static_cast<ClOpenContext*>(c.open())->gapThreshold, 33);
}

}  // namespace
}  // namespace zoq::rec::cluster::test
