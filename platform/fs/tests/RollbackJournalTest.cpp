#include "platform/fs/RollbackJournal.h"

#include "platform/testing/FaultDriver.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <system_error>

namespace zoq::platform {
namespace {

using test::CrashOutcome;
using test::readFile;
using test::writePlainFile;

std::string oldContents() {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) {
        bytes += static_cast<char>('a' + i % 26);
    }
    return bytes;
}

// Two overwrites, the second growing the file: 4096 → 5000 bytes.
void update(const std::filesystem::path& path) {
    RollbackJournal journal(path);
    journal.write(100, std::string(200, 'X'));
    journal.write(3000, std::string(2000, 'Y'));
    journal.commit();
}

std::string newContents() {
    std::string bytes = oldContents();
    bytes.replace(100, 200, std::string(200, 'X'));
    bytes.resize(3000);
    return bytes + std::string(2000, 'Y');
}

class RollbackJournalTest : public ::testing::Test {
protected:
    void SetUp() override { writePlainFile(path, oldContents()); }

    bool journalExists() const {
        return std::filesystem::exists(RollbackJournal::journalPath(path));
    }

    test::TempDir dir;
    std::filesystem::path path = dir / "book.nbk";
};

TEST_F(RollbackJournalTest, CommittedUpdateStandsAndRemovesTheJournal) {
    update(path);
    EXPECT_EQ(readFile(path), newContents());
    EXPECT_FALSE(journalExists());
    EXPECT_FALSE(RollbackJournal::recover(path));
    EXPECT_EQ(readFile(path), newContents());
}

TEST_F(RollbackJournalTest, UpdateAbandonedByAnExceptionRollsBackAtOnce) {
    try {
        RollbackJournal journal(path);
        journal.write(10, std::string(50, 'Z'));
        journal.truncate(1000);
        journal.write(990, std::string(500, 'Q'));
        throw std::runtime_error("model failed half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(readFile(path), oldContents());
    EXPECT_FALSE(journalExists());
}

TEST_F(RollbackJournalTest, OverlappingSavesRestoreTheFirstContents) {
    RollbackJournal journal(path);
    journal.write(0, std::string(100, '1'));
    journal.write(50, std::string(100, '2'));  // saves bytes the first write changed
    journal.write(20, std::string(10, '3'));   // within a saved range: no new entry
    journal.rollback();
    EXPECT_FALSE(journal.active());
    EXPECT_EQ(readFile(path), oldContents());
}

// A crash at any step, once the file is opened again, leaves the old or the new
// contents, never a mix, and no journal.
TEST_F(RollbackJournalTest, CrashAtEveryStepRecoversOldOrNew) {
    bool sawTornFile = false;
    bool sawOld = false;
    test::runWithFaults({[&] { writePlainFile(path, oldContents()); }, [&] { update(path); },
                         [&](const test::FaultRun&) {
                             const std::string onDisk = readFile(path);
                             sawTornFile = sawTornFile ||
                                           (onDisk != oldContents() && onDisk != newContents());
                             RollbackJournal::recover(path);
                             const std::string recovered = readFile(path);
                             EXPECT_TRUE(recovered == oldContents() || recovered == newContents());
                             sawOld = sawOld || recovered == oldContents();
                             EXPECT_FALSE(journalExists());
                         }},
                        test::kCrashes);
    EXPECT_TRUE(sawTornFile);  // the journal had real work to do
    EXPECT_TRUE(sawOld);
    EXPECT_EQ(readFile(path), newContents());
}

// A full or failing disk or a failed allocation at any step rolls the file back
// to its old contents at once, leaves no journal, and the error names the file
// and the reason. Only a failure to flush the folder comes after the update
// stands. A disk that keeps failing may refuse the rollback too: the journal then
// stays, and the next opening puts the old contents back.
TEST_F(RollbackJournalTest, FailureAtEveryStepKeepsTheOldContentsAndSaysWhy) {
    const int steps = test::runWithFaults(
        {[&] { writePlainFile(path, oldContents()); }, [&] { update(path); },
         [&](const test::FaultRun& run) {
             if (!run.met) {
                 EXPECT_EQ(run.error, "");
                 EXPECT_EQ(readFile(path), newContents());
                 return;
             }
             EXPECT_TRUE(test::namesFileAndReason(run, path)) << run.error;
             if (run.where == "flush folder" && readFile(path) == newContents()) {
                 EXPECT_FALSE(journalExists());
                 return;
             }
             if (run.lasting == test::Lasting::Persistent && journalExists()) {
                 RollbackJournal::recover(path);
             }
             EXPECT_FALSE(journalExists());
             EXPECT_EQ(readFile(path), oldContents());
         }},
        {test::kFailures.faults, {test::Lasting::Transient, test::Lasting::Persistent}});
    EXPECT_GT(steps, 8);
}

TEST_F(RollbackJournalTest, OpeningForUpdateRollsBackALeftoverJournalFirst) {
    // Dies after both in-place writes, before the flush.
    ASSERT_EQ(test::crashAtStep(9, [&] { update(path); }), CrashOutcome::Crashed);
    ASSERT_TRUE(journalExists());
    ASSERT_NE(readFile(path), oldContents());

    RollbackJournal journal(path);
    EXPECT_EQ(journal.originalSize(), oldContents().size());
    journal.write(0, std::string("!"));
    journal.commit();
    EXPECT_EQ(readFile(path), "!" + oldContents().substr(1));
}

// A journal damaged by a crash while it was written is used only as far as it
// checks out; the file's bytes are never replaced by garbage.
TEST_F(RollbackJournalTest, TornOrDamagedJournalIsUsedOnlyAsFarAsItChecksOut) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        bool headerIntact;
    };
    const std::vector<Case> cases = {
        {"empty journal", [](std::string& j) { j.clear(); }, false},
        {"torn header", [](std::string& j) { j.resize(10); }, false},
        {"bad header checksum", [](std::string& j) { j[9] ^= 1; }, false},
        {"second entry cut short", [](std::string& j) { j.resize(j.size() - 7); }, true},
        {"second entry's bytes flipped", [](std::string& j) { j[j.size() - 100] ^= 0x40; }, true},
        {"second entry claims a huge length",
         [](std::string& j) {
             const std::size_t second = 24 + 16 + 200 + 4;
             for (int i = 8; i < 16; ++i) {
                 j[second + i] = '\xff';
             }
         },
         true},
        {"trailing garbage", [](std::string& j) { j += "garbage after the last entry"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePlainFile(path, oldContents());
        // Both entries saved; only the first range overwritten so far.
        ASSERT_EQ(test::crashAtStep(8, [&] { update(path); }), CrashOutcome::Crashed);
        const auto journalFile = RollbackJournal::journalPath(path);
        std::string journal = readFile(journalFile);
        ASSERT_EQ(journal.size(),
                  24u + (16 + 200 + 4) + (16 + 1096 + 4));  // saves stop at the old end
        c.damage(journal);
        writePlainFile(journalFile, journal);

        const std::string before = readFile(path);
        EXPECT_EQ(RollbackJournal::recover(path), c.headerIntact);
        EXPECT_FALSE(journalExists());
        // With the header gone the file is left as it is; otherwise the first
        // entry (intact) puts the overwritten range back.
        EXPECT_EQ(readFile(path), c.headerIntact ? oldContents() : before);
    }
}

TEST_F(RollbackJournalTest, ForeignJournalClaimingAHugeOldLengthIsIgnored) {
    std::string header = "ZOQJRNL1";
    header += std::string(7, '\0') + '\x40';  // old length 2^62
    const auto sum =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(header.data()), 16));
    for (int i = 0; i < 4; ++i) {
        header += static_cast<char>(sum >> (8 * i));
    }
    header += std::string(4, '\0');
    writePlainFile(RollbackJournal::journalPath(path), header);

    EXPECT_FALSE(RollbackJournal::recover(path));
    EXPECT_EQ(readFile(path), oldContents());
    EXPECT_FALSE(journalExists());
}

TEST_F(RollbackJournalTest, LiveUpdateIsNeitherRolledBackNorJoined) {
    RollbackJournal journal(path);
    journal.write(0, std::string(10, '#'));

    EXPECT_FALSE(RollbackJournal::recover(path));  // someone is updating: hands off
    EXPECT_TRUE(journalExists());
    try {
        RollbackJournal second(path);
        FAIL() << "a second update of the same file must be refused";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EBUSY);
    }
    journal.commit();
    EXPECT_EQ(readFile(path).substr(0, 11), std::string(10, '#') + "k");
}

TEST_F(RollbackJournalTest, MissingFileAndStaleJournal) {
    EXPECT_THROW(RollbackJournal(dir / "absent"), std::system_error);

    writePlainFile(RollbackJournal::journalPath(dir / "gone"), "whatever");
    EXPECT_FALSE(RollbackJournal::recover(dir / "gone"));
    EXPECT_FALSE(std::filesystem::exists(RollbackJournal::journalPath(dir / "gone")));
}

}  // namespace
}  // namespace zoq::platform
