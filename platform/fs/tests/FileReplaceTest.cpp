/*
 * Exercises replacing a file while keeping its old content: keepRestorePoint gives that content a
 * second name, moveIntoPlace renames a prepared file over the target, and discardRestorePoint
 * drops the second name but hands back an open descriptor. The tests compare inodes, modes and
 * folder listings as well as contents, since a link and a copy read the same. The fault tests
 * rebuild their files in the set-up, because a completed move uses up its source.
 */
#include "platform/fs/FileReplace.h"

#include "platform/fs/WriteStep.h"
#include "platform/testing/FaultDriver.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

namespace zoq::platform {
namespace {

using test::readFile;
using test::writePlainFile;

// Bare names in a set make the comparison independent of the order in which the directory is read,
// and a mismatch shows which file is extra or missing.
std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Follows symbolic links. If stat fails, the expectation is recorded but the test goes on with a
// zeroed structure, so later comparisons may fail as well.
struct stat statusOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Links refused with any of these make a copy instead.
constexpr int kRefusals[] = {EXDEV, EPERM, EMLINK, ENOTSUP};

TEST(FileReplace, RestorePointIsALinkOrWhereLinksAreRefusedACopy) {
    // The leading 0 lets links through, so the first pass covers the hard link and the later ones
    // the copy.
    std::vector<int> refusals = {0};
    refusals.insert(refusals.end(), std::begin(kRefusals), std::end(kRefusals));
    for (const int refusal : refusals) {
        SCOPED_TRACE(refusal);
        // Lifts the refusal when the pass ends, even if an ASSERT returns early, so it can't leak
        // into other tests.
        const test::LinksRefused refused(refusal);
        test::TempDir dir;
        const auto file = dir / "pad.idx";
        writePlainFile(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

        const std::filesystem::path kept = keepRestorePoint(file, "QVP");
        EXPECT_EQ(kept.parent_path(), dir.path());
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for the prefix.
        EXPECT_EQ(kept.filename().string().rfind("QVP", 0), 0u) << kept;
        EXPECT_EQ(readFile(kept), "old");
        const struct stat original = statusOf(file);
        const struct stat copy = statusOf(kept);
        // A hard link shares the original's inode and a copy has its own. With refusal 0 both
        // sides are true; with EXDEV both must be false.
        EXPECT_EQ(copy.st_ino == original.st_ino, refusal == 0);
        EXPECT_EQ(copy.st_mode & 07777, 0640u);

        // The restore point keeps the old content once the file is replaced.
        writePlainFile(dir / "new", "new");
        // The replacement has to arrive as a different inode. In the link case both names share
        // one inode, so writing the new bytes into the existing file would change the restore
        // point too.
        moveIntoPlace(dir / "new", file);
        EXPECT_EQ(readFile(file), "new");
        EXPECT_EQ(readFile(kept), "old");
        EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"pad.idx", kept.filename()}));

        // Discarded, its name goes at once; the content lasts while it is held.
        UniqueFd held = discardRestorePoint(kept);
        EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"pad.idx"}));
        ASSERT_TRUE(held);
        // Asks for 4 bytes of a 3-byte file: a result of 3 shows there is nothing more, and the
        // untouched fourth byte ends the string for the comparison below.
        char bytes[4] = {};
        EXPECT_EQ(::pread(held.get(), bytes, sizeof bytes, 0), 3);
        EXPECT_STREQ(bytes, "old");
        // Ownership of the descriptor moves on here. Since the content has no name any more, the
        // system can free it once the last descriptor is closed.
        closeInBackground(std::move(held));
    }
}

// A full or failing disk while the restore point is made: an error that names
// the file and the reason, the file as it was and nothing else left.
TEST(FileReplace, RestorePointFailingAtEveryStepLeavesNothing) {
    // One pass for the link and one for the copy, as their steps and therefore their possible
    // failures differ.
    for (const int refusal : {0, EXDEV}) {
        SCOPED_TRACE("refusal " + std::to_string(refusal));
        const test::LinksRefused refused(refusal);
        test::TempDir dir;
        const auto file = dir / "pad.idx";
        std::filesystem::path kept;
        test::runWithFaults({[&] {
                                 // Forgets the path from an earlier run, so a restore point that
                                 // was not made can't be mistaken for one that was.
                                 kept.clear();
                                 writePlainFile(file, "old");
                             },
                             [&] { kept = keepRestorePoint(file, "QVP"); },
                             [&](const test::FaultRun& run) {
                                 if (!run.met) {
                                     EXPECT_EQ(run.error, "");
                                     EXPECT_EQ(readFile(kept), "old");
                                     // A successful run leaves a restore point behind. It is
                                     // removed so that the next run starts with pad.idx alone,
                                     // which the listing check for failed runs relies on.
                                     std::filesystem::remove(kept);
                                     return;
                                 }
                                 EXPECT_TRUE(test::namesFileAndReason(run, file)) << run.error;
                                 // In the copy pass this covers a half-written copy as well, which
                                 // must be gone after the failure.
                                 EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"pad.idx"});
                                 EXPECT_EQ(readFile(file), "old");
                             }},
                            test::kFailures);
    }
}

