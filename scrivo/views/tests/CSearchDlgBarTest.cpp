/*
 * Checks the search bar at three depths: its static list and time helpers without any widget, a
 * live bar in a frame that has no document, and the painted edge between the bar and the view
 * below it. The fixture creates the bar before each test body. Tests then fill the child controls,
 * call updateData(true) to carry the values into the bar, and read them back through its getters.
 * Commands are sent by id, as a button or menu would send them, and the dialog one of them opens
 * is answered by a script set up beforehand.
 */
#include "scrivo/views/CSearchDlgBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/View.h"
#include "platform/ui/gdi/DC.h"
#include "scrivo/search/SearchList.h"
#include "scrivo/views/CChildFrame.h"
#include "scrivo/views/CQVSearchDlgBar.h"
#include "scrivo/views/CSelectItemDlg.h"

namespace ui = zoq::platform::ui;
using Texts = std::vector<std::string>;

namespace {

// A bar at the top of a frame of its own, without a document.
class BarTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.resize(900, 400);
        // A fatal assertion in SetUp keeps the test body from running, so the bodies may use the
        // bar's controls without checking that creation worked.
        ASSERT_TRUE(bar->Create(&frame, 0xE800));
    }
    // Gives null when the id is missing or belongs to another kind of control; callers dereference
    // the result directly, so the id must be that of a line edit.
    QLineEdit* edit(int id) const { return qobject_cast<QLineEdit*>(bar->control(id)); }
    QDateTimeEdit* picker(int id) const { return qobject_cast<QDateTimeEdit*>(bar->control(id)); }

    CChildFrame frame;
    CQVSearchDlgBar* bar = new CQVSearchDlgBar;  // the frame takes it
};

}  // namespace

// Without a quote the whole text is one entry, even when empty. With quotes only the text between
// pairs counts, and an unclosed last quote runs to the end, so a lone quote yields one empty
// entry.
TEST(SearchDlgBarTextTest, QuotedListsSplitAndJoin) {
    const struct {
        std::string text;
        Texts entries;
    } rows[] = {
        {"Notebook A", {"Notebook A"}},
        {"", {""}},
        {R"("A" "B")", {"A", "B"}},
        {R"(x "A" between "B" after)", {"A", "B"}},
        {R"("A" "rest of it)", {"A", "rest of it"}},
        {R"("" "")", {"", ""}},
        {R"(")", {""}},
    };
    for (const auto& row : rows) {
        // Starting from a filled vector shows that the split replaces the old contents instead of
        // appending to them.
        Texts entries{"stale"};
        CQVSearchDlgBar::SplitQuotedList(row.text, entries);
        EXPECT_EQ(entries, row.entries) << row.text;
    }
    EXPECT_EQ(CSearchDlgBar::JoinQuotedList({"Work"}), "Work");
    // Quotes appear only from two entries on; a single entry is written plain, which the split
    // above reads back as one entry.
    EXPECT_EQ(CSearchDlgBar::JoinQuotedList({"Work", "Pad 1"}), R"("Work" "Pad 1")");
    EXPECT_EQ(CSearchDlgBar::JoinQuotedList({}), "");
}

// Keywords take effect in the order written. "Unfiled Pages" sets the scope to 2, or to 6 with the
// live pad, dropping what "All Pads" gave before it; an "All Pads" after it brings the scope to 7
// and clears the flag. An ordinary name leaves the scope at 0 even with the live pad.
TEST(SearchDlgBarTextTest, LocationKeywordsSetScopeAndTheUnfiledFlag) {
    const struct {
        std::string text;
        std::uint32_t scope;
        bool livePad;
        bool unfiled;
    } rows[] = {
        {"Unfiled Pages", 2, false, true},
        {"unfiled pages", 6, true, true},
        {R"("All Pads" "Unfiled Pages")", 2, false, true},  // unfiled sets exactly
        {R"("Unfiled Pages" "All Pads")", 7, true, false},
        {R"("All Folders" "Work")", 2, false, false},
        {"Work", 0, true, false},
        {"", 0, false, false},
    };
    for (const auto& row : rows) {
        Texts names;
        // Both outputs start with values no row expects, so a call that leaves one unset fails.
        std::uint32_t scope = 99;
        bool unfiled = !row.unfiled;
        CQVSearchDlgBar::parseLocationList(row.text, row.livePad, names, scope, unfiled);
        EXPECT_EQ(scope, row.scope) << row.text;
        EXPECT_EQ(unfiled, row.unfiled) << row.text;
        Texts split;
        CQVSearchDlgBar::SplitQuotedList(row.text, split);
        EXPECT_EQ(names, split) << row.text;  // keywords stay among the names
    }
}

