/*
 * Runs a report list whose cells are drawn and edited by one handler per column. handlers_ owns
 * the handlers while the header items hold plain pointers to them, and lookups go through the
 * header, so both must change together. Clicks, arrow keys, the tab message and selection changes
 * meet in SetFocusColumn, which tells the old cell's handler that it loses the focus and the new
 * one that it gains it. A new row goes into focusRow_ before that call; focusCellRow_ remembers
 * the row last announced. Painting sets the row colours here, then hands each visible cell to its
 * handler.
 */
#include "scrivo/shell/CQVListCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "platform/ui/framework/App.h"
#include "platform/ui/gdi/FrameControl.h"
#include "platform/ui/gdi/SystemLook.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CQVListCtrl, ui::ListCtrl)

CRButtonHandler::~CRButtonHandler() = default;

// --- CQVHeaderCtrl --------------------------------------------------------

CQVHeaderCtrl::SortArrowDrawer::SortArrowDrawer()
    : active_(ui::sysColor(ui::COLOR_BTNTEXT)), inactive_(ui::sysColor(ui::COLOR_GRAYTEXT)) {}

CQVHeaderCtrl::SortArrowDrawer::~SortArrowDrawer() = default;

void CQVHeaderCtrl::SortArrowDrawer::SetFlags(bool showAscending, bool ascendingActive,
                                              bool showDescending, bool descendingActive) {
    showAscending_ = showAscending;
    ascendingActive_ = ascendingActive;
    showDescending_ = showDescending;
    descendingActive_ = descendingActive;
}

// Each triangle is a stack of horizontal strokes, one per row. A square from 0 to 16 gives middle
// and centre 8, so the ascending one fills rows 0 to 6 and its base runs from x 2 to 15, the end
// point left out as in GDI lines. The caller's pen is put back at the end.
void CQVHeaderCtrl::SortArrowDrawer::Draw(ui::DC& dc, const ui::Rect& square) const {
    const int middle = (square.top + square.bottom) / 2;
    const int centre = (square.left + square.right) / 2;
    const ui::Pen old = dc.pen();
    if (showAscending_) {
        ui::Rect area{square.left, square.top, square.right, middle - 1};
        // A triangle of h rows is 2h - 1 pixels wide at its base. Where the width is too small for
        // that, about half the rows are used: in a square 10 wide and 16 high, 7 rows become 3.
        if (area.width() < 2 * area.height()) {
            area.top = area.bottom - area.height() / 2;
        }
        dc.selectPen(ui::Pen{ui::PS_SOLID, 0, ascendingActive_ ? active_ : inactive_});
        // Apex at the top, one pixel longer on both sides each row down.
        for (int y = area.top; y < area.bottom; ++y) {
            const int grow = y - area.top;
            dc.moveTo(centre - grow, y);
            dc.lineTo(centre + 1 + grow, y);
        }
    }
    if (showDescending_) {
        const ui::Rect area{square.left, middle + 1, square.right, square.bottom + 2};
        int start = area.bottom - 1;
        // In a 16 by 16 square the area spans 9 to 18, and 16 is less than 2 * 9, so the apex goes
        // to row 13 and the strokes climb to row 9.
        if (area.width() < 2 * area.height()) {
            start = (area.top + area.bottom) / 2;
        }
        dc.selectPen(ui::Pen{ui::PS_SOLID, 0, descendingActive_ ? active_ : inactive_});
        // Apex at the bottom.
        for (int y = start; y >= area.top; --y) {
            const int grow = start - y;
            dc.moveTo(centre - grow, y);
            dc.lineTo(centre + 1 + grow, y);
        }
    }
    dc.selectPen(old);
}

CQVHeaderCtrl::CQVHeaderCtrl(ui::ListCtrl& list) : list_(list) {}

CQVHeaderCtrl::~CQVHeaderCtrl() = default;

// The header item only borrows the address: the caller must keep the handler alive until the
// column is gone or another handler is set.
void CQVHeaderCtrl::SetItemHandler(int item, CColumnHandler* handler) {
    list_.setColumnData(item, reinterpret_cast<std::uintptr_t>(handler));
    list_.setHeaderOwnerDraw(true);
}

