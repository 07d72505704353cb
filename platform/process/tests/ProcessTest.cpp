#include "platform/process/Process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/testing/FileWait.h"
#include "platform/testing/TempDir.h"

namespace {

using namespace zoq::platform::process;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(ProcessTest, SplitsByTheCommandLineRules) {
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {"fax", {"fax"}},
        {"  c:\\tools\\fax.exe  -a b ", {"c:\\tools\\fax.exe", "-a", "b"}},
        {"\"C:\\Program Files\\x.exe\" \"two words\"", {"C:\\Program Files\\x.exe", "two words"}},
        {"x a\\\\b \\\"q\\\" \"c\\\\\" d", {"x", "a\\\\b", "\"q\"", "c\\", "d"}},
        {"x \"\" ; rm -rf /", {"x", "", ";", "rm", "-rf", "/"}},
        {"x $(id) `id` 'a b'", {"x", "$(id)", "`id`", "'a", "b'"}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
    }
}

TEST(ProcessTest, QuotingSurvivesTheSplit) {
    const Args arguments = {
        "plain",        "",       "two words",         "tab\there", "a\"b", "end\\",
        "dir\\ with\\", "\\\\\"", "\\\\server\\share", "%1 \"x\""};
    std::string line = *quoteProgram("/opt/my tools/ink view");
    for (const std::string& argument : arguments) {
        line += ' ' + quoteArgument(argument);
    }
    Args expected = {"/opt/my tools/ink view"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(splitCommandLine(line), expected) << line;
    EXPECT_EQ(quoteArgument("plain"), "plain");
    EXPECT_FALSE(quoteProgram("a\"b"));
}

class ProcessSpawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "path");
        // Records its arguments, one per line, into the file its first argument names.
        writeScript(root_ / "bin" / "Reminder");
        writeScript(root_ / "path" / "onpath");
        std::ofstream(root_ / "bin" / "plain") << "not executable";
    }

    static void writeScript(const fs::path& path) {
        std::ofstream(path) << "#!/bin/sh\nout=$1\nshift\nfor a in \"$0\" \"$@\"; do printf "
                               "'%s\\n' \"$a\"; done > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n";
        ::chmod(path.c_str(), 0755);
    }

    static Args waitForRecord(const fs::path& path) {
        std::istringstream in(zoq::test::waitForFileText(path, std::chrono::seconds(5)));
        Args lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    zoq::test::TempDir root_;
    zoq::test::ScopedEnv install_{"ZOQ_INSTALL_ROOT", root_.path().string()};
    zoq::test::ScopedEnv path_{"PATH", (root_ / "path").string() + "::/usr/bin:/bin"};
};

TEST_F(ProcessSpawnTest, ResolvesInstalledProgramsFirstThenPath) {
    EXPECT_EQ(resolveProgram("Reminder"), root_ / "bin" / "Reminder");
    EXPECT_EQ(resolveProgram("Reminder.EXE"), root_ / "bin" / "Reminder");
    EXPECT_EQ(resolveProgram("onpath"), root_ / "path" / "onpath");
    EXPECT_EQ(resolveProgram("onpath.exe"), root_ / "path" / "onpath");
    EXPECT_EQ(resolveProgram((root_ / "bin" / "Reminder").string()), root_ / "bin" / "Reminder");
    EXPECT_FALSE(resolveProgram("plain"));  // not executable
    EXPECT_FALSE(resolveProgram("bin"));    // not searched relative to the current folder
    EXPECT_FALSE(resolveProgram(".exe"));
    EXPECT_FALSE(resolveProgram(""));
    EXPECT_FALSE(resolveProgram((root_ / "bin").string()));  // a folder
}

TEST_F(ProcessSpawnTest, StartsWithTheArgumentsUntouched) {
    const fs::path out = root_ / "args";
    ASSERT_TRUE(
        spawnProcess({"Reminder.exe", out.string(), "a b", "$(id)", "; rm -rf /", "\"q\""}));
    EXPECT_EQ(waitForRecord(out),
              (Args{(root_ / "bin" / "Reminder").string(), "a b", "$(id)", "; rm -rf /", "\"q\""}));
}

TEST_F(ProcessSpawnTest, ReportsAProgramThatCannotStart) {
    int error = 0;
    EXPECT_FALSE(spawnProcess({}, &error));
    EXPECT_EQ(error, ENOENT);
    error = 0;
    EXPECT_FALSE(spawnProcess({"/nonexistent/program"}, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(spawnProcess({"plain"}));
    EXPECT_TRUE(spawnProcess({"true"}));
}

}  // namespace
