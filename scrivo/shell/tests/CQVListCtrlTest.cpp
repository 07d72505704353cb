/*
 * Operates a list control through keys, mouse events, header clicks and direct calls, while a
 * handler for each column sorts, aligns and edits its cells. The fixture owns the list and a set
 * of rows that supply the texts and record which sorts and texts were asked for. The tests compare
 * those records with the state of the list, and look for known colours in grabbed images where the
 * result is a drawing. Several depend on the order of steps, because focus, selection and a
 * running edit carry over from one call to the next.
 */
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>

#include "platform/ui/framework/Messages.h"
#include "scrivo/shell/tests/ListCtrlFixture.h"

namespace ui = zoq::platform::ui;
using listtest::ListFixture;

namespace {

class CQVListCtrlTest : public ListFixture {};

// QRect counts its last row and column in, hence the inclusive loops. The match is exact, so a
// blended edge pixel does not count. The area has to lie inside the image.
bool holds(const QImage& image, const QRect& area, QColor colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

TEST_F(CQVListCtrlTest, KeysPassOnAnEmptyListAndAreEatenOverRows) {
    // With no rows there is nothing to edit, and the keys are left to the window around the list.
    fill(0);
    for (int code : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_F2}) {
        EXPECT_FALSE(key(code)) << code;
    }

    rows.texts = {"row 0", "row 1", "row 2", "row 3"};
    // The list stores just the count and asks the rows for the texts, so both have to be changed.
    list.setItemCountEx(4);
    list.SetColumnHandler(2, std::make_unique<CLocTextColumnHandler>(&list, 2, &rows));
    // Row 1, column 0: a text cell, so F2 below can open an editor.
    focusCell(1, 0);
    // Enter and Escape are eaten even with no edit running.
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(list.GetEditItem(), -1);
    // Other keys are not eaten, even when the list has rows.
    EXPECT_TRUE(key(Qt::Key_A) == false);

    // F2 on an editable cell opens its editor ...
    EXPECT_TRUE(key(Qt::Key_F2));
    EXPECT_EQ(list.GetEditItem(), 1);
    // The handler owns the editing, so the editor is reached through it and not through the list.
    auto* text = dynamic_cast<CTextColumnHandler*>(list.GetColumnHandler(0));
    ASSERT_NE(text, nullptr);
    auto* editor = dynamic_cast<QLineEdit*>(text->Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), "row 1");
    EXPECT_EQ(editor->objectName(), "100");
    // Escape is eaten as before, but this time it also ends the edit.
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(list.GetEditItem(), -1);

    // ... and on a cell that cannot be edited it is eaten and does nothing.
    list.SetFocusColumn(2);
    EXPECT_TRUE(key(Qt::Key_F2));
    EXPECT_EQ(list.GetEditItem(), -1);
    EXPECT_FALSE(list.GetColumnHandler(2)->IsEditing());
}

TEST_F(CQVListCtrlTest, TitleClicksCycleTheSortAndTheHeaderShowsIt) {
    fill(3);
    list.GetColumnHandler(1)->SetSortFlags(0);  // column 1 cannot sort
    auto header = [&] { return list.header()->viewport()->grab().toImage(); };
    // The colours the header took when it was made.
    const QColor active = list.GetHeaderCtrl().ArrowDrawer().ActiveColor();
    const QColor inactive = list.GetHeaderCtrl().ArrowDrawer().InactiveColor();
    // If both colours were the same, the searches in the header below would prove nothing.
    ASSERT_NE(active, inactive);
    const int height = list.header()->height();
    // The arrow squares of columns 0 and 2, split into their two halves.
    const auto upper = [&](int column) {
        const int left = list.header()->sectionViewportPosition(column);
        return QRect(left + 2, 2, height - 4, height / 2 - 2);
    };
    const auto lower = [&](int column) {
        const int left = list.header()->sectionViewportPosition(column);
        // For a height of 20 the upper half covers rows 2 to 9 and the lower one 11 to 19. Row 10
        // belongs to neither, so the middle cannot count for both.
        return QRect(left + 2, height / 2 + 1, height - 4, height / 2 - 1);
    };

    struct Step {
        std::uint8_t flags;
        bool ascending;
    };
    // The lower hex digit is F while the column sorts ascending, the upper one while it sorts
    // descending. The third click is back at the first state: a column that can sort both ways has
    // no unsorted step in between.
    const Step steps[] = {{0x7F, true}, {0xF7, false}, {0x7F, true}};
    for (const Step& step : steps) {
        list.onColumnClick(0);
        EXPECT_EQ(list.GetColumnHandler(0)->GetSortFlags(), step.flags);
        EXPECT_EQ(rows.sorts.back(), step.ascending);
        EXPECT_EQ(list.GetSortColumn(), 0);
        const QImage shown = header();
        // Just one triangle has the active colour; the other one is still drawn, in the inactive
        // colour.
        EXPECT_EQ(holds(shown, upper(0), active), step.ascending);
        EXPECT_EQ(holds(shown, lower(0), active), !step.ascending);
        EXPECT_TRUE(holds(shown, step.ascending ? lower(0) : upper(0), inactive));
        // Column 2 can sort but is not sorted: both triangles inactive.
        EXPECT_FALSE(holds(shown, upper(2), active) || holds(shown, lower(2), active));
        EXPECT_TRUE(holds(shown, upper(2), inactive) && holds(shown, lower(2), inactive));
    }
    EXPECT_EQ(rows.sorts.size(), 3u);

    // A column without sort flags only takes the focus.
    list.onColumnClick(1);
    EXPECT_EQ(list.GetFocusColumn(), 1);
    EXPECT_EQ(list.GetSortColumn(), 0);
    // The count did not grow, so the rows were not sorted again.
    EXPECT_EQ(rows.sorts.size(), 3u);
}

