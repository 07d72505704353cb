/*
 * Runs one column of a report list: cell painting, sorting, width measuring and the life of an
 * in-place editor. StartEdit and MoveEditTo work out the cell's rectangle and, with StopEdit,
 * guard the editing flag before they call the virtual BeginEdit, MoveEdit and EndEdit that a
 * derived handler supplies. A sort goes from ToggleSort through SortItems to the callback, with
 * the direction kept in one flag byte. The list pointer may be null and is tested before it is
 * dereferenced.
 */
#include "scrivo/shell/CColumnHandler.h"

#include <QFontInfo>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <stdexcept>

#include "platform/ui/gdi/FrameControl.h"
#include "platform/ui/gdi/SystemLook.h"

namespace ui = zoq::platform::ui;

// Hides the editor at once but leaves the deletion to the event loop, because the editor may still
// be inside its own event handler when its owner lets go of it.
void DeleteEditorLater::operator()(QWidget* editor) const {
    if (editor != nullptr) {
        editor->hide();
        editor->deleteLater();
    }
}

bool CColumnHandler::Callback::SortItems(ui::ListCtrl*, int, bool) {
    return true;
}

CColumnHandler::Callback::~Callback() = default;

CColumnHandler::CColumnHandler(ui::ListCtrl* list, int column, Callback* callback)
    : list_(list), column_(column), callback_(callback) {
    // The format is read from the list once, here; a later change has to come through SetFormat.
    // Without a list the column stays left-aligned.
    if (list_ != nullptr) {
        format_ = list_->getColumnFormat(column);
    }
}

CColumnHandler::~CColumnHandler() = default;

void CColumnHandler::Draw(ui::DC&, int, const ui::Rect&, const ui::Rect&, bool) {}

bool CColumnHandler::SortItems(bool ascending) {
    if (callback_ == nullptr) {
        throw std::logic_error("Override 'BOOL SortItems(BOOL bAscending)'");
    }
    return callback_->SortItems(list_, column_, ascending);
}

int CColumnHandler::GetBestWidth(ui::DC&, int, int) {
    return list_ != nullptr ? list_->getColumnWidth(column_) : 0;
}

bool CColumnHandler::BeginEdit(const ui::Rect&, int) {
    throw std::logic_error("Override 'BOOL BeginEdit(int nItem)'");
}

bool CColumnHandler::MoveEdit(int oldItem, const ui::Rect&, int) {
    if (!editing_) {
        return false;
    }
    editing_ = false;
    return EndEdit(oldItem, false);
}

bool CColumnHandler::EndEdit(int, bool) {
    throw std::logic_error("Override 'BOOL EndEdit(int nItem, BOOL bAccept)'");
}

void CColumnHandler::SetFormat(int format) {
    format_ = format;
}

void CColumnHandler::DrawCell(ui::DC& dc, int item, const ui::Rect& label, const ui::Rect& icon,
                              bool focus) {
    Draw(dc, item, label, icon, focus);
    if (focus && list_ != nullptr) {
        // Drawn after the content so that Draw cannot paint over the frame. The rectangle is asked
        // of the list again and may differ from the label passed in.
        const ui::Rect cell = list_->getSubItemRect(item, column_, ui::LVIR_LABEL);
        if (!cell.isEmpty()) {
            ui::drawFocusRect(dc, cell.inflated(-1, -1));
        }
    }
}

// Derives the next direction from the flag byte, sorts, then stores it. A two-way column goes
// 0x77, 0x7F (ascending), 0xF7 (descending), 0x7F; an ascending-only one goes 0x07, 0x0F, 0x07.
bool CColumnHandler::ToggleSort() {
    const std::uint8_t flags = sortFlags_;
    std::uint8_t state = 0;
    if ((flags & kSortedAscending) != 0) {
        if ((flags & kSortDescendingAllowed) == kSortDescendingAllowed) {
            state = kSortedDescending;
        }
    } else if ((flags & kSortAscendingAllowed) == kSortAscendingAllowed) {
        state = kSortedAscending;
    }
    // Unsorted still asks for the descending order: the callback decides.
    SortItems(state == kSortedAscending);
    // 0x77 keeps the allowed directions and clears both sorted bits, so at most one is set
    // afterwards. Storing comes after the sort, so an exception from SortItems leaves the old
    // state.
    sortFlags_ = static_cast<std::uint8_t>((flags & 0x77) | state);
    return true;
}

bool CColumnHandler::OnClick(int, int, int) {
    return false;
}

bool CColumnHandler::OnDblClick(int, int, int) {
    return false;
}

bool CColumnHandler::OnFocusCell(int) {
    return true;
}

