/*
 * Checks three text helpers: a comparison that ignores ASCII case, lower-casing of UTF-8 text, and
 * the lookup of resource strings by id. The first two run through tables of cases and print the
 * input of a case that fails. The third changes the current resource library, which is state
 * outside the test, so it sets that to null both before and after its own checks.
 */
#include "scrivo/notebook/TextHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "platform/resources/ResourceLibrary.h"
#include "platform/testing/TempDir.h"

namespace {

struct CompareCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(StringCompareNoCaseTest, OrdersNames) {
    const CompareCase cases[] = {
        {"Notes", "nOTES", 0},  {"", "", 0},           {"", "a", -1},
        {"a", "", 1},           {"note", "NOTES", -1},  // a prefix orders first, in any case
        {"\x80zz", "Aaa", -1},                          // bytes from 128 are negative
        {"Aaa", "\xC3\xA9", 1}, {"[", "a", 1},          // 'a' is compared as 'A' (65 < 91)
        {"\xE9", "\xC9", 1},                            // no upper-casing beyond ASCII
    };
    for (const auto& c : cases) {
        // The value itself is compared, not its sign: a result of -5 fails where -1 is expected.
        EXPECT_EQ(stringCompareNoCase(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(LowerCaseTextTest, LowersEveryScriptAndKeepsDamagedBytes) {
    const std::pair<const char*, const char*> cases[] = {
        {"Green TEA", "green tea"},
        {"CAFÉ ÀÎÕ", "café àîõ"},
        {"ΣΟΦΙΑ", "σοφια"},
        {"ЖУК Ёж", "жук ёж"},
        {"ŁÓDŹ", "łódź"},
        {"日本 ẞ", "日本 ß"},
        {"A\x80"
         "B\xC3",
         "a\x80"
         "b\xC3"},  // a stray byte and a cut sequence stay
        {"", ""},
    };
    for (const auto& [text, lower] : cases) {
        EXPECT_EQ(lowerCaseText(text), lower) << text;
    }
}

TEST(LoadResourceStringTest, ReadsTheCurrentTableByIdAndEmptyOtherwise) {
    zoq::test::TempDir root;
    std::filesystem::create_directories(root.path() / "lib");
    std::filesystem::copy_file(ZOQ_TEST_RESOURCES, root.path() / "lib" / "libQVResources.so");
    // The copied library and this variable must both be in place before the load below, which
    // looks for "QVResources" under this root.
    zoq::test::ScopedEnv env("ZOQ_INSTALL_ROOT", root.path().string());

    zoq::platform::setCurrentResources(nullptr);
    EXPECT_EQ(LoadResourceString(101), "");

    zoq::platform::setCurrentResources(std::make_shared<const zoq::platform::ResourceLibrary>(
        zoq::platform::ResourceLibrary::load("QVResources")));
    EXPECT_EQ(LoadResourceString(101), "Notebook");
    EXPECT_EQ(LoadResourceString(999), "");
    // Leaves no library set for tests that run later.
    zoq::platform::setCurrentResources(nullptr);
}

}  // namespace