TEST_F(CQVListCtrlTest, OneWayColumnsToggleBetweenSortedAndUnsorted) {
    fill(2, 1);
    CColumnHandler* handler = list.GetColumnHandler(0);
    for (const auto& [allowed, first, second] :
         {std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>{0x07, 0x0F, 0x07},
          {0x70, 0x70, 0x70}}) {
        // Emptied for each pair, so that index 1 is the second toggle.
        rows.sorts.clear();
        handler->SetSortFlags(allowed);
        handler->ToggleSort();
        // For 0x07 the first toggle adds 0x08, which gives 0x0F, and the second takes it away
        // again.
        EXPECT_EQ(handler->GetSortFlags(), first);
        handler->ToggleSort();
        EXPECT_EQ(handler->GetSortFlags(), second);
        // Unsorted still asks the callback, with "not ascending".
        ASSERT_EQ(rows.sorts.size(), 2u);
        EXPECT_EQ(rows.sorts[1], false);
    }
}

TEST_F(CQVListCtrlTest, FocusColumnStepsAndStopsAtTheEnds) {
    fill(3, 3);
    // Column 1 of three, so one step in either direction reaches an end.
    focusCell(0, 1);
    const auto press = [&](int code) {
        // Sent straight to the list, and handled before sendEvent() returns.
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(&list, &event);
    };
    press(Qt::Key_Right);
    EXPECT_EQ(list.GetFocusColumn(), 2);
    press(Qt::Key_Right);  // the last column stays
    EXPECT_EQ(list.GetFocusColumn(), 2);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    // Three presses from column 2 go to 1, to 0, and then stay there.
    EXPECT_EQ(list.GetFocusColumn(), 0);

    // The registered message steps from outside: wParam how, lParam from.
    EXPECT_EQ(ui::sendMessage(&list, CQVListCtrl::UserTabMessage(), CQVListCtrl::StepLast, 0), 0);
    EXPECT_EQ(list.GetFocusColumn(), 2);

    // Refuses the focus for columns outside the set, so that a step has to search on for the next
    // one allowed.
    struct Picky : CQVListCtrl {
        std::set<int> allowed;
        bool CanFocusColumn(int column) override { return allowed.count(column) != 0; }
    } picky;
    for (int c = 0; c < 4; ++c) {
        picky.insertColumn(c, "c", ui::LVCFMT_LEFT, 50);
    }
    picky.allowed = {1};
    picky.SetFocusColumn(1);
    // No column right of 1 may take the focus: it stays where it was.
    EXPECT_FALSE(picky.MoveFocusColumn(1, CQVListCtrl::StepNext));
    // A failed move must not leave the focus on a column that refuses it or drop it altogether.
    EXPECT_EQ(picky.GetFocusColumn(), 1);
    picky.allowed = {0, 2};
    // The step starts from the column passed in and not from the focus: from 3 the next allowed
    // one to the left is 2, although the focus was on 1.
    EXPECT_TRUE(picky.MoveFocusColumn(3, CQVListCtrl::StepPrevious));
    EXPECT_EQ(picky.GetFocusColumn(), 2);
    EXPECT_TRUE(picky.MoveFocusColumn(2, CQVListCtrl::StepLast));  // 3 cannot: 2
    EXPECT_EQ(picky.GetFocusColumn(), 2);
}

