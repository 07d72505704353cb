/*
 * Drives the inking page and the clean-up dialog against a fake notepad and an archive of four
 * seeded pads. SetUp() writes the pads first, and a test then calls serveArchive() before it opens
 * a page or dialog that needs them; the last test leaves that call out to reach the failure path.
 * Page tests click controls by id, run onApply() and compare the fake's call log or the messages
 * from takeShown(). Clean-up tests queue their actions, run the modal dialog and read the pads'
 * visibility back through the archive.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include "applet/CleanupDlg.h"
#include "applet/ComInkingPage.h"
#include "applet/tests/SlatewiseFixture.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/archive/PadTypes.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"

namespace {

using namespace slatewise::testing;
namespace ui = zoq::platform::ui;
namespace reg = zoq::platform::registry;

// The transfer program's archive served on this test's own bus: pads 1 to
// 4, empty unless their times differ, pad 4 active.
class InkingAndCleanupTest : public quenby::test::ServedArchiveFixture, public SlatewiseWorld {
protected:
    void SetUp() override {
        ServedArchiveFixture::SetUp();
        quenby::test::archiveKey("Archive").setDword("Pad Count", 4);
        // Pads 1, 3 and 4 have equal times and so count as empty, while pad 2 (100, 200) does not.
        // Pad 4 is kept off the clean-up list by being active, not by its times.
        const reg::DWORD times[][2] = {{100, 100}, {100, 200}, {100, 100}, {300, 300}};
        for (int n = 1; n <= 4; ++n) {
            quenby::test::seedPad(n, archiveDir_ / ("p" + std::to_string(n) + ".pad"),
                                  times[n - 1][0], times[n - 1][1]);
        }
        quenby::test::archiveKey("Archive").setDword("Active Pad", 4);
    }
    // Takes the pad's 1-based number and asks the application for the archive anew on each call.
    // The archive must already be served, as the pointer is used without a check; at() throws for
    // a number outside the list.
    std::shared_ptr<CPadInfo> pad(int n) {
        std::shared_ptr<CPadArchive> archive;
        application_->get_Archive(&archive);
        return archive->Items().at(std::size_t(n - 1));
    }
    bool visible(int n) {
        std::int32_t value = 0;
        pad(n)->get_Visible(&value);
        return value != 0;
    }
    // Runs the clean-up dialog; `actions` selects rows and presses buttons.
    void runCleanup(std::function<void(ui::Dialog&)> actions) {
        // The answer has to be queued before doModal(), which does not return until the dialog is
        // over.
        script_.answerDialog(CleanupDlg::kTemplate, std::move(actions));
        CleanupDlg().doModal();
    }
};

TEST_F(InkingAndCleanupTest, UploadTypeIsSentOnlyWhenChanged) {
    serveArchive();
    auto sheet = open(slatewise::kInkingPage);
    auto& page = sheet->inking();
    EXPECT_TRUE(page.control<QAbstractButton>(1079)->isChecked()) << "the stored type is 1";
    for (int type : {0, 1, 2}) {
        page.control<QAbstractButton>(1078 + type)->click();
        EXPECT_EQ(page.chosenUploadType(), type);
        notepad_->calls.clear();
        page.onApply();
        const bool sent = notepad_->count("setUploadType " + std::to_string(type)) == 1;
        // Type 1, which the page read when it opened, is the one choice that must send nothing.
        // That still holds in the second pass, when the fake already stores 0 from the first.
        EXPECT_EQ(sent, type != 1) << type;
        notepad_->uploadType = static_cast<std::int16_t>(type);
    }
}

TEST_F(InkingAndCleanupTest, APadTypeChangeGoesToTheArchiveAndSetsTheClock) {
    serveArchive();
    auto sheet = open(slatewise::kInkingPage);
    auto& page = sheet->inking();
    auto* combo = page.control<QComboBox>(1099);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "Letter");
    EXPECT_FALSE(page.isModified()) << "the first display is no change";
    combo->setCurrentIndex(combo->findText("A4"));
    EXPECT_TRUE(page.pendingDeviceChanges());
    notepad_->calls.clear();
    page.onApply();
    // Comparing the whole log also proves that the pad type itself is not sent to the notepad; an
    // Apply with this change sends the clock calls alone.
    EXPECT_EQ(notepad_->calls, (std::vector<std::string>{"setPermitClock 1", "setClock"}));
    std::shared_ptr<CPadTypes> types;
    application_->get_PadTypes(&types);
    std::shared_ptr<CPadType> current;
    ASSERT_EQ(types->get_CurrentType(&current), zoq::platform::com::S_OK);
    std::string name;
    current->get_Name(&name);
    EXPECT_EQ(name, "A4");
}

TEST_F(InkingAndCleanupTest, ANewPadThatCannotBeStartedIsReportedOnce) {
    serveArchive();
    auto sheet = open(slatewise::kInkingPage);
    auto& page = sheet->inking();
    // The reminder comes until the user asks it not to.
    script_.answerDialog(157, [](ui::Dialog& d) {
        d.setChecked(1101, true);
        d.clickButton(ui::IDOK);
    });
    // Three clicks turn the button on, off and on again, so a new pad is still requested when
    // Apply runs, and the single queued answer has to cover both times it goes on.
    page.control<QAbstractButton>(1075)->click();
    page.control<QAbstractButton>(1075)->click();
    page.control<QAbstractButton>(1075)->click();
    EXPECT_TRUE(script_.unanswered().empty()) << "shown once, then hidden";

    notepad_->reachable = false;
    // Empties the collected messages, so that the next takeShown() returns those of the Apply
    // alone.
    takeShown();
    page.onApply();
    EXPECT_EQ(takeShown(), (std::vector<std::string>{text(7051), text(7056), text(7003)}));
    EXPECT_FALSE(page.control<QAbstractButton>(1075)->isChecked());
}

TEST_F(InkingAndCleanupTest, ARefusedNewPadIsShown) {
    serveArchive();
    auto sheet = open(slatewise::kInkingPage);
    auto& page = sheet->inking();
    script_.answerDialog(157, [](ui::Dialog& d) { d.clickButton(ui::IDOK); });
    page.control<QAbstractButton>(1075)->click();
    // S_FALSE is a COM success code, so a test for failure codes alone would miss this refusal.
    notepad_->changePadResult = zoq::platform::com::S_FALSE;
    takeShown();
    page.onApply();
    EXPECT_EQ(takeShown(), std::vector<std::string>{text(7062)});
    EXPECT_EQ(notepad_->count("changePad"), 1);
}

TEST_F(InkingAndCleanupTest, CleanupListsEmptyPadsButTheActiveOne) {
    serveArchive();
    std::vector<std::string> lines;
    runCleanup([&](ui::Dialog& d) {
        auto* list = d.control<QListWidget>(1090);
        for (int row = 0; row < list->count(); ++row) {
            lines.push_back(list->item(row)->text().toStdString());
        }
        EXPECT_FALSE(d.control<QWidget>(ui::IDOK)->isEnabled());
        EXPECT_EQ(d.control<QLabel>(1091)->text().toStdString(), text(7057));
    });
    EXPECT_EQ(lines, (std::vector<std::string>{CleanupDlg::padLine(1, 100, 100),
                                               CleanupDlg::padLine(3, 100, 100)}));
}

// Rows know their pads by file name, not by their text, so rows that read
// alike still hide only their own pads.
TEST_F(InkingAndCleanupTest, EachRowHidesExactlyItsOwnPad) {
    serveArchive();
    for (int selected : {0, 1}) {
        // The previous pass hid one of the two pads. Without showing both again the list would
        // have one row instead of two.
        pad(1)->put_Visible(1);
        pad(3)->put_Visible(1);
        runCleanup([&](ui::Dialog& d) {
            auto* list = d.control<QListWidget>(1090);
            ASSERT_EQ(list->count(), 2);
            list->setCurrentRow(selected);
            d.clickButton(ui::IDOK);
        });
        EXPECT_EQ(visible(1), selected != 0) << selected;
        EXPECT_EQ(visible(3), selected != 1) << selected;
    }
}

TEST_F(InkingAndCleanupTest, APadThatGotInkIsNotHidden) {
    serveArchive();
    runCleanup([&](ui::Dialog& d) {
        auto* list = d.control<QListWidget>(1090);
        list->selectAll();
        // The Select flag makes row 0 current without clearing what selectAll() chose, so both
        // rows stay selected.
        list->setCurrentRow(0, QItemSelectionModel::Select);
        // The pad changes after its row was listed: its times go from 100/100 to 100/500, so OK
        // must look at the pad again and not trust the list. Pad 3, still 100/100, is hidden as
        // asked.
        pad(1)->SetEndTime(500);
        d.clickButton(ui::IDOK);
    });
    EXPECT_TRUE(visible(1));
    EXPECT_FALSE(visible(3));
}

TEST_F(InkingAndCleanupTest, CleanupWithoutTheArchiveSaysSo) {
    runCleanup([&](ui::Dialog& d) {
        EXPECT_EQ(d.control<QListWidget>(1090)->count(), 0);
        // rfind() from position 0 is a starts-with test, which leaves the rest of the message
        // open.
        EXPECT_EQ(d.control<QLabel>(1091)->text().toStdString().rfind(text(7054, {""}), 0), 0u);
        d.clickButton(ui::IDOK);
        EXPECT_FALSE(d.isEnded());
    });
}

}  // namespace
