/*
 * Exercises single controls without an application around them: replacing placeholders,
 * owner-drawn buttons, colour wells, check lists, sliders, rectangle trackers, list and icon
 * lists, and spin buttons. Small subclasses override the drawing and notification hooks and record
 * what was called, and the tests then compare those records, pixels of rendered images and control
 * state. Mouse and key input is sent as Qt events, queued with a zero timer where the call under
 * test runs its own loop. Some results arrive only after the event loop has turned, so the places
 * where events are processed matter.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <set>
#include <vector>

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/controls/Controls.h"
#include "platform/ui/controls/ListCtrl.h"
#include "platform/ui/controls/OwnerDrawButton.h"
#include "platform/ui/controls/SpinButton.h"
#include "platform/ui/framework/ReplaceControl.h"
#include "platform/ui/framework/UiScript.h"

namespace ui = zoq::platform::ui;

namespace {

// A plain window that takes commands.
class Host : public QWidget, public ui::Window {
public:
    // Links the two bases: Window code reaches the QWidget half of the same object through this.
    QWidget* widget() override { return this; }
};

class RedButton : public ui::OwnerDrawButton {
public:
    // Shows the button state as a plain fill, so one pixel is enough to tell pressed from
    // released.
    void drawItem(ui::DC& dc, const ui::Rect& rect, unsigned state) override {
        dc.fillSolidRect(rect, (state & ui::ODS_SELECTED) != 0 ? Qt::blue : Qt::red);
    }
};

// A control replaced inside a nested layout takes the placeholder's place
// there, and nothing of the placeholder stays (the sanitizer run reports the
// layout item the layout hands back if it is not freed).
TEST(ReplaceControlTest, TakesThePlaceholdersPlaceInItsLayout) {
    QWidget form;
    auto* outer = new QVBoxLayout(&form);
    auto* inner = new QVBoxLayout;
    outer->addLayout(inner);
    auto* before = new QPushButton(&form);
    auto* placeholder = new QWidget(&form);
    // Controls are looked up by object name, which is the control id written as text. The
    // replacement must take over this name so that later lookups find it.
    placeholder->setObjectName("1001");
    inner->addWidget(before);
    inner->addWidget(placeholder);
    // A QPointer becomes null when its widget is destroyed. No events are processed before the
    // check, so the placeholder has to be deleted within the call and not later.
    QPointer<QWidget> gone(placeholder);

    auto* control = new QPushButton;
    EXPECT_EQ(zoq::platform::ui::replaceControl(&form, 1001, control), control);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(control->parentWidget(), &form);
    EXPECT_EQ(control->objectName(), "1001");
    ASSERT_EQ(inner->count(), 2);
    EXPECT_EQ(inner->itemAt(1)->widget(), control);

    // No widget is named 1002, so there is no place to take and the result is nullptr.
    EXPECT_EQ(zoq::platform::ui::replaceControl(&form, 1002, new QPushButton), nullptr);
}

TEST(OwnerDrawButtonTest, DrawsItselfAndSendsItsIdToTheWindowAbove) {
    Host host;
    int clicks = 0;
    host.onCommand(32812, [&] { ++clicks; });
    auto* button = new RedButton;  // the host owns it
    button->create(&host, 32812, nullptr);
    button->resize(20, 20);
    // render() paints into an image, so the button need not be shown.
    EXPECT_EQ(button->render().pixelColor(10, 10), QColor(Qt::red));
    // setDown() only changes the look. It sends no command, which is why a single click is counted
    // at the end.
    button->setDown(true);
    EXPECT_EQ(button->render().pixelColor(10, 10), QColor(Qt::blue));
    button->setDown(false);
    button->click();
    EXPECT_EQ(clicks, 1);
}

class CountingWell : public ui::ColorWellButton {
public:
    // Runs for a choice and for a cancelled one alike: after the grid choice, the dialog colour
    // and the cancelled dialog the count is 3.
    void onPopupClosed() override { ++closed; }
    int closed = 0;
};

TEST(ColorWellTest, GridChoiceMoreColoursAndCancel) {
    ui::UiScript script;
    CountingWell well;
    well.resize(40, 20);
    well.setColor(Qt::black);
    well.dropDown();
    ASSERT_NE(well.popup(), nullptr);
    EXPECT_TRUE(well.popup()->isVisible());
    // An index from 0 up picks that entry of standardColors(), while -1 goes on to the full colour
    // dialog.
    well.popup()->choose(2);
    EXPECT_EQ(well.color(), ui::PopupColorWell::standardColors()[2]);
    EXPECT_FALSE(well.popup()->isVisible());
    EXPECT_EQ(well.closed, 1);

    // The scripted answer has to be in place before choose(-1), which asks for the colour at once.
    script.answerColor(QColor(10, 20, 30));
    well.dropDown();
    well.popup()->choose(-1);
    EXPECT_EQ(well.color(), QColor(10, 20, 30));

    script.answerColor(std::nullopt);  // the colour dialog cancelled
    well.dropDown();
    // The cancelled dialog leaves the last colour, (10, 20, 30), but the popup still counts as
    // closed.
    well.popup()->choose(-1);
    EXPECT_EQ(well.color(), QColor(10, 20, 30));
    EXPECT_EQ(well.closed, 3);

    const QImage face = well.render();
    // (20, 10) is the centre of the 40 by 20 face and shows the colour. The black at (3, 3) cannot
    // come from the fill, since the well is no longer black.
    EXPECT_EQ(face.pixelColor(20, 10), QColor(10, 20, 30));
    EXPECT_EQ(face.pixelColor(3, 3), QColor(Qt::black));  // the swatch frame
}

TEST(CheckListBoxTest, ChecksAndDisabledRows) {
    ui::CheckListBox list;
    EXPECT_EQ(list.addString("PDF"), 0);
    EXPECT_EQ(list.addString("Notebook"), 1);
    list.setCheck(1, 1);
    // The check value is not just on or off: 2 is kept as it is and read back as 2.
    list.setCheck(0, 2);
    list.enableRow(0, false);
    EXPECT_EQ(list.getCheck(0), 2);
    EXPECT_EQ(list.getCheck(1), 1);
    // Row 5 does not exist, and -1 keeps that apart from the states of real rows.
    EXPECT_EQ(list.getCheck(5), -1);
    EXPECT_FALSE(list.isRowEnabled(0));
    EXPECT_TRUE(list.isRowEnabled(1));
    EXPECT_EQ(list.getText(1), "Notebook");
}

TEST(SliderTest, FreeTicksLieInOrderAcrossTheGroove) {
    ui::Slider slider;
    slider.resize(200, 24);
    slider.setRange(0, 10);
    slider.setTic(3);
    slider.setTic(7);
    EXPECT_EQ(slider.tics(), (std::set<int>{3, 7}));
    // ticPixel() works for any value in the range, with or without a tick: 0 and 10 were never set
    // as ticks.
    EXPECT_LT(slider.ticPixel(0), slider.ticPixel(3));
    EXPECT_LT(slider.ticPixel(3), slider.ticPixel(7));
    EXPECT_LT(slider.ticPixel(7), slider.ticPixel(10));
    EXPECT_LE(slider.ticPixel(10), 200);
    slider.clearTics();
    EXPECT_TRUE(slider.tics().empty());
}

TEST(RectTrackerTest, HitTestMoveResizeAndCancel) {
    // resizeOutside places the handles beyond the rectangle. That is why (16, 16) and (63, 53) hit
    // corners although both lie outside {20, 20, 60, 50}.
    ui::RectTracker tracker({20, 20, 60, 50},
                            ui::RectTracker::dottedLine | ui::RectTracker::resizeOutside);
    EXPECT_EQ(tracker.hitTest({40, 35}), ui::RectTracker::hitMiddle);
    EXPECT_EQ(tracker.hitTest({16, 16}), ui::RectTracker::hitTopLeft);
    EXPECT_EQ(tracker.hitTest({63, 53}), ui::RectTracker::hitBottomRight);
    EXPECT_EQ(tracker.hitTest({5, 5}), ui::RectTracker::hitNothing);
    // The true rectangle includes the handles, 7 pixels on each side: 20 - 7 = 13, 60 + 7 = 67 and
    // 50 + 7 = 57.
    EXPECT_EQ(tracker.trueRect(), (ui::Rect{13, 13, 67, 57}));

    ASSERT_TRUE(tracker.beginTrack(ui::RectTracker::hitMiddle, {40, 35}));
    // Dragging the middle moves the rectangle by the distance from the start point. From (40, 35)
    // to (45, 30) is +5 and -5, so {20, 20, 60, 50} becomes {25, 15, 65, 45}.
    EXPECT_EQ(tracker.trackTo({45, 30}), (ui::Rect{25, 15, 65, 45}));
    EXPECT_TRUE(tracker.endTrack(true));

    // The left edge moves by 85 - 25 = 60, from 25 to 85, past the right edge at 65. The two then
    // change places, giving 65 and 85.
    tracker.beginTrack(ui::RectTracker::hitLeft, {25, 30});
    // Dragging the left edge past the right one turns the rectangle round.
    EXPECT_EQ(tracker.trackTo({85, 30}), (ui::Rect{65, 15, 85, 45}));
    // Ending with false drops the drag, and m_rect is again what the previous drag committed.
    EXPECT_FALSE(tracker.endTrack(false));
    EXPECT_EQ(tracker.m_rect, (ui::Rect{25, 15, 65, 45}));
}

TEST(RectTrackerTest, TrackFollowsTheMouseUntilRelease) {
    QWidget view;
    view.resize(100, 100);
    view.show();
    ui::RectTracker tracker({20, 20, 40, 40}, ui::RectTracker::solidLine);
    // track() does not return until the button is released, so the events must be queued before
    // the call. The timer fires from the loop inside it.
    QTimer::singleShot(0, &view, [&] {
        // A move event names no button of its own; the held left button appears in the buttons
        // argument.
        QMouseEvent move(QEvent::MouseMove, QPointF(35, 33), view.mapToGlobal(QPointF(35, 33)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(40, 35),
                       view.mapToGlobal(QPointF(40, 35)), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &up);
    });
    // The release point decides the result and not the earlier move: (40, 35) less (30, 30) is +10
    // and +5, so {20, 20, 40, 40} ends as {30, 25, 50, 45}.
    EXPECT_TRUE(tracker.track(&view, {30, 30}));
    EXPECT_EQ(tracker.m_rect, (ui::Rect{30, 25, 50, 45}));

    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    ui::DC dc(image);
    tracker.draw(dc);
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::black));
    // The outline lies within the rectangle: with right at 50 its last column is 49. The pixel at
    // (40, 35) shows that the inside is left alone.
    EXPECT_EQ(image.pixelColor(49, 30), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(40, 35), QColor(Qt::white));
}

TEST(RectTrackerTest, RubberBandTurnsRoundAndComesOutNormalised) {
    QWidget view;
    view.resize(100, 100);
    view.show();
    // Each case is dragged from (30, 30) to its end point, with the rectangle and the return value
    // expected for that drag.
    struct Case {
        QPoint end;
        ui::Rect rect;
        bool result;
    } cases[] = {
        {{60, 70}, {30, 30, 60, 70}, true},
        {{10, 20}, {10, 20, 30, 30}, true},   // up and to the left of the start
        {{30, 30}, {30, 30, 30, 30}, false},  // a click is no rectangle
    };
    for (const Case& c : cases) {
        // A fresh tracker for each case, so neither m_rect nor the recorded rectangles carry over
        // from the case before. The override records what would be drawn instead of drawing it.
        class Counting : public ui::RectTracker {
        public:
            void drawTrackerRect(const ui::Rect& rect, QWidget*) override { shown.push_back(rect); }
            std::vector<ui::Rect> shown;
        } tracker;
        // Capturing c by reference is fine here: the lambda runs inside trackRubberBand(), before
        // the loop moves on.
        QTimer::singleShot(0, &view, [&] {
            QMouseEvent move(QEvent::MouseMove, QPointF(c.end), view.mapToGlobal(QPointF(c.end)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &move);
            QMouseEvent up(QEvent::MouseButtonRelease, QPointF(c.end),
                           view.mapToGlobal(QPointF(c.end)), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &up);
        });
        EXPECT_EQ(tracker.trackRubberBand(&view, {30, 30}), c.result) << c.end.x();
        // m_rect is set even when the result is false: the click leaves the empty {30, 30, 30,
        // 30}.
        EXPECT_EQ(tracker.m_rect, c.rect) << c.end.x();
        EXPECT_FALSE(tracker.shown.empty());  // the drawing step ran
    }
}

class StripedList : public ui::ListCtrl {
public:
    // The colour follows the parity of the row, so a pixel shows which row was painted there: row
    // 1 is blue.
    void drawItem(ui::DC& dc, int row, const ui::Rect& rect, unsigned) override {
        dc.fillSolidRect(rect, row % 2 == 0 ? Qt::green : Qt::blue);
        ++drawn;
    }
    int drawn = 0;
};

TEST(ListCtrlTest, RowsColumnsDataSortAndSelection) {
    ui::ListCtrl list;
    list.resize(300, 200);
    EXPECT_EQ(list.insertColumn(0, "Page", ui::LVCFMT_LEFT, 80), 0);
    EXPECT_EQ(list.insertColumn(1, "Date", ui::LVCFMT_RIGHT, 80), 1);
    for (int i = 0; i < 3; ++i) {
        const int row = list.insertItem(i, "p" + std::to_string(i));
        list.setItemText(row, 1, "d" + std::to_string(i));
        // The data runs against the row order, 10, 9 and 8, so that an ascending sort visibly
        // turns the rows round.
        list.setItemData(row, std::uintptr_t(10 - i));
    }
    EXPECT_EQ(list.getItemCount(), 3);
    // Text for a column that does not exist is refused and reported with false.
    EXPECT_FALSE(list.setItemText(0, 5, "x"));
    EXPECT_EQ(list.getColumnFormat(1), ui::LVCFMT_RIGHT);

    // A column put in front moves the cells right.
    list.insertColumn(0, "Label", ui::LVCFMT_CENTER, 60);
    EXPECT_EQ(list.getItemText(2, 1), "p2");
    EXPECT_EQ(list.getItemText(2, 2), "d2");
    // The new column starts with blank cells in the rows that are already there.
    EXPECT_EQ(list.getItemText(2, 0), "");
    EXPECT_TRUE(list.deleteColumn(0));
    EXPECT_EQ(list.getItemText(2, 0), "p2");

    // The comparison is given the data of the items, not their rows or texts. Ascending order of
    // 10, 9 and 8 puts the row with 8, which is "p2", first.
    list.sortItems([](std::uintptr_t a, std::uintptr_t b) { return int(a) - int(b); });
    EXPECT_EQ(list.getItemText(0, 0), "p2");
    EXPECT_EQ(list.getItemData(0), 8u);

    // The second argument is the new state and the third the mask of bits that may change. The
    // bits outside the mask keep their values.
    list.setItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list.setItemState(2, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                      ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    // The search starts after the given row, so -1 includes row 0, and passing the last hit finds
    // the next one. It returns -1 when no row follows.
    EXPECT_EQ(list.getNextItem(-1, ui::LVNI_SELECTED), 1);
    EXPECT_EQ(list.getNextItem(1, ui::LVNI_SELECTED), 2);
    EXPECT_EQ(list.getNextItem(-1, ui::LVNI_FOCUSED), 2);
    EXPECT_EQ(list.getNextItem(2, ui::LVNI_SELECTED), -1);

    EXPECT_TRUE(list.deleteItem(0));
    // A row past the end is refused, and the count drops only for the delete that succeeded.
    EXPECT_FALSE(list.deleteItem(7));
    EXPECT_EQ(list.getItemCount(), 2);
}

TEST(ListCtrlTest, OwnerDrawnRowsPaintThroughTheDeviceContext) {
    StripedList list;
    list.resize(200, 150);
    list.insertColumn(0, "Page", ui::LVCFMT_LEFT, 150);
    list.insertItem(0, "a");
    list.insertItem(1, "b");
    // The second argument is the row height, which the rendered row and the item rectangle must
    // both report.
    list.setOwnerDraw(true, 30);
    list.show();
    // Paints a single row into its own image, without going through the viewport.
    const QImage row = list.renderRow(1);
    EXPECT_EQ(row.height(), 30);
    EXPECT_EQ(row.pixelColor(5, 5), QColor(Qt::blue));

    const QImage shown = list.viewport()->grab().toImage();
    // The grab paints both rows. The bound is loose because renderRow() has already counted one
    // drawing.
    EXPECT_GE(list.drawn, 2);
    const ui::Rect second = list.getItemRect(1);
    EXPECT_EQ(second.height(), 30);
    // Item rectangles are in viewport coordinates, so row 1 can be sampled at its top + 5 in the
    // grabbed image.
    EXPECT_EQ(shown.pixelColor(5, second.top + 5), QColor(Qt::blue));
    int column = -1;
    EXPECT_EQ(list.hitTest({5, second.top + 5}, &column), 1);
    EXPECT_EQ(column, 0);
    // Two rows of 30 end at y = 60, so 140 is inside the viewport but on no row.
    EXPECT_EQ(list.hitTest({5, 140}), -1);
}

TEST(ListCtrlTest, OwnerDataAsksOnlyForTheShownRows) {
    class Results : public ui::ListCtrl {
    public:
        // Supplies text and data on request and notes which rows were asked for. Row 42, column 1
        // gives "r42c1", and row 7 gives 70 as data.
        void onGetDispInfo(ui::ListDispInfo& info) override {
            asked.insert(info.item);
            info.text = "r" + std::to_string(info.item) + "c" + std::to_string(info.subItem);
            info.data = std::uintptr_t(info.item) * 10;
            // Works once: shrinkTo goes back to -1, so the later requests of the same drawing do
            // not ask for the new count again.
            if (shrinkTo >= 0) {
                // The owner finds a row gone while it is being drawn.
                setItemCountEx(shrinkTo, ui::LVSICF_NOINVALIDATEALL);
                shrinkTo = -1;
            }
        }
        void drawItem(ui::DC& dc, int row, const ui::Rect& rect, unsigned) override {
            dc.fillSolidRect(rect, Qt::white);
            drawn.insert(row);
        }
        std::set<int> asked;
        std::set<int> drawn;
        int shrinkTo = -1;
    } list;
    list.setOwnerData(true);
    list.insertColumn(0, "Text", ui::LVCFMT_LEFT, 80);
    list.insertColumn(1, "Date", ui::LVCFMT_LEFT, 80);
    list.setOwnerDraw(true, 25);
    list.resize(300, 200);
    list.setItemCountEx(10000, ui::LVSICF_NOINVALIDATEALL);
    list.show();
    list.viewport()->grab();
    EXPECT_EQ(list.getItemCount(), 10000);
    EXPECT_FALSE(list.asked.empty());
    // The viewport is 200 high at most and rows are 25 high, so about eight fit. The bound of 20
    // leaves room for rows fetched around them.
    EXPECT_LE(*list.asked.rbegin(), 20);  // one page, not ten thousand rows
    // Must be compared before getItemText(42) below, which also goes through onGetDispInfo and
    // would add a row that was never drawn.
    EXPECT_EQ(list.drawn, list.asked);
    EXPECT_EQ(list.getItemText(42, 1), "r42c1");
    EXPECT_EQ(list.getItemData(7), 70u);
    // With owner data the list keeps no texts or rows of its own, so setItemText() gives false and
    // insertItem() gives -1.
    EXPECT_FALSE(list.setItemText(0, 0, "x"));  // the owner holds the texts
    EXPECT_EQ(list.insertItem(0, "x"), -1);

    // Selection by state, found by range even in a long list.
    list.setItemState(9000, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list.setItemState(3, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                      ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    // Selecting row 3 did not clear row 9000, since setItemState() changes just the row it is
    // given. The search returns the rows in order, whatever order they were selected in.
    EXPECT_EQ(list.getNextItem(-1, ui::LVNI_SELECTED), 3);
    EXPECT_EQ(list.getNextItem(3, ui::LVNI_SELECTED), 9000);
    EXPECT_EQ(list.getSelectedCount(), 2);

    // A count change asked for while rows are drawn lands after the drawing.
    list.shrinkTo = 5;
    list.viewport()->grab();
    EXPECT_EQ(list.getItemCount(), 10000);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.getItemCount(), 5);
    // Row 9000 is beyond the new count of 5 and loses its selection, while row 3 is still there
    // and keeps it.
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{3}));  // kept where the row stays
}

TEST(ListCtrlTest, CellRectanglesStateChangesAndInPlaceEditors) {
    ui::ListCtrl list;
    list.insertColumn(0, "Page", ui::LVCFMT_LEFT, 80);
    list.insertColumn(1, "Date", ui::LVCFMT_LEFT, 60);
    for (int i = 0; i < 3; ++i) {
        list.insertItem(i, "p" + std::to_string(i));
    }
    list.setOwnerDraw(true, 30);
    list.resize(300, 200);
    list.show();
    const ui::Rect row = list.getItemRect(1);
    // Row 1 starts below one row of 30 and spans both columns: 80 + 60 = 140.
    EXPECT_EQ(row, (ui::Rect{0, 30, 140, 60}));
    EXPECT_EQ(list.getSubItemRect(1, 1), (ui::Rect{80, 30, 140, 60}));
    EXPECT_EQ(list.getSubItemRect(1, 1, ui::LVIR_LABEL), (ui::Rect{80, 30, 140, 60}));
    // Without an image the icon part has no width but still starts at the left edge of the cell.
    const ui::Rect icon = list.getSubItemRect(1, 1, ui::LVIR_ICON);
    EXPECT_EQ(icon.left, 80);
    EXPECT_EQ(icon.width(), 0);
    // A row or column that does not exist gives an empty rectangle, so callers can test isEmpty()
    // instead of checking indexes first.
    EXPECT_TRUE(list.getSubItemRect(5, 0).isEmpty());
    EXPECT_TRUE(list.getSubItemRect(0, 2).isEmpty());

    std::vector<std::pair<int, unsigned>> changes;
    list.setItemChangedHandler([&](const ui::ListItemChange& change) {
        // Keeps only the changes that touch the selected bit, so a notification about another
        // state bit would not upset the expected list.
        if ((change.newState & ui::LVIS_SELECTED) != (change.oldState & ui::LVIS_SELECTED)) {
            changes.emplace_back(change.item, change.newState & ui::LVIS_SELECTED);
        }
    });
    list.setItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    list.setItemState(2, 0, ui::LVIS_SELECTED);
    EXPECT_EQ(changes, (std::vector<std::pair<int, unsigned>>{{2, ui::LVIS_SELECTED}, {2, 0}}));

    // A row that cannot be selected stays unselected.
    EXPECT_TRUE(list.setItemSelectable(0, false));
    list.setItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    EXPECT_EQ(list.getItemState(0, ui::LVIS_SELECTED), 0u);

    QLineEdit editor;
    // The editor becomes a child of the viewport because cell rectangles are in viewport
    // coordinates. QRect takes a width and height, so {80, 30, 140, 60} turns into 80, 30, 60, 30.
    list.placeChildEditor(editor, list.getSubItemRect(1, 1));
    EXPECT_EQ(editor.parentWidget(), list.viewport());
    EXPECT_EQ(editor.geometry(), QRect(80, 30, 60, 30));
    EXPECT_TRUE(editor.isVisible());
    // A Qt parent deletes its children, and this editor lives on the stack, so it is taken out of
    // the viewport again.
    editor.setParent(nullptr);

    // The divider's double click reaches the list, which decides the width.
    class Fixed : public ui::ListCtrl {
    public:
        void onDividerDblClick(int column) override { setColumnWidthPx(column, 33); }
    } fixed;
    fixed.insertColumn(0, "Page", ui::LVCFMT_LEFT, 80);
    // Emits the header's own signal, so the path from header to list is tested without aiming a
    // mouse at the divider. The override then sets 33 in place of 80.
    Q_EMIT fixed.header()->sectionHandleDoubleClicked(0);
    EXPECT_EQ(fixed.getColumnWidth(0), 33);
    fixed.setColumnHeading(0, "Pages");
    EXPECT_EQ(fixed.getColumnHeading(0), "Pages");
}

// Refuses blank labels, trims the rest, and can refill itself on a commit.
class LabelList : public ui::ListCtrl {
public:
    // The text is passed by reference, so the handler can change what is stored, and returning
    // false keeps the old label.
    bool onEndLabelEdit(int row, std::string& text) override {
        // Recorded before trimming, which lets the test see the text exactly as the editor left
        // it.
        edits.emplace_back(row, text);
        // Rebuilds the rows while an edit is being committed. The caller must not then write the
        // edited text into a row that now holds something else.
        if (refill) {
            deleteAllItems();
            insertItem(0, "refilled");
            insertItem(1, "second");
            return true;
        }
        // For "Garden  " the last character that is not a blank is at 5, so everything from 6 is
        // erased. For a text of blanks the search gives npos, and npos + 1 wraps to 0, which
        // erases the whole text and leads to the refusal below.
        text.erase(text.find_last_not_of(' ') + 1);
        return !text.empty();
    }
    std::vector<std::pair<int, std::string>> edits;
    bool refill = false;
};

TEST(ListCtrlTest, LabelEditsAskTheOwnerAfterTheEditorCloses) {
    LabelList list;
    list.insertColumn(0, "Name", ui::LVCFMT_LEFT, 150);
    list.insertColumn(1, "Command", ui::LVCFMT_LEFT, 150);
    list.insertItem(0, "Work");
    list.setItemText(0, 1, "work %1");
    list.insertItem(1, "Home");
    EXPECT_FALSE(list.editLabel(0));  // not switched on
    list.setEditLabels(true);
    list.show();

    // The user's way: the editor commits, the owner hears of it afterwards.
    ASSERT_TRUE(list.editLabel(1));
    // The editor is an ordinary child of the viewport, so it can be found by type while the label
    // is open.
    auto* editor = list.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Garden  ");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    // The handler must not have run inside the key event. It is called from the event loop, once
    // the editor is done.
    EXPECT_TRUE(list.edits.empty());
    // Gives the loop up to ten turns and stops at the first edit. If none arrives, the assertion
    // below fails instead of the test hanging.
    for (int i = 0; i < 10 && list.edits.empty(); ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(list.edits.size(), 1u);
    EXPECT_EQ(list.edits[0], std::make_pair(1, std::string("Garden  ")));
    EXPECT_EQ(list.getItemText(1, 0), "Garden");

    // Refused: the old label stays; the second column is never a label.
    EXPECT_FALSE(list.endLabelEdit(0, "   "));
    EXPECT_EQ(list.getItemText(0, 0), "Work");
    EXPECT_EQ(list.getItemText(0, 1), "work %1");

    // A handler that refilled the list keeps what it filled.
    list.refill = true;
    // The result is true, yet "Other" must not land in row 1: the handler has put "second" there
    // in the meantime.
    EXPECT_TRUE(list.endLabelEdit(1, "Other"));
    EXPECT_EQ(list.getItemText(0, 0), "refilled");
    EXPECT_EQ(list.getItemText(1, 0), "second");
}

TEST(IconListCtrlTest, ItemsCarryDataAndDrawThemselves) {
    class Grid : public ui::IconListCtrl {
    public:
        // Counts the items painted as well as filling them, since the test has to know that both
        // went through this hook.
        void drawItem(ui::DC& dc, int, const ui::Rect& rect, unsigned) override {
            dc.fillSolidRect(rect, Qt::magenta);
            ++drawn;
        }
        int drawn = 0;
    } grid;
    grid.resize(200, 200);
    grid.insertItem(0, "Page 1");
    grid.insertItem(1, "Page 2");
    grid.setItemData(1, 42);
    EXPECT_EQ(grid.getItemData(1), 42u);
    grid.setOwnerDraw(true, QSize(60, 80));
    grid.show();
    grid.viewport()->grab();
    // Exactly one drawing for each of the two items, from the single grab. No events are processed
    // in between, so show() adds none.
    EXPECT_EQ(grid.drawn, 2);
    grid.setItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    EXPECT_EQ(grid.selectedRows(), (std::vector<int>{1}));
    EXPECT_TRUE(grid.deleteItem(0));
    // Data belongs to the item and not to the index: after item 0 is deleted, the former item 1 is
    // at index 0 and brings its 42 along.
    EXPECT_EQ(grid.getItemData(0), 42u);
}

TEST(IconListCtrlTest, OwnerDataAsksOnlyForShownItems) {
    class Pages : public ui::IconListCtrl {
    public:
        // The mask says which fields are wanted, so text and image are made only on demand. Texts
        // count from 1 while items count from 0, so item 3 is "Page 4".
        void onGetDispInfo(ui::IconDispInfo& info) override {
            asked.insert(info.item);
            if ((info.mask & ui::LVIF_TEXT) != 0) {
                info.text = "Page " + std::to_string(info.item + 1);
            }
            if ((info.mask & ui::LVIF_IMAGE) != 0) {
                info.image = QImage(40, 50, QImage::Format_RGB32);
                info.image.fill(Qt::white);
            }
        }
        void onSelectionChanged(int item) override { changed.push_back(item); }
        std::set<int> asked;
        std::vector<int> changed;
    } list;
    list.resize(260, 200);
    list.setOwnerData(true);
    list.setImageSize(QSize(40, 50));
    // The spacing is the whole cell, image included: 83 by 93 for an image of 40 by 50. The item
    // rectangles below must have this size.
    list.setIconSpacing(40 + 43, 50 + 43);
    list.setItemCountEx(5000, ui::LVSICF_NOINVALIDATEALL | ui::LVSICF_NOSCROLL);
    list.show();
    list.viewport()->grab();
    EXPECT_EQ(list.getItemCount(), 5000);
    EXPECT_FALSE(list.asked.empty());
    // A view of 260 by 200 holds only a handful of cells of 83 by 93, so 20 leaves room to spare.
    EXPECT_LE(*list.asked.rbegin(), 20);  // one screenful, not 5000
    EXPECT_EQ(list.getItemText(3), "Page 4");

    // Cells follow the spacing, left to right.
    const ui::Rect first = list.getItemRect(0);
    EXPECT_EQ(first.width(), 83);
    EXPECT_EQ(first.height(), 93);
    EXPECT_EQ(list.getItemRect(1).left - first.left, 83);

    // Shift-click takes the items between by index, not the grid's rectangle.
    const auto click = [&](int item, Qt::KeyboardModifiers keys) {
        const ui::Rect cell = list.getItemRect(item);
        const QPointF at(cell.left + 5, cell.top + 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(list.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, keys);
        QCoreApplication::sendEvent(list.viewport(), &release);
    };
    click(2, Qt::NoModifier);
    // The plain click on 2 sets the start of the range and the shift-click on 6 its end. In a grid
    // several cells wide, a rectangle between the two would pick other items.
    click(6, Qt::ShiftModifier);
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(list.changed.back(), 6);

    // A new count keeps the scroll position; positions ignore scrolling.
    list.ensureVisible(400);
    const int scrolled = list.verticalScrollBar()->value();
    // Without real scrolling the comparisons below would hold trivially, so the test stops here if
    // the list did not move.
    ASSERT_GT(scrolled, 0);
    const QPoint position = list.getItemPosition(400);
    // Item 400 still exists with 4000 items, so there is no reason for the view to jump.
    list.setItemCountEx(4000, ui::LVSICF_NOINVALIDATEALL | ui::LVSICF_NOSCROLL);
    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
    list.verticalScrollBar()->setValue(0);
    EXPECT_EQ(list.getItemPosition(400), position);
}

TEST(SpinButtonTest, ArrowsStepTheEditWithinTheRangeAndLeaveTypedTextAlone) {
    QLineEdit edit;
    ui::SpinButton spin;
    spin.setBuddy(&edit);
    // The bounds may come in either order: 60 and 0 are stored as lower 0 and upper 60.
    spin.setRange(60, 0);
    EXPECT_EQ(spin.lower(), 0);
    EXPECT_EQ(spin.upper(), 60);
    // 75 is above the upper bound and is cut to 60. Stepping up from there stays at 60 and does
    // not wrap round to 0.
    spin.setPos(75);
    EXPECT_EQ(edit.text(), "60");
    spin.step(1);
    EXPECT_EQ(edit.text(), "60");
    spin.step(-1);
    EXPECT_EQ(edit.text(), "59");
    // Typed text stays until an arrow is used; then the arrows start at the bottom.
    edit.setText("soon");
    // Text that is no number reads as the lower bound, 0, and reading the position does not
    // rewrite the edit. The next step up therefore writes 1.
    EXPECT_EQ(spin.pos(), 0);
    EXPECT_EQ(edit.text(), "soon");
    spin.step(1);
    EXPECT_EQ(edit.text(), "1");
}

}  // namespace
