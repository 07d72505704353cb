/*
 * Checks how installed calendar programs are found in the registry, and the text helpers that go
 * with it. Each registry case gets its own TempHome, writes its keys with setValue() and then
 * calls detect(), so no key from one case can satisfy the next. The search path and file filter
 * tests are plain comparisons of input and result and need no registry.
 */
#include "calendar/wendle/Installations.h"

#include <gtest/gtest.h>

#include "calendar/wendle/ApplicationSheet.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"

namespace reg = zoq::platform::registry;

namespace {

// ASSERT_ macros need a function returning void; a failure here ends only this helper, and the
// calling test goes on.
void setValue(const std::string& key, const char* name, const std::string& value) {
    reg::RegKey opened = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, key);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened.setString(name, value), reg::ERROR_SUCCESS);
}

TEST(InstallationsTest, NothingIsInstalledOnAFreshDataRoot) {
    const zoq::test::TempHome home;
    EXPECT_FALSE(QuirenInstallation::detect().found);
    const AlmanorInstallation almanor = AlmanorInstallation::detect();
    EXPECT_FALSE(almanor.found);
    EXPECT_EQ(almanor.version, 0);
}

TEST(InstallationsTest, QuirenIsFoundByItsCurrentVersionThenTheOlderOnes) {
    // The last case has only a 6.0 key and no "Current". It is not found, because without a
    // current version just the older keys are tried, so 6.0 counts only when "Current" names it.
    const struct {
        const char* current;  // null: no "Current"
        const char* version;  // the key holding "Path"
        bool found;
    } cases[] = {
        {"6.0", "6.0", true},    {nullptr, "5.0", true}, {nullptr, "4.0", true},
        {"7.0", "5.0", true},  // a current version without a path falls back
        {nullptr, "6.0", false},
    };
    for (const auto& c : cases) {
        const zoq::test::TempHome home;
        if (c.current != nullptr) {
            setValue("Software\\Pellar\\Quiren\\Current", "RegKey", c.current);
        }
        setValue(std::string("Software\\Pellar\\Quiren\\") + c.version, "Path", "/opt/quiren");
        setValue("Software\\Pellar\\Components", "LocalPath", "/opt/pellar");
        const QuirenInstallation found = QuirenInstallation::detect();
        EXPECT_EQ(found.found, c.found) << c.version;
        // The components folder is read on its own, and is filled in even when the program is not
        // found.
        EXPECT_EQ(found.componentsPath, "/opt/pellar");
        if (c.found) {
            EXPECT_EQ(found.programPath, "/opt/quiren");
        }
    }
}

TEST(InstallationsTest, AlmanorVersionComesFromItsKeyName) {
    // The key 99.1 means version 6 and 99.0 means version 5, whether "Current" names the key or it
    // is found without it.
    const struct {
        const char* current;
        const char* key;
        int version;
    } cases[] = {
        {"99.1", "99.1", 6},
        {"99.0", "99.0", 5},
        {nullptr, "99.0", 5},
        {nullptr, "99.1", 6},
    };
    for (const auto& c : cases) {
        const zoq::test::TempHome home;
        if (c.current != nullptr) {
            setValue("Software\\Pellar\\Almanor\\Current", "RegKey", c.current);
        }
        const std::string key = std::string("Software\\Pellar\\Almanor\\") + c.key;
        setValue(key, "Path", "/opt/almanor");
        setValue(key + "\\Paths", "AlmanorFiles", "/home/u/Almanor");
        const AlmanorInstallation found = AlmanorInstallation::detect();
        EXPECT_TRUE(found.found) << c.key;
        EXPECT_EQ(found.version, c.version) << c.key;
        EXPECT_EQ(found.dataFolder, "/home/u/Almanor");
        EXPECT_EQ(found.filesFolder(), "/home/u/Almanor");
    }
    // A path longer than the installer's buffer does not count.
    const zoq::test::TempHome home;
    setValue("Software\\Pellar\\Almanor\\99.1", "Path", std::string(300, 'p'));
    EXPECT_FALSE(AlmanorInstallation::detect().found);
}

TEST(InstallationsTest, SearchPathGetsEachFolderOnce) {
    // Folders are appended, components before program. One that is already in the path keeps its
    // place and is not added again, and an empty one adds nothing, not even a separator.
    const struct {
        const char* path;
        const char* components;
        const char* program;
        const char* result;
    } cases[] = {
        {"/usr/bin", "/opt/pellar", "/opt/quiren", "/usr/bin:/opt/pellar:/opt/quiren"},
        {"/usr/bin:/opt/quiren", "/opt/pellar", "/opt/quiren", "/usr/bin:/opt/quiren:/opt/pellar"},
        {"/usr/bin", "", "/opt/quiren", "/usr/bin:/opt/quiren"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wendle::extendedSearchPath(c.path, c.components, c.program), c.result);
    }
    EXPECT_TRUE(wendle::equalNoCase("99.1", "99.1"));
    EXPECT_TRUE(wendle::equalNoCase("/A/File.AL6", "/a/file.al6"));
    // The whole text has to match; a common beginning is not enough.
    EXPECT_FALSE(wendle::equalNoCase("99.1", "99.10"));
}

TEST(InstallationsTest, FileFiltersBecomeQtFilters) {
    // The input is pairs of name and pattern divided by bars, with one or two bars at the end. A
    // name that already shows its pattern in parentheses is taken as it is; "Planner files" has
    // none, so its pattern is added without the leading space. Qt divides its filters by two
    // semicolons.
    EXPECT_EQ(wendle::qtFileFilter("Planner files (*.al6)| *.al6|All files(*.*)|*.*||"),
              "Planner files (*.al6);;All files(*.*)");
    EXPECT_EQ(wendle::qtFileFilter("Planner files| *.al5|"), "Planner files (*.al5)");
    EXPECT_EQ(wendle::qtFileFilter(""), "");
}

}  // namespace
