#include "platform/paths/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;
using namespace zoq::platform;

TEST(Paths, DataRootFollowsZoqHomeThenXdg) {
    zoq::test::TempDir dir;
    {
        zoq::test::ScopedEnv home("ZOQ_HOME", (dir / "home").string());
        EXPECT_EQ(paths::dataRoot(), dir / "home");
        EXPECT_TRUE(fs::is_directory(dir / "home"));
    }
    zoq::test::ScopedEnv noHome("ZOQ_HOME", "");
    zoq::test::ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
    EXPECT_EQ(paths::dataRoot(), dir / "xdg" / "zoq");
}

TEST(Paths, ANewDataRootAndTheSettingsInItAreTheUsersAlone) {
    zoq::test::TempDir dir;
    const mode_t old = umask(022);
    zoq::test::ScopedEnv home("ZOQ_HOME", (dir / "a" / "zoq").string());
    const fs::path root = paths::dataRoot();
    umask(old);
    EXPECT_EQ(fs::status(root).permissions(), fs::perms::owner_all);
}

TEST(Paths, InstallationRootHoldsTheLibraries) {
    EXPECT_TRUE(fs::exists(paths::libraryDir() / "libZoqPaths.so"));
}

TEST(Paths, InstalledFoldersLieBelowTheInstallationRoot) {
    zoq::test::TempDir dir;
    zoq::test::ScopedEnv root("ZOQ_INSTALL_ROOT", dir.path().string());
    EXPECT_EQ(paths::programDir(), dir / "bin");
    EXPECT_EQ(paths::libraryDir(), dir / "lib");
    EXPECT_EQ(paths::pluginDir(), dir / "plugins");
    EXPECT_EQ(paths::shareDir(), dir / "share");
}

TEST(Paths, WindowsPathsLandBelowTheDataRoot) {
    zoq::test::TempHome home;
    struct Case {
        const char* windows;
        std::optional<fs::path> expected;
    } cases[] = {
        {"C:\\ALMAPI.LOG", home.path() / "ALMAPI.LOG"},
        {"\\ZOQ\\ZOQ Scrivello Pro\\Penvara",
         home.path() / "ZOQ" / "ZOQ Scrivello Pro" / "Penvara"},
        {"d:/a//b", home.path() / "a" / "b"},
        {"C:\\ZOQ\\..\\..\\etc\\passwd", std::nullopt},
        {".\\x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paths::fromWindowsPath(c.windows), c.expected) << c.windows;
    }
}

TEST(Paths, ChildPathStaysInsideItsFolder) {
    const fs::path folder = "/data/notebooks";
    EXPECT_EQ(paths::childPath(folder, "Work.nbk"), folder / "Work.nbk");
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/etc/passwd"}) {
        EXPECT_EQ(paths::childPath(folder, bad), std::nullopt) << bad;
    }
    EXPECT_TRUE(paths::isInside(folder, "/data/notebooks/a/../b"));
    EXPECT_FALSE(paths::isInside(folder, "/data/notebooks/../other"));
    EXPECT_FALSE(paths::isInside(folder, "/data/notebooks2/x"));
}
