/*
 * Checks who can reach the folders and files made for temporary data, and how long they last. The
 * per-process folder is tested in a forked child, which reports its path through a pipe and its
 * own checks through its exit status; the parent then looks whether the folder is gone. The
 * hand-off folder is spoiled in one way at a time, and each must be refused.
 */
#include "platform/fs/TempFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/testing/TempDir.h"

namespace zoq::platform {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link reports on itself and not on its target. The mask keeps the set-id and
// sticky bits, so a comparison with 0700 fails if one of them is set.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(TempFoldersTest, PrivateFolderIsTheUsersAndGoesAtExit) {
    test::TempDir base;
    const test::ScopedEnv tmpdir("TMPDIR", base.path().string());
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // A process of its own, so the folder is made under this TMPDIR and
        // removed when it exits.
        const fs::path& folder = privateTempFolder();
        ExclusiveFile file = createExclusiveFile(folder, "QVP", ".tmp");
        const std::string text = folder.string() + "\n" + file.path.string();
        const bool ok =
            ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // A failed expectation in the child would not reach the parent's results, so the exit
        // status carries the verdict. std::exit runs the exit handlers but no destructors of
        // locals, so the child does not destroy its copy of `base`.
        std::exit(ok && modeOf(folder) == 0700 && folder.parent_path() == base.path() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string text(4096, '\0');
    // The parent's write end is closed by now, so a child that exits without writing gives 0 here
    // instead of a hang.
    const ssize_t got = ::read(pipeFds[0], text.data(), text.size());
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(got, 0);
    text.resize(static_cast<std::size_t>(got));
    const std::string folder = text.substr(0, text.find('\n'));
    EXPECT_EQ(folder.rfind(base.path().string(), 0), 0u) << folder;
    EXPECT_FALSE(fs::exists(folder));
}

TEST(TempFoldersTest, ExclusiveFilesAreNewAndPrivate) {
    test::TempDir folder;
    const ExclusiveFile a = createExclusiveFile(folder.path(), "QVP", ".nbk");
    const ExclusiveFile b = createExclusiveFile(folder.path(), "QVP", ".nbk");
    ASSERT_TRUE(a.fd.ok());
    // Prefix and suffix are the same in both calls, so the part between must differ.
    EXPECT_NE(a.path, b.path);
    EXPECT_EQ(a.path.parent_path(), folder.path());
    const std::string name = a.path.filename().string();
    EXPECT_EQ(name.rfind("QVP", 0), 0u);
    EXPECT_TRUE(name.ends_with(".nbk"));
    EXPECT_EQ(modeOf(a.path), 0600);
    EXPECT_THROW(createExclusiveFile(folder.path() / "missing", "x", ""), std::system_error);
}

TEST(TempFoldersTest, HandOffFolderIsRefusedWhenOthersCanReachIt) {
    test::TempHome home;
    const fs::path folder = handOffFolder();
    EXPECT_EQ(folder, home.path() / "tmp");
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(handOffFolder(), folder);  // found again as it is

    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_THROW(handOffFolder(), std::system_error);
    // Restored so that the next refusal can only come from the owner.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

    // Changing the owner to another user needs root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_THROW(handOffFolder(), std::system_error);
        ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    }

    // A link planted in its place leads elsewhere: refused, not followed.
    test::TempDir elsewhere;
    fs::remove(folder);
    fs::create_directory_symlink(elsewhere.path(), folder);
    ::chmod(elsewhere.path().c_str(), 0700);
    // The target is a 0700 folder of this user, so only the link itself can be the reason.
    EXPECT_THROW(handOffFolder(), std::system_error);
}

}  // namespace
}  // namespace zoq::platform
