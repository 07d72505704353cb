/*
 * Checks what CQVProfile answers from the registry of a temporary home, and which defaults it and
 * CScrivoPrefs give when nothing is stored. Tests write keys through CQVRegKey and then ask the
 * profile. The current version selects the root below which the other sections are looked up, and
 * it is remembered along with the install directory, whereas recognizer entries are read afresh.
 * Keys that influence a remembered answer therefore have to be written before the first question,
 * and the fixture resets the caches around each test.
 */
#include "profile/QVProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/testing/TempDir.h"
#include "profile/QVRegKey.h"
#include "profile/ScrivoPrefs.h"

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;
using reg::ERROR_SUCCESS;

namespace {

constexpr const char* kProduct = "Software\\ZOQ\\ZOQ Scrivello Pro";
// The root in use while no "Current Version" is stored. Keys written here are ignored once a test
// selects another version.
const std::string kAppRoot = std::string(kProduct) + "\\1.0";

class QVProfileTest : public ::testing::Test {
protected:
    // A version remembered by an earlier test in the same process would otherwise choose the root
    // for this one.
    void SetUp() override { qvprofile_testing::ResetCaches(); }
    // Clears what this test left behind, so tests outside this fixture do not inherit its answers
    // either.
    void TearDown() override { qvprofile_testing::ResetCaches(); }

