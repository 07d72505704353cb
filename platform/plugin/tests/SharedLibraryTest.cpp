#include "platform/plugin/SharedLibrary.h"

#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zoq::platform {
namespace {

namespace fs = std::filesystem;

// A private installation root holding copies of the test library under the
// names the suite's libraries have.
class SharedLibraryTest : public ::testing::Test {
protected:
    SharedLibraryTest() {
        fs::create_directories(root / "lib");
        fs::create_directories(root / "plugins");
        fs::copy_file(ZOQ_TEST_LIBRARY, root / "lib" / "libVORN.so");
        fs::copy_file(ZOQ_TEST_LIBRARY, root / "plugins" / "libBraska.so");
        fs::copy_file(ZOQ_TEST_LIBRARY, root / "plugins" / "Marrin.so");
        std::ofstream(root / "plugins" / "readme.txt") << "not a library";
        std::ofstream(root / "plugins" / "libVeldra.so.1") << "versioned, not listed";
    }

    test::TempDir root;
    test::ScopedEnv env{"ZOQ_INSTALL_ROOT", root.path().string()};
};

TEST_F(SharedLibraryTest, WindowsAndBareNamesResolveOnlyInTheInstallation) {
    const struct {
        const char* name;
        const char* found;  // relative to the installation root
    } cases[] = {
        {"Vorn.dll", "lib/libVORN.so"},
        {"VORN.DLL", "lib/libVORN.so"},
        {"vorn", "lib/libVORN.so"},
        {"libVORN.so", "lib/libVORN.so"},
        {"C:\\Program Files\\ZOQ\\Vorn.dll", "lib/libVORN.so"},
        {"../../elsewhere/vorn.dll", "lib/libVORN.so"},
        {"braska.dll", "plugins/libBraska.so"},
        {"MARRIN.dll", "plugins/Marrin.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = findSharedLibrary(c.name);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, root / c.found);
        EXPECT_EQ(SharedLibrary::load(c.name).path(), root / c.found);
    }
}

TEST_F(SharedLibraryTest, NothingOutsideTheInstallationIsLoadedByName) {
    // Each of these would load through the system's search path.
    for (const char* name : {"z.dll", "z", "libc.so.6", "Veldra.dll", "Absent.dll", "", ".dll"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(findSharedLibrary(name).has_value());
        try {
            SharedLibrary::load(name);
            FAIL() << "loaded";
        } catch (const PluginError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(std::string("\"") + name + "\""), std::string::npos) << text;
            EXPECT_NE(text.find((root / "lib").string()), std::string::npos) << text;
        }
    }
}

TEST_F(SharedLibraryTest, AbsolutePathIsLoadedAsIs) {
    const SharedLibrary library = SharedLibrary::load(ZOQ_TEST_LIBRARY);
    EXPECT_EQ(library.path(), fs::path(ZOQ_TEST_LIBRARY));
    EXPECT_EQ(library.function<int(int)>("TestDouble")(21), 42);

    try {
        SharedLibrary::load((root / "lib" / "absent.so").string());
        FAIL() << "loaded";
    } catch (const PluginError& error) {
        EXPECT_NE(std::string(error.what()).find("absent.so"), std::string::npos);
    }
}

TEST_F(SharedLibraryTest, DamagedFileGivesTheLoadersReason) {
    std::ofstream(root / "lib" / "libBroken.so") << "this is not a shared object";
    try {
        SharedLibrary::load("Broken.dll");
        FAIL() << "loaded";
    } catch (const PluginError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find((root / "lib" / "libBroken.so").string() + "\": "), std::string::npos)
            << text;
        EXPECT_GT(text.size(), text.find("\": ") + 3) << "no reason given: " << text;
    }
}

TEST_F(SharedLibraryTest, SymbolsAndMoves) {
    SharedLibrary library = SharedLibrary::load("Vorn.dll");
    EXPECT_STREQ(library.function<const char*()>("TestName")(), "test library");
    EXPECT_EQ(library.findSymbol("NoSuchEntry"), nullptr);
    try {
        library.symbol("NoSuchEntry");
        FAIL() << "found";
    } catch (const PluginError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("NoSuchEntry"), std::string::npos) << text;
        EXPECT_NE(text.find("libVORN.so"), std::string::npos) << text;
    }

    SharedLibrary moved = std::move(library);
    EXPECT_FALSE(
        library.loaded());  // NOLINT(bugprone-use-after-move): a moved-from library is empty
    EXPECT_TRUE(moved.loaded());
    EXPECT_EQ(moved.function<int(int)>("TestDouble")(5), 10);
    EXPECT_THROW(library.symbol("TestDouble"), PluginError);
    moved = SharedLibrary();
    EXPECT_FALSE(moved);
}

TEST_F(SharedLibraryTest, OnlyGlobalScopeShowsSymbolsToLaterLibraries) {
    {
        const SharedLibrary local = SharedLibrary::load("Vorn.dll");
        EXPECT_EQ(findGlobalSymbol("TestDouble"), nullptr);
    }
    {
        const SharedLibrary global = SharedLibrary::load("Vorn.dll", SharedLibrary::Scope::global);
        auto* twice = reinterpret_cast<int (*)(int)>(findGlobalSymbol("TestDouble"));
        ASSERT_NE(twice, nullptr);
        EXPECT_EQ(twice(4), 8);
    }
}

TEST_F(SharedLibraryTest, ScanListsSharedObjectsByWindowsPattern) {
    const fs::path plugins = root / "plugins";
    EXPECT_EQ(scanSharedLibraries(plugins, "*.dll"),
              (std::vector<fs::path>{plugins / "Marrin.so", plugins / "libBraska.so"}));
    EXPECT_EQ(scanSharedLibraries(plugins, "*.DLL").size(), 2u);
    EXPECT_EQ(scanSharedLibraries(plugins, "B*.dll"),
              (std::vector<fs::path>{plugins / "libBraska.so"}));
    EXPECT_TRUE(scanSharedLibraries(plugins, "Q*.dll").empty());
    EXPECT_TRUE(scanSharedLibraries(root / "missing", "*.dll").empty());

    EXPECT_EQ(windowsLibraryName("libVORN.so"), "VORN.dll");
    EXPECT_EQ(windowsLibraryName(plugins / "Marrin.so"), "Marrin.dll");
}

}  // namespace
}  // namespace zoq::platform
