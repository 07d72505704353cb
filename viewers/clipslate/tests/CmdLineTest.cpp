/*
 * Parses argument lists into a CMyCmdLine through the framework's parser and compares the
 * resulting record with expected values. The parse helper starts from a new record for each list,
 * so whatever a list leaves unset shows its default: mode 0, pad and page -1, time 0 and no file
 * name. Two shorter tests cover the shell command chosen for the framework and the reading of
 * numbers from text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewers/clipslate/CMyCmdLine.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // 0 for a file, 1 for a pad reference. The last recognised switch decides, so "/ref" followed
    // by "/upload" ends at 0.
    int mode;
    int pad;
    int page;
    int time;
    std::string file;
};

CMyCmdLine parse(const std::vector<std::string>& arguments) {
    CMyCmdLine line;
    zoq::platform::ui::parseCommandLine(line, arguments);
    return line;
}

// Numbers after "/ref" fill pad, page and time in that order, and a fourth overwrites the time: 3,
// 0, 1000, 2000 leaves 2000.
TEST(CmdLineTest, SwitchesAndNumbersFillTheRecord) {
    const Case cases[] = {
        {"nothing", {}, 0, -1, -1, 0, ""},
        {"a file", {"ink.nbk"}, 0, -1, -1, 0, "ink.nbk"},
        {"up is file mode", {"/up", "upload.qbu"}, 0, -1, -1, 0, "upload.qbu"},
        {"upload counts as up", {"/ref", "/upload", "a"}, 0, -1, -1, 0, "a"},
        {"Upload does not", {"/ref", "/Upload", "4"}, 1, 4, -1, 0, ""},
        {"ref alone", {"/ref"}, 1, -1, -1, 0, ""},
        {"ref one", {"/ref", "3"}, 1, 3, -1, 0, ""},
        {"ref two", {"/ref", "3", "0"}, 1, 3, 0, 0, ""},
        {"ref three", {"/ref", "3", "0", "1000"}, 1, 3, 0, 1000, ""},
        {"a fourth replaces the time", {"/ref", "3", "0", "1000", "2000"}, 1, 3, 0, 2000, ""},
        {"no number reads as 0", {"-ref", "x", "12abc"}, 1, 0, 12, 0, ""},
        {"a file then ref", {"first.nbk", "/ref", "2", "1"}, 1, 2, 1, 0, "first.nbk"},
        {"an unknown switch and an absolute path",
         {"/file", "/tmp/sub/page.nbk"},
         0,
         -1,
         -1,
         0,
         "/tmp/sub/page.nbk"},
        {"huge numbers saturate", {"/ref", "99999999999", "7"}, 1, 2147483647, 7, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CMyCmdLine line = parse(c.arguments);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.padIndex, c.pad);
        EXPECT_EQ(line.pageIndex, c.page);
        EXPECT_EQ(line.time, c.time);
        EXPECT_EQ(line.m_strFileName, c.file);
    }
}

TEST(CmdLineTest, AFileNameAsksTheFrameworkToOpenIt) {
    EXPECT_EQ(parse({"ink.nbk"}).m_nShellCommand, zoq::platform::ui::CommandLineInfo::FileOpen);
    EXPECT_EQ(parse({"/ref", "1"}).m_nShellCommand, zoq::platform::ui::CommandLineInfo::FileNew);
}

TEST(CmdLineTest, NumbersReadLikeAtoi) {
    EXPECT_EQ(CMyCmdLine::toNumber("  -42x"), -42);
    EXPECT_EQ(CMyCmdLine::toNumber("+7"), 7);
    EXPECT_EQ(CMyCmdLine::toNumber(""), 0);
    EXPECT_EQ(CMyCmdLine::toNumber("- 1"), 0);
    // The lowest int is written as a subtraction because 2147483648 alone does not fit an int.
    EXPECT_EQ(CMyCmdLine::toNumber("-99999999999"), -2147483647 - 1);
}

}  // namespace