// Answers true even when EndEdit returns false.
bool CColumnHandler::OnKillFocusCell(int item) {
    if (editable_ && editing_) {
        StopEdit(item, true);
    }
    return true;
}

bool CColumnHandler::EditRect(int item, ui::Rect& rect) const {
    if (list_ == nullptr) {
        return false;
    }
    rect = list_->getSubItemRect(item, column_, ui::LVIR_LABEL);
    if (rect.isEmpty()) {
        return false;
    }
    // Leaves 2 free on each side of the cell and 2 more on the left, 4 there in all.
    rect = rect.inflated(-2, -2);
    rect.left += 2;
    return true;
}

bool CColumnHandler::StartEdit(int item) {
    ui::Rect rect;
    if (!EditRect(item, rect)) {
        return false;
    }
    const bool begun = BeginEdit(rect, item);
    editing_ = true;
    return begun;
}

bool CColumnHandler::StopEdit(int item, bool accept) {
    if (!editing_) {
        return false;
    }
    // Cleared before EndEdit runs: a focus change during it that leads back here then finds no
    // running edit and cannot end it twice.
    editing_ = false;
    return EndEdit(item, accept);
}

bool CColumnHandler::MoveEditTo(int oldItem, int newItem) {
    if (!editing_) {
        return false;
    }
    ui::Rect rect;
    if (!EditRect(newItem, rect)) {
        return false;
    }
    return MoveEdit(oldItem, rect, newItem);
}

unsigned CColumnHandler::GetAlignment() const {
    if ((format_ & ui::LVCFMT_RIGHT) != 0) {
        return ui::DT_RIGHT;
    }
    if ((format_ & ui::LVCFMT_CENTER) != 0) {
        return ui::DT_CENTER;
    }
    return ui::DT_LEFT;
}

bool CColumnHandler::SetEditable(bool editable) {
    const bool old = editable_;
    editable_ = editable;
    return old;
}

// Replaces the whole flag byte, so a current sorted direction is forgotten too; the header is
// redrawn to match.
void CColumnHandler::SetSortable(bool ascending, bool descending) {
    sortFlags_ = static_cast<std::uint8_t>((ascending ? kSortAscendingAllowed : 0) |
                                           (descending ? kSortDescendingAllowed : 0));
    if (list_ != nullptr) {
        list_->redrawHeader();
    }
}

namespace {

// The list's font as the device context takes it.
ui::Font fontOf(const QWidget& widget) {
    // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize answers
    // -1.
    const QFontInfo info(widget.font());
    ui::Font font;
    font.family = info.family();
    // By the GDI convention a negative height means the character height, not the cell height.
    font.height = -info.pixelSize();
    font.weight = info.bold() ? 700 : 400;
    font.italic = info.italic();
    return font;
}

}  // namespace

int CColumnHandler::GetBestWidthOfRows(int first, int last) {
    if (list_ == nullptr) {
        return 0;
    }
    const int count = list_->getItemCount();
    if (count == 0) {
        return list_->getColumnWidth(column_);
    }
    if (first < 0) {
        first = list_->getTopIndex();
    }
    if (last < 0) {
        last = first + list_->getCountPerPage();
    }
    // `last` is exclusive. With top row 5, 10 rows a page and 12 rows in the list, 15 is cut to 12
    // and rows 5 to 11 are measured.
    last = std::min(last, count);
    // Nothing is painted; the one-pixel image only gives the device context something to measure
    // text on.
    QImage scratch(1, 1, QImage::Format_RGB32);
    ui::DC dc(scratch);
    dc.selectFont(fontOf(*list_));
    return GetBestWidth(dc, first, last);
}

int CColumnHandler::EditorHeight() {
    return static_cast<int>(ui::systemMetrics(ui::SM_CYCAPTION) * 1.25);
}

ui::Rect CColumnHandler::ToEditorHeight(ui::Rect rect) {
    const int height = EditorHeight();
    if (rect.height() > height) {
        // The halves are whole numbers, so an odd excess leaves one unit over: 7 too many takes 3
        // off each end.
        const int cut = (rect.height() - height) / 2;
        rect.top += cut;
        rect.bottom -= cut;
    }
    return rect;
}

std::uintptr_t CColumnHandler::ItemData(int item) const {
    return list_ != nullptr ? list_->getItemData(item) : 0;
}

void CColumnHandler::DrawCellText(ui::DC& dc, std::string_view text, const ui::Rect& label,
                                  unsigned flags, int fitWidth) const {
    // Zero counts as a real width; only a negative `fitWidth` stands for the label's own.
    const int width = fitWidth >= 0 ? fitWidth : label.width();
    if (width >= dc.textExtent(text).width()) {
        flags |= GetAlignment();
    }
    ui::Rect rect = label;
    dc.drawText(text, rect, flags);
}
