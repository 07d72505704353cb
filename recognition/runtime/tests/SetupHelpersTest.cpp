/*
 * Tests the setup helpers: finding a name and value in an attribute line, splitting a data
 * directory specification, opening model files, and small file operations. The parsing tests run
 * tables of inputs against output variables filled with marker values, so an output the helper
 * fails to write shows up. The file tests build their input in a temporary directory, and whatever
 * a successful open returns is released with the matching drop call. The last test pins down entry
 * points that only report success.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/runtime/SetupHelpers.h"

namespace zoq::rec::test {
namespace {

// A value position of 0 means that no value was found; it cannot be mistaken for a real one, as a
// value follows at least a name and a separator in these cases.
struct AttribCase {
    const char* text;
    uint32_t nameLength;
    uint32_t valuePosition;
};

// In "LogStrokes = /tmp/strokes.log" the name ends at 10, and skipping the blanks and the equals
// sign leads to 13. A blank alone also separates, a newline ends the search, and "x=" gives 2, the
// position of the terminator.
TEST(SetupHelpers, AttributeNameAndValuePositions) {
    const AttribCase cases[] = {
        {"MarrinMode=d", 10, 11},
        {"LogStrokes = /tmp/strokes.log", 10, 13},
        {"TrainMode", 9, 0},
        {"x=", 1, 2},
        {"Name\nrest", 4, 0},
        {"Key value", 3, 4},
        {"", 0, 0},
    };
    for (const AttribCase& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t length = 99;
        uint32_t position = 99;
        EXPECT_EQ(SUGetAttribPos(c.text, &length, &position), REC_SUCCESS);
        EXPECT_EQ(length, c.nameLength);
        EXPECT_EQ(position, c.valuePosition);
    }
    uint32_t length = 0;
    uint32_t position = 0;
    EXPECT_EQ(SUGetAttribPos(nullptr, &length, &position), REC_INVALID_ARGUMENT);
}

// Holds the expected status, 0 or -1, and the three fields as they stand after the call, including
// after a failure.
struct SpecCase {
    const char* spec;
    int32_t status;
    const char* first;
    const char* second;
    const char* third;
};

// A missing third field repeats the first, and text after the second semicolon is kept whole, so
// "p;u;x;y" ends in "x;y". When the second field is too long, the first stays filled while the
// other two are empty.
TEST(SetupHelpers, DataDirSpecificationSplitsIntoThreeFields) {
    const SpecCase cases[] = {
        {"/d/sys;al", 0, "/d/sys", "al", "/d/sys"},
        {"p;u;x;y", 0, "p", "u", "x;y"},
        {"only", 0, "only", "", "only"},
        {"a;;c", 0, "a", "", "c"},
        {"", -1, "", "", ""},
        {"1234567;u", -1, "", "", ""},  // seven characters in eight bytes
        {"123456;u", 0, "123456", "u", "123456"},
        {"p;1234567", -1, "p", "", ""},
    };
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.spec);
        char first[8] = "old";
        char second[8] = "old";
        char third[8] = "old";
        EXPECT_EQ(SUParseDataDirSpec(c.spec, first, 8, second, 8, third, 8), c.status);
        EXPECT_STREQ(first, c.first);
        EXPECT_STREQ(second, c.second);
        EXPECT_STREQ(third, c.third);
    }
}

// A null buffer drops only its own field: the later fields are still found at their places in the
// text.
TEST(SetupHelpers, NullBuffersAreSkipped) {
    char first[16];
    char second[16];
    EXPECT_EQ(SUParseDataDirSpec("a;b;c", first, 16, second, 16, nullptr, 0), 0);
    EXPECT_STREQ(second, "b");
    char third[16];
    EXPECT_EQ(SUParseDataDirSpec("a;b;c", nullptr, 0, nullptr, 0, third, 16), 0);
    EXPECT_STREQ(third, "c");
    EXPECT_EQ(SUParseDataDirSpec(nullptr, first, 16, nullptr, 0, nullptr, 0), -1);
}

class SetupFiles : public ::testing::Test {
protected:
    // Makes a file of the given number of zero bytes. The stream is a temporary, so the file is
    // closed before its path is returned.
    std::string write(const char* name, size_t size) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << std::string(size, '\0');
        return path.string();
    }
    zoq::test::TempDir dir_;
};

TEST_F(SetupFiles, OpenMMFChecksTheRecordSize) {
    MmfHandle image{};
    ASSERT_EQ(MMFCreate(nullptr, nullptr, &image, 100, 3, 1), REC_SUCCESS);
    const std::string path = (dir_ / "model.mmf").string();
    // With no folder given, the name is used as the whole path.
    ASSERT_EQ(MMFSave(nullptr, path.c_str(), &image), REC_SUCCESS);
    MMFDrop(nullptr, nullptr, &image);

    // The expected record size must equal the unit size of 100 stored in the image. A size of 0 is
    // refused as a bad argument, not as a mismatch.
    EXPECT_EQ(SUOpenMMF(path.c_str(), &image, 64, 0), REC_IMAGE_SIZE_MISMATCH);
    EXPECT_EQ(SUOpenMMF(path.c_str(), &image, 0, 0), REC_INVALID_ARGUMENT);
    ASSERT_EQ(SUOpenMMF(path.c_str(), &image, 100, 5), REC_SUCCESS);
    EXPECT_EQ(image.header[8], 'A');
    MMFDrop(nullptr, nullptr, &image);

    const std::string shortFile = write("short.mmf", 100);
    // A file too short for the header is reported as a size mismatch, while a missing file is a
    // file error and also prints a message.
    EXPECT_EQ(SUOpenMMF(shortFile.c_str(), &image, 4, 0), REC_IMAGE_SIZE_MISMATCH);
    testing::internal::CaptureStdout();
    const std::string missing = (dir_ / "missing.mmf").string();
    EXPECT_EQ(SUOpenMMF(missing.c_str(), &image, 100, 0), REC_FILE_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Could not open file " + missing + "\n");
}

TEST_F(SetupFiles, OpenMMFSReadsTheWholeFile) {
    const std::string path = write("plain", 300);
    void* buffer = nullptr;
    FILE* stream = nullptr;
    ASSERT_EQ(SUOpenMMFS(&buffer, path.c_str(), &stream), REC_SUCCESS);
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(stream, nullptr);
    MMFSDrop(buffer);
    const std::string empty = write("empty", 0);
    // An empty file counts as an error, since there is nothing to read.
    EXPECT_EQ(SUOpenMMFS(&buffer, empty.c_str(), &stream), REC_FILE_ERROR);
}

TEST_F(SetupFiles, CopyInfoAndDirectories) {
    const auto source = dir_ / "source";
    std::ofstream(source, std::ios::binary) << "contents";
    const auto target = dir_ / "target";
    // Longer than the source, so bytes left over from the old target would show in the comparison.
    std::ofstream(target, std::ios::binary) << "older, longer contents";
    ASSERT_EQ(FileCopy(source.c_str(), target.c_str()), REC_SUCCESS);
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "contents");
    EXPECT_EQ(FileCopy((dir_ / "none").c_str(), target.c_str()), REC_FILE_ERROR);

    FileInfo info{};
    ASSERT_EQ(FileInfoGet(source.c_str(), &info), REC_SUCCESS);
    EXPECT_EQ(info.size, 8u);
    // The bound depends on the system clock, because the source file was written just before.
    EXPECT_GE(info.modified.year, 126);  // years since 1900
    EXPECT_LE(info.modified.month, 11);
    EXPECT_EQ(info.modifiedAgain.second, info.modified.second);
    EXPECT_EQ(FileInfoGet((dir_ / "none").c_str(), &info), REC_FILE_ERROR);

    const auto folder = dir_ / "made";
    EXPECT_EQ(MakeDirectory(folder.c_str()), REC_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(MakeDirectory(folder.c_str()), REC_FILE_ERROR);              // exists already
    // Only the last folder of a path is created, so a missing parent makes the call fail.
    EXPECT_EQ(MakeDirectory((dir_ / "a" / "b").c_str()), REC_FILE_ERROR);  // no parents
}

TEST(SetupHelpers, EntryPointsThatDoNothing) {
    EXPECT_EQ(RefreshWindow(), 0);
    EXPECT_EQ(CreateSem(1, 2), 0);
    EXPECT_EQ(LockSem(nullptr), 0);
    EXPECT_EQ(UnlockSem(), 0);
    testing::internal::CaptureStdout();
    // The captured output must be empty: the call accepts a format but prints nothing.
    EXPECT_EQ(Debugf("%s", "quiet"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace zoq::rec::test