CColumnHandler* CQVHeaderCtrl::GetItemHandler(int item) const {
    // The header item's data is the handler's address.
    return reinterpret_cast<CColumnHandler*>(  // NOLINT(performance-no-int-to-ptr): see above
        list_.getColumnData(item));
}

int CQVHeaderCtrl::SetSortColumn(int column) {
    const int old = sortColumn_;
    sortColumn_ = column;
    return old;
}

void CQVHeaderCtrl::DrawItem(ui::DC& dc, int item, const ui::Rect& rect, bool pressed) {
    const int saved = dc.saveDC();
    dc.intersectClipRect(rect);
    dc.fillSolidRect(rect, ui::sysColor(ui::COLOR_BTNFACE));
    const CColumnHandler* handler = GetItemHandler(item);
    const std::uint8_t flags = handler != nullptr ? handler->GetSortFlags() : 0;
    unsigned format = ui::DT_END_ELLIPSIS | ui::DT_NOPREFIX | ui::DT_NOCLIP | ui::DT_SINGLELINE |
                      ui::DT_VCENTER;  // 0x8924
    const int columnFormat = list_.getColumnFormat(item);
    if ((columnFormat & ui::LVCFMT_CENTER) != 0) {
        format |= ui::DT_CENTER;
    } else if ((columnFormat & ui::LVCFMT_RIGHT) != 0) {
        format |= ui::DT_RIGHT;
    }
    ui::Rect text = rect;
    if (pressed) {
        text.left += 1;
        text.top += 2;
        text.right += 1;
    }
    ui::Rect square{text.left, text.top, text.left + text.height(), text.bottom};
    square = square.inflated(-2, -2);
    const int cx = dc.textExtent(" ").width();
    // The title starts behind the triangles. A 21-pixel square and a 4-pixel space move it by 29,
    // and the margin below adds 4 more.
    if (flags != 0) {
        text.left += 2 * cx + square.width();
    }
    text.left += cx;
    text.right -= cx;
    if (text.width() > 0) {
        dc.setTextColor(ui::sysColor(ui::COLOR_BTNTEXT));
        dc.setBkMode(ui::TRANSPARENT);
        dc.drawText(list_.getColumnHeading(item), text, format);
    }
    if (flags != 0) {
        square.top += 1;
        square.bottom -= 1;
        // The low three flag bits decide whether the ascending triangle shows, bits 4 to 6 the
        // descending one. The active colour also needs this column to be the sorted one, so a flag
        // left over in another column's handler does not light its triangle.
        const bool sorted = item == sortColumn_;
        arrows_.SetFlags(
            (flags & 0x07) != 0,
            sorted && (flags & CColumnHandler::kSortedAscending) != 0 && (flags & 0x07) != 0,
            (flags & 0x70) != 0,
            sorted && (flags & CColumnHandler::kSortedDescending) != 0 && (flags & 0x70) != 0);
        arrows_.Draw(dc, square);
    }
    // This also drops the clip set above, so the edge is drawn under the caller's own clip.
    dc.restoreDC(saved);
    // The header item's own edge, which the Windows header draws around
    // owner-drawn items.
    ui::draw3dRect(dc, rect, ui::sysColor(ui::COLOR_BTNHIGHLIGHT),
                   ui::sysColor(ui::COLOR_BTNSHADOW));
}

// --- CQVListCtrl ----------------------------------------------------------

CQVListCtrl::CQVListCtrl() : header_(*this) {
    // Report view, owner-drawn fixed rows; selections always show.
    setOwnerDraw(true, kDefaultRowHeight);
    setHeaderOwnerDraw(true);
    ui::onMessage(this, UserTabMessage(), [this](std::uintptr_t how, std::intptr_t from) {
        MoveFocusColumn(static_cast<int>(from), static_cast<int>(how));
        return std::intptr_t{0};
    });
}

CQVListCtrl::~CQVListCtrl() = default;

ui::MessageId CQVListCtrl::UserTabMessage() {
    static const ui::MessageId id = ui::registerMessage("QVLCTRS_USER_TAB");
    return id;
}

