#include "platform/fs/AtomicFile.h"

#include "platform/fs/RollbackJournal.h"
#include "platform/fs/tests/CrashTest.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <system_error>

namespace zoq::platform {
namespace {

using test::CrashOutcome;
using test::readFile;
using test::runUntilStep;
using test::writePlainFile;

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
        AtomicFile file(target);
        file.write("half of the new");
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);

    {
        AtomicFile file(dir / "fresh.nbk");
        file.write("never committed");
    }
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

    AtomicFile file(dir / "x");
    file.commit();
    EXPECT_THROW(file.write("late"), std::system_error);
}

// A crash at any step leaves the old file (or none) or the new one, never a mix.
TEST(AtomicFile, CrashAtEveryStepLeavesOldOrNew) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "replacing a file" : "creating a file");
        test::TempDir dir;
        const auto target = dir / "pad.idx";
        const std::string oldBytes(5000, 'o');
        const std::string newBytes = std::string(3000, 'n') + std::string(4000, 'N');
        bool sawOld = false;
        CrashOutcome outcome = CrashOutcome::Crashed;
        for (int step = 0; outcome == CrashOutcome::Crashed; ++step) {
            SCOPED_TRACE(step);
            if (existing) {
                writePlainFile(target, oldBytes);
            } else {
                std::filesystem::remove(target);
            }
            outcome = runUntilStep(step, [&] {
                AtomicFile file(target);
                file.write(newBytes.substr(0, 3000));
                file.write(newBytes.substr(3000));
                file.commit();
            });
            ASSERT_NE(outcome, CrashOutcome::Failed);
            if (!std::filesystem::exists(target)) {
                EXPECT_FALSE(existing);
                sawOld = true;
                continue;
            }
            const std::string now = readFile(target);
            EXPECT_TRUE(now == oldBytes || now == newBytes) << now.size() << " bytes";
            sawOld = sawOld || now != newBytes;
        }
        EXPECT_TRUE(sawOld);
        EXPECT_EQ(readFile(target), newBytes);
    }
}

// A full or failing disk at any step leaves the old file whole (or none) and no
// temporary file, and the error names the file and the reason. Only a failure
// to flush the folder comes after the new file is in place.
TEST(AtomicFile, FailureAtEveryStepKeepsTheOldFileAndSaysWhy) {
    for (const bool existing : {true, false}) {
        for (const int error : test::kInjectedErrors) {
            SCOPED_TRACE(std::string(existing ? "replacing" : "creating") + ", errno " +
                         std::to_string(error));
            test::TempDir dir;
            const auto target = dir / "pad.idx";
            const std::string oldBytes(5000, 'o');
            const std::string newBytes = std::string(3000, 'n') + std::string(4000, 'N');
            int step = 0;
            for (;; ++step) {
                SCOPED_TRACE(step);
                if (existing) {
                    writePlainFile(target, oldBytes);
                } else {
                    std::filesystem::remove(target);
                }
                const auto failure = test::runFailingAtStep(step, error, [&] {
                    AtomicFile file(target);
                    file.write(newBytes.substr(0, 3000));
                    file.write(newBytes.substr(3000));
                    file.commit();
                });
                if (!failure.reached) {
                    EXPECT_EQ(failure.error, "");
                    EXPECT_EQ(readFile(target), newBytes);
                    break;
                }
                EXPECT_TRUE(test::namesFileAndReason(failure.error, target, error))
                    << failure.error;
                const bool exists = std::filesystem::exists(target);
                EXPECT_EQ(entriesIn(dir.path()), exists ? 1u : 0u);
                if (exists && readFile(target) == newBytes) {
                    EXPECT_NE(failure.error.find("flush folder"), std::string::npos);
                } else if (existing) {
                    EXPECT_EQ(readFile(target), oldBytes);
                } else {
                    EXPECT_FALSE(exists);
                }
            }
            EXPECT_GT(step, 3);
        }
    }
}

TEST(AtomicFile, ReplacingSettlesALeftoverJournalFirst) {
    test::TempDir dir;
    const auto target = dir / "book.nbk";
    writePlainFile(target, std::string(100, 'a'));
    // Leave a journal behind: the update dies after its first in-place write.
    ASSERT_EQ(runUntilStep(6,
                           [&] {
                               RollbackJournal journal(target);
                               journal.write(10, std::string(20, 'x'));
                               journal.commit();
                           }),
              CrashOutcome::Crashed);
    ASSERT_TRUE(std::filesystem::exists(RollbackJournal::journalPath(target)));

    writeFileAtomically(target, "brand new");
    EXPECT_EQ(readFile(target), "brand new");
    EXPECT_FALSE(RollbackJournal::recover(target));
    EXPECT_EQ(readFile(target), "brand new");
}

}  // namespace
}  // namespace zoq::platform
