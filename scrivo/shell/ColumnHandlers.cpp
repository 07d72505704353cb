/*
 * Draws, measures and edits list cells column by column, asking a callback for the row's value
 * when it is needed. An edit runs from BeginEdit, through MoveEdit when the cell shifts, to
 * EndEdit, and a column holds one editor at a time. EndEdit takes the value out of the widget,
 * destroys the widget and then hands the value to the callback. The combo and location columns
 * build on the text column by overriding EditorText and DrawText, while the date column keeps its
 * own picker. Image cells leave drawing, measuring and clicks to their callback.
 */
#include "scrivo/shell/ColumnHandlers.h"

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>

#include "platform/ui/gdi/FrameControl.h"
#include "platform/ui/gdi/SystemLook.h"

namespace ui = zoq::platform::ui;

namespace {

// Common text drawing: one line, vertically centred, cut with an ellipsis.
constexpr unsigned kTextFlags =
    ui::DT_END_ELLIPSIS | ui::DT_NOPREFIX | ui::DT_SINGLELINE | ui::DT_VCENTER;  // 0x8824
// Location text sits on the bottom of its (raised) rectangle.
constexpr unsigned kLocationFlags =
    ui::DT_END_ELLIPSIS | ui::DT_NOPREFIX | ui::DT_SINGLELINE | ui::DT_BOTTOM;  // 0x8828
// In-place editors carry the control id the list's owner knows them by.
constexpr const char* kEditorId = "100";
// A stored text holds at most 65,535 bytes, so never more characters.
constexpr int kMaxEditorLength = 65535;

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

// --- CCheckColumnHandler --------------------------------------------------

CCheckColumnHandler::CCheckColumnHandler(ui::ListCtrl* list, int column, Callback* callback)
    : CColumnHandler(list, column, callback),
      iconWidth_(ui::systemMetrics(ui::SM_CXSMICON)),
      iconHeight_(ui::systemMetrics(ui::SM_CYSMICON)) {
    SetSortFlags(0x77);
}

// CheckCallback derives virtually from Callback, so a static_cast down to it would not compile.
// The result is null when the column was given another kind of callback, and callers must test for
// that.
CCheckColumnHandler::CheckCallback* CCheckColumnHandler::checkCallback() const {
    return dynamic_cast<CheckCallback*>(GetCallback());
}

// Drawing and hit testing both use this rectangle, so a click lands where the box is seen. With a
// cell of 0, 0, 100, 20 and a 16 × 16 icon, the inner rectangle is 2, 2, 98, 18; a centred box
// then runs from 42 to 58, and otherwise from 82 to 98. In a cell lower than the icon the halved
// difference is negative and the box sticks out above and below.
ui::Rect CCheckColumnHandler::CheckBoxRect(const ui::Rect& cell) const {
    const ui::Rect inner = cell.inflated(-2, -2);
    ui::Rect box;
    box.top = inner.top + (inner.height() - iconHeight_) / 2;
    box.bottom = box.top + iconHeight_;
    if ((GetFormat() & ui::LVCFMT_CENTER) != 0) {
        box.left = inner.left + (inner.width() - iconWidth_) / 2;
    } else {
        // Without the centre bit, the box goes to the right edge, for left-aligned columns too.
        box.left = inner.right - iconWidth_;
    }
    box.right = box.left + iconWidth_;
    return box;
}

void CCheckColumnHandler::Draw(ui::DC& dc, int item, const ui::Rect& label, const ui::Rect&, bool) {
    CheckCallback* callback = checkCallback();
    if (callback == nullptr) {
        return;
    }
    // CheckBoxRect may reach beyond a small cell, so the box is cut to the label to keep it off
    // its neighbours.
    ui::Rect box = CheckBoxRect(label).intersected(label);
    if (box.isEmpty()) {
        return;
    }
    const bool checked = callback->GetCheck(item, GetColumn(), ItemData(item));
    ui::drawFrameControl(dc, box, ui::DFC_BUTTON,
                         ui::DFCS_BUTTONCHECK | (checked ? ui::DFCS_CHECKED : 0u));
}

int CCheckColumnHandler::GetBestWidth(ui::DC&, int, int) {
    // The same for all rows, so the row range is not looked at: one icon plus a dialog frame's
    // width on either side.
    return iconWidth_ + 2 * ui::systemMetrics(ui::SM_CXDLGFRAME);
}

bool CCheckColumnHandler::OnClick(int item, int x, int y) {
    CheckCallback* callback = checkCallback();
    if (callback == nullptr || GetList() == nullptr) {
        // A click counts as handled even when there is nothing to toggle.
        return true;
    }
    const ui::Rect box = CheckBoxRect(GetList()->getSubItemRect(item, GetColumn(), ui::LVIR_LABEL));
    if (!box.contains(QPoint(x, y))) {
        return true;  // beside the box: handled, and no editor opens
    }
    const std::uintptr_t data = ItemData(item);
    // SetCheck's answer is not needed: the repaint asks GetCheck again, so a refused change simply
    // shows the old state.
    callback->SetCheck(item, GetColumn(), data, !callback->GetCheck(item, GetColumn(), data));
    GetList()->invalidateRect(box);
    return true;
}

// --- CTextColumnHandler ---------------------------------------------------

CTextColumnHandler::CTextColumnHandler(ui::ListCtrl* list, int column, Callback* callback)
    : CColumnHandler(list, column, callback) {
    SetSortFlags(0x77);
    SetEditable(true);
}

CTextColumnHandler::~CTextColumnHandler() = default;

CTextColumnHandler::TextCallback* CTextColumnHandler::textCallback() const {
    return dynamic_cast<TextCallback*>(GetCallback());
}

// Drawing, measuring and the editors all get their text here. A missing or different kind of
// callback yields an empty text, so such a column shows blank cells.
std::string CTextColumnHandler::RowText(int item) const {
    TextCallback* callback = textCallback();
    if (callback == nullptr) {
        return {};
    }
    return callback->GetText(item, GetColumn(), ItemData(item));
}

void CTextColumnHandler::SetEditor(EditorPtr<QWidget> editor) {
    editor_ = std::move(editor);
}

void CTextColumnHandler::Draw(ui::DC& dc, int item, const ui::Rect& label, const ui::Rect&, bool) {
    // Rows outside the area being repainted are dropped here, before the callback is asked for
    // their text.
    if (label.intersects(dc.clipBox())) {
        DrawText(dc, item, label);
    }
}

// The hook for a column that wants another look; Draw has already made the clip test when this
// runs.
void CTextColumnHandler::DrawText(ui::DC& dc, int item, const ui::Rect& label) {
    DrawCellText(dc, RowText(item), label, kTextFlags);
}

int CTextColumnHandler::GetBestWidth(ui::DC& dc, int first, int last) {
    const int count = GetList() != nullptr ? GetList()->getItemCount() : 0;
    int widest = 0;
    // Measures from first up to but not including last, yet takes in first itself even when last
    // is not greater. First 0 and last 5 measure rows 0 to 4; first 3 and last 3 measure row 3.
    // The item count caps both, so an empty list yields just the margin.
    for (int item = first; item < count && (item == first || item < last); ++item) {
        widest = std::max(widest, dc.textExtent(RowText(item)).width());
    }
    return widest + TextMargin();
}

bool CTextColumnHandler::BeginEdit(const ui::Rect& edit, int item) {
    // An editor still open is discarded without storing its text, even if this call then returns
    // false.
    SetEditor(nullptr);
    if (GetList() == nullptr || edit.isEmpty()) {
        return false;
    }
    EditorPtr<QLineEdit> line(new QLineEdit);  // deleted by its holder
    line->setObjectName(kEditorId);
    // Qt's default of 32,767 characters would cut a longer text on opening;
    // what may be stored is checked where the text is kept.
    line->setMaxLength(kMaxEditorLength);
    GetList()->placeChildEditor(*line, edit);
    line->setText(qs(RowText(item)));
    line->selectAll();
    // Ownership passes from the typed pointer to the column's general one; release() keeps the
    // first from deleting the widget.
    SetEditor(EditorPtr<QWidget>(line.release()));
    return true;
}

// The cast also fails on a null pointer, so false covers both no editor and an editor of another
// kind. EndEdit takes it as having nothing to end.
bool CTextColumnHandler::EditorText(std::string& text) const {
    const auto* line = dynamic_cast<const QLineEdit*>(editor_.get());
    if (line == nullptr) {
        return false;
    }
    text = line->text().toStdString();
    return true;
}

// The text is copied out first because the widget no longer exists when it is stored. A cancelled
// edit returns true as well; false means that no editor was running.
bool CTextColumnHandler::EndEdit(int item, bool accept) {
    std::string text;
    if (!EditorText(text)) {
        return false;
    }
    if (GetList() != nullptr) {
        GetList()->setFocus();
    }
    // The editor goes before the new text is stored: storing may update the
    // list, and that must not find an editor still open.
    SetEditor(nullptr);
    if (accept) {
        if (TextCallback* callback = textCallback()) {
            callback->SetText(item, GetColumn(), ItemData(item), text);
        }
    }
    return true;
}

// --- CComboTextColumnHandler ----------------------------------------------

CComboTextColumnHandler::CComboTextColumnHandler(ui::ListCtrl* list, int column, Callback* callback)
    : CTextColumnHandler(list, column, callback) {}

QComboBox* CComboTextColumnHandler::Combo() const {
    return dynamic_cast<QComboBox*>(Editor());
}

// The list opens with the row's present text as entry 0, followed by the callback's choices, so
// selecting index 0 shows the text unchanged. A choice equal to that text appears a second time.
// With NoInsert, what the user types is not added to the list but is still what EditorText reads.
bool CComboTextColumnHandler::BeginEdit(const ui::Rect& edit, int item) {
    SetEditor(nullptr);
    dropHeight_ = 0;
    if (GetList() == nullptr || edit.isEmpty()) {
        return false;
    }
    const std::string current = RowText(item);
    std::vector<std::string> choices;
    if (auto* callback = dynamic_cast<ComboTextCallback*>(GetCallback())) {
        choices = callback->GetChoices(item, GetColumn(), ItemData(item));
    }
    const ui::Rect rect = ToEditorHeight(edit);
    // Twelve choices give 7 lines, three give 3. At a text height of 15 the drop height is then
    // 105 or 45.
    const int lines = std::min(static_cast<int>(choices.size()), kMaxDropLines);
    if (lines > 0) {
        const QFontMetrics metrics(GetList()->font());
        // An empty text has an empty bounding rectangle, which would make the height 0, so a
        // letter is measured in its place.
        dropHeight_ = lines * metrics.boundingRect(qs(current.empty() ? "X" : current)).height();
    }
    EditorPtr<QComboBox> combo(new QComboBox);  // deleted by its holder
    combo->setObjectName(kEditorId);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItem(qs(current));
    for (const std::string& choice : choices) {
        combo->addItem(qs(choice));
    }
    combo->setCurrentIndex(0);
    // The drop-down list shows as many lines as the Windows list was high.
    combo->setMaxVisibleItems(std::max(lines, 1));
    GetList()->placeChildEditor(*combo, rect);
    SetEditor(EditorPtr<QWidget>(combo.release()));
    return true;
}

bool CComboTextColumnHandler::MoveEdit(int, const ui::Rect& edit, int) {
    QComboBox* combo = Combo();
    if (combo == nullptr) {
        return false;
    }
    // The combo box keeps the height it has now; position and width come from the cell. A move is
    // judged by the left and top edges.
    const ui::Rect rect = ToEditorHeight(edit);
    const QRect now = combo->geometry();
    if (rect.left != now.x() || rect.top != now.y()) {
        combo->setGeometry(rect.left, rect.top, rect.width(), now.height());
    }
    return true;
}

bool CComboTextColumnHandler::EditorText(std::string& text) const {
    const QComboBox* combo = Combo();
    if (combo == nullptr) {
        return false;
    }
    // The text of the edit field, which may be one the user typed rather than a listed choice.
    text = combo->currentText().toStdString();
    return true;
}

// The base does the rest, reading the combo box through the EditorText override.
bool CComboTextColumnHandler::EndEdit(int item, bool accept) {
    dropHeight_ = 0;
    return CTextColumnHandler::EndEdit(item, accept);
}

// --- CLocTextColumnHandler ------------------------------------------------

CLocTextColumnHandler::CLocTextColumnHandler(ui::ListCtrl* list, int column, Callback* callback)
    : CTextColumnHandler(list, column, callback) {
    // Runs after the base constructor, which has switched editing on, and so must undo it here.
    SetEditable(false);
}

// The text is aligned to the bottom, so taking 4 off the rectangle lifts it: a cell ending at 20
// has its text end at 16. The device context also serves other drawing, so the former font must be
// selected again afterwards or the underline would carry over.
void CLocTextColumnHandler::DrawText(ui::DC& dc, int item, const ui::Rect& label) {
    ui::Rect rect = label;
    rect.bottom -= 4;
    ui::Font underlined = dc.font();
    underlined.underline = true;
    const ui::Font old = dc.selectFont(underlined);
    DrawCellText(dc, RowText(item), rect, kLocationFlags);
    dc.selectFont(old);
}

bool CLocTextColumnHandler::OnClick(int item, int x, int y) {
    auto* callback = dynamic_cast<LocTextCallback*>(GetCallback());
    // Without a LocTextCallback the click is still reported as handled.
    return callback != nullptr ? callback->OnClick(item, x, y) : true;
}

// --- CDateColumnHandler ---------------------------------------------------

CDateColumnHandler::CDateColumnHandler(ui::ListCtrl* list, int column, Callback* callback)
    : CColumnHandler(list, column, callback) {
    SetSortFlags(0x77);
    SetEditable(true);
}

CDateColumnHandler::~CDateColumnHandler() = default;

CDateColumnHandler::DateCallback* CDateColumnHandler::dateCallback() const {
    return dynamic_cast<DateCallback*>(GetCallback());
}

namespace {

// The locale's pattern for a date format number.
QString patternOf(int format) {
    const QLocale locale = QLocale::system();
    // LOCALE_SLONGDATE has no case of its own: like an unknown number, it gets the short date
    // together with the time. Drawing, measuring and the picker all take their pattern from here,
    // so they stay alike.
    switch (format) {
        case CDateColumnHandler::LOCALE_SSHORTDATE:
            return locale.dateFormat(QLocale::ShortFormat);
        case CDateColumnHandler::LOCALE_STIMEFORMAT:
            return locale.timeFormat(QLocale::ShortFormat);
        default:
            return locale.dateTimeFormat(QLocale::ShortFormat);
    }
}

}  // namespace

// Times count as local time. Values outside 1 to kLastTime give an empty text, which makes Draw
// leave the cell blank.
std::string CDateColumnHandler::FormatDate(std::int64_t time) const {
    if (time <= 0 || time > kLastTime) {
        return {};
    }
    const QDateTime when = QDateTime::fromSecsSinceEpoch(time);
    if (!when.isValid()) {
        return {};
    }
    return QLocale::system().toString(when, patternOf(dateFormat_)).toStdString();
}

void CDateColumnHandler::Draw(ui::DC& dc, int item, const ui::Rect& label, const ui::Rect&, bool) {
    DateCallback* callback = dateCallback();
    if (callback == nullptr) {
        return;
    }
    const std::string text = FormatDate(callback->GetDate(item, GetColumn(), ItemData(item)));
    if (text.empty()) {
        return;
    }
    DrawCellText(dc, text, label.inflated(-1, -1), kTextFlags, label.width());
}

int CDateColumnHandler::GetBestWidth(ui::DC& dc, int, int) {
    // The widest date: two-digit day and month, the last second of a day.
    const QDateTime sample(QDate(2000, 9, 27), QTime(23, 59, 59));
    // Going through FormatDate makes the sample follow the column's format, so a time-only column
    // is measured by its time alone. The rows themselves are not read.
    return dc.textExtent(FormatDate(sample.toSecsSinceEpoch())).width() + TextMargin();
}

bool CDateColumnHandler::BeginEdit(const ui::Rect& edit, int item) {
    editor_.reset();
    if (GetList() == nullptr || edit.isEmpty()) {
        return false;
    }
    const ui::Rect rect = ToEditorHeight(edit.inflated(-2, -2));
    // The inset takes 2 from each side, so a cell that was not empty before can be now: a width of
    // 4 leaves 0.
    if (rect.isEmpty()) {
        return false;
    }
    DateCallback* callback = dateCallback();
    std::int64_t time =
        callback != nullptr ? callback->GetDate(item, GetColumn(), ItemData(item)) : 0;
    // A row without a usable date starts from the present moment. Nothing is stored by that alone;
    // the row gets a date when the edit is accepted.
    if (time <= 0 || time > kLastTime) {
        time = QDateTime::currentSecsSinceEpoch();
    }
    EditorPtr<QDateTimeEdit> picker(new QDateTimeEdit);  // deleted by its holder
    picker->setObjectName(kEditorId);
    // The range is set before the value, so the value is held to these limits from the start.
    picker->setDateTimeRange(QDateTime::fromSecsSinceEpoch(kFirstTime),
                             QDateTime::fromSecsSinceEpoch(kLastTime));
    picker->setDateTime(QDateTime::fromSecsSinceEpoch(time));
    // Last: a time-only format pins the picker to the date it holds, so
    // editing a time keeps the row's date.
    picker->setDisplayFormat(patternOf(dateFormat_));
    // A calendar would be of no use where just the time is edited.
    picker->setCalendarPopup(dateFormat_ != LOCALE_STIMEFORMAT);
    if (dateFormat_ == LOCALE_SLONGDATE) {
        picker->setAlignment(Qt::AlignRight);
    }
    GetList()->placeChildEditor(*picker, rect);
    editor_ = std::move(picker);
    return true;
}

bool CDateColumnHandler::MoveEdit(int, const ui::Rect& edit, int) {
    if (!editor_) {
        return false;
    }
    // Must be worked out as in BeginEdit; otherwise the picker would change its place or size in
    // the cell at the first move. Unlike the combo box, it takes its height from the rectangle
    // again.
    const ui::Rect rect = ToEditorHeight(edit.inflated(-2, -2));
    const QRect now = editor_->geometry();
    if (rect.left != now.x() || rect.top != now.y()) {
        editor_->setGeometry(rect.left, rect.top, rect.width(), rect.height());
    }
    return true;
}

bool CDateColumnHandler::EndEdit(int item, bool accept) {
    if (!editor_) {
        return false;
    }
    // Read before the reset below destroys the picker.
    const QDateTime value = editor_->dateTime();
    if (GetList() != nullptr) {
        GetList()->setFocus();
    }
    // As in the text column, the editor is gone before the callback hears of the new value.
    editor_.reset();
    DateCallback* callback = dateCallback();
    if (accept && value.isValid() && callback != nullptr) {
        // A date-only picker drops the time, so the first day could give 0.
        const std::int64_t time =
            std::clamp<std::int64_t>(value.toSecsSinceEpoch(), kFirstTime, kLastTime);
        callback->SetDate(item, GetColumn(), ItemData(item), time);
    }
    return true;
}

// --- CImageColumnHandler --------------------------------------------------

bool CImageColumnHandler::ImageCallback::OnClick(int, int, std::uintptr_t, const ui::Rect&,
                                                 QPoint) {
    return true;
}

bool CImageColumnHandler::ImageCallback::OnDblClick(int, int, std::uintptr_t, const ui::Rect&,
                                                    QPoint) {
    return true;
}

void CImageColumnHandler::ImageCallback::OnFocusCell(int) {}
void CImageColumnHandler::ImageCallback::OnKillFocusCell(int) {}

CImageColumnHandler::CImageColumnHandler(ui::ListCtrl* list, int column, Callback* callback)
    : CColumnHandler(list, column, callback) {}

CImageColumnHandler::ImageCallback* CImageColumnHandler::imageCallback() const {
    return dynamic_cast<ImageCallback*>(GetCallback());
}

// The callback may draw with any clip or font it likes: the context is saved first and restored
// after, so its changes do not reach the next cell. Clipping is to the whole label, while the
// rectangle it receives is 1 smaller on each side.
void CImageColumnHandler::Draw(ui::DC& dc, int item, const ui::Rect& label, const ui::Rect&, bool) {
    ImageCallback* callback = imageCallback();
    if (callback == nullptr) {
        return;
    }
    const int saved = dc.saveDC();
    dc.intersectClipRect(label);
    callback->Draw(dc, label.inflated(-1, -1), item, GetColumn(), ItemData(item));
    dc.restoreDC(saved);
}

int CImageColumnHandler::GetBestWidth(ui::DC& dc, int first, int last) {
    ImageCallback* callback = imageCallback();
    // The callback's figure is used as it is, with no text margin added.
    return callback != nullptr ? callback->GetBestWidth(dc, first, last)
                               : CColumnHandler::GetBestWidth(dc, first, last);
}

// Without a callback the click is reported as not handled, unlike in the check box column. The
// callback receives the cell's rectangle along with the point, so it can tell which part of the
// picture was hit. A false answer also means no repaint.
bool CImageColumnHandler::OnClick(int item, int x, int y) {
    ImageCallback* callback = imageCallback();
    if (callback == nullptr || GetList() == nullptr) {
        return false;
    }
    const ui::Rect cell = GetList()->getSubItemRect(item, GetColumn(), ui::LVIR_LABEL);
    const bool handled = callback->OnClick(item, GetColumn(), ItemData(item), cell, QPoint(x, y));
    if (handled) {
        GetList()->invalidateRect(cell);
    }
    return handled;
}

bool CImageColumnHandler::OnDblClick(int item, int x, int y) {
    ImageCallback* callback = imageCallback();
    if (callback == nullptr || GetList() == nullptr) {
        return false;
    }
    // Fetched before the callback runs, so the repaint covers the cell where it stood when it was
    // clicked.
    const ui::Rect cell = GetList()->getSubItemRect(item, GetColumn(), ui::LVIR_LABEL);
    const bool handled =
        callback->OnDblClick(item, GetColumn(), ItemData(item), cell, QPoint(x, y));
    if (handled) {
        GetList()->invalidateRect(cell);
    }
    return handled;
}

// Reports true with or without a callback, whose handler has no say in the result.
bool CImageColumnHandler::OnFocusCell(int item) {
    if (ImageCallback* callback = imageCallback()) {
        callback->OnFocusCell(item);
    }
    return true;
}

// The callback is told first; the base class then decides the result.
bool CImageColumnHandler::OnKillFocusCell(int item) {
    if (ImageCallback* callback = imageCallback()) {
        callback->OnKillFocusCell(item);
    }
    return CColumnHandler::OnKillFocusCell(item);
}
