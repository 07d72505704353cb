/*
 * Drives the column handlers of the list control through editing, clicking, drawing and sorting
 * flags. A test fills the shared list and its rows, puts a handler on a column where the default
 * one will not do, and then acts either through the list, as a user would, or directly on the
 * handler. Results are read back from the rows, from the editor widget or from the pixels of a
 * picture of the list.
 */
#include <QAbstractSlider>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLineEdit>

#include "scrivo/shell/tests/ListCtrlFixture.h"

namespace ui = zoq::platform::ui;
using listtest::ListFixture;

namespace {

class ColumnHandlersTest : public ListFixture {};

// The columns in row `y` between x0 and x1 where something darker than the
// row's background is drawn: the first and the last, -1 when none.
std::pair<int, int> inked(const QImage& image, int y0, int y1, int x0, int x1) {
    int first = -1;
    int last = -1;
    for (int x = x0; x < x1; ++x) {
        for (int y = y0; y < y1; ++y) {
            // Grey below 128 counts as ink, so pale smoothed edges are ignored. One dark pixel is
            // enough for a column, hence the break; x1 and y1 are exclusive.
            if (qGray(image.pixel(x, y)) < 128) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

void sendKey(QWidget* target, int code) {
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

TEST_F(ColumnHandlersTest, TextEditsAreStoredByEnterDroppedByEscapeCommittedByScrolling) {
    fill(40, 2);
    auto* text = dynamic_cast<CTextColumnHandler*>(list.GetColumnHandler(0));
    struct Case {
        const char* name;
        std::function<void()> end;
        bool stored;
    };
    // The actions look up text->Editor() when they run, not when the table is built, because each
    // case opens a new editor.
    const std::vector<Case> cases = {
        // Keys typed into the editor reach the list first.
        {"enter", [&] { sendKey(text->Editor(), Qt::Key_Return); }, true},
        {"escape", [&] { sendKey(text->Editor(), Qt::Key_Escape); }, false},
        {"scroll",
         [&] { list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); },
         true},
        {"column", [&] { list.MoveFocusColumn(0, CQVListCtrl::StepNext); }, true},
    };
    for (const Case& c : cases) {
        // Undoes what the previous case left behind: a scrolled list and possibly a stored
        // "after".
        list.verticalScrollBar()->setValue(0);
        rows.texts[1] = "before";
        focusCell(1, 0);
        ASSERT_TRUE(key(Qt::Key_F2)) << c.name;
        auto* editor = dynamic_cast<QLineEdit*>(text->Editor());
        ASSERT_NE(editor, nullptr) << c.name;
        EXPECT_EQ(editor->text(), "before");
        // As a child of the viewport the editor has its geometry in viewport coordinates, which
        // the cell comparison below relies on.
        EXPECT_EQ(editor->parentWidget(), list.viewport());
        // The editor lies over the cell, inside it.
        const ui::Rect cell = list.getSubItemRect(1, 0, ui::LVIR_LABEL);
        EXPECT_TRUE(
            QRect(cell.left, cell.top, cell.width(), cell.height()).contains(editor->geometry()))
            << c.name;
        editor->setText("after");
        // The editor pointer must not be used after this, since ending the edit gives the editor
        // up.
        c.end();
        EXPECT_EQ(rows.texts[1], c.stored ? "after" : "before") << c.name;
        EXPECT_EQ(text->Editor(), nullptr) << c.name;
        EXPECT_FALSE(text->IsEditing()) << c.name;
    }
}

TEST_F(ColumnHandlersTest, ComboDropsAtMostSevenLinesOfChoices) {
    fill(3, 1);
    // Rows higher than the editor make it visible whether the box is centred in its cell.
    list.SetItemHeight(40);
    // The list takes ownership of the handler; the plain pointer fetched next is good only while
    // the list keeps that handler.
    list.SetColumnHandler(0, std::make_unique<CComboTextColumnHandler>(&list, 0, &rows));
    auto* combo = dynamic_cast<CComboTextColumnHandler*>(list.GetColumnHandler(0));
    const QFontMetrics metrics(list.font());
    const int line = metrics.boundingRect("row 0").height();
    // Pairs of choices offered and lines dropped: 12 is capped at 7, 3 stays 3, and 0 drops
    // nothing. The current text is an extra entry that does not count towards the height, so 3
    // choices give 4 entries but 3 lines.
    for (const auto& [count, lines] : {std::pair(12, 7), std::pair(3, 3), std::pair(0, 0)}) {
        rows.choices.clear();
        for (int i = 0; i < count; ++i) {
            rows.choices.push_back("choice " + std::to_string(i));
        }
        ASSERT_TRUE(combo->StartEdit(0));
        QComboBox* box = combo->Combo();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->count(), count + 1);  // the current text first
        EXPECT_EQ(box->currentText(), "row 0");
        EXPECT_EQ(combo->DropHeight(), lines * line) << count;
        if (count > 0) {
            EXPECT_EQ(box->maxVisibleItems(), lines);
        }
        // The edit line is a caption and a quarter high (an odd rest stays
        // with it), centred in the cell.
        EXPECT_LE(box->geometry().height(), CColumnHandler::EditorHeight() + 1);
        const ui::Rect cell = list.getSubItemRect(0, 0);
        EXPECT_NEAR(box->geometry().center().y(), (cell.top + cell.bottom) / 2.0, 2);
        // Entry 0 is the current text and entry 1 is "choice 0", so index 2 stores "choice 1".
        // Without choices the current text is the sole entry and is stored back unchanged.
        box->setCurrentIndex(count > 0 ? 2 : 0);
        ASSERT_TRUE(combo->StopEdit(0, true));
        EXPECT_EQ(rows.texts[0], count > 0 ? "choice 1" : "row 0");
        // The next round expects the current text to be "row 0" again.
        rows.texts[0] = "row 0";
    }
    // 19 × 1.25 = 23.75, truncated to 23.
    EXPECT_EQ(CColumnHandler::EditorHeight(), int(19 * 1.25));
}

TEST_F(ColumnHandlersTest, TimeColumnsShowAndEditTimesAndStartAtNowWithoutADate) {
    fill(2, 1);
    list.SetColumnHandler(0, std::make_unique<CDateColumnHandler>(&list, 0, &rows));
    auto* date = dynamic_cast<CDateColumnHandler*>(list.GetColumnHandler(0));
    // Built from local time, so the formatted hour does not depend on the time zone of the
    // machine.
    const std::int64_t noon = QDateTime(QDate(2001, 2, 3), QTime(12, 34, 0)).toSecsSinceEpoch();
    rows.dates = {noon, 0};

    date->SetDateFormat(CDateColumnHandler::LOCALE_STIMEFORMAT);
    // Tests the start of the text alone, which leaves room for seconds or a day-half mark after
    // it; 12:34 reads the same on a 12-hour and a 24-hour clock.
    EXPECT_EQ(date->FormatDate(noon).rfind("12:34", 0), 0u);
    EXPECT_EQ(date->FormatDate(noon).find("2001"), std::string::npos);
    date->SetDateFormat(CDateColumnHandler::LOCALE_SSHORTDATE);
    EXPECT_NE(date->FormatDate(noon).find("2001"), std::string::npos);
    EXPECT_EQ(date->FormatDate(noon).find("12:34"), std::string::npos);
    // Zero and negative values stand for no date and give an empty text.
    EXPECT_EQ(date->FormatDate(0), "");
    EXPECT_EQ(date->FormatDate(-5), "");

    date->SetDateFormat(CDateColumnHandler::LOCALE_STIMEFORMAT);
    // Taken before the editor opens, so that the proposed "now" must lie between this reading and
    // the later one, in whole seconds.
    const std::int64_t before = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(date->StartEdit(1));
    QDateTimeEdit* picker = date->Editor();
    ASSERT_NE(picker, nullptr);
    // No year, month or day section may be shown while the time format is set.
    EXPECT_EQ(picker->displayedSections() & QDateTimeEdit::DateSections_Mask, 0);
    EXPECT_GE(picker->dateTime().toSecsSinceEpoch(), before);
    EXPECT_LE(picker->dateTime().toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(date->StopEdit(1, false));  // Escape: nothing stored
    EXPECT_EQ(rows.dates[1], 0);

    // A date picker runs from the first second after 1970 to the year 9999.
    date->SetDateFormat(CDateColumnHandler::LOCALE_SSHORTDATE);
    ASSERT_TRUE(date->StartEdit(1));
    EXPECT_EQ(date->Editor()->minimumDate(), QDate(1970, 1, 1));
    EXPECT_EQ(date->Editor()->maximumDate().year(), 9999);
    ASSERT_TRUE(date->StopEdit(1, false));
    date->SetDateFormat(CDateColumnHandler::LOCALE_STIMEFORMAT);

    ASSERT_TRUE(date->StartEdit(0));
    EXPECT_EQ(date->Editor()->dateTime().toSecsSinceEpoch(), noon);
    // Changes the time alone; the stored result must keep the date of 3 February 2001, although
    // the picker does not show it.
    date->Editor()->setTime(QTime(8, 15));
    ASSERT_TRUE(date->StopEdit(0, true));
    EXPECT_EQ(rows.dates[0], QDateTime(QDate(2001, 2, 3), QTime(8, 15)).toSecsSinceEpoch());
}

TEST_F(ColumnHandlersTest, CheckClicksToggleOnlyInsideTheBox) {
    fill(2, 1);
    list.setColumnFormat(0, ui::LVCFMT_CENTER);
    list.SetColumnHandler(0, std::make_unique<CCheckColumnHandler>(&list, 0, &rows));
    auto* check = dynamic_cast<CCheckColumnHandler*>(list.GetColumnHandler(0));
    const ui::Rect box = check->CheckBoxRect(list.getSubItemRect(1, 0, ui::LVIR_LABEL));
    EXPECT_EQ(box.width(), 16);
    const QPoint inside((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    // Every click is handled, so none opens an editor.
    EXPECT_TRUE(check->OnClick(1, box.left - 5, inside.y()));
    EXPECT_FALSE(rows.checks[1]);
    EXPECT_TRUE(check->OnClick(1, inside.x(), inside.y()));
    EXPECT_TRUE(rows.checks[1]);
    // A second click at the same point clears the check, so a click flips the value and does not
    // merely set it.
    EXPECT_TRUE(check->OnClick(1, inside.x(), inside.y()));
    EXPECT_FALSE(rows.checks[1]);
    EXPECT_FALSE(check->IsEditable());
    // The width call needs a drawing context, but nothing is drawn, so one pixel will do. The best
    // width is the 16-pixel box with 3 pixels on either side, 22 in all.
    QImage scratch(1, 1, QImage::Format_RGB32);
    ui::DC dc(scratch);
    EXPECT_EQ(check->GetBestWidth(dc, 0, 0), 16 + 2 * 3);
}

TEST_F(ColumnHandlersTest, TextThatDoesNotFitIsCutAtTheRightWhateverTheAlignment) {
    fill(2, 1);
    list.setColumnFormat(0, ui::LVCFMT_RIGHT);
    rows.texts = {"short", "a text far too long to fit into the column at all"};
    list.setColumnWidthPx(0, 120);
    // The picture has to be taken after the texts, alignment and width are set, since the ink is
    // measured in it.
    const QImage image = shot();
    const ui::Rect cell = list.getSubItemRect(0, 0);
    const auto [shortFirst, shortLast] = inked(image, cell.top, cell.bottom, cell.left, cell.right);
    const ui::Rect cut = list.getSubItemRect(1, 0);
    const auto [longFirst, longLast] = inked(image, cut.top, cut.bottom, cut.left, cut.right);
    // The short text sits at the right; the long one starts at the left.
    EXPECT_GT(shortFirst, cell.left + 60);
    EXPECT_GE(shortLast, cell.right - 12);
    EXPECT_LT(longFirst, cut.left + 10);
    EXPECT_LT(longLast, cut.right);
    // The handler still reports right alignment, so the long text starting at the left does not
    // alter the column's setting.
    EXPECT_EQ(list.GetColumnHandler(0)->GetAlignment(), ui::DT_RIGHT);
}

TEST_F(ColumnHandlersTest, ImageColumnsDrawClippedAndPassClicksAndFocus) {
    // Records what the handler passes on. The events are plain strings, so their order and row
    // numbers can be compared in one go; the last digit of a click is 1 when the point lies in the
    // cell passed with it.
    struct Pictures : CImageColumnHandler::ImageCallback {
        std::vector<ui::Rect> drawn;
        std::vector<std::string> events;
        bool Draw(ui::DC& dc, const ui::Rect& rect, int item, int, std::uintptr_t) override {
            drawn.push_back(rect);
            if (item == 0) {
                dc.fillSolidRect(rect.inflated(20, 20), Qt::red);  // clipped to the cell
            }
            return true;
        }
        int GetBestWidth(ui::DC&, int, int) override { return 200; }
        bool OnClick(int item, int, std::uintptr_t, const ui::Rect& cell, QPoint point) override {
            events.push_back("click " + std::to_string(item) + " " +
                             std::to_string(cell.contains(point)));
            return true;
        }
        void OnFocusCell(int item) override { events.push_back("focus " + std::to_string(item)); }
        void OnKillFocusCell(int item) override {
            events.push_back("kill " + std::to_string(item));
        }
    } pictures;
    fill(3, 2);
    list.SetColumnHandler(1, std::make_unique<CImageColumnHandler>(&list, 1, &pictures));
    const QImage image = shot();
    ASSERT_FALSE(pictures.drawn.empty());
    const ui::Rect cell = list.getSubItemRect(0, 1);
    // The callback fills 20 pixels beyond its rectangle on every side. Red 10 pixels inside, but
    // not 3 pixels to the left or below, shows that the handler clips the drawing.
    EXPECT_EQ(image.pixelColor(cell.left + 10, cell.top + 10), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(cell.left - 3, cell.top + 10), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(cell.left + 10, cell.bottom + 3), QColor(Qt::red));
    EXPECT_EQ(list.GetColumnHandler(1)->GetSortFlags(), 0);

    focusCell(2, 1);
    list.SetFocusColumn(0);
    // The whole list is compared, so drawing must not have raised any event: entering the cell
    // gives "focus 2" and moving to column 0 gives "kill 2".
    EXPECT_EQ(pictures.events, (std::vector<std::string>{"focus 2", "kill 2"}));
    const ui::Rect inside = list.getSubItemRect(2, 1);
    EXPECT_TRUE(list.GetColumnHandler(1)->OnClick(2, inside.left + 5, inside.top + 5));
    EXPECT_EQ(pictures.events.back(), "click 2 1");
    // The width comes from the callback, which answers 200 for any row.
    EXPECT_EQ(list.GetColumnHandler(1)->GetBestWidthOfRows(-1, -1), 200);
}

TEST_F(ColumnHandlersTest, PlainHandlersRefuseWhatTheyCannotDo) {
    // A bare list without rows and the base handler class show the behaviour that a derived
    // handler starts from.
    ui::ListCtrl plain;
    plain.insertColumn(0, "x");
    CColumnHandler handler(&plain, 0);
    EXPECT_THROW(handler.SortItems(true), std::logic_error);
    EXPECT_THROW(handler.BeginEdit({0, 0, 10, 10}, 0), std::logic_error);
    EXPECT_THROW(handler.EndEdit(0, true), std::logic_error);
    EXPECT_FALSE(handler.StartEdit(3));  // no such row: no rectangle, nothing begun
    EXPECT_FALSE(handler.IsEditing());
    // With no edit under way StopEdit returns false and does not get as far as EndEdit, which
    // would throw here.
    EXPECT_FALSE(handler.StopEdit(0, true));
    handler.SetSortable(true, false);
    EXPECT_EQ(handler.GetSortFlags(), 0x07);
    // The base handler has no editor to offer: switching editing on is refused, switching it off
    // is accepted.
    EXPECT_FALSE(handler.SetEditable(true));
    EXPECT_TRUE(handler.SetEditable(false));
}