// The header gets the new address before the assignment deletes the old handler, so it never
// points at a deleted one in between. With a column out of range nothing changes and the handler
// passed in is deleted.
void CQVListCtrl::SetColumnHandler(int column, std::unique_ptr<CColumnHandler> handler) {
    if (!handler || column < 0 || column >= getColumnCount()) {
        return;
    }
    header_.SetItemHandler(column, handler.get());
    handlers_[column] = std::move(handler);
    redrawHeader();
    viewport()->update();
}

CColumnHandler* CQVListCtrl::GetColumnHandler(int column) const {
    return header_.GetItemHandler(column);
}

// Handing in the handler that is already owned would give it two owners; release() drops the
// second, whose destructor would delete the object still in use. Any other owned handler is
// deleted by the final move.
void CQVListCtrl::SetRButtonHandler(std::unique_ptr<CRButtonHandler> handler) {
    if (handler.get() == rbutton_ && ownedRButton_) {
        (void)handler.release();  // already ours
        return;
    }
    rbutton_ = handler.get();
    ownedRButton_ = std::move(handler);
}

void CQVListCtrl::SetRButtonHandler(CRButtonHandler* handler) {
    if (handler != nullptr && handler == ownedRButton_.get()) {
        return;  // stays owned
    }
    ownedRButton_.reset();
    rbutton_ = handler;
}

void CQVListCtrl::SetItemHeight(int height) {
    setOwnerDraw(true, height);
}

// The focus moves even if the column cannot sort, and it moves first, so the old cell's handler
// hears of the loss before ToggleSort runs. When ToggleSort answers false, the header's sorted
// column stays as it was.
void CQVListCtrl::SortColumn(int column) {
    const ui::WaitCursor wait;
    SetFocusColumn(column);
    CColumnHandler* handler = GetColumnHandler(column);
    if (handler == nullptr || handler->GetSortFlags() == 0 || !handler->ToggleSort()) {
        return;
    }
    header_.SetSortColumn(column);
    redrawHeader();
    viewport()->update();
    const int selected = getNextItem(-1, ui::LVNI_SELECTED);
    if (selected >= 0) {
        ensureVisible(selected);
    }
}

int CQVListCtrl::GetEditItem() const {
    if (focusColumn_ < 0) {
        return -1;
    }
    const CColumnHandler* handler = GetColumnHandler(focusColumn_);
    return handler != nullptr && handler->IsEditing() ? focusRow_ : -1;
}

// Both row fields are set directly, not through SetFocusColumn, so the handler gets no
// OnKillFocusCell or OnFocusCell in the middle of its edit. An edit moving from row 3 to row 7
// calls MoveEditTo(3, 7).
void CQVListCtrl::SetEditItem(int item) {
    if (focusColumn_ < 0) {
        return;
    }
    CColumnHandler* handler = GetColumnHandler(focusColumn_);
    if (handler == nullptr || !handler->IsEditing()) {
        return;
    }
    const int old = focusRow_;
    focusRow_ = item;
    focusCellRow_ = item;
    handler->MoveEditTo(old, item);
}

bool CQVListCtrl::CanFocusColumn(int) {
    return true;
}

// The old cell is named by focusCellRow_, because callers may already have put the new row into
// focusRow_. With the focus in row 2 and a click on row 5, the old handler gets 2, the new one 5,
// and focusCellRow_ becomes 5. A negative column takes the focus from the old cell but keeps
// focusColumn_. The answer is 0 in every case.
int CQVListCtrl::SetFocusColumn(int column) {
    if (focusColumn_ >= 0 && focusCellRow_ >= 0) {
        if (CColumnHandler* old = GetColumnHandler(focusColumn_)) {
            old->OnKillFocusCell(focusCellRow_);
        }
    }
    if (column >= 0) {
        focusColumn_ = column;
        ScrollColumnIntoView(column);
        if (focusRow_ >= 0) {
            if (CColumnHandler* handler = GetColumnHandler(column)) {
                handler->OnFocusCell(focusRow_);
            }
            focusCellRow_ = focusRow_;
        }
    }
    redrawItems(focusRow_, focusRow_);
    return 0;
}