TEST_F(CQVListCtrlTest, RowsAreShadedByTurnsAndSelectionsShowWithoutFocus) {
    fill(4, 2);
    rows.texts[2] = "selected";
    // Row 2 would have the plain background by turns, so the highlight found there can come only
    // from the selection.
    list.setItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list.clearFocus();
    const QImage image = shot();
    const auto at = [&](int row) {
        const ui::Rect r = list.getItemRect(row);
        // Close to the right edge, where the short texts do not reach and the pixel shows the
        // background.
        return image.pixelColor(r.right - 3, r.top + 2);
    };
    EXPECT_EQ(at(0), ui::sysColor(ui::COLOR_WINDOW));
    EXPECT_EQ(at(1), CQVListCtrl::OddRowBackground());
    EXPECT_EQ(at(2), CQVListCtrl::HighlightBackground());
    EXPECT_EQ(at(3), CQVListCtrl::OddRowBackground());
    // The selected row's text is blue.
    const ui::Rect selected = list.getSubItemRect(2, 0);
    EXPECT_TRUE(holds(image,
                      QRect(selected.left, selected.top, selected.width(), selected.height()),
                      CQVListCtrl::HighlightText()));

    list.SetItemHeight(40);  // at once, without a new layout pass
    EXPECT_EQ(list.getItemRect(1).height(), 40);
    // Row 0 fills the first 40 pixels, so row 1 has to begin there.
    EXPECT_EQ(list.getItemRect(1).top, 40);
}

TEST_F(CQVListCtrlTest, DividerDoubleClickMeasuresTheRowsAroundTheVisiblePage) {
    // The first case has more rows than fit, the second fewer, where the range has to stop at the
    // last row.
    struct Case {
        int count;
        int top;
        int perPage;
        std::set<int> measured;
    };
    // Top row 5 and 10 rows to a page end at 5 + 10 - 1 = 14.
    const std::set<int> fiveTo14 = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (const Case& c : {Case{30, 5, 10, fiveTo14}, Case{3, 0, 10, {0, 1, 2}}}) {
        CQVListCtrl fresh;
        listtest::Rows texts;
        for (int i = 0; i < c.count; ++i) {
            // Row i has i + 1 letters, so the last row measured is the widest. Measuring all 30
            // rows would give a clearly wider column than stopping at row 14 with its 15 letters.
            texts.texts.push_back(std::string(std::size_t(i + 1), 'm'));
        }
        fresh.setOwnerData(true);
        fresh.insertColumn(0, "Text", ui::LVCFMT_LEFT, 60);
        fresh.insertColumn(1, "More", ui::LVCFMT_LEFT, 60);
        fresh.SetColumnHandler(1, std::make_unique<CTextColumnHandler>(&fresh, 1, &texts));
        fresh.setItemCountEx(c.count);
        fresh.resize(300, 400);
        fresh.show();
        // Half a row more than needed keeps the number of full rows at the wanted value, even if
        // the height is off by a few pixels.
        const int wanted = c.perPage * fresh.rowHeight() + fresh.rowHeight() / 2;
        // The header and the frame take part of the height, so the list grows by what its viewport
        // lacks.
        fresh.resize(300, fresh.height() + wanted - fresh.viewport()->height());
        fresh.verticalScrollBar()->setValue(c.top);
        // Both have to be right before measuring, because the expected set is computed from them.
        ASSERT_EQ(fresh.getTopIndex(), c.top);
        ASSERT_EQ(fresh.getCountPerPage(), c.perPage);
        // Drawing and scrolling may have asked for texts too; what counts starts here.
        texts.asked.clear();
        // Sends the header's own signal, which saves finding the divider with a mouse.
        Q_EMIT fresh.header()->sectionHandleDoubleClicked(1);
        EXPECT_EQ(texts.asked, c.measured) << c.count;
        // The widest text measured plus the margin of a column other than 0.
        const QFontMetrics metrics(fresh.font());
        // The set is ordered, so its last element is the highest row measured.
        const int widest = *c.measured.rbegin() + 1;
        EXPECT_NEAR(fresh.getColumnWidth(1),
                    metrics.horizontalAdvance(QString(widest, QChar('m'))) + 8, 1)
            << c.count;
    }

    fill(0);
    list.setColumnWidthPx(1, 77);
    Q_EMIT list.header()->sectionHandleDoubleClicked(1);
    EXPECT_EQ(list.getColumnWidth(1), 77);  // no rows: unchanged
}