TEST(SearchDlgBarTextTest, SecondsAreLocalAndNeverBefore1970) {
    // 10957 days of 86400 seconds lie between 1970 and 2000, giving 946684800. The date one second
    // before 1970 is clamped to 0, and the one in 2100 exceeds a signed 32-bit integer, so the
    // result must be wider than that.
    EXPECT_EQ(CQVSearchDlgBar::secondsOf(QDateTime(QDate(2000, 1, 1), QTime(0, 0))), 946684800);
    EXPECT_EQ(CQVSearchDlgBar::secondsOf(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59))), 0);
    EXPECT_EQ(CQVSearchDlgBar::secondsOf(QDateTime(QDate(2100, 1, 1), QTime(0, 0))), 4102444800);
}

TEST_F(BarTest, StartsWithDefaultsAndARangeCoversWholeDays) {
    EXPECT_EQ(bar->startTime(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    EXPECT_EQ(picker(CSearchDlgBar::kStart)->date(), QDate(2000, 1, 1));
    // Qt's own default minimum for a date edit is in 1752, so this holds only when the bar widens
    // the range.
    EXPECT_LE(picker(CSearchDlgBar::kStart)->minimumDate(), QDate(1000, 1, 1));
    EXPECT_GE(picker(CSearchDlgBar::kEnd)->maximumDate(), QDate(9000, 1, 1));

    picker(CSearchDlgBar::kStart)->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
    picker(CSearchDlgBar::kEnd)->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    edit(CSearchDlgBar::kLocations)->setText("  Work  ");
    edit(CSearchDlgBar::kText)->setText("   ");
    ASSERT_TRUE(bar->updateData(true));
    // The end was picked at 9:00, before the start at 14:30 on the same day. The times are
    // dropped: the range runs from 0:00:00 to 23:59:59, which is 86399 seconds.
    EXPECT_EQ(bar->GetEndTime() - bar->GetStartTime(), 86399);
    EXPECT_EQ(bar->startTime().time(), QTime(0, 0, 0));
    EXPECT_EQ(bar->locations(), "Work");
    EXPECT_EQ(bar->text(), "");
    edit(CSearchDlgBar::kText)->setText(" to do ");
    ASSERT_TRUE(bar->updateData(true));
    EXPECT_EQ(bar->text(), " to do ");  // text stays as typed
}

TEST_F(BarTest, FoldingLeavesOnlyTheFoldButtonAndTheCaption) {
    frame.show();
    QWidget* fold = bar->control(CSearchDlgBar::kFold);
    auto* caption = qobject_cast<QLabel*>(bar->control(CSearchDlgBar::kCaption));
    ASSERT_NE(fold, nullptr);
    ASSERT_NE(caption, nullptr);
    const int unfolded = bar->maximumHeight();
    EXPECT_EQ(unfolded, fold->y() + fold->height() + 2);

    EXPECT_FALSE(bar->Fold(true));
    EXPECT_EQ(bar->maximumHeight(), 2 + fold->height() + 2);
    EXPECT_EQ(bar->CalcFixedLayout(), QSize(32767, 2 + fold->height() + 2));
    EXPECT_EQ(fold->pos().y(), 2);
    // QRect::right() is the last pixel inside the rectangle, so one is added to reach the first
    // pixel beyond the button, then a gap of 2.
    EXPECT_EQ(caption->x(), fold->geometry().right() + 1 + 2);
    EXPECT_EQ(caption->text().toStdString(), zoq::platform::resourceString(7013));
    EXPECT_TRUE(bar->control(CSearchDlgBar::kLocations)->isHidden());
    EXPECT_FALSE(fold->isHidden());

    EXPECT_TRUE(bar->Fold(false));
    EXPECT_EQ(bar->maximumHeight(), unfolded);
    EXPECT_FALSE(bar->control(CSearchDlgBar::kLocations)->isHidden());
    EXPECT_EQ(caption->text().toStdString(), zoq::platform::resourceString(7014));
}

TEST_F(BarTest, ChosenLocationsAreWrittenPlainOrQuoted) {
    const auto choose = [this](std::vector<int> rows) {
        ui::UiScript script;
        Texts offered;
        // The answer has to be registered before the command is sent, because the dialog opens and
        // closes inside sendCommand; by the time that returns, offered is filled.
        script.answerDialog(CSelectItemDlg::IDD, [&](ui::Dialog& d) {
            auto* list = d.findChild<QListWidget*>();
            for (int row = 0; row < list->count(); ++row) {
                offered.push_back(list->item(row)->text().toStdString());
            }
            for (const int row : rows) {
                list->item(row)->setSelected(true);
            }
            d.clickButton(ui::IDOK);
        });
        ui::sendCommand(bar, CSearchDlgBar::kChooseLocations);
        return offered;
    };
    EXPECT_EQ(choose({1}), (Texts{"All Folders", "All Pads", "Unfiled Pages"}));
    EXPECT_EQ(bar->locations(), "All Pads");
    EXPECT_EQ(edit(CSearchDlgBar::kLocations)->text(), "All Pads");
    choose({0, 2});
    EXPECT_EQ(edit(CSearchDlgBar::kLocations)->text(), R"("All Folders" "Unfiled Pages")");
    choose({});  // nothing chosen: the field stays
    EXPECT_EQ(edit(CSearchDlgBar::kLocations)->text(), R"("All Folders" "Unfiled Pages")");
}

TEST_F(BarTest, TaskItemsToggleByCommand) {
    bar->taskItems() = {{"Keywords", 1}, {"To-Do's", 0}};
    // The item's index is added to the first id: +1 switches the second item from 0 to 1, while +5
    // lies past the two items and changes nothing.
    ui::sendCommand(bar, CSearchDlgBar::kFirstTaskItem + 1);
    ui::sendCommand(bar, CSearchDlgBar::kFirstTaskItem + 5);  // no such item
    EXPECT_EQ(bar->taskItems()[0].checked, 1);
    EXPECT_EQ(bar->taskItems()[1].checked, 1);
}

namespace {

// A view painted in one colour, to tell it from the bar above it.
class BlueView : public ui::View {
    ZOQ_UI_DECLARE_CLASS(BlueView)

public:
    void onDraw(ui::DC& dc) override {
        dc.fillSolidRect(ui::Rect{0, 0, viewport()->width(), viewport()->height()}, Qt::blue);
    }
};

}  // namespace

ZOQ_UI_IMPLEMENT_CREATABLE(BlueView, zoq::platform::ui::View)

TEST(SearchDlgBarLookTest, TheFoldedBarIsOneButtonHigh) {
    CChildFrame frame;
    ui::CreateContext context;
    context.newViewClass = &BlueView::classObject;
    ASSERT_TRUE(frame.create(nullptr, 1, &context));
    auto* bar = new CQVSearchDlgBar;  // the frame takes it
    ASSERT_TRUE(bar->Create(&frame, 0xE800));
    frame.resize(900, 300);
    frame.show();
    const auto isView = [&frame](int y) {
        // Pending layout and paint events must run first, or the picture could still show the bar
        // at its former height.
        QCoreApplication::processEvents();
        const QImage shot = frame.grab().toImage();
        return shot.pixelColor(450, y) == QColor(Qt::blue);
    };
    const int button = bar->control(CSearchDlgBar::kFold)->height();
    const int unfolded = bar->control(CSearchDlgBar::kFold)->y() + button + 2;
    EXPECT_FALSE(isView(unfolded - 1));
    EXPECT_TRUE(isView(unfolded + 1));
    bar->Fold(true);
    // Folded, the bar covers rows 0 to button + 3, so the view's blue begins exactly at row button
    // + 4.
    EXPECT_FALSE(isView(2 + button + 2 - 1));
    EXPECT_TRUE(isView(2 + button + 2));
    bar->Fold(false);
    EXPECT_FALSE(isView(unfolded - 1));
}
