/*
 * Sends control panel messages to CPlApplet and checks the return values, the records it fills and
 * the pages it opens. Each test constructs a RecordingApp first; CPlApplet is never handed that
 * object, yet its requests arrive there, so the object must exist before the first message.
 */
#include "applet/CPlApplet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "applet/CSlatewiseApp.h"
#include "applet/tests/SlatewiseFixture.h"

namespace {

using slatewise::testing::text;

// Records what the entry asks of the application.
class RecordingApp : public CSlatewiseApp {
public:
    // Empty services are enough, because the two overrides only record the request and open no
    // sheet.
    RecordingApp() : CSlatewiseApp(SlatewiseServices{}) {}
    bool activateRunningSheet() override {
        // Counts the question, not its success: a call answered with false is counted too.
        ++activations;
        return running;
    }
    void showPropertySheet(int page) override { pages.push_back(page); }
    bool running = false;
    int activations = 0;
    std::vector<int> pages;
};

TEST(CPlAppletTest, MessagesWithoutRecordsAnswerTheTable) {
    RecordingApp app;
    const struct {
        unsigned message;
        long result;
    } cases[] = {{CPL_INIT, 1}, {CPL_GETCOUNT, 1}, {CPL_SELECT, 0},
                 {CPL_STOP, 0}, {CPL_EXIT, 0},     {42, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CPlApplet(nullptr, c.message, 0, 0), c.result) << c.message;
    }
    EXPECT_TRUE(app.pages.empty());
}

TEST(CPlAppletTest, InquiriesFillOnlyAppletZero) {
    RecordingApp app;
    for (std::intptr_t applet : {0, 1}) {
        CPLINFO info;
        // The 0xAB filling tells a field that was set to zero from one that was never written.
        // Applet 0 must turn every byte into 0, and applet 1 must leave every byte as it was.
        std::memset(&info, 0xAB, sizeof info);
        EXPECT_EQ(CPlApplet(nullptr, CPL_INQUIRE, applet, reinterpret_cast<std::intptr_t>(&info)),
                  applet == 0 ? 0 : 1);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
        for (std::size_t i = 0; i < sizeof info; ++i) {
            ASSERT_EQ(bytes[i], applet == 0 ? 0 : 0xAB) << "applet " << applet << " byte " << i;
        }

        NEWCPLINFO newInfo;
        std::memset(&newInfo, 0xAB, sizeof newInfo);
        EXPECT_EQ(
            CPlApplet(nullptr, CPL_NEWINQUIRE, applet, reinterpret_cast<std::intptr_t>(&newInfo)),
            applet == 0 ? 0 : 1);
        if (applet == 1) {
            // Four untouched bytes of 0xAB read as this one number.
            EXPECT_EQ(newInfo.dwSize, 0xABABABABu) << "untouched";
            continue;
        }
        EXPECT_EQ(newInfo.dwSize, sizeof(NEWCPLINFO));
        EXPECT_EQ(newInfo.dwFlags, 0u);
        EXPECT_EQ(newInfo.dwHelpContext, 0u);
        EXPECT_EQ(newInfo.lData, 0);
        EXPECT_EQ(newInfo.hIcon, 152u);
        EXPECT_EQ(newInfo.szName, text(7019));
        EXPECT_EQ(newInfo.szInfo, text(7020));
        EXPECT_STREQ(newInfo.szHelpFile, "");
        // Strictly less, since the terminating null needs a place in the field as well.
        EXPECT_LT(std::strlen(newInfo.szName), 32u);
        EXPECT_LT(std::strlen(newInfo.szInfo), 64u);
    }
}

TEST(CPlAppletTest, StartWithParametersOpensTheGivenPageWithoutAskingTheRunningSheet) {
    RecordingApp app;
    app.running = true;
    // Null, text that is no number, and numbers outside the pages (9 and -1) all fall back to page
    // 0; 2 and 4 are taken as given.
    const struct {
        const char* text;
        int page;
    } cases[] = {{nullptr, 0}, {"x", 0}, {"2", 2}, {"9", 0}, {"-1", 0}, {"4", 4}};
    for (const auto& c : cases) {
        app.pages.clear();
        EXPECT_EQ(CPlApplet(nullptr, CPL_STARTWPARMS, 0, reinterpret_cast<std::intptr_t>(c.text)),
                  1);
        EXPECT_EQ(app.pages, std::vector<int>{c.page}) << (c.text ? c.text : "null");
    }
    // A sheet counts as running here, so a zero shows that this message does not even ask.
    EXPECT_EQ(app.activations, 0);
}

TEST(CPlAppletTest, DoubleClickRaisesARunningSheetElseOpensPageZero) {
    RecordingApp app;
    app.running = true;
    EXPECT_EQ(CPlApplet(nullptr, CPL_DBLCLK, 0, 0), 0);
    EXPECT_TRUE(app.pages.empty());
    app.running = false;
    EXPECT_EQ(CPlApplet(nullptr, CPL_DBLCLK, 0, 0), 0);
    EXPECT_EQ(app.pages, std::vector<int>{0});
    // Both double clicks asked for a running sheet; only the second, which was told there is none,
    // went on to open a page.
    EXPECT_EQ(app.activations, 2);
}

}  // namespace
