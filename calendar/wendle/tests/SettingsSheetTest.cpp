/*
 * Tests the settings sheet, with its pages for three calendar products, and the first-run offer of
 * newly found ones. Detection is a set of functions that the fixture replaces, so a test decides
 * what counts as installed before it opens the sheet. Changes go from a control through applyNow()
 * into the profile, and a callback counter stands for waking the worker. Message boxes, dialogs
 * and file choices take answers from a UiScript queued beforehand. Pages are numbered 0 for
 * Quiren, 1 for Almanor and 2 for Outlook.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <atomic>
#include <fstream>

#include "calendar/wendle/AppDetect.h"
#include "calendar/wendle/ApplicationSheet.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DialogTemplate.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/tests/KeysAndMenus.h"

namespace ui = zoq::platform::ui;

namespace {

// By default Quiren is missing while Almanor and Outlook are found. The lambdas read the flags
// when they are called, so a test may change a flag up to the moment detection runs.
class SettingsSheetTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app_.loadResourceLibrary("WendleRes.dll", "missing %s"));
        detection_.quiren = [this] { return quirenInstalled_; };
        detection_.almanor = [this] {
            AlmanorInstallation found;
            found.found = almanorInstalled_;
            found.version = 6;
            found.programPath = "/opt/almanor";
            return found;
        };
        detection_.outlook = [] { return true; };
        // Blocks until the detection has answered and reports the wait as over, so tests don't
        // depend on timing. Returning false instead means that the wait goes on.
        detection_.waitStep = [](std::future<bool>& answer) {
            answer.wait();
            return true;
        };
    }
    // The sheet on the page of `index`, built offscreen.
    std::unique_ptr<CApplicationSheet> openSheet(int index) {
        // The third argument is called when settings have been applied; the counter shows whether
        // that happened and how often.
        auto sheet = std::make_unique<CApplicationSheet>(
            profile_, detection_, [this] { ++settingsChanged_; }, nullptr);
        sheet->setStartPage(index);
        EXPECT_TRUE(sheet->createSheet());
        return sheet;
    }
    static QWidget* control(ui::PropertyPage& page, int id) { return page.control(id); }
    static QLineEdit* edit(ui::PropertyPage& page, int id) { return page.control<QLineEdit>(id); }
    // Goes through the button's own click, so the page reacts as it would to the user.
    static void click(ui::PropertyPage& page, int id) {
        page.control<QAbstractButton>(id)->click();
    }

    // The home is declared before the profile and the application, so it is in place when they are
    // built and goes away after them.
    zoq::test::TempHome home_;
    ui::App app_;
    CWendleProfile profile_ = makeWendleProfile();
    CalendarDetection detection_;
    bool quirenInstalled_ = false;
    bool almanorInstalled_ = true;
    int settingsChanged_ = 0;
};

TEST_F(SettingsSheetTest, ProductNotInstalledKeepsEnableDisabled) {
    // Enabled in the profile although the product is missing, so the test can tell whether
    // applying the page overwrites the setting.
    profile_.WriteProfileInt(kSectionQuiren, kValueEnable, 1);
    auto sheet = openSheet(0);
    CQuirenPage& page = sheet->quirenPage();
    EXPECT_FALSE(page.productFound());
    // 1000 is the enable box, 1001 the time range in minutes and 1023 the activity links box, as
    // the values stored by the next test show.
    EXPECT_FALSE(control(page, 1000)->isEnabled());
    EXPECT_FALSE(control(page, 1001)->isEnabled());
    EXPECT_FALSE(control(page, 1023)->isEnabled());
    // Its stored settings stay as they were.
    ASSERT_TRUE(sheet->applyNow());
    EXPECT_EQ(profile_.GetProfileInt(kSectionQuiren, kValueEnable, 0), 1);
}

TEST_F(SettingsSheetTest, ApplyWritesTheSectionAndWakesTheWorker) {
    // Set before the sheet is opened, since the page looks for its product while the sheet is
    // built.
    quirenInstalled_ = true;
    auto sheet = openSheet(0);
    CQuirenPage& page = sheet->quirenPage();
    EXPECT_EQ(edit(page, 1001)->text(), "30");
    // The other controls follow the enable box: the product is found, but until the click below
    // the calendar is off.
    EXPECT_FALSE(control(page, 1001)->isEnabled());
    click(page, 1000);
    EXPECT_TRUE(control(page, 1001)->isEnabled());
    EXPECT_TRUE(control(page, 1018)->isEnabled());
    click(page, 1023);
    edit(page, 1001)->setText("45");
    EXPECT_TRUE(page.isModified());
    ASSERT_TRUE(sheet->applyNow());
    EXPECT_FALSE(page.isModified());
    // One apply gives one call, however many fields were changed.
    EXPECT_EQ(settingsChanged_, 1);
    // The three reads fall back to 0, so the values must really have been written.
    EXPECT_EQ(profile_.GetProfileInt(kSectionQuiren, kValueEnable, 0), 1);
    EXPECT_EQ(profile_.GetProfileInt(kSectionQuiren, kValueActivityLinks, 0), 1);
    EXPECT_EQ(profile_.GetProfileInt(kSectionQuiren, kValueTimeRange, 0), 45);
}

TEST_F(SettingsSheetTest, TimeRangeIsKeptWithinAnHour) {
    quirenInstalled_ = true;
    // Enabled from the start, so that the time range is in use and gets checked.
    profile_.WriteProfileInt(kSectionQuiren, kValueEnable, 1);
    auto sheet = openSheet(0);
    CQuirenPage& page = sheet->quirenPage();
    edit(page, 1001)->setText("75");
    page.updateControls();
    // A number that is too large is replaced by the default of 30, not cut to 60.
    EXPECT_EQ(edit(page, 1001)->text(), "30");
    // Text stays as typed, and apply refuses it.
    edit(page, 1001)->setText("soon");
    page.updateControls();
    EXPECT_EQ(edit(page, 1001)->text(), "soon");
    ui::UiScript script;
    script.answerMessageBox(ui::IDOK);
    EXPECT_FALSE(sheet->applyNow());
    EXPECT_EQ(script.messages().size(), 1U);
    // A refused apply must not wake the worker.
    EXPECT_EQ(settingsChanged_, 0);
}

TEST_F(SettingsSheetTest, AlmanorCheckKeepsThePageOrAppliesDisabled) {
    // With the planner enabled, applying checks that the file can be used; this path does not
    // exist, so each apply below brings up one message.
    profile_.WriteProfileInt(kSectionAlmanor, kValueEnable, 1);
    auto sheet = openSheet(1);
    CAlmanorPage& page = sheet->almanorPage();
    edit(page, CAlmanorPage::kFileEdit)->setText("/no/such/plan.al6");
    ui::UiScript script;
    // OK goes back to the page with nothing applied; Cancel further down applies the page with the
    // planner switched off.
    script.answerMessageBox(ui::IDOK);
    EXPECT_FALSE(sheet->applyNow());
    EXPECT_EQ(settingsChanged_, 0);
    script.answerMessageBox(ui::IDCANCEL);
    EXPECT_TRUE(sheet->applyNow());
    EXPECT_EQ(settingsChanged_, 1);
    // The fallback is 1, so this shows a stored 0.
    EXPECT_EQ(profile_.GetProfileInt(kSectionAlmanor, kValueEnable, 1), 0);
    // "File" is written even when the planner is not enabled.
    EXPECT_EQ(profile_.GetProfileString(kSectionAlmanor, kValueFile), "/no/such/plan.al6");
    // The page on screen follows too: with the planner off there is no file to browse for.
    EXPECT_FALSE(control(page, CAlmanorPage::kBrowse)->isEnabled());
}

TEST_F(SettingsSheetTest, AlmanorBrowseFillsTheFile) {
    profile_.WriteProfileInt(kSectionAlmanor, kValueEnable, 1);
    const auto plan = home_.path() / "plan.al6";
    // The file has to exist, because applying the page checks it; one byte is enough here.
    std::ofstream(plan) << "x";
    auto sheet = openSheet(1);
    CAlmanorPage& page = sheet->almanorPage();
    ui::UiScript script;
    // No value means that the dialog was cancelled, which must leave the field as it was.
    script.answerFileDialog(std::nullopt);
    page.onBrowse();
    EXPECT_EQ(edit(page, CAlmanorPage::kFileEdit)->text(), "");
    script.answerFileDialog(plan.string());
    page.onBrowse();
    EXPECT_EQ(edit(page, CAlmanorPage::kFileEdit)->text().toStdString(), plan.string());
    EXPECT_TRUE(sheet->applyNow());
    // No message means that the check took the chosen file.
    EXPECT_TRUE(script.messages().empty());
    EXPECT_EQ(profile_.GetProfileString(kSectionAlmanor, kValueFile), plan.string());
}

TEST_F(SettingsSheetTest, AlmanorBrowseRetriesAnInvalidNameTwiceAndReportsOtherErrors) {
    profile_.WriteProfileInt(kSectionAlmanor, kValueEnable, 1);
    auto sheet = openSheet(1);
    CAlmanorPage& page = sheet->almanorPage();
    ui::UiScript script;
    // Three invalid names: the first dialog and two more, each without the
    // name; a fourth is not shown.
    for (int i = 0; i < 3; ++i) {
        script.answerFileDialogError(12290);
    }
    page.onBrowse();
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(script.fileDialogs().size(), 3u);
    EXPECT_TRUE(script.unanswered().empty());
    // With an empty field, the first dialog starts from the program path that detection gave plus
    // a pattern. That name may be what was refused, so the retries start without one.
    EXPECT_EQ(script.fileDialogs()[0].fileName, "/opt/almanor/*.al6");
    EXPECT_EQ(script.fileDialogs()[1].fileName, "");
    EXPECT_EQ(script.fileDialogs()[2].fileName, "");
    EXPECT_EQ(edit(page, CAlmanorPage::kFileEdit)->text(), "");
    // Running out of retries ends quietly and leaves the field empty.
    EXPECT_TRUE(script.messages().empty());

    // An invalid name, then a choice: the choice is taken.
    script.answerFileDialogError(12290);
    script.answerFileDialog("/home/u/plan.al6");
    page.onBrowse();
    // This file does not exist: browsing takes the choice as it is, and checking it is left to
    // apply.
    EXPECT_EQ(edit(page, CAlmanorPage::kFileEdit)->text(), "/home/u/plan.al6");

    // Any other error is shown with its code, and the edit's name was offered.
    script.answerFileDialogError(12291);
    page.onBrowse();
    EXPECT_EQ(script.fileDialogs().back().fileName, "/home/u/plan.al6");
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_NE(script.messages()[0].find("12291"), std::string::npos) << script.messages()[0];
}

TEST_F(SettingsSheetTest, SlowOutlookCountsTheSecondsWaited) {
    std::atomic<bool> release = false;
    // Holds the detection back until the wait step below lets it go. This works because the
    // detection runs on a thread of its own; on the waiting thread it would spin without end.
    detection_.outlook = [&release] {
        while (!release) {
            std::this_thread::yield();
        }
        return true;
    };
    std::vector<std::string> texts;
    int steps = 0;
    detection_.waitStep = [&](std::future<bool>& answer) {
        // The busy window is not reachable through the sheet, so it is looked up among the
        // top-level windows by its label's id.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* label = qobject_cast<QLabel*>(ui::findControl(window, kBusyText));
                label != nullptr && window->isVisible()) {
                texts.push_back(label->text().toStdString());
            }
        }
        // The text is recorded before the count goes up, so four steps give four texts: the plain
        // one and then those with 1, 2 and 3. The fourth step frees the detection and waits for
        // its answer, so that returning true is correct.
        if (++steps == 4) {
            release = true;
            answer.wait();
            return true;
        }
        return false;
    };
    auto sheet = openSheet(2);
    // The late answer still counts: the product is found and its control enabled.
    EXPECT_TRUE(sheet->outlookPage().productFound());
    EXPECT_TRUE(control(sheet->outlookPage(), 1011)->isEnabled());
    const std::vector<std::string> expected = {
        "Looking for Outlook...", "Looking for Outlook...  1", "Looking for Outlook...  2",
        "Looking for Outlook...  3"};
    EXPECT_EQ(texts, expected);
}

TEST_F(SettingsSheetTest, HelpAndF1OpenEachPagesTopic) {
    std::vector<std::string> opened;
    // Replaces the opener for the whole process, so no real help viewer starts and the paths are
    // recorded in order.
    ui::setHelpOpenerForTesting([&](const std::string& path) { opened.push_back(path); });
    ui::UiScript script;
    auto sheet = openSheet(2);
    std::vector<std::string> expected;
    for (const auto& [index, topic] :
         {std::pair{2, "Utmso.htm"}, std::pair{1, "Utpal.htm"}, std::pair{0, "Utpqn.htm"}}) {
        // Help goes by the active page, so the page is switched before the button and the key are
        // tried.
        ASSERT_TRUE(sheet->setActivePage(index));
        sheet->pressButton(ui::SheetButton::Help);
        EXPECT_TRUE(ui::test::pressShortcut(*sheet, QKeySequence(Qt::Key_F1)));
        // Twice, once for the Help button and once for F1.
        expected.insert(expected.end(), 2, ui::helpTopicPath(kHelpFile, topic).string());
    }
    // Put back before `opened` goes out of scope, as the lambda refers to it.
    ui::setHelpOpenerForTesting(nullptr);
    EXPECT_TRUE(script.messages().empty());
    EXPECT_EQ(opened, expected);
}

// Same fixture, with a suite name of its own for the first-run offer.
class FirstRunTest : public SettingsSheetTest {};

TEST_F(FirstRunTest, NewProductIsOfferedOnce) {
    // With Outlook gone as well, Almanor is the one product left to offer.
    detection_.outlook = [] { return false; };
    ui::UiScript script;
    // Button 1 accepts the offer, and the function then returns true; the tests that press button
    // 2 expect false.
    script.answerDialog(CAppDetect::kTemplate, [](ui::Dialog& dialog) { dialog.clickButton(1); });
    EXPECT_TRUE(DetectNewCalendars(profile_, detection_, nullptr));
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_EQ(profile_.GetProfileInt(kSectionAlmanor, kValueChecked, 0), 1);
    // Taking an offer leaves later offers switched on; the flag is read with 0 as its fallback.
    EXPECT_EQ(profile_.GetProfileInt(kSectionConfig, kValueShowDialog, 0), 1);
    // The next transfer finds nothing new.
    EXPECT_FALSE(DetectNewCalendars(profile_, detection_, nullptr));
    EXPECT_TRUE(script.unanswered().empty());
}

TEST_F(FirstRunTest, ProductEnabledByHandIsCheckedWithoutTheDialog) {
    // Nothing is detected now, so the enabled flag alone is what marks Quiren as checked.
    almanorInstalled_ = false;
    detection_.outlook = [] { return false; };
    profile_.WriteProfileInt(kSectionQuiren, kValueEnable, 1);
    ui::UiScript script;
    EXPECT_FALSE(DetectNewCalendars(profile_, detection_, nullptr));
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_EQ(profile_.GetProfileInt(kSectionQuiren, kValueChecked, 0), 1);
    // A product neither found nor enabled stays unchecked and can still be offered once it is
    // installed.
    EXPECT_EQ(profile_.GetProfileInt(kSectionAlmanor, kValueChecked, 0), 0);
}

TEST_F(FirstRunTest, AllCheckedOrDontShowAgainEndsTheOffers) {
    for (const std::string_view section : {kSectionQuiren, kSectionAlmanor, kSectionOutlook}) {
        profile_.WriteProfileInt(section, kValueChecked, 1);
    }
    EXPECT_FALSE(DetectNewCalendars(profile_, detection_, nullptr));
    // With nothing left to offer, the flag is cleared without a dialog, so later calls can stop
    // early.
    EXPECT_EQ(profile_.GetProfileInt(kSectionConfig, kValueShowDialog, 1), 0);

    // Second half: offers are on again and Outlook, which the fixture reports as found, is the one
    // product not yet checked.
    profile_.WriteProfileInt(kSectionConfig, kValueShowDialog, 1);
    profile_.WriteProfileInt(kSectionOutlook, kValueChecked, 0);
    ui::UiScript script;
    // Declines and ticks the box in one go, to show that the box counts even when the offer is
    // turned down.
    script.answerDialog(CAppDetect::kTemplate, [](ui::Dialog& dialog) {
        dialog.setChecked(CAppDetect::kDontShowAgain, true);
        dialog.clickButton(2);
    });
    EXPECT_FALSE(DetectNewCalendars(profile_, detection_, nullptr));
    EXPECT_EQ(profile_.GetProfileInt(kSectionConfig, kValueShowDialog, 1), 0);
}

TEST_F(FirstRunTest, FreshDataRootOffersOnlyTheOutlookStandIn) {
    ui::UiScript script;
    script.answerDialog(CAppDetect::kTemplate, [](ui::Dialog& dialog) { dialog.clickButton(2); });
    // Uses the real detection instead of the fixture's functions, against the empty temporary
    // home.
    EXPECT_FALSE(DetectNewCalendars(profile_, CalendarDetection::system(), nullptr));
    EXPECT_TRUE(script.unanswered().empty());
    EXPECT_EQ(profile_.GetProfileInt(kSectionQuiren, kValueChecked, 0), 0);
    EXPECT_EQ(profile_.GetProfileInt(kSectionAlmanor, kValueChecked, 0), 0);
    // Declining marks the product as checked too, so it is not offered again.
    EXPECT_EQ(profile_.GetProfileInt(kSectionOutlook, kValueChecked, 0), 1);
}

}  // namespace
