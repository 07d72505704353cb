/*
 * Checks how a stored command line becomes a program name and an argument vector, how error codes
 * become text, and how received uploads get their folder and file names. The command and text
 * tests are tables of inputs and exact results, so a new rule is best added as a row. The folder
 * tests work on real files below a temporary home and use the registry value that names the
 * uploads folder.
 */
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/SystemError.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/registry/Registry.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
namespace reg = zoq::platform::registry;
using Args = std::vector<std::string>;

// A quoted name runs to the closing quote, or to the end of the text if there is none, and an
// empty quoted name drops the arguments too. Without quotes, a switch that follows a blank is the
// preferred place to split: "inkview %1 -x" gives "inkview %1" and "-x", whereas "inkview %1 more"
// has no switch and splits at the first blank. A hyphen or slash inside a word, as in ink-view/x,
// does not split.
TEST(LaunchCommandsTest, SplitsTheExecutableFromItsArguments) {
    struct Case {
        const char* line;
        const char* executable;
        const char* arguments;
    } cases[] = {
        {"", "", ""},
        {"\"\" x", "", ""},
        {"\"", "", ""},
        {"  inkview  ", "inkview", ""},
        {"\"/opt/Ink Tools/view\" -a \"%1\"", "/opt/Ink Tools/view", "-a \"%1\""},
        {"\"/opt/unclosed -x", "/opt/unclosed -x", ""},
        {"inkview %1 more", "inkview", "%1 more"},
        {"inkview -x %1", "inkview", "-x %1"},
        {"inkview %1 -x", "inkview %1", "-x"},
        {"inkview \"%1\"", "inkview", "\"%1\""},
        // A path keeps its slashes and hyphens; a Windows switch still splits.
        {"/usr/bin/ink-view %1", "/usr/bin/ink-view", "%1"},
        {"/usr/bin/ink-view -x %1", "/usr/bin/ink-view", "-x %1"},
        {"app /p", "app", "/p"},
        {"ink-view/x", "ink-view/x", ""},
    };
    for (const Case& c : cases) {
        const SplitCommand split = SplitCommandLine(c.line);
        EXPECT_EQ(split.executable, c.executable) << c.line;
        EXPECT_EQ(split.arguments, c.arguments) << c.line;
        // The shorter function has to agree with the full split for every row.
        EXPECT_EQ(ExecutableFromCommandLine(c.line), c.executable) << c.line;
    }
}