    // Opens the key or creates it, and hands ownership to the caller. EXPECT is used because the
    // fatal ASSERT macros need a function that returns void.
    CQVRegKey createKey(const std::string& path) {
        CQVRegKey key;
        EXPECT_EQ(key.Create(reg::HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
        return key;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so both cache resets
    // happen while the temporary home is in place.
    zoq::test::TempHome home_;
};

}  // namespace

// Every default of an empty registry, for the profile and the preference store.
TEST_F(QVProfileTest, EmptyRegistryGivesEveryDefault) {
    CScrivoPrefs prefs;
    prefs.ReadFromRegistry(CScrivoPrefs::REG_APP_DEFAULT);
    const auto& app = prefs.GetAppPrefs();
    const auto& desktop = prefs.GetDesktopPrefs();
    const auto& folders = prefs.GetFoldersPrefs();
    const auto& display = prefs.GetDisplaySettingsPrefs();
    const auto& labels = prefs.GetLabelsPrefs();
    // Turns numbers and flags into text so that one table can hold them beside strings; a bool
    // comes out as "0" or "1".
    const auto num = [](auto value) { return std::to_string(value); };
    // The actual values are all gathered while the table is built, and a mismatch does not stop
    // the loop, so one run shows each default that differs, named by its first column.
    const struct {
        const char* what;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"GetCurrVersion", CQVProfile::GetCurrVersion(), "1.0"},
        {"GetRegAppRoot", CQVProfile::GetRegAppRoot(), "Software\\ZOQ\\ZOQ Scrivello Pro\\1.0"},
        {"GetProfileAppRoot", CQVProfile::GetProfileAppRoot(), "ZOQ\\ZOQ Scrivello Pro"},
        {"GetRegAppName", CQVProfile::GetRegAppName(), "Scrivello Pro"},
        {"GetInstallDir", CQVProfile::GetInstallDir(), ""},
        {"IsValidSetup", num(CQVProfile::IsValidSetup()), "0"},
        {"GetMarrinDLL", CQVProfile::GetMarrinDLL(), "Vorn.dll"},
        {"GetUserDictionaryPath", CQVProfile::GetUserDictionaryPath(), ""},
        {"AddWordsToDictionary", num(CQVProfile::AddWordsToDictionary()), "1"},
        {"GetPrefPagesDLLs", num(CQVProfile::GetPrefPagesDLLs().size()), "0"},
        {"GetFolderDir", CQVProfile::GetFolderDir(false), ""},
        {"GetInkCacheDir", CQVProfile::GetInkCacheDir(false), ""},
        {"Undo Levels", num(app.GetUndoLevels()), "10"},
        {"Auto Save Interval", num(app.GetAutoSaveInterval()), "600"},
        {"Auto Accept Upload", num(desktop.IsAutoAcceptAll()), "0"},
        {"Upload View Index", num(desktop.GetUploadViewIndex()), "0"},
        {"Active Pad", desktop.GetActivePad(), ""},
        {"Last Refresh", num(desktop.GetLastRefresh()), "0"},
        {"Folder Dir", folders.GetFolderDirectory(), ""},
        {"Cache Dir", folders.GetInkCacheDir(), ""},
        {"Thumbnail Cache Limit", num(folders.GetMaxTNCacheCount()), "1000"},
        {"erase thumbnail cache", num(folders.EraseTNCache()), "0"},
        {"Folder Ext", folders.GetFolderExtension(), ".nbk"},
        {"Folder Count", num(folders.GetFolderCount()), "0"},
        {"Recent Count", num(folders.GetFileCount()), "0"},
        {"Default Ink Color", num(display.GetDefaultInkColor()), "0"},
        {"Default Ink Width", num(display.GetDefaultInkWidth()), "1"},
        {"Default Commented Ink Color", num(display.GetDefaultAnnotatedInkColor()), "0"},
        {"Default Commented Ink Width", num(display.GetDefaultAnnotatedInkWidth()), "1"},
        {"Anti Aliasing", num(display.IsAntiAliasing()), "1"},
        {"Upper Pane Height", num(display.GetUpperPaneHeight()), "0"},
        {"Display Ink Or Text", num(display.GetDisplayInkOrTextForCommentedInk()), "0"},
        {"Marrin Alt Count", num(labels.GetMarrinAltCount()), "5"},
        {"label types", num(labels.GetLabelTypeCount()), "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
}

TEST_F(QVProfileTest, CurrentVersionMovesEverySection) {
    // A real directory is needed here, because IsValidSetup is expected to accept it.
    zoq::test::TempDir install;
    createKey(kProduct).SetValue("2.0", "Current Version");
    const std::string root2 = std::string(kProduct) + "\\2.0";
    // Both roots hold a Home. If the stored version were ignored, GetInstallDir would answer with
    // this one.
    createKey(kAppRoot).SetValue("/old/home", "Home");
    createKey(root2).SetValue(install.path().c_str(), "Home");
    // "Current" holds the name of the subkey to read, so "English" leads to MarrinDLLs\English
    // below.
    createKey(root2 + "\\MarrinDLLs").SetValue("English", "Current");
    {
        CQVRegKey entry = createKey(root2 + "\\MarrinDLLs\\English");
        entry.SetValue("/opt/zoq/lib/libVORN.so", "Path");
        entry.SetValue("/home/u/words.dic", "Dictionary");
        // The suffix picks the integer overload; a plain 0 could also convert to a null string
        // pointer. The stored zero has to override the default of true.
        entry.SetValue(0u, "AddWords");
    }
    createKey(root2 + "\\PrefDLLs").SetValue("QVPrefPages.dll", "pages");

    EXPECT_EQ(CQVProfile::GetCurrVersion(), "2.0");
    EXPECT_EQ(CQVProfile::GetRegAppRoot(), root2);
    EXPECT_EQ(CQVProfile::GetInstallDir(), install.path().string());
    EXPECT_TRUE(CQVProfile::IsValidSetup());
    EXPECT_EQ(CQVProfile::GetMarrinDLL(), "/opt/zoq/lib/libVORN.so");
    EXPECT_EQ(CQVProfile::GetUserDictionaryPath(), "/home/u/words.dic");
    EXPECT_FALSE(CQVProfile::AddWordsToDictionary());
    EXPECT_EQ(CQVProfile::GetPrefPagesDLLs(), std::vector<std::string>{"QVPrefPages.dll"});

    // The version is read once per process.
    createKey(kProduct).SetValue("3.0", "Current Version");
    EXPECT_EQ(CQVProfile::GetCurrVersion(), "2.0");
}

TEST_F(QVProfileTest, MissingRecognizerEntryGivesDefaults) {
    // "Current" points to a subkey that does not exist, which must act like no entry at all.
    createKey(kAppRoot + "\\MarrinDLLs").SetValue("Gone", "Current");
    EXPECT_EQ(CQVProfile::GetMarrinDLL(), "Vorn.dll");
    EXPECT_EQ(CQVProfile::GetUserDictionaryPath(), "");
    EXPECT_TRUE(CQVProfile::AddWordsToDictionary());

    // An entry with only some values keeps the other defaults; read on every call.
    createKey(kAppRoot + "\\MarrinDLLs\\Gone").SetValue("/home/u/d.dic", "Dictionary");
    EXPECT_EQ(CQVProfile::GetMarrinDLL(), "Vorn.dll");
    EXPECT_EQ(CQVProfile::GetUserDictionaryPath(), "/home/u/d.dic");
    EXPECT_TRUE(CQVProfile::AddWordsToDictionary());
}

TEST_F(QVProfileTest, PrefPagePlugInsAreOrderedByValueName) {
    {
        // Stored in the order b, flag, a, yet the result runs by value name: "a" gives One.dll,
        // then "b" gives Two.dll. The integer under "flag" is left out because it is no string.
        CQVRegKey key = createKey(kAppRoot + "\\PrefDLLs");
        key.SetValue("Two.dll", "b");
        key.SetValue(1u, "flag");
        key.SetValue("One.dll", "a");
    }
    EXPECT_EQ(CQVProfile::GetPrefPagesDLLs(), (std::vector<std::string>{"One.dll", "Two.dll"}));
}

TEST_F(QVProfileTest, RemovedHomeIsReadAgain) {
    zoq::test::TempDir first;
    zoq::test::TempDir second;
    CQVRegKey root = createKey(kAppRoot);
    root.SetValue(first.path().c_str(), "Home");
    EXPECT_EQ(CQVProfile::GetInstallDir(), first.path().string());

    // Kept while it exists, even when the registry changes.
    root.SetValue(second.path().c_str(), "Home");
    EXPECT_EQ(CQVProfile::GetInstallDir(), first.path().string());

    fs::remove_all(first.path());
    // The remembered directory is gone, so the registry is consulted again and its newer value
    // takes over.
    EXPECT_EQ(CQVProfile::GetInstallDir(), second.path().string());
    EXPECT_TRUE(CQVProfile::IsValidSetup());

    fs::remove_all(second.path());
    // The registry still names the second directory, but a stored path without a directory behind
    // it is not a valid setup.
    EXPECT_FALSE(CQVProfile::IsValidSetup());
}

TEST_F(QVProfileTest, DirectoriesComeFromThePreferences) {
    // This is the shared store that CQVProfile itself consults, so a change made here would reach
    // later tests. The old folder is saved and put back below.
    auto& folders = CScrivoPrefs::GetPrefs().GetFoldersPrefs();
    const std::string saved = folders.GetFolderDirectory();
    const fs::path notebooks = home_.path() / "Notebooks" / "Mine";
    folders.SetFolderDirectory(notebooks.c_str());

    // With false the path is only reported. With true the missing directories are made as well,
    // here both "Notebooks" and "Mine" below it.
    EXPECT_EQ(CQVProfile::GetFolderDir(false), notebooks.string());
    EXPECT_FALSE(fs::exists(notebooks));
    EXPECT_EQ(CQVProfile::GetFolderDir(true), notebooks.string());
    EXPECT_TRUE(fs::is_directory(notebooks));
    folders.SetFolderDirectory(saved.c_str());

    // This path comes from the platform's plug-in directory and does not depend on the folder
    // preferences changed above.
    EXPECT_EQ(CQVProfile::GetLabelsDriverPath(), zoq::platform::paths::pluginDir().string());
}
