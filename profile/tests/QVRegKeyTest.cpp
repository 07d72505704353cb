/*
 * Checks CQVRegKey against the registry of a temporary home: who owns a key, how values reach the
 * caller's memory, how enumeration counts, and what deletion removes. The fixture holds one open
 * key on which most steps work, and its setRaw helper calls the registry directly to store types
 * and bytes of the test's choosing. Failures are compared by exact status code and, where it
 * matters, by what they leave in the output or in the key.
 */
#include "profile/QVRegKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/testing/TempDir.h"

namespace reg = zoq::platform::registry;
using reg::ERROR_SUCCESS;

namespace {

constexpr const char* kTestKey = "Software\\ZOQ\\Test";

class QVRegKeyTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs on a key
    // that was not opened.
    void SetUp() override {
        ASSERT_EQ(key_.Create(reg::HKEY_LOCAL_MACHINE, kTestKey), ERROR_SUCCESS);
    }

    // Probes through a separate key that is opened and not created, so asking neither brings the
    // path into being nor disturbs key_.
    bool exists(const std::string& path) {
        CQVRegKey probe;
        return probe.Open(reg::HKEY_LOCAL_MACHINE, path.c_str(), reg::KEY_READ) == ERROR_SUCCESS;
    }

    // The type and byte count are stored as given, which allows a string without its terminator or
    // a value of no bytes. A failed ASSERT leaves only this helper; the calling test goes on.
    void setRaw(const char* name, reg::DWORD type, const void* data, reg::DWORD size) {
        ASSERT_EQ(reg::RegSetValueEx(key_, name, type, static_cast<const reg::BYTE*>(data), size),
                  ERROR_SUCCESS);
    }

    // Declared before key_, so the key is destroyed first, while the temporary home still exists.
    zoq::test::TempHome home_;
    CQVRegKey key_;
};

}  // namespace