// Steps past either end are held there: StepNext from column 4 of a list with columns 0 to 4 stays
// at 4. The lower limit is applied last, so a list without columns gives 0, not -1. An override
// may answer false, which makes MoveFocusColumn give up.
bool CQVListCtrl::StepColumn(int* column, int count, int how) {
    switch (how) {
        case StepNext:
            ++*column;
            break;
        case StepPrevious:
            --*column;
            break;
        case StepFirst:
            *column = 0;
            break;
        case StepLast:
            *column = count - 1;
            break;
        default:
            break;
    }
    if (*column >= count) {
        *column = count - 1;
    }
    if (*column < 0) {
        *column = 0;
    }
    return true;
}

bool CQVListCtrl::MoveFocusColumn(int fromColumn, int how) {
    const int count = getColumnCount();
    int column = fromColumn;
    if (!StepColumn(&column, count, how)) {
        return false;
    }
    // After the first step the search goes on in its direction; it ends at
    // the first or last column, where stepping changes nothing any more.
    const int onward = how == StepFirst ? StepNext : how == StepLast ? StepPrevious : how;
    // Repeating StepFirst or StepLast would land on the same column, hence the turned direction:
    // with columns 0 to 4 and 4 refusing the focus, StepLast tries 3 next.
    while (!CanFocusColumn(column)) {
        const int before = column;
        if (!StepColumn(&column, count, onward)) {
            return false;
        }
        if (column == before) {
            return false;  // no column that way takes the focus: it stays
        }
    }
    SetFocusColumn(column);
    return true;
}

// Positions are relative to the viewport: a left edge at -30 scrolls by -30, a right edge at 520
// in a viewport 500 wide scrolls by 20. Columns narrower than 5 pixels are left alone.
bool CQVListCtrl::ScrollColumnIntoView(int column) {
    if (column < 0 || column >= getColumnCount() || getColumnWidth(column) < 5) {
        return false;
    }
    const int left = header()->sectionViewportPosition(column);
    const int right = left + getColumnWidth(column);
    if (left < 0) {
        scrollList(left, 0);
    } else if (right > viewport()->width()) {
        scrollList(right - viewport()->width(), 0);
    }
    return true;
}

void CQVListCtrl::EditFocusCell() {
    CColumnHandler* handler = GetColumnHandler(focusColumn_);
    if (handler == nullptr) {
        return;
    }
    // Scrolling comes before StartEdit because onScroll ends a running edit. The callers have
    // already checked that a cell has the focus.
    ensureVisible(focusRow_);
    ScrollColumnIntoView(focusColumn_);
    handler->StartEdit(focusRow_);
}

int CQVListCtrl::insertColumn(int column, std::string_view heading, int format, int width) {
    const int count = getColumnCount();
    const int at = ui::ListCtrl::insertColumn(column, heading, format, width);
    if (at < 0) {
        return at;
    }
    // Handlers of the columns right of the new one move with their columns.
    std::map<int, std::unique_ptr<CColumnHandler>> renumbered;
    // A second map is filled because renumbering in place would overwrite neighbours. With columns
    // 0 to 2 and a new one at 1, handlers 1 and 2 become 2 and 3, which frees number 1. `count` is
    // the number of columns before the insertion.
    for (auto& [old, handler] : handlers_) {
        const int now = old >= at && old < count ? old + 1 : old;
        handler->column_ = now;
        renumbered[now] = std::move(handler);
    }
    handlers_ = std::move(renumbered);
    auto handler = std::make_unique<CColumnHandler>(this, at);
    handler->SetFormat(format);
    SetColumnHandler(at, std::move(handler));
    return at;
}

bool CQVListCtrl::deleteColumn(int column) {
    // An edit in this column has to end while its handler still exists; false is the value that
    // Escape passes as well.
    if (focusColumn_ == column) {
        if (CColumnHandler* handler = GetColumnHandler(column)) {
            handler->StopEdit(focusRow_, false);
        }
    }
    if (!ui::ListCtrl::deleteColumn(column)) {
        return false;
    }
    handlers_.erase(column);
    // Handlers of the columns right of it move with their columns.
    std::map<int, std::unique_ptr<CColumnHandler>> renumbered;
    for (auto& [at, handler] : handlers_) {
        const int now = at > column ? at - 1 : at;
        handler->column_ = now;
        renumbered[now] = std::move(handler);
    }
    handlers_ = std::move(renumbered);
    if (focusColumn_ >= getColumnCount()) {
        focusColumn_ = getColumnCount() - 1;
    }
    return true;
}

