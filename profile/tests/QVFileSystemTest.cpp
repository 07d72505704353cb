/*
 * Checks the path helpers of QVFileSystem, both those that only reshape text and those that touch
 * the disk. The text tests compare exact results, while the disk tests work in their own TempDir
 * and use std::filesystem as a second opinion on what happened. A refused operation is judged by
 * its return value and by what it leaves on disk. The last test steers the personal folder lookup
 * through environment variables and a hand-written user-dirs.dirs.
 */
#include "profile/QVFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;
using zoq::test::ScopedEnv;
using zoq::test::TempDir;

namespace {

// Read in binary mode so that bytes compare exactly. A file that cannot be opened gives an empty
// string, so absence has to be tested with fs::exists instead.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream dies at the end of the statement, which flushes and closes the file before
// the next call looks at it. Existing text is replaced; a missing parent directory is neither
// created nor reported.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(QVFileSystem, RemovesOnlyTrailingSeparators) {
    // The root gets no special treatment: "/" and "//" both end up empty. Leading separators stay,
    // as in "//a/b".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/dir//", "/home/dir"}, {"//", ""}, {"/", ""}, {"//a/b", "//a/b"}, {"", ""},
    };
    for (const auto& c : cases) {
        std::string path = c.in;
        QVFileSystem::RemoveTailingBackSlash(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(QVFileSystem, OnlyTheRootIsAFileSystem) {
    EXPECT_TRUE(QVFileSystem::IsFileSystem("/"));
    EXPECT_TRUE(QVFileSystem::IsFileSystem("///"));
    // This holds only if the ".." is resolved; looking for separators alone would reject it.
    EXPECT_TRUE(QVFileSystem::IsFileSystem("/tmp/.."));
    EXPECT_FALSE(QVFileSystem::IsFileSystem("/tmp"));
    EXPECT_FALSE(QVFileSystem::IsFileSystem(""));

    std::string root = "//";
    EXPECT_TRUE(QVFileSystem::AddBackSlashIfFileSystem(root));
    EXPECT_EQ(root, "/");
    std::string dir = "/tmp/";
    EXPECT_FALSE(QVFileSystem::AddBackSlashIfFileSystem(dir));
    EXPECT_EQ(dir, "/tmp/");
}

TEST(QVFileSystem, JoinsDirectoryAndName) {
    EXPECT_EQ(QVFileSystem::MakePathName("/home/dir/", "file.nbk"), "/home/dir/file.nbk");
    // An empty directory still contributes the separator, so the result is an absolute path.
    EXPECT_EQ(QVFileSystem::MakePathName("", "x"), "/x");
    // Trailing separators are dropped from both parts, but a leading one in the name is kept.
    EXPECT_EQ(QVFileSystem::MakePathName("/a", "/b"), "/a//b");
    EXPECT_EQ(QVFileSystem::MakePathName("/a//", "b/"), "/a/b");
}

TEST(QVFileSystem, SplitsAtTheLastSeparator) {
    // Trailing separators are ignored before the split, so "/home/dir/sub/" yields the name "sub".
    // "/file.txt" keeps "/" as its directory, which tells it apart from the relative "file.txt".
    const struct {
        const char* path;
        const char* directory;
        const char* name;
    } cases[] = {
        {"/home/dir/sub/file.txt", "/home/dir/sub", "file.txt"},
        {"file.txt", "", "file.txt"},
        {"/home/dir/sub/", "/home/dir", "sub"},
        {"a//b", "a", "b"},
        {"/file.txt", "/", "file.txt"},
        {"/", "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start with text in them, so the cases that expect an empty part prove that
        // it is cleared.
        std::string directory = "junk";
        std::string name = "junk";
        QVFileSystem::ParsePathName(c.path, directory, name);
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(QVFileSystem, CreatesNestedDirectories) {
    TempDir tmp;
    const fs::path deep = tmp / "a" / "b" / "c";
    // Only the first level exists, so the call has to pass over "a" and then make "b" and "c".
    fs::create_directory(tmp / "a");
    EXPECT_TRUE(QVFileSystem::CreateFullPath(deep.c_str()));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(QVFileSystem::CreateFullPath(deep.c_str()));

    writeFile(tmp / "file", "x");
    const fs::path belowFile = tmp / "file" / "sub";
    EXPECT_FALSE(QVFileSystem::CreateFullPath(belowFile.c_str()));
}

TEST(QVFileSystem, CreateFileKeepsExistingContents) {
    TempDir tmp;
    const fs::path existing = tmp / "kept.nbk";
    writeFile(existing, "ink");
    EXPECT_TRUE(QVFileSystem::CreateFileA(existing.c_str()));
    EXPECT_EQ(contents(existing), "ink");

    // Neither "x" nor "y" exists yet; the parents must be made along with the file.
    const fs::path fresh = tmp / "x" / "y" / "new.ppi";
    EXPECT_TRUE(QVFileSystem::CreateFileA(fresh.c_str()));
    EXPECT_TRUE(fs::is_regular_file(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);

    EXPECT_FALSE(QVFileSystem::CreateFileA(""));
    EXPECT_TRUE(QVFileSystem::FileExists(tmp.path().c_str()));
    EXPECT_FALSE(QVFileSystem::FileExists((tmp / "missing").c_str()));
}

TEST(QVFileSystem, CopyRefusesAnExistingTarget) {
    TempDir tmp;
    // Large enough that copying in modest blocks takes several rounds.
    writeFile(tmp / "source", std::string(200000, 's'));
    writeFile(tmp / "target", "old");
    EXPECT_FALSE(QVFileSystem::CopyFileA((tmp / "source").c_str(), (tmp / "target").c_str()));
    EXPECT_EQ(contents(tmp / "target"), "old");

    EXPECT_TRUE(QVFileSystem::CopyFileA((tmp / "source").c_str(), (tmp / "copy").c_str()));
    EXPECT_EQ(contents(tmp / "copy"), contents(tmp / "source"));

    EXPECT_FALSE(QVFileSystem::CopyFileA((tmp / "missing").c_str(), (tmp / "copy2").c_str()));
    EXPECT_FALSE(fs::exists(tmp / "copy2"));
    // A directory cannot be copied and leaves no target behind.
    EXPECT_FALSE(QVFileSystem::CopyFileA(tmp.path().c_str(), (tmp / "copy3").c_str()));
    EXPECT_FALSE(fs::exists(tmp / "copy3"));
}

TEST(QVFileSystem, PersonalFolderFollowsXdgThenHome) {
    TempDir tmp;
    fs::create_directories(tmp / "config");
    fs::create_directories(tmp / "home" / "My Documents");
    ScopedEnv home("HOME", (tmp / "home").string());
    ScopedEnv config("XDG_CONFIG_HOME", (tmp / "config").string());

    EXPECT_EQ(QVFileSystem::GetUserPersonalFolder(), (tmp / "home").string());

    // The comment and the desktop entry come first and must be skipped. $HOME is expanded and the
    // space inside the quotes survives.
    writeFile(tmp / "config" / "user-dirs.dirs",
              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/My Documents\"\n");
    EXPECT_EQ(QVFileSystem::GetUserPersonalFolder(), (tmp / "home" / "My Documents").string());

    // A documents folder that does not exist falls back to home.
    writeFile(tmp / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/nonexistent/docs\"\n");
    EXPECT_EQ(QVFileSystem::GetUserPersonalFolder(), (tmp / "home").string());

    // HOME now names a directory that does not exist and the documents entry is still unusable, so
    // only the temporary directory is left.
    ScopedEnv noHome("HOME", (tmp / "missing").string());
    EXPECT_EQ(QVFileSystem::GetUserPersonalFolder(), fs::temp_directory_path().string());
}
