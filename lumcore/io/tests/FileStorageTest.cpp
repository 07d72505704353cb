/*
 * Checks which streams a FileStorage hands out and what it leaves on disk, working in a fresh
 * temporary folder for each test. The tests prepare files, ask for a stream, close it by resetting
 * its pointer and then look at the folder itself. Counting the folder's entries shows whether the
 * trial file used to test for write access was removed again. Failure looks different on the two
 * sides: input gives a stream in the failed state, output gives null.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lumcore/io/FileStorage.h"
#include "platform/testing/TempDir.h"
#include "platform/testing/Unprivileged.h"

namespace Lumora {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty asks fs::exists().
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct FileStorageTest : ::testing::Test {
    zoq::test::TempDir dir;
    std::string name(const char* file) const { return (dir / file).string(); }
    // Counts everything directly in the folder, symbolic links and leftover files included, but
    // does not go into subfolders.
    int entries() const {
        return static_cast<int>(std::distance(fs::directory_iterator(dir.path()), {}));
    }
};

TEST_F(FileStorageTest, MissingFileGivesAFailedInputStream) {
    FileStorage storage(name("missing.nbk"));
    auto in = storage.createInputStream();
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(in->fail());
    EXPECT_TRUE(storage.supportsIncrementalUpdate());
}

TEST_F(FileStorageTest, OutputOnAMissingFileCreatesIt) {
    FileStorage storage(name("new.nbk"));
    auto out = storage.createOutputStream();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->good());
    // Destroying the stream closes the file, so what follows sees the final state on disk.
    out.reset();
    EXPECT_TRUE(fs::exists(dir / "new.nbk"));
    EXPECT_EQ(entries(), 1);
}

TEST_F(FileStorageTest, OutputOnAnExistingFileKeepsItsBytes) {
    spit(dir / "work.nbk", "0123456789");
    FileStorage storage(name("work.nbk"));
    auto out = storage.createOutputStream();
    ASSERT_NE(out, nullptr);
    // Only the two bytes at offset 2 may change. Opening with truncation would lose the rest of
    // the digits.
    out->seekp(2);
    out->write("AB", 2);
    out.reset();
    EXPECT_EQ(slurp(dir / "work.nbk"), "01AB456789");
}

TEST_F(FileStorageTest, UnwritableFolderGivesNullAndLeavesNoProbe) {
    spit(dir / "work.nbk", "data");
    // The superuser is not held back by permission bits, so the check has to run without
    // privileges. Its outcome comes back as a number and is asserted outside.
    const int result = zoq::test::runUnprivileged(dir.path(), [&] {
        // With read and execute only, the existing file can still be reached but no new one can be
        // created in the folder, and that alone must give null.
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        FileStorage storage(name("work.nbk"));
        return storage.createOutputStream() == nullptr ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    // Write access comes back before the folder is counted and later removed.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(entries(), 1);
}

TEST_F(FileStorageTest, MissingFolderOrFileAsFolderGivesNull) {
    spit(dir / "plain", "not a folder");
    // The first path goes through folders that do not exist, the second uses a regular file as a
    // folder. The count of one afterwards shows that no folder was created on the way.
    for (const char* file : {"no/such/folder/work.nbk", "plain/work.nbk"}) {
        FileStorage storage(name(file));
        EXPECT_EQ(storage.createOutputStream(), nullptr) << file;
    }
    EXPECT_EQ(entries(), 1);
}

TEST_F(FileStorageTest, ProbeSkipsTakenNamesAndRemovesItsFile) {
    spit(dir / "$$$0$$$.nbk", "taken");
    // The link points to nothing. Creating a file through it would make "elsewhere" appear, so a
    // name held by a dangling link has to count as taken.
    fs::create_symlink(dir / "elsewhere", dir / "$$$1$$$.nbk");
    FileStorage storage(name("work.nbk"));
    auto out = storage.createOutputStream();
    ASSERT_NE(out, nullptr);
    out.reset();
    EXPECT_EQ(slurp(dir / "$$$0$$$.nbk"), "taken");
    EXPECT_TRUE(fs::is_symlink(dir / "$$$1$$$.nbk"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir / "$$$2$$$.nbk"));
    // The two taken names and work.nbk itself remain.
    EXPECT_EQ(entries(), 3);
}

TEST_F(FileStorageTest, RenameTouchesNothingOnDisk) {
    spit(dir / "a.nbk", "A");
    spit(dir / "b.nbk", "B");
    FileStorage storage(name("a.nbk"));
    // Opened before the rename, this stream must go on reading the old file, while streams created
    // afterwards use the new name.
    auto before = storage.createInputStream();
    EXPECT_TRUE(storage.rename(name("b.nbk")));
    EXPECT_EQ(storage.getName(), name("b.nbk"));
    EXPECT_EQ(slurp(dir / "a.nbk"), "A");
    auto in = storage.createInputStream();
    EXPECT_EQ(in->get(), 'B');
    EXPECT_EQ(before->get(), 'A');
}

// The storage is destroyed before anything is written, so the stream must not depend on it.
TEST_F(FileStorageTest, StreamsOutliveTheStorage) {
    std::unique_ptr<std::ostream> out;
    {
        FileStorage storage(name("kept.nbk"));
        out = storage.createOutputStream();
    }
    ASSERT_NE(out, nullptr);
    *out << "still open";
    out.reset();
    EXPECT_EQ(slurp(dir / "kept.nbk"), "still open");
}

}  // namespace
}  // namespace Lumora
