/*
 * Runs atomic writes on real files in a scratch folder and checks what they leave behind and where
 * they land. One test makes a stale temporary by crashing a writer, puts look-alike names and an
 * unfinished write beside it, then sweeps twice with different age limits. The other writes
 * through symbolic links. Both compare folder listings, so a lost or extra file fails them.
 */
#include "platform/fs/AtomicFile.h"

#include "platform/fs/WriteStep.h"
#include "platform/testing/FaultDriver.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

namespace zoq::platform {
namespace {

using test::readFile;
using test::writePlainFile;

// Not recursive: a subfolder shows up as one name, which is why the link test lists `real`
// separately.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A writer killed just before its rename leaves its new file behind.
void leaveTemporaryOf(const std::filesystem::path& target) {
    std::string where;
    ASSERT_EQ(test::crashAtStep(
                  2, [&] { writeFileAtomically(target, std::string_view("lost")); }, &where),
              test::CrashOutcome::Crashed);
    // Ties the step number to its meaning: if the steps of a write change, this fails instead of
    // leaving some other state behind.
    ASSERT_EQ(where, "rename");
}

TEST(StaleTemporaries, OnlyThoseOfDeadWritersAreSwept) {
    test::TempDir dir;
    writePlainFile(dir / "pad.pad", "kept");
    leaveTemporaryOf(dir / "pad.pad");
    // The target and one temporary. A failed ASSERT in the helper returns only from the helper, so
    // this also stops the test when no crash took place.
    ASSERT_EQ(namesIn(dir.path()).size(), 2u);
    // Files that only look alike are someone else's.
    for (const char* name : {".pad.pad.tmp-12345", "pad.pad.tmp-0123456789ab", ".tmp-0123456789ab",
                             ".pad.pad.tmp-0123456789AB"}) {
        writePlainFile(dir / name, "x");
    }
    // Stays uncommitted through both sweeps; the commit at the end shows that its data survived
    // them.
    AtomicFile live(dir / "live.txt");
    live.write(std::string_view("being written"));
    const auto before = namesIn(dir.path());

    // Too new: a writer could still be starting on it.
    EXPECT_EQ(sweepStaleTemporaries(dir.path()), 0);
    EXPECT_EQ(namesIn(dir.path()), before);

    // With an age limit of zero, being new protects nothing, yet only the crashed writer's file
    // may go.
    EXPECT_EQ(sweepStaleTemporaries(dir.path(), std::chrono::seconds(0)), 1);
    auto after = before;
    for (const auto& name : before) {
        // The prefix has 13 characters and the suffix 12, hence 25. The look-alike ending in AB
        // has that length too, so the capital letters must rule it out.
        if (name.starts_with(".pad.pad.tmp-") && name.size() == 25 &&
            name.find_first_of("ABCDEF") == std::string::npos) {
            after.erase(name);
        }
    }
    EXPECT_EQ(namesIn(dir.path()), after);
    EXPECT_EQ(readFile(dir / "pad.pad"), "kept");
    live.commit();
    EXPECT_EQ(readFile(dir / "live.txt"), "being written");
    EXPECT_EQ(sweepStaleTemporaries(dir / "missing", std::chrono::seconds(0)), 0);
}

TEST(AtomicFileLinks, TheLinkStaysAndItsTargetIsReplaced) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "real");
    writePlainFile(dir / "real" / "settings.ini", "old");
    // Resolves against the folder of the link, not the working directory.
    std::filesystem::create_symlink("real/settings.ini", dir / "near");  // relative
    std::filesystem::create_symlink(dir / "near", dir / "far");          // a link to a link

    writeFileAtomically(dir / "far", std::string_view("new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "far"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "near"));
    EXPECT_EQ(readFile(dir / "real" / "settings.ini"), "new");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"far", "near", "real"}));
    // The old file was replaced and no temporary stayed beside it.
    EXPECT_EQ(namesIn(dir / "real"), std::set<std::string>{"settings.ini"});

    // A dangling link gets the file it names.
    std::filesystem::create_symlink("real/new.ini", dir / "dangling");
    writeFileAtomically(dir / "dangling", std::string_view("made"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
    EXPECT_EQ(readFile(dir / "real" / "new.ini"), "made");

    // A loop of links is an error, not a hang.
    std::filesystem::create_symlink("b", dir / "a");
    std::filesystem::create_symlink("a", dir / "b");
    EXPECT_THROW(writeFileAtomically(dir / "a", std::string_view("x")), std::system_error);
}

}  // namespace
}  // namespace zoq::platform
