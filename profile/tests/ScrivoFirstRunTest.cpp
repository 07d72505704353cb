/*
 * Checks that RunScrivoFirstRun fills the registry of a temporary home with the install path, the
 * preference page plug-in and the two folders, and makes those folders on disk. One test starts
 * from an empty store and reads the result back through the preferences and the profile; the other
 * seeds values first and expects them to survive two runs. Caches are reset around each test
 * because the profile remembers answers.
 */
#include "profile/ScrivoFirstRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"
#include "profile/QVProfile.h"

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;

namespace {

const std::string kDefaultAppFolders =
    std::string("Software\\") + CScrivoPrefs::REG_APP_DEFAULT + "\\Folders";

class ScrivoFirstRunTest : public ::testing::Test {
protected:
    void SetUp() override { qvprofile_testing::ResetCaches(); }
    void TearDown() override { qvprofile_testing::ResetCaches(); }

    static std::string value(const std::string& key, const char* name) {
        return reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, key).queryString(name).value_or("<none>");
    }

    zoq::test::TempHome home_;
};

TEST_F(ScrivoFirstRunTest, FillsAnEmptyStoreAndMakesTheFolders) {
    ASSERT_TRUE(RunScrivoFirstRun());
    const std::string appRoot = CQVProfile::GetRegAppRoot();
    EXPECT_EQ(value(appRoot, "Home"), zoq::platform::paths::installationRoot().string());
    EXPECT_EQ(value(appRoot + "\\PrefDLLs", "QVPrefPages"), "QVPrefPages.dll");
    EXPECT_EQ(value(kDefaultAppFolders, "Folder Dir"), (home_.path() / "Notebooks").string());
    EXPECT_EQ(value(kDefaultAppFolders, "Cache Dir"), (home_.path() / "Cache").string());
    EXPECT_TRUE(fs::is_directory(home_.path() / "Notebooks"));
    EXPECT_TRUE(fs::is_directory(home_.path() / "Cache"));

    // The preferences and the profile read what it wrote.
    CScrivoPrefs prefs;
    prefs.ReadFromRegistry(CScrivoPrefs::REG_APP_DEFAULT);
    EXPECT_EQ(prefs.GetFoldersPrefs().GetFolderDirectory(), (home_.path() / "Notebooks").string());
    EXPECT_EQ(CQVProfile::GetPrefPagesDLLs(), std::vector<std::string>{"QVPrefPages.dll"});
}

TEST_F(ScrivoFirstRunTest, LeavesTheUsersValuesAlone) {
    const std::string appRoot = CQVProfile::GetRegAppRoot();
    const fs::path mine = home_.path() / "Mine";
    // Seeded before the first run, which may fill only what is absent.
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, appRoot).setString("Home", "/opt/elsewhere");
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, appRoot + "\\PrefDLLs")
        .setString("QVPrefPages", "Other.dll");
    reg::RegKey folders = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kDefaultAppFolders);
    // Only the path is stored; the directory itself does not exist yet, so the run has to make it.
    folders.setString("Folder Dir", mine.string());
    // An empty text is no folder: it is filled in.
    folders.setString("Cache Dir", "");

    ASSERT_TRUE(RunScrivoFirstRun());
    ASSERT_TRUE(RunScrivoFirstRun());  // a second start changes nothing
    EXPECT_EQ(value(appRoot, "Home"), "/opt/elsewhere");
    EXPECT_EQ(value(appRoot + "\\PrefDLLs", "QVPrefPages"), "Other.dll");
    EXPECT_EQ(value(kDefaultAppFolders, "Folder Dir"), mine.string());
    EXPECT_EQ(value(kDefaultAppFolders, "Cache Dir"), (home_.path() / "Cache").string());
    EXPECT_TRUE(fs::is_directory(mine));
    // The default folder must not appear on disk when the user has chosen another.
    EXPECT_FALSE(fs::exists(home_.path() / "Notebooks"));
}

}  // namespace
