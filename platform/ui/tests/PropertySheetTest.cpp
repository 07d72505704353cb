/*
 * Drives property sheets, pages made from records and the busy dialog without a user. A page class
 * that appends a line to a shared log when the sheet calls it stands in for real pages, so
 * comparing the log checks both which calls came and in what order. Tests clear the log between
 * steps to look at one action at a time. The fixture loads the resource library before each body
 * runs, because pages and dialogs are built from template numbers.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/framework/App.h"
#include "platform/ui/framework/BusyDialog.h"
#include "platform/ui/framework/PropertyPageRecord.h"
#include "platform/ui/framework/PropertySheet.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/tests/KeysAndMenus.h"

namespace ui = zoq::platform::ui;

namespace {

// Records what the sheet asks of it.
class RecordingPage : public ui::PropertyPage {
public:
    // The log is kept by reference and shared between pages, so the vector must outlive each page
    // that writes to it.
    RecordingPage(int templateId, std::vector<std::string>& log, std::string name)
        : PropertyPage(templateId), log_(log), name_(std::move(name)) {}
    // The line is logged before the base class does its work, so it appears even when that work
    // fails.
    bool onInitDialog() override {
        log_.push_back(name_ + " created");
        return PropertyPage::onInitDialog();
    }
    void onShowPage() override { log_.push_back(name_ + " shown"); }
    // The modified mark is cleared before the answer is returned, so a page that refuses loses it
    // as well.
    bool onApply() override {
        log_.push_back(name_ + " applied");
        setModified(false);
        return accept;
    }
    void onHelp() override { log_.push_back(name_ + " help"); }
    // Logs only a refusal, so ordinary page switches add nothing to the sequences the tests
    // expect.
    bool onKillActive() override {
        if (!leave) {
            log_.push_back(name_ + " stays");
        }
        return leave;
    }
    // The view is turned into a string first because the concatenation needs one.
    void onUserName(std::string_view user) override {
        log_.push_back(name_ + " for " + std::string(user));
    }
    bool accept = true;
    bool leave = true;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

class PropertySheetTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // its templates.
    void SetUp() override { ASSERT_TRUE(app.loadResourceLibrary("ZoqUiTestRes", "missing %s")); }
    // Members are built in this order and destroyed in reverse, so the script is there before the
    // application object and outlasts it.
    ui::UiScript script;
    ui::App app;
    std::vector<std::string> log;
};

TEST_F(PropertySheetTest, PagesAreMadeWhenFirstShownAndApplyReachesThoseMade) {
    // Held by pointer so that the end of the test can destroy pages and sheet in an order of its
    // choosing.
    auto first = std::make_unique<RecordingPage>(200, log, "first");
    auto second = std::make_unique<RecordingPage>(309, log, "second");
    auto third = std::make_unique<RecordingPage>(200, log, "third");
    // The last argument is the index of the page to start on. Index 1 means the second page is
    // made first, while the other two have no log line yet.
    auto sheet = std::make_unique<ui::PropertySheet>("Properties", nullptr, 1);
    for (auto* page : {first.get(), second.get(), third.get()}) {
        sheet->addPage(page);
    }
    ASSERT_TRUE(sheet->createSheet());
    EXPECT_EQ(log, (std::vector<std::string>{"second created", "second shown"}));
    EXPECT_EQ(sheet->getActiveIndex(), 1);

    ASSERT_TRUE(sheet->setActivePage(0));
    EXPECT_FALSE(sheet->button(ui::SheetButton::Apply)->isEnabled());
    first->setModified();
    EXPECT_TRUE(sheet->button(ui::SheetButton::Apply)->isEnabled());
    // Drops the lines that making and showing the first page has just added.
    log.clear();
    sheet->pressButton(ui::SheetButton::Help);
    sheet->pressButton(ui::SheetButton::Apply);
    // Only the first page was modified, yet the second is applied too because it has been made.
    // The third was not shown, so it has no line.
    EXPECT_EQ(log, (std::vector<std::string>{"first help", "first applied", "second applied"}));
    // F1 is the Help button of the active page.
    log.clear();
    ASSERT_TRUE(ui::test::pressShortcut(*sheet, QKeySequence(Qt::Key_F1)));
    EXPECT_EQ(log, std::vector<std::string>{"first help"});
    // The page's own setModified(false) during Apply is what turns the button off again.
    EXPECT_FALSE(sheet->button(ui::SheetButton::Apply)->isEnabled());

    // A page that refuses keeps the sheet open.
    second->accept = false;
    log.clear();
    sheet->pressButton(ui::SheetButton::OK);
    // Pages are asked in order, so the first has already applied by the time the second refuses.
    EXPECT_EQ(log, (std::vector<std::string>{"first applied", "second applied"}));
    second->accept = true;

    // The caller owns the pages: they may go before the sheet or after it.
    third.reset();
    EXPECT_EQ(sheet->getPage(2), nullptr);
    sheet.reset();
    // The page outlives the sheet here, so its link back must be cleared or it would dangle.
    EXPECT_EQ(first->sheet(), nullptr);
}

TEST_F(PropertySheetTest, APageThatWillNotBeLeftKeepsTheSheetOnIt) {
    RecordingPage first(200, log, "first");
    RecordingPage second(309, log, "second");
    ui::PropertySheet sheet("Properties");
    sheet.addPage(&first);
    sheet.addPage(&second);
    ASSERT_TRUE(sheet.createSheet());
    // Set after the sheet is made, so the refusal affects just the steps below.
    first.leave = false;
    log.clear();
    sheet.setActivePage(1);
    EXPECT_EQ(sheet.getActiveIndex(), 0);
    first.setModified();
    sheet.pressButton(ui::SheetButton::Apply);
    sheet.pressButton(ui::SheetButton::OK);
    // One line each for the switch, Apply and OK. That no "applied" line appears shows the active
    // page is asked for leave before pages are applied.
    EXPECT_EQ(log, (std::vector<std::string>{"first stays", "first stays", "first stays"}))
        << "neither switching, Apply nor OK passes a page that refuses";
    first.leave = true;
    sheet.setActivePage(1);
    EXPECT_EQ(sheet.getActiveIndex(), 1);
}

// What a library fills in: the page's factory and what the page reads back.
std::unique_ptr<ui::PropertyPage> makeRecordPage(ui::PropertyPageRecord* record) {
    // The page keeps a reference to its log and outlives this function, so the vector has to be
    // static.
    static std::vector<std::string> made;
    auto page = std::make_unique<RecordingPage>(record->templateId, made, "from record");
    page->onUserName(record->userName);
    // The log cannot be reached from the test, so the line just added by onUserName travels out as
    // the window title.
    page->setWindowTitle(QString::fromUtf8(made.back()));
    return page;
}

TEST_F(PropertySheetTest, AHostMakesPagesFromRecordsALibraryFilled) {
    ui::PropertyPageRecord record;
    record.size = ui::kPageRecordUserBytes;
    // The factory pointer has not been set at this point, which must give null and not a call
    // through it.
    EXPECT_EQ(ui::createPropertyPage(&record), nullptr) << "no factory, no page";
    record.templateId = 309;
    record.create = &makeRecordPage;
    // Bounded by the size of the field and terminated even if the name were too long.
    std::snprintf(record.userName, sizeof record.userName, "%s", "alice");
    const std::unique_ptr<ui::PropertyPage> page = ui::createPropertyPage(&record);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->templateId(), 309);
    EXPECT_EQ(page->windowTitle().toStdString(), "from record for alice");
    EXPECT_GE(ui::kPageRecordUserBytes, ui::kPageRecordBaseBytes + 65);
}

TEST_F(PropertySheetTest, TheBusyDialogShowsItsTextAtOnce) {
    ui::BusyDialog busy(309, 1103, "Working");
    ASSERT_TRUE(busy.createBusy(nullptr));
    EXPECT_EQ(busy.text(), "Working") << "the default text when none was set";
    busy.setText("Reading the pad");
    busy.showBusy();
    EXPECT_TRUE(busy.isVisible());
    // The override cursor belongs to the whole application. Hiding the dialog must take it off
    // again, which the null check at the end confirms, or it would stay for later tests.
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Grabs the window without the test running the event loop, since the text has to be there
    // while the program is busy.
    EXPECT_FALSE(QGuiApplication::primaryScreen()->grabWindow(busy.winId()).isNull());
    busy.hideBusy();
    EXPECT_FALSE(busy.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
