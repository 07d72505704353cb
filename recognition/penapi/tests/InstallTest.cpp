#include <dlfcn.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZOQ_INSTALL_TEST_LSAN 1
#endif
#endif

#include <set>
#include <string>
#include <utility>

#include "recognition/penapi/Vorn.h"
#include "recognition/penapi/tests/VornFixture.h"

namespace zoq::rec::vorn::test {
namespace {

using InstallTest = VornFixture;

// These tests look at the exit status of a child that leaves a recognizer
// installed, so the child leaves what it allocates out of the leak check:
// what the engine holds at exit is not what they test (the real-components
// test checks that with the leak check on). Errors at exit (a use after free
// in the teardown) still end the child with a report.
void leaveExitLeaksOutOfTheCheck() {
#ifdef ZOQ_INSTALL_TEST_LSAN
    __lsan_disable();
#endif
}

// Every key and value below `key`, as "path" and "path|name=value" lines.
void dumpTree(const reg::RegKey& key, const std::string& path, std::set<std::string>& out) {
    for (const std::string& name : key.valueNames()) {
        std::string line = path;
        line.append("|").append(name).append("=").append(key.queryString(name).value_or("?"));
        out.insert(std::move(line));
    }
    for (const std::string& sub : key.subKeyNames()) {
        const std::string subPath = path.empty() ? sub : std::string(path).append("\\").append(sub);
        out.insert(subPath);
        dumpTree(key.openSubKey(sub), subPath, out);
    }
}

TEST_F(InstallTest, NullNameTakesTheEngineAndUserOfTheRegistry) {
    setCurrent("alice", "script");
    const Installed installed;
    ASSERT_NE(installed.handle(), 0);
    const Recognizer* r = recognizer(installed.handle());
    EXPECT_EQ(r->style.number, 1);
    EXPECT_EQ(r->user, "alice");
    EXPECT_NE(r->controller, nullptr);
    EXPECT_NE(r->open, nullptr);
    EXPECT_EQ(r->resolution, 1000);
    EXPECT_EQ(r->flipBase, 65535);
    // The user's folder was made and recorded.
    const reg::RegKey user = rootKey().openSubKey(styleKey("Script") + "\\Users\\alice");
    EXPECT_EQ(user.queryString("VQCURSPROTO"),
              (home_.path() / "Recognizer" / "alice.S00").string());
    EXPECT_TRUE(std::filesystem::is_directory(home_.path() / "Recognizer" / "alice.S00"));
}

TEST_F(InstallTest, NamedStyleOverridesTheEngine) {
    const Installed installed("PRINT");
    ASSERT_NE(installed.handle(), 0);
    EXPECT_EQ(recognizer(installed.handle())->style.number, 0);
    EXPECT_EQ(ConfigHREC(installed.handle(), 8, 0, 0), 1);
}

TEST_F(InstallTest, RefusalsGiveNullWithARecordedReason) {
    struct Case {
        const char* label;
        const char* name;
        std::string user;
        std::string engine;
    };
    const Case cases[] = {
        {"unknown style name", "Cursive", "alice", "Script"},
        {"unknown engine", nullptr, "alice", "Calligraphy"},
        {"no current user", nullptr, "", "Script"},
        {"user that cannot name a folder", nullptr, "../bob", "Script"},
    };
    for (const Case& c : cases) {
        setCurrent(c.user, c.engine);
        const LogCapture log;
        const Installed installed(c.name);
        EXPECT_EQ(installed.handle(), 0) << c.label;
        EXPECT_NE(log.all().find("not installed"), std::string::npos) << c.label;
        // Refused before the controller was bound.
        EXPECT_EQ(log.all().find("controller"), std::string::npos) << c.label;
    }
}

TEST_F(InstallTest, FrontEndOverrideWithoutCurrentUserGivesNull) {
    rootKey().createSubKey("Vorn\\Override").setString("Users", "HKEY_CURRENT_USER\\Elsewhere");
    reg::RegKey::create(reg::HKEY_CURRENT_USER, "Elsewhere\\Current").setString("Engine", "Print");
    rootKey().createSubKey("Vorn\\Current").setString("User", "alice");
    const Installed installed;
    EXPECT_EQ(installed.handle(), 0);
}

TEST_F(InstallTest, FailedInitialiseDoesNotCount) {
    const Installed installed;
    ASSERT_NE(installed.handle(), 0);
    ASSERT_EQ(ConfigHREC(installed.handle(), 23, 0, 0), 1);
    rootKey()
        .createSubKey(styleKey("Script") + "\\Components\\controller")
        .setString("Module", "/nonexistent/BRASKA.dll");
    const LogCapture log;
    const char* user = "alice";
    EXPECT_EQ(ConfigHREC(installed.handle(), 22, 1, reinterpret_cast<std::intptr_t>(user)), 0);
    EXPECT_EQ(ConfigHREC(installed.handle(), 22, 1, reinterpret_cast<std::intptr_t>(user)), 0);
    EXPECT_EQ(recognizer(installed.handle())->installCount, 0);
    EXPECT_NE(log.all().find("component \"controller\""), std::string::npos);
}

TEST_F(InstallTest, ConfigHrecSubfunctions) {
    const Installed installed;
    const HREC h = installed.handle();
    ASSERT_NE(h, 0);
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(ConfigHREC(h, 0, 4, reinterpret_cast<std::intptr_t>(buffer)), 1);
    EXPECT_STREQ(buffer, "ZOQ");
    struct Case {
        std::uint32_t function;
        int result;
    };
    for (const Case c : {Case{5, 1281}, Case{6, 3}, Case{13, 512}, Case{8, 0}, Case{4, -1},
                         Case{1, 0}, Case{2, 1}, Case{1027, -1}, Case{1028, -1}, Case{500, -1}}) {
        EXPECT_EQ(ConfigHREC(h, c.function, 0, 0), c.result) << c.function;
    }
    EXPECT_EQ(ConfigHREC(h, 15, 0, 7), 1);
    std::int32_t priority = 0;
    EXPECT_EQ(ConfigHREC(h, 14, 0, reinterpret_cast<std::intptr_t>(&priority)), 1);
    EXPECT_EQ(priority, 7);
    EXPECT_EQ(ConfigHREC(h, 19, 0, 42), 1);
    EXPECT_EQ(ConfigHREC(h, 18, 0, 0), 1);
    // A value that is no recognizer, or no longer one.
    EXPECT_EQ(ConfigHREC(h + 8, 5, 0, 0), -1);
    EXPECT_EQ(ConfigHREC(recognizer(h)->systemWordList, 5, 0, 0), -1);
}

TEST_F(InstallTest, InstallCountKeepsTheControllerBound) {
    const Installed installed;
    const HREC h = installed.handle();
    ASSERT_NE(h, 0);
    const char* user = "alice";
    ASSERT_EQ(ConfigHREC(h, 22, 1, reinterpret_cast<std::intptr_t>(user)), 1);
    ASSERT_EQ(ConfigHREC(h, 23, 0, 0), 1);
    EXPECT_NE(recognizer(h)->controller, nullptr);
    void* open = nullptr;
    EXPECT_EQ(ConfigHREC(h, 1025, 0, reinterpret_cast<std::intptr_t>(&open)), 1);
    EXPECT_NE(open, nullptr);
    ASSERT_EQ(ConfigHREC(h, 23, 0, 0), 1);
    EXPECT_EQ(recognizer(h)->controller, nullptr);
    EXPECT_EQ(recognizer(h)->open, nullptr);
}

TEST_F(InstallTest, SwitchUserMakesTheNewUsersFolder) {
    const Installed installed;
    ASSERT_NE(installed.handle(), 0);
    const char* bob = "bob";
    EXPECT_EQ(ConfigHREC(installed.handle(), 12, 0, reinterpret_cast<std::intptr_t>(bob)), 1);
    EXPECT_EQ(recognizer(installed.handle())->user, "bob");
    EXPECT_TRUE(std::filesystem::is_directory(home_.path() / "Recognizer" / "bob.S00"));
    const char* bad = "a/b";
    EXPECT_EQ(ConfigHREC(installed.handle(), 12, 0, reinterpret_cast<std::intptr_t>(bad)), -1);
}

TEST(FirstRunTest, EmptyStoreGetsExactlyTheTable) {
    const zoq::test::TempHome home;
    const zoq::test::ScopedEnv installRoot("ZOQ_INSTALL_ROOT", "/opt/zoq");
    ASSERT_EQ(writeMissingDefaults(), "");
    std::set<std::string> written;
    dumpTree(rootKey(), "", written);
    std::set<std::string> expected;
    const std::string data = std::filesystem::path(home.path()).string();
    for (const DefaultEntry& e : defaultEntries(defaultUserName(""), data, "/opt/zoq")) {
        for (std::size_t at = e.key.find('\\'); at != std::string::npos;
             at = e.key.find('\\', at + 1)) {
            expected.insert(e.key.substr(0, at));
        }
        expected.insert(e.key);
        if (!e.name.empty()) {
            expected.insert(e.key + "|" + e.name + "=" + e.value);
        }
    }
    // The login name is whoever runs the test.
    std::erase_if(written,
                  [](const std::string& s) { return s.starts_with("Vorn\\Current|User="); });
    std::erase_if(expected,
                  [](const std::string& s) { return s.starts_with("Vorn\\Current|User="); });
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(
        written.contains("Recognizers\\Stroke\\handwriting\\Components\\controller|DataDir="
                         "/opt/zoq/share/recognition/default;#(VQSTROKEPROTO)"));
    EXPECT_TRUE(written.contains("Variables|VQDATA=" + data + "/Recognizer"));
    EXPECT_EQ(std::filesystem::status(home.path() / "Recognizer").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST(FirstRunTest, ChangedValuesStay) {
    const zoq::test::TempHome home;
    ASSERT_EQ(writeMissingDefaults(), "");
    reg::RegKey current = rootKey().createSubKey("Vorn\\Current");
    current.setString("Engine", "Print");
    rootKey().createSubKey("Variables").deleteValue("VQCURS");
    ASSERT_EQ(writeMissingDefaults(), "");
    EXPECT_EQ(current.queryString("Engine"), "Print");
    EXPECT_TRUE(rootKey().openSubKey("Variables").queryString("VQCURS").has_value());
}

TEST(FirstRunTest, LoginNamesThatCannotNameAFolderBecomeUser) {
    EXPECT_EQ(defaultUserName("alice"), "alice");
    for (const std::string& bad : {std::string(), std::string("a/b"), std::string("a\\b"),
                                   std::string(".."), std::string(64, 'x')}) {
        EXPECT_EQ(defaultUserName(bad), "user") << bad;
    }
}

TEST(FirstRunTest, OverlongRootsFailWithAReason) {
    const std::string longName(100, 'r');
    {
        const zoq::test::TempDir dir;
        const zoq::test::ScopedEnv home("ZOQ_HOME", (dir.path() / longName).string());
        const LogCapture log;
        EXPECT_EQ(InstallRecognizer(nullptr), 0);
        EXPECT_NE(log.all().find("too long"), std::string::npos) << log.all();
    }
    {
        const zoq::test::TempHome home;
        const zoq::test::ScopedEnv installRoot("ZOQ_INSTALL_ROOT", "/opt/" + longName);
        const LogCapture log;
        EXPECT_EQ(InstallRecognizer(nullptr), 0);
        EXPECT_NE(log.all().find("too long"), std::string::npos) << log.all();
    }
}

// A recognizer still installed when the process ends (a program's manager
// made on first use and never torn down) goes with the handle table: its
// record frees the handles it made while the table is being taken down, and
// the process ends with status 0.
TEST_F(InstallTest, ARecognizerLeftInstalledAtExitEndsTheProcessCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            leaveExitLeaksOutOfTheCheck();
            const HREC handle = InstallRecognizer(nullptr);
            if (handle == 0) {
                std::_Exit(3);
            }
            // The recognizer's own word-list handle is left too.
            recognizer(handle)->systemWordList =
                adoptHandle(std::make_unique<WordList>(), HandleKind::wordList);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Once the table has gone, a late uninstall answers like a stale handle.
TEST_F(InstallTest, ALateUninstallAfterTheTableHasGoneDoesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            leaveExitLeaksOutOfTheCheck();
            static struct LateUninstall {
                HREC handle = 0;
                ~LateUninstall() { UninstallRecognizer(handle); }
            } late;
            // Made before the table, so destroyed after it.
            late.handle = InstallRecognizer(nullptr);
            std::exit(late.handle != 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zoq::rec::vorn::test