void CQVListCtrl::setColumnFormat(int column, int format) {
    if (column >= 0) {
        if (CColumnHandler* handler = GetColumnHandler(column)) {
            handler->SetFormat(format);
        }
    }
    ui::ListCtrl::setColumnFormat(column, format);
}

// The rectangle passed in is not used: the bounds are asked for afresh and, with full-row
// selection, stretched to the viewport's right edge so that the colour also covers the space
// beyond the last column.
void CQVListCtrl::drawItem(ui::DC& dc, int row, const ui::Rect&, unsigned state) {
    if (row < 0 || row >= getItemCount()) {
        return;
    }
    const bool focused = hasFocus();
    // Selections always show, with or without the focus.
    const bool highlighted = (state & (ui::LVIS_SELECTED | ui::LVIS_DROPHILITED)) != 0;
    const bool focusFrame = focused && (state & ui::LVIS_FOCUSED) != 0;
    ui::Rect bounds = getItemRect(row);
    if ((getExtendedStyle() & ui::LVS_EX_FULLROWSELECT) != 0) {
        bounds.right = std::max(bounds.right, viewport()->width());
    }
    QColor background;
    QColor text;
    if (highlighted) {
        background = HighlightBackground();
        text = HighlightText();
    } else {
        text = ui::sysColor(ui::COLOR_WINDOWTEXT);
        background = row % 2 == 1 ? OddRowBackground() : ui::sysColor(ui::COLOR_WINDOW);
    }
    const int saved = dc.saveDC();
    dc.fillSolidRect(bounds, background);
    dc.selectPen(ui::Pen{ui::PS_SOLID, 0, text});
    dc.setTextColor(text);
    dc.setBkColor(background);
    dc.setBkMode(ui::TRANSPARENT);
    const ui::Rect clip = dc.clipBox();
    for (int column = 0; column < getColumnCount(); ++column) {
        const ui::Rect icon = getSubItemRect(row, column, ui::LVIR_ICON);
        // For a 16-pixel icon at 0 in a 100-pixel column the label runs from 19 to 99, and the
        // icon is shown from 1 to 17.
        ui::Rect label{icon.right + 1, icon.top, icon.left + getColumnWidth(column), icon.bottom};
        label.left += 2;
        label.right -= 1;
        const ui::Rect iconShown = icon.offset(1, 0);
        CColumnHandler* handler = GetColumnHandler(column);
        if (handler != nullptr && (label.intersects(clip) || iconShown.intersects(clip))) {
            handler->DrawCell(dc, row, label, iconShown, focusFrame && column == focusColumn_);
        }
    }
    if (focusFrame) {
        ui::drawFocusRect(dc, bounds);
    }
    dc.restoreDC(saved);
}

void CQVListCtrl::drawHeaderItem(ui::DC& dc, int column, const ui::Rect& rect, bool pressed) {
    header_.DrawItem(dc, column, rect, pressed);
}

void CQVListCtrl::onColumnClick(int column) {
    SortColumn(column);
}

// Works on the focused cell instead of the arguments, since mousePressEvent has already moved the
// focus to the pressed one. The handler's OnClick goes first; only when it answers false does an
// editable cell open its editor.
void CQVListCtrl::onItemClick(int, int) {
    if (focusColumn_ < 0 || focusRow_ < 0 || getSelectedCount() != 1) {
        return;
    }
    CColumnHandler* handler = GetColumnHandler(focusColumn_);
    if (handler == nullptr) {
        return;
    }
    if (!handler->OnClick(focusRow_, clickPoint_.x(), clickPoint_.y()) && handler->IsEditable()) {
        EditFocusCell();
    }
}