// The vector holds the program, then /Upload, then the arguments with the path in place of %1. If
// the arguments lack %1, the path is joined to their end without a blank, so "-x" becomes "-x"
// followed directly by the path; with no arguments it stands alone. A %1 that the split left in
// the program name is not replaced. Without a program name the vector is empty.
TEST(LaunchCommandsTest, BuildsTheArgumentVectorOfALaunch) {
    const std::string file = "/home/u/Uploads/ink-XII1626-120509.qbu";
    // Contains a blank, quotes and a backslash, the characters that would change the grouping if
    // the path were inserted before the arguments are split.
    const std::string odd = "/tmp/my \"uploads\"/a b\\.qbu";
    struct Case {
        std::string path;
        const char* line;
        Args argv;
    } cases[] = {
        {file, "", {}},
        {file, "\"\"", {}},
        {file, "\"", {}},
        {file, "/usr/bin/inkview", {"/usr/bin/inkview", "/Upload", file}},
        {file,
         "\"/opt/Ink Tools/view\" -a \"%1\" -b",
         {"/opt/Ink Tools/view", "/Upload", "-a", file, "-b"}},
        {file, "inkview %1 more", {"inkview", "/Upload", file, "more"}},
        {file, "inkview -x %1", {"inkview", "/Upload", "-x", file}},
        {file, "inkview %1 -x", {"inkview %1", "/Upload", "-x" + file}},
        {file, "inkview -x", {"inkview", "/Upload", "-x" + file}},
        {file, "/usr/bin/ink-view %1", {"/usr/bin/ink-view", "/Upload", file}},
        {file, "/usr/bin/ink-view -x %1", {"/usr/bin/ink-view", "/Upload", "-x", file}},
        {file, "app /p", {"app", "/Upload", "/p" + file}},
        {file, "view --file=%1 -q", {"view", "/Upload", "--file=" + file, "-q"}},
        // The path is data: its blanks and quotes never split or group.
        {odd, "view -a \"%1\" -b", {"view", "/Upload", "-a", odd, "-b"}},
        {odd, "view -a %1", {"view", "/Upload", "-a", odd}},
        {odd, "view -a \"x %1 y\"", {"view", "/Upload", "-a", "x " + odd + " y"}},
        {odd, "view -a", {"view", "/Upload", "-a" + odd}},
        {"; rm -rf ~", "view -a %1", {"view", "/Upload", "-a", "; rm -rf ~"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchInkApplication(c.path, c.line), c.argv) << c.line;
    }
}

// The two bytes of an accented UTF-8 letter must survive trimming, so bytes above 127 may not
// count as blanks. Substitution replaces the first %1 and does not scan the inserted text again:
// putting "%1%1" into "%1" ends at "%1%1".
TEST(LaunchCommandsTest, TrimsAndSubstitutes) {
    struct Trim {
        std::string in;
        const char* out;
    } trims[] = {{"", ""}, {" \t a b \r\n", "a b"}, {"   ", ""}, {"\xc3\xa9 ", "\xc3\xa9"}};
    for (Trim& t : trims) {
        // Trims in place, which is why the table holds strings and the loop takes its rows by
        // non-const reference.
        TrimSpaces(t.in);
        EXPECT_EQ(t.in, t.out);
    }
    EXPECT_EQ(SubstitutePercentOne("Start %1 on %1?", "view"), "Start view on %1?");
    EXPECT_EQ(SubstitutePercentOne("none", "view"), "none");
    EXPECT_EQ(SubstitutePercentOne("%1", "%1%1"), "%1%1");
}

// One row for each source of text: a message of the program's own, the system's text for an error
// number, the text of a negative HRESULT, and the bare number when nothing better is known.
TEST(SystemErrorTest, GivesEveryCodeAText) {
    struct Case {
        std::int64_t code;
        const char* text;
    } cases[] = {
        {1460,
         "The upload from the notepad stopped before it was complete: nothing more arrived "
         "from the notepad in time. Check that the notepad is connected and switched on, then "
         "send the pages again."},
        {2, "No such file or directory"},
        {-2147467259, "Unspecified error."},  // E_FAIL
        {99999, "Error code 99999."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemErrorText(c.code), c.text) << c.code;
    }
}

class UploadFolderTest : public ::testing::Test {
protected:
    zoq::test::TempHome home_;
};

// A tm counts years from 1900 and months from 0, so 11 is December and appears as XII, followed by
// day 16, year 26 and the time 12:05:09. The second call for the same second must get the suffix
// -2.
TEST_F(UploadFolderTest, NamesCopiesBySecondAndNeverTwice) {
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 16;
    when.tm_hour = 12;
    when.tm_min = 5;
    when.tm_sec = 9;
    const std::time_t now = timegm(&when);
    EXPECT_EQ(UploadCopyName(now), "ink-XII1626-120509.qbu");

    const fs::path folder = home_.path() / "new" / "Uploads";
    // The folder and its parent do not exist yet, so the call has to make both. The test writes
    // nothing between the two calls, so the first one itself must reserve its name.
    const auto first = MakeUploadCopyName(folder, now);
    const auto second = MakeUploadCopyName(folder, now);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "ink-XII1626-120509.qbu");
    EXPECT_EQ(second->filename(), "ink-XII1626-120509-2.qbu");

    std::ofstream(*first) << "upload";
    EXPECT_EQ(CopyUploadFile(*first, *second), 0);
    EXPECT_EQ(fs::file_size(*second), 6u);
    EXPECT_NE(CopyUploadFile(*first, *first), 0);
    EXPECT_EQ(fs::file_size(*first), 6u);  // never copied onto itself

    int error = 0;
    // A plain file stands where a folder is needed. That makes creation fail whatever rights the
    // tests run with.
    std::ofstream(home_.path() / "plain") << "x";
    EXPECT_FALSE(MakeUploadCopyName(home_.path() / "plain" / "Uploads", now, &error));
    EXPECT_NE(error, 0);
}

// A configured folder below a plain file cannot be made, so that call answers with the default
// folder. The next call reads the value again and must use and create the new folder, which shows
// that the fallback was not remembered.
TEST_F(UploadFolderTest, FallsBackForOneCallWhenTheFolderCannotBeMade) {
    EXPECT_EQ(GetUploadsFolder(), home_.path() / "Uploads");
    std::ofstream(home_.path() / "plain") << "x";
    reg::RegKey key = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kQuenbyKey);
    const fs::path wanted = home_.path() / "mine" / "Ups";
    key.setString(kUploadFolderValue, (home_.path() / "plain" / "x").string());
    EXPECT_EQ(GetUploadsFolder(), home_.path() / "Uploads");
    key.setString(kUploadFolderValue, wanted.string());
    EXPECT_EQ(GetUploadsFolder(), wanted);
    EXPECT_TRUE(fs::is_directory(wanted));
}

}  // namespace
