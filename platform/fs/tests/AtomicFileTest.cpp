/*
 * Checks on real files that AtomicFile puts a whole file in place at commit and cleans up after
 * itself otherwise. Each test works in its own temporary folder and judges the result by reading
 * the target back, in several cases also by counting the folder's entries. The two fault tests
 * hand runWithFaults a set-up, the work and a check; TwoWrites supplies the first two, and its
 * set-up rebuilds the starting state from whatever an earlier run left.
 */
#include "platform/fs/AtomicFile.h"

#include "platform/fs/RollbackJournal.h"
#include "platform/testing/FaultDriver.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <system_error>

namespace zoq::platform {
namespace {

using test::CrashOutcome;
using test::readFile;
using test::writePlainFile;

// Counts direct entries of whatever kind, without descending, so a temporary file left beside the
// target shows up as one too many.
std::size_t entriesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(AtomicFile, ReplacesContentsKeepsPermissionsAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const auto target = dir / "notes.nbk";
    writePlainFile(target, "old contents");
    // 0640 differs from the 0644 or 0600 a new file usually gets, so finding it after the commit
    // shows that the old file's mode was carried over.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    AtomicFile file(target);
    file.write("new ");
    file.write(std::string_view("contents"));
    EXPECT_EQ(readFile(target), "old contents");  // nothing visible before commit
    file.commit();

    EXPECT_EQ(readFile(target), "new contents");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, UncommittedWriterLeavesTargetUntouched) {
    test::TempDir dir;
    const auto target = dir / "notes.nbk";
    writePlainFile(target, "old");
    {
        // The inner scope destroys the writer without a commit, so its clean-up has run by the
        // time the folder is checked.
        AtomicFile file(target);
        file.write("half of the new");
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);

    {
        AtomicFile file(dir / "fresh.nbk");
        file.write("never committed");
    }
    // Here there was no target to begin with: neither an empty fresh.nbk nor a temporary file may
    // appear, and the single entry counted is still notes.nbk.
    EXPECT_FALSE(std::filesystem::exists(dir / "fresh.nbk"));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, ErrorsCarryErrno) {
    test::TempDir dir;
    try {
        writeFileAtomically(dir / "no such folder" / "x", "bytes");
        FAIL() << "expected an error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_NE(std::string(error.what()).find("no such folder"), std::string::npos);
    }

    // Committing without any write is allowed; once committed, the writer takes no more bytes and
    // reports that as an error.
    AtomicFile file(dir / "x");
    file.commit();
    EXPECT_THROW(file.write("late"), std::system_error);
}

// The work of the two tests below: one file made of two writes.
struct TwoWrites {
    test::TempDir dir;
    std::filesystem::path target = dir / "pad.idx";
    // The lengths and letters make a partial result recognisable: the old file is 5000 bytes, the
    // new one 3000 + 4000 = 7000. A file holding just the first write would be 3000 bytes of 'n'
    // and match neither.
    std::string oldBytes = std::string(5000, 'o');
    std::string newBytes = std::string(3000, 'n') + std::string(4000, 'N');
    bool existing = true;

    void setUp() const {
        if (existing) {
            writePlainFile(target, oldBytes);
        } else {
            // Removing a file that isn't there is no error, so this works both on a first run and
            // after a run that created the target.
            std::filesystem::remove(target);
        }
    }
    void write() const {
        AtomicFile file(target);
        file.write(newBytes.substr(0, 3000));
        file.write(newBytes.substr(3000));
        file.commit();
    }
};

// A crash at any step leaves the old file (or none) or the new one, never a mix.
TEST(AtomicFile, CrashAtEveryStepLeavesOldOrNew) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "replacing a file" : "creating a file");
        TwoWrites work;
        work.existing = existing;
        bool sawOld = false;
        test::runWithFaults({[&] { work.setUp(); }, [&] { work.write(); },
                             [&](const test::FaultRun&) {
                                 // A missing target is acceptable only when there was none before;
                                 // when replacing, the name must exist at whatever point the crash
                                 // came.
                                 if (!std::filesystem::exists(work.target)) {
                                     EXPECT_FALSE(existing);
                                     sawOld = true;
                                     return;
                                 }
                                 const std::string now = readFile(work.target);
                                 EXPECT_TRUE(now == work.oldBytes || now == work.newBytes)
                                     << now.size() << " bytes";
                                 // Remembers that at least one crash left the earlier state.
                                 // Without this the test would also pass if no crash ever came
                                 // before the new file was in place.
                                 sawOld = sawOld || now != work.newBytes;
                             }},
                            test::kCrashes);
        EXPECT_TRUE(sawOld);
        EXPECT_EQ(readFile(work.target), work.newBytes);
    }
}

// A full or failing disk or a failed allocation at any step leaves the old file
// whole (or none) and no temporary file, and the error names the file and the
// reason. Only a failure to flush the folder comes after the new file is in place.
TEST(AtomicFile, FailureAtEveryStepKeepsTheOldFileAndSaysWhy) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "replacing a file" : "creating a file");
        TwoWrites work;
        work.existing = existing;
        const auto check = [&](const test::FaultRun& run) {
            // The fault was not met in this run, so the work must have gone through without an
            // error.
            if (!run.met) {
                EXPECT_EQ(run.error, "");
                EXPECT_EQ(readFile(work.target), work.newBytes);
                return;
            }
            EXPECT_TRUE(test::namesFileAndReason(run, work.target)) << run.error;
            const bool exists = std::filesystem::exists(work.target);
            // The target may be the sole entry. A temporary file that survived the failure would
            // make this 2, or 1 where no target exists.
            EXPECT_EQ(entriesIn(work.dir.path()), exists ? 1u : 0u);
            // New bytes despite a failure are accepted for one step alone, under the name toString
            // gives WriteStep::FlushFolder, because the rename is already done by then.
            if (exists && readFile(work.target) == work.newBytes) {
                EXPECT_EQ(run.where, "flush folder");
            } else if (existing) {
                // This also catches a target that vanished: readFile gives an empty string for a
                // missing file, which differs from the old bytes.
                EXPECT_EQ(readFile(work.target), work.oldBytes);
            } else {
                EXPECT_FALSE(exists);
            }
        };
        const int steps = test::runWithFaults({[&] { work.setUp(); }, [&] { work.write(); }, check},
                                              test::kFailures);
        // WriteStep lists four kinds of step for AtomicFile: write temp, flush temp, rename and
        // flush folder. A count of 3 or less would mean the faults did not cover them all.
        EXPECT_GT(steps, 3);
    }
}

TEST(AtomicFile, ReplacingSettlesALeftoverJournalFirst) {
    test::TempDir dir;
    const auto target = dir / "book.nbk";
    writePlainFile(target, std::string(100, 'a'));
    // Leave a journal behind: the update dies after its first in-place write.
    ASSERT_EQ(test::crashAtStep(6,
                                [&] {
                                    RollbackJournal journal(target);
                                    journal.write(10, std::string(20, 'x'));
                                    journal.commit();
                                }),
              CrashOutcome::Crashed);
    ASSERT_TRUE(std::filesystem::exists(RollbackJournal::journalPath(target)));

    // The journal left here still belongs to the 100-byte file. If it outlived the replacement, a
    // later recovery could put old bytes and the old length over the 9 new ones, so the recover
    // call below must find nothing to roll back.
    writeFileAtomically(target, "brand new");
    EXPECT_EQ(readFile(target), "brand new");
    EXPECT_FALSE(RollbackJournal::recover(target));
    EXPECT_EQ(readFile(target), "brand new");
}

}  // namespace
}  // namespace zoq::platform