void CQVListCtrl::onRightClick(QPoint screenPoint) {
    if (rbutton_ != nullptr) {
        rbutton_->OnRButtonClick(screenPoint);
    }
}

void CQVListCtrl::onItemChanged(const ui::ListItemChange& change) {
    constexpr unsigned kState = ui::LVIS_FOCUSED | ui::LVIS_SELECTED;
    // Reacts when a row goes from neither focused nor selected to at least one of them. A row that
    // mousePressEvent has already put into focusRow_ is passed over, so a click keeps the column
    // it hit.
    if (change.item >= 0 && (change.oldState & kState) == 0 && (change.newState & kState) != 0 &&
        change.item != focusRow_) {
        focusRow_ = change.item;
        if (focusColumn_ < 0) {
            focusColumn_ = 0;
        }
        SetFocusColumn(focusColumn_);
    }
    ui::ListCtrl::onItemChanged(change);  // the owner hears of it too
}

void CQVListCtrl::onDividerDblClick(int column) {
    CColumnHandler* handler = column >= 0 ? GetColumnHandler(column) : nullptr;
    if (handler == nullptr) {
        return;
    }
    // The mask keeps the low 16 bits, so the width set lies between 0 and 65535.
    setColumnWidthPx(column, handler->GetBestWidthOfRows(-1, -1) & 0xFFFF);
}

void CQVListCtrl::onScroll(bool) {
    if (!hasFocus()) {
        setFocus();
    }
    if (focusColumn_ >= 0) {
        CColumnHandler* handler = GetColumnHandler(focusColumn_);
        if (handler != nullptr && handler->IsEditing()) {
            // True is also what Enter passes, so scrolling ends an edit the way Enter does.
            handler->StopEdit(focusRow_, true);
        }
    }
}

// An empty list lets every key through. Otherwise Enter, Escape and F2 stop here, whether or not
// there is an edit to end or a cell to open.
bool CQVListCtrl::preTranslateKey(QKeyEvent& event) {
    if (getItemCount() == 0) {
        return false;
    }
    CColumnHandler* handler =
        focusRow_ >= 0 && focusColumn_ >= 0 ? GetColumnHandler(focusColumn_) : nullptr;
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            if (handler != nullptr && handler->IsEditing()) {
                handler->StopEdit(focusRow_, event.key() != Qt::Key_Escape);
            }
            return true;  // eaten also without an edit
        case Qt::Key_F2:
            if (handler != nullptr && handler->IsEditable() && !handler->IsEditing()) {
                EditFocusCell();
            }
            return true;
        default:
            return false;
    }
}

// The click point and the focused cell are set before the base class runs, because onItemClick
// reads them and onItemChanged compares its row with focusRow_. A press on the cell that already
// has the focus makes no focus calls to its handler. Other buttons only record the point here.
void CQVListCtrl::mousePressEvent(QMouseEvent* event) {
    if (!hasFocus()) {
        setFocus();
    }
    clickPoint_ = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        int column = -1;
        const int row = hitTest(clickPoint_, &column);
        if (row == focusRow_) {
            if (column != focusColumn_) {
                SetFocusColumn(column);
            }
        } else {
            focusRow_ = row;
            SetFocusColumn(column);
        }
    }
    ui::ListCtrl::mousePressEvent(event);
}

void CQVListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // Not passed on: the list view's own double click would act a second time.
    clickPoint_ = event->position().toPoint();
    if (focusColumn_ < 0 || focusRow_ < 0 || getSelectedCount() != 1) {
        return;
    }
    if (CColumnHandler* handler = GetColumnHandler(focusColumn_)) {
        handler->OnDblClick(focusRow_, clickPoint_.x(), clickPoint_.y());
    }
}

// Left and Right are used up here and do not reach the base class. With no focus column yet (-1),
// both lead to column 0 first, Left because StepColumn holds it at the lower limit.
void CQVListCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) {
        MoveFocusColumn(focusColumn_, StepPrevious);
        return;
    }
    if (event->key() == Qt::Key_Right) {
        MoveFocusColumn(focusColumn_, StepNext);
        return;
    }
    ui::ListCtrl::keyPressEvent(event);
}