TEST_F(QVRegKeyTest, OpenAndCreateKeepTheOldKeyOnFailure) {
    CQVRegKey empty;
    // Closing an object that never held a key counts as success.
    EXPECT_EQ(empty.Close(), ERROR_SUCCESS);

    const CQVRegKey::HKEY held = key_;
    EXPECT_EQ(key_.Open(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Missing"),
              reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(static_cast<CQVRegKey::HKEY>(key_), held);
    // The old handle is not merely unchanged: the key behind it still takes writes.
    EXPECT_EQ(key_.SetValue(7u, "Still"), ERROR_SUCCESS);

    CQVRegKey::DWORD disposition = 0;
    CQVRegKey created;
    ASSERT_EQ(
        created.Create(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Test\\New", nullptr,
                       reg::REG_OPTION_NON_VOLATILE, reg::KEY_ALL_ACCESS, nullptr, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, reg::REG_CREATED_NEW_KEY);
    // The same object creates again while it already holds the key; the disposition now has to
    // report an existing one.
    ASSERT_EQ(
        created.Create(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Test\\New", nullptr,
                       reg::REG_OPTION_NON_VOLATILE, reg::KEY_ALL_ACCESS, nullptr, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, reg::REG_OPENED_EXISTING_KEY);

    // Moving hands the key on; only the new owner closes it. The moved-from
    // state is what is under test here.
    CQVRegKey moved = std::move(created);
    // NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_EQ(static_cast<CQVRegKey::HKEY>(created), nullptr);
    EXPECT_NE(static_cast<CQVRegKey::HKEY>(moved), nullptr);
    EXPECT_EQ(created.Close(), ERROR_SUCCESS);
    // NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
}

TEST_F(QVRegKeyTest, StringsRoundTripAndStayInsideTheBuffer) {
    ASSERT_EQ(key_.SetValue("C:/Notebooks", "Folder"), ERROR_SUCCESS);
    // Exactly enough: "C:/Notebooks" has 12 characters and the terminator makes 13. The size
    // reported back counts the terminator too.
    char buffer[13];
    CQVRegKey::DWORD size = sizeof buffer;
    ASSERT_EQ(key_.QueryValue(buffer, "Folder", &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "C:/Notebooks");
    EXPECT_EQ(size, 13u);

    // The stated size is the limit, even though the array behind it is larger.
    size = 5;
    EXPECT_EQ(key_.QueryValue(buffer, "Folder", &size), reg::ERROR_MORE_DATA);

    // Stored bytes without a terminator never run past the caller's buffer.
    setRaw("Raw", reg::REG_BINARY, "abcd", 4);
    // The four stored bytes would fit, but there is no room left for a terminator. The call fails
    // and leaves an empty string in place of unterminated text.
    char exact[4];
    size = sizeof exact;
    EXPECT_EQ(key_.QueryValue(exact, "Raw", &size), reg::ERROR_MORE_DATA);
    EXPECT_EQ(exact[0], '\0');
    char roomy[8];
    // Filled with 'x' so that a missing terminator would show up as "abcdx..." in the comparison.
    std::memset(roomy, 'x', sizeof roomy);
    size = sizeof roomy;
    EXPECT_EQ(key_.QueryValue(roomy, "Raw", &size), ERROR_SUCCESS);
    EXPECT_STREQ(roomy, "abcd");

    // The std::string overload has no caller-supplied size, so text of 300 characters must come
    // back whole.
    const std::string longText(300, 'p');
    ASSERT_EQ(key_.SetValue(longText.c_str(), "Long"), ERROR_SUCCESS);
    std::string read;
    ASSERT_EQ(key_.QueryValue(read, "Long"), ERROR_SUCCESS);
    EXPECT_EQ(read, longText);
    EXPECT_EQ(key_.QueryValue(read, "Missing"), reg::ERROR_FILE_NOT_FOUND);

    // A buffer given without its size cannot be filled: never a success.
    EXPECT_EQ(key_.QueryValue(buffer, "Folder", nullptr), reg::ERROR_INVALID_PARAMETER);
    // A value of zero bytes is a success and replaces the old text with an empty string.
    setRaw("Empty", reg::REG_BINARY, nullptr, 0);
    read = "old";
    ASSERT_EQ(key_.QueryValue(read, "Empty"), ERROR_SUCCESS);
    EXPECT_EQ(read, "");
}

TEST_F(QVRegKeyTest, ExpandableStringsExpandWithinTheCallersSize) {
    zoq::test::ScopedEnv env("ZOQ_PROFILE_TEST", "/home/pen");
    const char text[] = "%ZOQ_PROFILE_TEST%/dict";
    // The size includes the terminator, 24 bytes in all.
    setRaw("Dict", reg::REG_EXPAND_SZ, text, sizeof text);

    char buffer[64];
    CQVRegKey::DWORD size = sizeof buffer;
    ASSERT_EQ(key_.QueryValue(buffer, "Dict", &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "/home/pen/dict");

    std::string read;
    ASSERT_EQ(key_.QueryValue(read, "Dict"), ERROR_SUCCESS);
    EXPECT_EQ(read, "/home/pen/dict");

    // The expansion does not fit: the text stays as read.
    zoq::test::ScopedEnv longer("ZOQ_PROFILE_TEST", std::string(100, 'h'));
    // Set again because the previous call received it by pointer. The expansion would need 100 + 5
    // characters and a terminator, 106 bytes against 64, while the 24 unexpanded bytes fit.
    size = sizeof buffer;
    ASSERT_EQ(key_.QueryValue(buffer, "Dict", &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, text);
}

TEST_F(QVRegKeyTest, IntegersReadAtMostFourBytes) {
    ASSERT_EQ(key_.SetValue(0x00FF00u, "Color"), ERROR_SUCCESS);
    CQVRegKey::DWORD value = 0;
    ASSERT_EQ(key_.QueryValue(value, "Color"), ERROR_SUCCESS);
    EXPECT_EQ(value, 0x00FF00u);

    // Eight bytes do not fit a DWORD. The call must fail without touching the variable, hence the
    // 42 placed in it beforehand.
    setRaw("Wide", reg::REG_BINARY, "12345678", 8);
    value = 42;
    EXPECT_EQ(key_.QueryValue(value, "Wide"), reg::ERROR_MORE_DATA);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(key_.QueryValue(value, "Missing"), reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(value, 42u);
}

TEST_F(QVRegKeyTest, QueryValuesKeepsStringsButCountsEveryIndex) {
    ASSERT_EQ(key_.SetValue("Two.dll", "b"), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetValue(5u, "count"), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetValue("One.dll", "a"), ERROR_SUCCESS);

    std::map<std::string, std::string> values;
    // The integer under "count" is counted but not put in the map, so three steps yield two
    // entries.
    EXPECT_EQ(key_.QueryValues(values), 3);
    const std::map<std::string, std::string> expected{{"a", "One.dll"}, {"b", "Two.dll"}};
    EXPECT_EQ(values, expected);

    // Long data is kept; a name too long for the enumeration buffer ends it.
    const std::string path(300, 'd');
    ASSERT_EQ(key_.SetValue(path.c_str(), "c"), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetValue("x", std::string(300, 'n').c_str()), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetValue("after", "z"), ERROR_SUCCESS);
    values.clear();
    // Four values are read, and the step that fails on the 300-character name is counted as the
    // fifth. Kept are the strings a, b and c.
    EXPECT_EQ(key_.QueryValues(values), 5);
    EXPECT_EQ(values.size(), 3u);  // nothing kept of the failed step or after it
    EXPECT_EQ(values["c"], path);

    // Without an open key there is nothing to enumerate, and the count is zero.
    CQVRegKey none;
    EXPECT_EQ(none.QueryValues(values), 0);
}

TEST_F(QVRegKeyTest, QuerySectionNamesMapsNamesToIndexes) {
    for (const char* name : {"Beta", "alpha", "Gamma"}) {
        ASSERT_EQ(key_.SetKeyValue(name, "v"), ERROR_SUCCESS);
    }
    // The stale 99 must be overwritten with the real index.
    std::map<std::string, int> sections{{"Beta", 99}};
    EXPECT_EQ(key_.QuerySectionNames(sections), 3);
    // The numbers are enumeration positions, which ignore case: alpha 0, Beta 1, Gamma 2. The map
    // itself sorts capitals first, so its own order says nothing about the index.
    const std::map<std::string, int> expected{{"Beta", 1}, {"Gamma", 2}, {"alpha", 0}};
    EXPECT_EQ(sections, expected);
}

TEST_F(QVRegKeyTest, DeletesValuesKeysAndTrees) {
    // The static form starts from a root key and creates the missing levels A, B and C on the way.
    ASSERT_EQ(CQVRegKey::SetValue(reg::HKEY_LOCAL_MACHINE, "Software\\ZOQ\\Test\\A\\B\\C", "deep",
                                  "Leaf"),
              ERROR_SUCCESS);
    ASSERT_EQ(key_.SetKeyValue("A\\B2", "side"), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetValue("v", "Value"), ERROR_SUCCESS);

    EXPECT_EQ(key_.DeleteValue("Value"), ERROR_SUCCESS);
    EXPECT_EQ(key_.DeleteValue("Value"), reg::ERROR_FILE_NOT_FOUND);
    EXPECT_NE(key_.DeleteSubKey("A"), ERROR_SUCCESS);  // not empty
    EXPECT_TRUE(exists("Software\\ZOQ\\Test\\A\\B\\C"));

    EXPECT_EQ(key_.RecurseDeleteKey("Missing"), reg::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(exists("Software\\ZOQ\\Test\\A"));

    // Removes A together with B, C and B2, but must stop short of the key it was called on.
    EXPECT_EQ(key_.RecurseDeleteKey("A"), ERROR_SUCCESS);
    EXPECT_FALSE(exists("Software\\ZOQ\\Test\\A"));
    EXPECT_TRUE(exists(kTestKey));
}
