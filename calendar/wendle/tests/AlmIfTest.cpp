/*
 * Drives the planner's adapter inside a complete CSyncInk and judges it by the calls that the test
 * plug-in logs. SetUp puts the settings into the profile and one stroke into the fake archive;
 * makeSync() must come after it, since creating a CSyncInk already loads the planner once with the
 * configured file. The tests then run the sync or reread the settings, and compare the log with
 * the loads and unloads expected, those of the creation included.
 */
#include <gtest/gtest.h>

#include "calendar/wendle/SyncInk.h"
#include "calendar/wendle/tests/FakeArchive.h"
#include "calendar/wendle/tests/TestCalendarControl.h"
#include "platform/registry/Registry.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/TempDir.h"

namespace reg = zoq::platform::registry;
using wendle::Seconds;
using wendle::test::FakeArchive;

namespace {

constexpr Seconds kHour = 3600;
// 2026-03-10 00:00:00 UTC.
constexpr Seconds kMarch10 = 1773100800;

// The planner's adapter over the test plug-in standing in for Ashlund.
class AlmIfTest : public testing::Test {
protected:
    void SetUp() override {
        profile_.WriteProfileInt(kSectionAlmanor, kValueEnable, 1);
        // The last update is one second into the day, before the stroke at ten hours. The entry
        // expected in the first test carries this time, kMarch10 + 1, and not the time of the
        // stroke.
        profile_.WriteProfileInt(kSectionAlmanor, kValueLastUpdateTime,
                                 static_cast<int>(kMarch10 + 1));
        profile_.WriteProfileString(kSectionAlmanor, kValueFile.data(), "/home/u/plan.al6");
        archive_.files = {"p1"};
        archive_.strokes["p1"] = {kMarch10 + 10 * kHour};
    }
    void registerAlmanor(const char* version, const std::string& path) const {
        reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE,
                                              std::string("Software\\Pellar\\Almanor\\") + version);
        key.setString("Path", path);
    }
    CSyncInk makeSync() {
        // The clock stands at 20 hours into the day, ten hours after the stroke. "Notes", "Open"
        // and the empty text after them come back in the log as "Initialize Notes|Open|".
        return CSyncInk(archive_.services(kMarch10 + 20 * kHour),
                        {"/opt/zoq/Leafwell.exe", "Notes", "Open", "", "Wendle", "", ""},
                        {"NoSuchPlugin", kQuirenFactoryName, kQuirenReleaseName},
                        {"TestCalendar", kQuirenFactoryName, kQuirenReleaseName});
    }

    // Declared first, so that the temporary home exists before makeWendleProfile() runs and goes
    // away after all the other members.
    zoq::test::TempHome home_;
    CWendleProfile profile_ = makeWendleProfile();
    TestCalendarControl calendar_;
    FakeArchive archive_;
    zoq::platform::ScriptedPrompter prompter_;
    // Refers to prompter_, so it has to be declared after it and is destroyed before it.
    zoq::platform::ScopedPrompter prompterInstalled_{prompter_};
};

TEST_F(AlmIfTest, PlannerIsLoadedForEachRunOnly) {
    CSyncInk sync = makeSync();
    EXPECT_FALSE(sync.almanor().ready());
    sync.DoIt();
    EXPECT_FALSE(sync.almanor().ready());
    // The viewer is given as /opt/zoq/Leafwell.exe but appears in the entry as
    // /opt/zoq/bin/Leafwell; pad 1 is the archive's only file.
    const std::vector<std::string> expected = {
        // At creation: loaded with the planner file and unloaded at once.
        "Factory", "File /home/u/plan.al6", "Initialize Notes|Open|", "Terminate", "Release",
        // The run.
        "Factory", "File /home/u/plan.al6", "Initialize Notes|Open|",
        "CreateDayEntry " + std::to_string(kMarch10 + 1) + " /opt/zoq/bin/Leafwell /pad 1 /time " +
            std::to_string(kMarch10 + 1),
        "Terminate", "Release"};
    EXPECT_EQ(calendar_.log(), expected);
}

TEST_F(AlmIfTest, ChangedFileReloadsThePlannerButAnotherCaseDoesNot) {
    CSyncInk sync = makeSync();
    CAlmIf& almanor = sync.almanor();
    almanor.ReadSettings();
    ASSERT_TRUE(almanor.ready());
    profile_.WriteProfileString(kSectionAlmanor, kValueFile.data(), "/HOME/U/PLAN.AL6");
    almanor.ReadSettings();
    EXPECT_TRUE(almanor.ready());
    // One "File" call is from the creation of the sync and one from the first ReadSettings(); the
    // path in capitals adds none.
    EXPECT_EQ(calendar_.calls("File").size(), 2u);
    profile_.WriteProfileString(kSectionAlmanor, kValueFile.data(), "/home/u/other.al6");
    almanor.ReadSettings();
    EXPECT_TRUE(almanor.ready());
    const std::vector<std::string> files = {"File /home/u/plan.al6", "File /home/u/plan.al6",
                                            "File /home/u/other.al6"};
    EXPECT_EQ(calendar_.calls("File"), files);
    // One termination ended the load at creation, the other made way for other.al6, which is still
    // loaded here.
    EXPECT_EQ(calendar_.calls("Terminate").size(), 2u);
}

// The key 99.0 stands for version 5, whose library would have to be in the program folder, and
// that folder is empty. Not even the load at creation reaches the plug-in, so the log stays empty.
// Version 6 gets its library name although the same folder holds nothing.
TEST_F(AlmIfTest, VersionFiveWithoutItsOwnLibraryIsNotServed) {
    const zoq::test::TempDir program;
    registerAlmanor("99.0", program.path().string());
    CSyncInk sync = makeSync();
    sync.DoIt();
    EXPECT_TRUE(calendar_.log().empty());
    EXPECT_FALSE(CAlmIf::interfaceLibrary(5, program.path().string()));
    EXPECT_FALSE(CAlmIf::interfaceLibrary(5, ""));
    EXPECT_EQ(CAlmIf::interfaceLibrary(6, program.path().string()), "almapi32.dll");
    // Nothing was written into the program folder.
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));
}

}  // namespace