TEST_F(CQVListCtrlTest, ClicksMoveTheFocusCellAndEditOnlyWithOneRowSelected) {
    fill(5, 3);
    // Presses and releases a little inside the cell. The events go to the viewport, where Qt's
    // item views receive the mouse, and the release names no button as still held.
    const auto click = [&](int row, int column) {
        const ui::Rect cell = list.getSubItemRect(row, column);
        const QPointF at(cell.left + 10, cell.top + 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &release);
    };
    click(2, 1);
    EXPECT_EQ(list.GetFocusRow(), 2);
    EXPECT_EQ(list.GetFocusColumn(), 1);
    EXPECT_EQ(list.GetEditItem(), 2);  // one row selected: the text cell edits
    auto* text = dynamic_cast<CTextColumnHandler*>(list.GetColumnHandler(1));
    // Changes just the text in the editor; the row keeps its old text until the edit is committed.
    dynamic_cast<QLineEdit*>(text->Editor())->setText("changed");
    click(2, 2);  // another column commits the edit
    EXPECT_EQ(rows.texts[2], "changed");
    EXPECT_EQ(list.GetFocusColumn(), 2);
    // Ends the edit that the second click may have opened, so the check below starts without one.
    EXPECT_TRUE(key(Qt::Key_Escape));

    list.setItemState(4, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list.setItemState(3, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    const std::size_t before = rows.sorts.size();
    // Called directly, because a real click would first reduce the selection to one row.
    list.onItemClick(3, 2);  // two rows selected: no editor
    EXPECT_EQ(list.GetEditItem(), -1);
    EXPECT_EQ(rows.sorts.size(), before);
}

TEST_F(CQVListCtrlTest, RightClicksGoToTheHandlerTheListHolds) {
    fill(2);
    // Writes to a list of points outside itself, so the record survives when the handler is
    // replaced.
    struct Recorder : CRButtonHandler {
        std::vector<QPoint>* seen;
        explicit Recorder(std::vector<QPoint>* s) : seen(s) {}
        void OnRButtonClick(QPoint at) override { seen->push_back(at); }
    };
    std::vector<QPoint> seen;
    list.onRightClick({1, 1});  // none set: nothing
    list.SetRButtonHandler(std::make_unique<Recorder>(&seen));
    list.onRightClick({10, 20});
    Recorder kept(&seen);
    // Passing a plain pointer leaves the ownership here, so this handler has to live as long as
    // clicks arrive.
    list.SetRButtonHandler(&kept);  // the owned one goes
    list.onRightClick({30, 40});
    // In this order and with nothing else: the click before a handler was set left no trace, and
    // after the change only the new handler was called.
    EXPECT_EQ(seen, (std::vector<QPoint>{{10, 20}, {30, 40}}));
}

TEST_F(CQVListCtrlTest, ColumnsKeepTheirHandlersWhenColumnsComeAndGo) {
    fill(2, 2);
    // Kept as a pointer, to show that the same handler moves and is not made anew.
    CColumnHandler* second = list.GetColumnHandler(1);
    list.insertColumn(0, "New", ui::LVCFMT_RIGHT, 50);
    EXPECT_EQ(list.GetColumnHandler(2), second);
    // The handler keeps its own column number, which has to follow when a column is put in front;
    // otherwise it would work on its neighbour.
    EXPECT_EQ(second->GetColumn(), 2);
    // The new column got a handler by itself, with the alignment taken from its format.
    EXPECT_EQ(list.GetColumnHandler(0)->GetAlignment(), ui::DT_RIGHT);
    EXPECT_TRUE(list.deleteColumn(0));
    EXPECT_EQ(list.GetColumnHandler(1), second);
    // Removing the column in front shifts the number back from 2 to 1.
    EXPECT_EQ(second->GetColumn(), 1);
    list.setColumnFormat(1, ui::LVCFMT_CENTER);
    // A later change of format has to reach the existing handler too, since it holds its own
    // alignment.
    EXPECT_EQ(second->GetAlignment(), ui::DT_CENTER);
}
