/*
 * Feeds token lists to the command line parser and checks either the values it stored or the error
 * code it threw. A table of cases runs through one parameterized test, and parse() turns the
 * thrown exception into its number, so that accepted and rejected lines share one comparison. The
 * separate tests cover the getters, the switches of the base class and the mapping from error
 * codes to message ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scrivo/shell/CInkCmdLineInfo.h"

namespace ui = zoq::platform::ui;

namespace {

// The table below fills these by position. For a rejected line the last four are not compared, so
// the zeros there are no expectation.
struct Case {
    const char* name;
    std::vector<std::string> args;
    int error;  // 0: accepted
    // The bits add up: a line with a pad (0x08) and a page (0x10) expects 0x18.
    std::uint32_t flags;
    std::string fileName;
    std::int32_t pad;
    std::int32_t page;
};

// Gives 0 for an accepted line. Other kinds of exception are not caught here and fail the test
// that called.
int parse(CInkCmdLineInfo& info, const std::vector<std::string>& args) {
    try {
        ui::parseCommandLine(info, args);
    } catch (const CInkCmdLineInfo::XInkCmdLine& error) {
        return error.code();
    }
    return 0;
}

class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, ParsesOrRejects) {
    const Case& c = GetParam();
    CInkCmdLineInfo info;
    ASSERT_EQ(parse(info, c.args), c.error);
    if (c.error != 0) {
        return;
    }
    EXPECT_EQ(info.m_nFlags, c.flags);
    EXPECT_EQ(info.m_strFileName, c.fileName);
    EXPECT_EQ(info.m_nPad, c.pad);
    EXPECT_EQ(info.m_nPage, c.page);
    // An accepted line leaves no switch waiting for its argument.
    EXPECT_EQ(info.m_nPendingSwitch, 0u);
}

// A switch at the end without its argument gives a code of its own: 2 upload, 3 refresh, 4 pad, 6
// page, 7 time. Codes 1 and 5 come from combinations instead, such as a pad with a file or a page
// with a time. Numbers are read up to the first letter, so "12abc" is 12, while "x" has no digits
// and counts as a missing number.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineCases,
    ::testing::Values(
        Case{"UploadWrittenLong", {"/Upload", "a.nbk"}, 0, 0x02, "a.nbk", 0, 0},
        Case{"UploadWithDash", {"-up", "b.nbk"}, 0, 0x02, "b.nbk", 0, 0},
        Case{"Refresh", {"/REFRESH", "c.nbk"}, 0, 0x04, "c.nbk", 0, 0},
        Case{"PadThenPage", {"/pad", "3", "/page", "2"}, 0, 0x18, "", 3, 2},
        Case{"PadThenUpload", {"/pad", "3", "/up", "a.nbk"}, 1, 0, "", 0, 0},
        Case{"FileThenPad", {"a.nbk", "/pad", "3"}, 1, 0, "", 0, 0},
        Case{"PageThenTime", {"/page", "2", "/time", "5"}, 5, 0, "", 0, 0},
        Case{"TrailingPad", {"/pad"}, 4, 0, "", 0, 0},
        Case{"TrailingUpload", {"/upload"}, 2, 0, "", 0, 0},
        Case{"TrailingRefresh", {"/refresh"}, 3, 0, "", 0, 0},
        Case{"TrailingPage", {"a.nbk", "/page"}, 6, 0, "", 0, 0},
        Case{"TrailingTime", {"a.nbk", "/t"}, 7, 0, "", 0, 0},
        Case{"PadWithLetters", {"/pad", "x"}, 4, 0, "", 0, 0},
        Case{"PageWithLetters", {"/page", "x", "a.nbk"}, 6, 0, "", 0, 0},
        Case{"NumberStopsAtLetters", {"/pad", "12abc"}, 0, 0x08, "", 12, 0},
        Case{"NumberWithBlanksAndSign", {"/pad", "  -7"}, 0, 0x08, "", -7, 0},
        Case{"PageThenTrailingDde", {"/page", "2", "/dde"}, 5, 0, "", 0, 0},
        Case{"PageThenFile", {"/page", "2", "a.nbk"}, 0, 0x10, "a.nbk", 0, 2},
        // The check for a file runs only when the last token is not an argument.
        Case{"PageNumberLast", {"/page", "2"}, 0, 0x10, "", 0, 2},
        Case{"PlainFile", {"a.nbk"}, 0, 0, "a.nbk", 0, 0},
        // Absolute paths are arguments, not switches ("/tmp…" is no time switch).
        Case{"UploadAbsolutePath", {"/up", "/tmp/a.nbk"}, 0, 0x02, "/tmp/a.nbk", 0, 0},
        Case{"AbsolutePathThenPage", {"/tmp/a.nbk", "/page", "2"}, 0, 0x10, "/tmp/a.nbk", 0, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CInkCmdLineInfoTest, TodayIsReadAsTheTimeSwitch) {
    CInkCmdLineInfo info;
    // The table takes "/t" for the time switch too; here the token after the longer word becomes
    // the time.
    ASSERT_EQ(parse(info, {"a.nbk", "/today", "5"}), 0);
    EXPECT_EQ(info.m_nFlags, CInkCmdLineInfo::kTime);
    EXPECT_EQ(info.GetTime(), 5);
    EXPECT_EQ(info.GetFileName(), "a.nbk");
}

TEST(CInkCmdLineInfoTest, GettersThrowForSwitchesNotGiven) {
    CInkCmdLineInfo info;
    ASSERT_EQ(parse(info, {"a.nbk"}), 0);
    EXPECT_NE(info.m_tTime, 0);  // the start time is there ...
    // Gives the code a getter throws, or 0 when it returns normally.
    const auto codeOf = [](auto&& call) {
        try {
            call();
        } catch (const CInkCmdLineInfo::XInkCmdLine& error) {
            return error.code();
        }
        return 0;
    };
    EXPECT_EQ(codeOf([&] { info.GetTime(); }), 7);  // ... yet not given
    // The codes are those of a switch that lacks its argument, so a caller can treat both failures
    // alike.
    EXPECT_EQ(codeOf([&] { info.GetPad(); }), 4);
    EXPECT_EQ(codeOf([&] { info.GetPage(); }), 6);
    EXPECT_TRUE(info.IsFileNameOnly());
    EXPECT_FALSE(info.HasFileOpenSwitch());
}

TEST(CInkCmdLineInfoTest, FrameworkSwitchesStillWork) {
    CInkCmdLineInfo embedded;
    // The base class handles this switch, so the derived parser must pass it on and not reject it.
    ASSERT_EQ(parse(embedded, {"/Embedding"}), 0);
    EXPECT_TRUE(embedded.m_bRunEmbedded);
    EXPECT_FALSE(embedded.m_bShowSplash);

    CInkCmdLineInfo opened;
    ASSERT_EQ(parse(opened, {"a.nbk"}), 0);
    EXPECT_EQ(opened.m_nShellCommand, ui::CommandLineInfo::FileOpen);
    EXPECT_TRUE(opened.m_bShowSplash);
}

TEST(CInkCmdLineInfoTest, ErrorsCarryTheReloadedTexts) {
    CInkCmdLineInfo::LoadMessages();
    CInkCmdLineInfo info;
    try {
        ui::parseCommandLine(info, std::vector<std::string>{"/pad"});
        FAIL() << "no error";
    } catch (const CInkCmdLineInfo::XInkCmdLine& error) {
        EXPECT_STREQ(error.what(), "Bad pad");
    }
    // The ids do not follow the codes: 4 maps to 2505 and 6 to 2504, so adding 2500 to a code
    // would give the wrong text.
    const std::pair<int, unsigned> ids[] = {{1, 2501}, {2, 2502}, {3, 2503}, {4, 2505},
                                            {5, 2507}, {6, 2504}, {7, 2506}};
    for (const auto& [code, id] : ids) {
        EXPECT_EQ(CInkCmdLineInfo::MessageId(code), id) << code;
    }
}

}  // namespace
