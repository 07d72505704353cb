/*
 * Checks how help file names and topics turn into paths below the install folder, and what happens
 * when such a page is opened. The fixture builds a temporary install tree with one real page,
 * points the environment at it and replaces the opener by a recorder. An existing page must reach
 * the recorder; a missing one must end in a message box instead.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/UiScript.h"

namespace ui = zoq::platform::ui;

namespace {

class HelpFileTest : public ::testing::Test {
protected:
    HelpFileTest() {
        std::filesystem::create_directories(install_ / "share/help/Bwh2");
        std::ofstream(install_ / "share/help/Bwh2/MousRef.htm") << "<p id=\"buttons\">\n";
        // Keeps a real browser from starting and records the page that would have been shown.
        ui::setHelpOpenerForTesting([this](const std::string& page) { opened_.push_back(page); });
    }
    // The recorder captures this fixture, so it must not stay installed after the fixture is gone.
    ~HelpFileTest() override { ui::setHelpOpenerForTesting({}); }

    // Must come before the environment variable, whose value is built from this path.
    zoq::test::TempDir install_;
    zoq::test::ScopedEnv root_{"ZOQ_INSTALL_ROOT", install_.path().string()};
    std::vector<std::string> opened_;
};

TEST_F(HelpFileTest, HelpFilesAndTopicsLiveInShareHelp) {
    const std::filesystem::path help = install_ / "share/help";
    EXPECT_EQ(ui::helpRoot(), help);
    EXPECT_EQ(ui::helpFilePath("Brackwell.chm"), help / "Brackwell.html");
    EXPECT_EQ(ui::helpTopicPath("Bwh2.chm", "MousRef.htm"), help / "Bwh2/MousRef.htm");
    // Compared as text, since the anchor is appended to the path and is not part of the file name.
    EXPECT_EQ(ui::helpTopicPath("Bwh2.chm", "MousRef.htm#buttons").string(),
              (help / "Bwh2/MousRef.htm").string() + "#buttons");
    // A topic never leads out of its help file's folder.
    for (const char* topic : {"../Brackwell.html", "/etc/passwd", "a/../../x.htm", ""}) {
        EXPECT_TRUE(ui::helpTopicPath("Bwh2.chm", topic).empty()) << topic;
    }
    EXPECT_TRUE(ui::helpFilePath("..").empty());
}

TEST_F(HelpFileTest, AnExistingPageGoesToTheBrowserWithItsAnchor) {
    ui::UiScript script;
    const std::string page = ui::helpTopicPath("Bwh2.chm", "MousRef.htm#buttons").string();
    EXPECT_TRUE(ui::openHelpFile(page));
    EXPECT_EQ(opened_, std::vector<std::string>{page});
    EXPECT_TRUE(script.messages().empty());
}

TEST_F(HelpFileTest, AMissingPageIsReportedInOneMessageBoxAndNotOpened) {
    for (const char* topic : {"Utqnby.htm", "Utqnby.htm#receiver"}) {
        ui::UiScript script;
        EXPECT_FALSE(ui::openHelpFile(ui::helpTopicPath("Bwh2.chm", topic).string()));
        ASSERT_EQ(script.messages().size(), 1U) << topic;
        const std::string& text = script.messages().front();
        // The text searched for ends in a quotation mark, so it matches only if the message names
        // the file without "#receiver".
        EXPECT_NE(text.find((install_ / "share/help/Bwh2/Utqnby.htm\"").string()),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("share/help"), std::string::npos) << text;
    }
    ui::UiScript script;
    // An empty path, which is also the answer for a refused topic, is reported like a missing
    // page.
    EXPECT_FALSE(ui::openHelpFile(""));
    EXPECT_EQ(script.messages().size(), 1U);
    EXPECT_TRUE(opened_.empty());
}

}  // namespace