// The moved file takes the target's place with its own inode: it is given the
// target's mode and owner, and a target reached through a symbolic link is
// replaced where the link leads.
TEST(FileReplace, MoveKeepsTheTargetsModeOwnerAndLinks) {
    // Giving a file to another user takes root, so the owner is set and checked only then; the
    // mode is checked either way.
    const bool root = ::geteuid() == 0;
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "the file itself");
        test::TempDir dir;
        std::filesystem::create_directory(dir / "real");
        const auto real = dir / "real" / "pad.idx";
        writePlainFile(real, "old");
        ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
        if (root) {
            ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
        }
        const auto named = throughLink ? dir / "pad.idx" : real;
        if (throughLink) {
            // The relative path is resolved from the folder holding the link, so it leads to the
            // file in "real".
            std::filesystem::create_symlink("real/pad.idx", named);
        }
        const auto source = dir / "real" / "new";
        writePlainFile(source, "new");
        // Starts with a mode other than the target's 0640, so the check after the move can't pass
        // by coincidence.
        ASSERT_EQ(::chmod(source.c_str(), 0600), 0);

        moveIntoPlace(source, named);

        EXPECT_EQ(readFile(named), "new");
        EXPECT_FALSE(std::filesystem::exists(source));
        // Looks at the name itself without following it. A rename over the link would leave a
        // regular file here and the old content in "real".
        EXPECT_EQ(std::filesystem::is_symlink(named), throughLink);
        const struct stat now = statusOf(real);
        EXPECT_EQ(now.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(now.st_uid, 65534u);
            EXPECT_EQ(now.st_gid, 65534u);
        }
    }
}

TEST(FileReplace, MoveCrashingAtEveryStepLeavesOldOrNew) {
    test::TempDir dir;
    const auto target = dir / "pad.idx";
    const auto source = dir / "new";
    const int steps =
        test::runWithFaults({[&] {
                                 writePlainFile(target, "old");
                                 writePlainFile(source, "new");
                             },
                             [&] { moveIntoPlace(source, target); },
                             [&](const test::FaultRun&) {
                                 const std::string now = readFile(target);
                                 EXPECT_TRUE(now == "old" || now == "new") << now;
                                 // Exactly one of the two holds: either the source is still there
                                 // and the target is old, or the source is gone and the target is
                                 // new. Both or neither would mean content was duplicated or lost.
                                 EXPECT_NE(std::filesystem::exists(source), now == "new");
                             }},
                            test::kCrashes);
    // A move has at least the rename and the folder flush as steps, so a count of 1 or less would
    // mean that one of them was not tried.
    EXPECT_GT(steps, 1);
    EXPECT_EQ(readFile(target), "new");
}

// Failures before the rename change nothing; a failure to flush the folder
// after it is told apart, since the new content is then in place (also when
// memory runs out there).
TEST(FileReplace, MoveFailingAtEveryStepSaysWhetherItMoved) {
    test::TempDir dir;
    const auto target = dir / "pad.idx";
    const auto source = dir / "new";
    bool flushFailed = false;
    test::runWithFaults({[&] {
                             writePlainFile(target, "old");
                             writePlainFile(source, "new");
                             // Cleared for each run, or a flush failure in one run would make the
                             // check expect new content in the next.
                             flushFailed = false;
                         },
                         [&] {
                             try {
                                 moveIntoPlace(source, target);
                             } catch (const FolderFlushError&) {
                                 flushFailed = true;
                                 // Thrown on so that the failure still reaches the driver, whose
                                 // record of the error is checked below for the file name and the
                                 // reason.
                                 throw;
                             }
                         },
                         [&](const test::FaultRun& run) {
                             if (!run.met) {
                                 EXPECT_EQ(readFile(target), "new");
                                 return;
                             }
                             EXPECT_TRUE(test::namesFileAndReason(run, target)) << run.error;
                             // The exception's type alone must tell the caller what happened:
                             // FolderFlushError means new content and no source left, another
                             // error means old content with the source still there to try again.
                             EXPECT_EQ(readFile(target), flushFailed ? "new" : "old");
                             EXPECT_NE(std::filesystem::exists(source), flushFailed);
                         }},
                        test::kFailures);
}

}  // namespace
}  // namespace zoq::platform
