/*
 * Feeds the search result columns from the document's SearchList and turns cell edits into
 * undoable commands. The callbacks keep no copy of a row: each call goes from the frame to the
 * document to the list and looks the row up by number, so a number is good only until the list
 * changes. Reads go through EntryOf, with the page locator standing in where a result has no
 * entry. Edits prepare a changed attribute beside the current one and pass both to SubmitChange,
 * which finds the history of the item holding the row. Sorting goes through Sort, whichever
 * comparator a column brings.
 */
#include "scrivo/views/CQVSearchData.h"

#include <QPainter>
#include <algorithm>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "platform/resources/MessageFormat.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/gdi/DC.h"
#include "profile/ScrivoPrefs.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/commands/LabelCommands.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/ImageStrip.h"
#include "scrivo/shell/PageDialogs.h"
#include "scrivo/shell/ShellText.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/views/CAntiAliasPageDrawer.h"
#include "scrivo/views/CSearchFrame.h"
#include "scrivo/views/LaunchList.h"
#include "scrivo/views/SearchComparators.h"

namespace ui = zoq::platform::ui;
using Lumora::Handle;

namespace {

constexpr unsigned kLocationFormat = 2586;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kWhite = 0xFFFFFFFF;
// Used twice: as the gap between an icon and the cell's edge, and as the amount by which the
// clickable area outgrows the icon.
constexpr int kIconMargin = 2;

// Loads a bitmap as separate cells and joins them into one strip for the image list. With width 16
// and four cells the strip is 64 pixels wide and cell 2 starts at x = 32. If no cells load, the
// returned list is empty.
ui::ImageList imagesOf(unsigned bitmap, int width, QRgb mask) {
    ui::ImageList list;
    const std::vector<QImage> cells = LoadImageStrip(bitmap, width, mask);
    if (cells.empty()) {
        return list;
    }
    // Put the cells side by side again: the list cuts one strip.
    QImage strip(width * static_cast<int>(cells.size()), cells.front().height(),
                 QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the strip must be filled before painting. Filling with
    // the mask colour also leaves that colour wherever a cell is transparent, and the list is
    // created with the same mask.
    strip.fill(QColor::fromRgb(mask));
    QPainter painter(&strip);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        painter.drawImage(static_cast<int>(i) * width, 0, cells[i]);
    }
    // Painting has to be finished before the strip is handed to the list.
    painter.end();
    list.create(strip, width, QColor::fromRgb(mask));
    return list;
}

// A label's text is stored with a 16-bit length: a longer one is refused here,
// with the reason, rather than kept until a save that cannot store it.
bool labelTextFits(std::string_view text, QWidget* owner) {
    // The limit applies to the encoded bytes, not to characters, so text with accented letters
    // reaches it sooner.
    std::size_t stored = 0;
    try {
        stored = Lumora::InkOutputStream::storedUTFLength(text);
    } catch (const Lumora::IOException&) {
        return true;  // stored empty, as any text that is not UTF-8
    }
    if (stored <= Lumora::InkOutputStream::maxUTFLength) {
        return true;
    }
    ui::messageBox(zoq::platform::formatMessage(
                       "This text is too long for a label: it takes %d bytes, and a label "
                       "holds at most %d. Shorten it and try again.",
                       {static_cast<std::int64_t>(stored),
                        static_cast<std::int64_t>(Lumora::InkOutputStream::maxUTFLength)}),
                   ui::MB_OK | ui::MB_ICONEXCLAMATION, {}, owner);
    return false;
}

}  // namespace

// --- shared row access -------------------------------------------------------------------

CQVSearchData::~CQVSearchData() = default;

// Null when there is no frame, and also when the frame's document is of another class, so callers
// must test the result.
CScrivoDoc* CQVSearchData::Document() const {
    return m_pFrame != nullptr ? dynamic_cast<CScrivoDoc*>(m_pFrame->document()) : nullptr;
}

SearchList* CQVSearchData::Results() const {
    CScrivoDoc* doc = Document();
    return doc != nullptr ? doc->GetSearchList() : nullptr;
}

// An exception from the list becomes an empty handle here, so callers only need to test the entry
// and no lookup failure reaches the list control.
CQVSearchData::Entry CQVSearchData::EntryOf(int row) const {
    SearchList* results = Results();
    if (results == nullptr) {
        return {};
    }
    try {
        return results->getResult(row);
    } catch (const Lumora::Exception&) {
        return {};
    }
}

Handle<DataModelItem> CQVSearchData::ItemOf(int row) const {
    SearchList* results = Results();
    return results != nullptr ? results->getPageLocator().getItem(row) : Handle<DataModelItem>();
}

std::int32_t CQVSearchData::PageIndexOf(int row) const {
    SearchList* results = Results();
    return results != nullptr ? results->getPageLocator().getPageNumber(row) : -1;
}

// Returns true only when the history accepts the command, which it reports with 0. A row without
// an item, an item without a history, an empty entry or an empty `after` changes nothing. `before`
// and `after` must be separate objects, because the command needs the old state as well as the new
// one.
bool CQVSearchData::SubmitChange(int row, const Entry& entry,
                                 const Handle<Lumora::Attribute>& before,
                                 const Handle<Lumora::Attribute>& after) const {
    const Handle<DataModelItem> item = ItemOf(row);
    CommandHistory* history = item ? item->getHistory() : nullptr;
    if (history == nullptr || !entry || !after) {
        return false;
    }
    return history->submit(std::make_unique<AttributeChangeCommand>(
               nullptr, item, entry->getPage(), entry->getScribble(), before, after)) == 0;
}

bool CQVSearchData::Sort(ui::ListCtrl* list, int column, bool ascending,
                         const Handle<SearchList::Comparator>& comparator) const {
    SearchList* results = Results();
    if (results == nullptr) {
        return false;
    }
    // Asks the list control which column it is sorted by at present. A control that is not a
    // CQVListCtrl cannot tell, so the comparator is then set every time.
    auto* own = dynamic_cast<CQVListCtrl*>(list);
    if (own != nullptr && own->GetSortColumn() == column) {
        // The list takes a descending flag, hence the negation here and below.
        results->setSortDescending(!ascending);
    } else {
        results->setComparator(comparator, !ascending);
    }
    return true;
}

// An entry names its location, which is looked up among the folders first and then among the pads.
// A result without an entry gets its item from the page locator instead. The page index comes from
// the locator in both cases.
void CQVSearchData::GoToRowPage(int row) const {
    CScrivoDoc* doc = Document();
    if (doc == nullptr || m_pFrame == nullptr) {
        return;
    }
    Handle<DataModelItem> item;
    if (const Entry entry = EntryOf(row)) {
        const std::string location = entry->getLocationName();
        FolderList* folders = doc->GetFolderList();
        if (folders != nullptr) {
            const FolderList::Iterator found = folders->find(location);
            // The iterator may be read only when it is not at the end.
            if (!found.atEnd()) {
                item = found.get();
            }
        }
        if (!item && doc->GetPadList() != nullptr) {
            item = doc->GetPadList()->findPadByLocation(location);
        }
    } else {
        item = ItemOf(row);
    }
    m_pFrame->GoToItemPage(item, PageIndexOf(row));
}

// --- text -------------------------------------------------------------------------------

bool CQVTextCallback::SortItems(ui::ListCtrl* list, int column, bool ascending) {
    // The text comparator compares index entries, while Sort wants a comparator for search
    // results; EntryOnlyComparator adapts the one to the other.
    return Sort(list, column, ascending,
                Lumora::makeHandle<EntryOnlyComparator>(
                    Lumora::makeHandle<Lumora::ScribbleAttributeTextComparator>()));
}

std::string CQVTextCallback::GetText(int item, int, std::uintptr_t) {
    const Entry entry = EntryOf(item);
    return entry ? entry->getText() : std::string();
}

// Returns true only if a change was submitted. Unchanged text returns false, so confirming a cell
// without editing it adds no undo step.
bool CQVTextCallback::SetText(int item, int, std::uintptr_t, std::string_view text) {
    const Entry entry = EntryOf(item);
    if (!entry) {
        return false;
    }
    const Handle<Lumora::Attribute> before = entry->getAttribute();
    // The typed handle is empty when the attribute carries no text, and such an attribute is not
    // edited. The length test comes last in the condition below, so its message box appears only
    // for text that really differs.
    const Handle<Lumora::TextAttribute> old(before);
    if (!old || old->getText() == text || !labelTextFits(text, m_pFrame)) {
        return false;
    }
    // The edit is made on a deep clone, so `before` keeps the old text for undo.
    const Handle<Lumora::TextAttribute> after(before->deepclone());
    if (!after) {
        return false;
    }
    after->setText(std::string(text));
    // The user wrote this text: the keyword needs no more checking.
    if (const Handle<Lumora::KeywordAttribute> keyword(after); keyword) {
        keyword->setVerified(true);
    }
    // The words are offered before the change is submitted, so this happens whether or not the
    // history then accepts it.
    if (CScrivoDoc* doc = Document()) {
        doc->OfferNewWordsForDictionary(std::string(text));
    }
    return SubmitChange(item, entry, before, Handle<Lumora::Attribute>(after));
}

std::vector<std::string> CQVTextCallback::GetChoices(int item, int, std::uintptr_t) {
    const Entry entry = EntryOf(item);
    CScrivoDoc* doc = Document();
    if (!entry || doc == nullptr) {
        return {};
    }
    // Filled by the recogniser from this one scribble, with the label preferences giving the
    // number of alternatives asked for.
    std::vector<std::string> alternatives;
    try {
        Lumora::InkArray<Lumora::Scribble> ink;
        ink.add(entry->getScribble());
        doc->GetRecognitionManager().recognize(
            ink, alternatives, CScrivoPrefs::GetPrefs().GetLabelsPrefs().GetMarrinAltCount());
    } catch (const std::exception&) {
        // Failed recognition offers no choices rather than an error; the cell can still be edited
        // by hand.
        return {};
    }
    const std::string& current = entry->getText();
    // Removes every copy of the current text, not just the first; the rest keep the recogniser's
    // order.
    alternatives.erase(std::remove(alternatives.begin(), alternatives.end(), current),
                       alternatives.end());
    return alternatives;
}

// --- location ---------------------------------------------------------------------------

bool CQVLocationTextCallback::SortItems(ui::ListCtrl* list, int column, bool ascending) {
    // Page results have a location too, so this comparator is passed without the
    // EntryOnlyComparator wrapper that the label columns use.
    return Sort(list, column, ascending, Lumora::makeHandle<SearchLocationComparator>());
}

// Page numbers are stored from 0 and shown from 1, so index 0 reads as page 1. The entry supplies
// the location if there is one, otherwise the page locator does. An index exception on either path
// leaves the cell blank.
std::string CQVLocationTextCallback::GetText(int item, int, std::uintptr_t) {
    if (m_pFrame == nullptr) {
        return {};
    }
    try {
        if (const Entry entry = EntryOf(item)) {
            return FormatResourceString(kLocationFormat,
                                        {m_pFrame->GetLocationDisplayName(entry->getLocationName()),
                                         entry->getPageNumber() + 1});
        }
        SearchList* results = Results();
        if (results == nullptr) {
            return {};
        }
        const PageLocator locator = results->getPageLocator();
        return FormatResourceString(kLocationFormat,
                                    {m_pFrame->GetLocationDisplayName(locator.getLocation(item)),
                                     locator.getPageNumber(item) + 1});
    } catch (const Lumora::ScribbleAttributeIndexException&) {
        return {};
    }
}

bool CQVLocationTextCallback::OnClick(int item, int, int) {
    GoToRowPage(item);
    return false;
}

// --- date -------------------------------------------------------------------------------

CQVDateCallback::CQVDateCallback(CSearchFrame* frame, std::unique_ptr<CQVLabelDateCallback> label,
                                 EntryComparator comparator)
    : CQVSearchData(frame), m_label(std::move(label)), m_comparator(std::move(comparator)) {}

// Defined here because the header only forward-declares the label class, and unique_ptr needs the
// complete type to delete it. The same holds for the other callbacks that own such a pointer.
CQVDateCallback::~CQVDateCallback() = default;

// With a label the column sorts by that label's comparator, and refuses if there is none. Without
// a label it sorts by time stamp.
bool CQVDateCallback::SortItems(ui::ListCtrl* list, int column, bool ascending) {
    if (m_label) {
        if (!m_comparator) {
            return false;
        }
        return Sort(list, column, ascending, Lumora::makeHandle<EntryOnlyComparator>(m_comparator));
    }
    return Sort(list, column, ascending, Lumora::makeHandle<SearchTimestampComparator>());
}

// An entry gives its label date, or its time stamp when the column has no label. A page result
// gives its creation date, but only in a column without a label. In every other case the date is
// 0.
std::int64_t CQVDateCallback::GetDate(int item, int, std::uintptr_t) {
    if (const Entry entry = EntryOf(item)) {
        return m_label ? m_label->GetValue(entry) : entry->getTimestamp();
    }
    if (m_label) {
        return 0;
    }
    SearchList* results = Results();
    try {
        return results != nullptr ? results->getPage(item).getCreateDate() : 0;
    } catch (const Lumora::Exception&) {
        return 0;
    }
}

// Only label dates can be edited; without a label the column shows time stamps and refuses the
// change.
bool CQVDateCallback::SetDate(int item, int, std::uintptr_t, std::int64_t time) {
    const Entry entry = EntryOf(item);
    if (!m_label || !entry) {
        return false;
    }
    // The label keeps its dates in 32 bits.
    if (time < INT32_MIN || time > INT32_MAX) {
        return false;
    }
    // The range test above must come before this cast, which would otherwise alter a date outside
    // 32 bits.
    const int value = static_cast<int>(time);
    if (m_label->GetValue(entry) == value) {
        return false;
    }
    // SetValue returns the changed attribute, while the entry's own attribute is read afterwards
    // as the old state. SetValue must therefore leave the entry's attribute as it was.
    const Handle<Lumora::Attribute> after = m_label->SetValue(entry, value);
    return after && SubmitChange(item, entry, entry->getAttribute(), after);
}

// --- check ------------------------------------------------------------------------------

CQVCheckCallback::CQVCheckCallback(CSearchFrame* frame,
                                   std::unique_ptr<CQVLabelCheckCallback> label,
                                   EntryComparator comparator)
    : CQVSearchData(frame), m_label(std::move(label)), m_comparator(std::move(comparator)) {}

CQVCheckCallback::~CQVCheckCallback() = default;

bool CQVCheckCallback::SortItems(ui::ListCtrl* list, int column, bool ascending) {
    if (!m_comparator) {
        return false;
    }
    return Sort(list, column, ascending, Lumora::makeHandle<EntryOnlyComparator>(m_comparator));
}

// Any value other than 0 counts as checked; a missing label or entry reads as unchecked.
bool CQVCheckCallback::GetCheck(int item, int, std::uintptr_t) {
    const Entry entry = EntryOf(item);
    return m_label && entry && m_label->GetValue(entry) != 0;
}

bool CQVCheckCallback::SetCheck(int item, int, std::uintptr_t, bool check) {
    const Entry entry = EntryOf(item);
    if (!m_label || !entry) {
        return false;
    }
    // Reduced to yes or no before comparing, so a stored value of 2 counts as checked already and
    // checking it again submits nothing.
    const bool old = m_label->GetValue(entry) != 0;
    const Handle<Lumora::Attribute> after = m_label->SetValue(entry, check ? 1 : 0);
    if (!after || old == check) {
        return false;
    }
    return SubmitChange(item, entry, entry->getAttribute(), after);
}

// --- ink --------------------------------------------------------------------------------

CQVInkImageCallback::CQVInkImageCallback(CSearchFrame* frame)
    : CQVSearchData(frame), m_pDrawer(std::make_unique<CAntiAliasPageDrawer>()) {}

CQVInkImageCallback::~CQVInkImageCallback() = default;

// Returns false when the row has no entry or its ink cannot be read, which
// CQVAnnotatedInkImageCallback::Draw relies on to leave out its icons.
bool CQVInkImageCallback::Draw(ui::DC& dc, const ui::Rect& rect, int item, int, std::uintptr_t) {
    const Entry entry = EntryOf(item);
    if (!entry) {
        return false;
    }
    try {
        // Read from the preferences at each draw, so a changed setting takes effect the next time
        // the cell is painted.
        m_pDrawer->SetAntiAliasing(
            CScrivoPrefs::GetPrefs().GetDisplaySettingsPrefs().IsAntiAliasing() == 1);
        // The drawer places the ink in device pixels.
        m_pDrawer->DrawScribbleImage(entry->getScribble(), dc, dc.lpToDp(rect), kZoom, false);
    } catch (const Lumora::Exception&) {
        return false;
    }
    return true;
}

bool CQVInkImageCallback::OnDblClick(int item, int, std::uintptr_t, const ui::Rect&, QPoint) {
    GoToRowPage(item);
    return false;
}

CQVAnnotatedInkImageCallback::CQVAnnotatedInkImageCallback(CSearchFrame* frame)
    : CQVInkImageCallback(frame), m_images(imagesOf(kBitmap, 16, kGreen)) {}

// Both icon rectangles are worked out from the cell alone, so drawing and hit testing agree as
// long as they use these two methods. For a 16 by 16 image and a cell from (0, 0) to (200, 60),
// this one runs from (2, 42) to (18, 58) and LaunchRect from (182, 2) to (198, 18).
ui::Rect CQVAnnotatedInkImageCallback::AnnotateRect(const ui::Rect& cell) const {
    const QSize size = m_images.imageSize();
    const int x = cell.left + kIconMargin;
    const int y = cell.bottom - size.height() - kIconMargin;
    return {x, y, x + size.width(), y + size.height()};
}

ui::Rect CQVAnnotatedInkImageCallback::LaunchRect(const ui::Rect& cell) const {
    const QSize size = m_images.imageSize();
    const int x = cell.right - size.width() - kIconMargin;
    const int y = cell.top + kIconMargin;
    return {x, y, x + size.width(), y + size.height()};
}

bool CQVAnnotatedInkImageCallback::Draw(ui::DC& dc, const ui::Rect& rect, int item, int column,
                                        std::uintptr_t data) {
    if (!CQVInkImageCallback::Draw(dc, rect, item, column, data)) {
        return false;
    }
    const Entry entry = EntryOf(item);
    // The mark depends on whether the entry has text, so it changes once an annotation is added or
    // emptied and the cell is repainted.
    const bool annotated = entry && !entry->getText().empty();
    const ui::Rect mark = AnnotateRect(rect);
    m_images.draw(dc, annotated ? kAnnotatedImage : kPlainImage, mark.left, mark.top);
    const ui::Rect launch = LaunchRect(rect);
    m_images.draw(dc, kLaunchImage, launch.left, launch.top);
    return true;
}

bool CQVAnnotatedInkImageCallback::OnClick(int item, int, std::uintptr_t, const ui::Rect& cell,
                                           QPoint point) {
    const Entry entry = EntryOf(item);
    if (!entry) {
        return true;
    }
    // Growing the rectangle by the margin lets clicks in the gap beside the icon count: a 16 pixel
    // icon answers over 20 pixels, out to the cell's edge. In a cell so small that the two areas
    // overlap, the annotation wins.
    if (AnnotateRect(cell).inflated(kIconMargin, kIconMargin).contains(point)) {
        Annotate(item, entry);
    } else if (LaunchRect(cell).inflated(kIconMargin, kIconMargin).contains(point)) {
        Launch(item, entry);
    }
    return true;
}

// Takes the entry by value because it may have to be replaced after the dialog closes. Cancelling
// leaves everything untouched.
void CQVAnnotatedInkImageCallback::Annotate(int item, Entry entry) {
    CAnnotateInkDlg dialog(m_pFrame);
    dialog.SetText(entry->getText());
    if (dialog.doModal() != ui::IDOK) {
        return;
    }
    Handle<Lumora::Attribute> before;
    try {
        before = entry->getAttribute();
    } catch (const Lumora::ScribbleAttributeIndexException&) {
        // The results changed while the dialog was open: find the entry again.
        SearchList* results = Results();
        // The row number may have moved along with the entry, so both are refreshed together;
        // SubmitChange later uses the number to find the item and its history.
        item = results != nullptr ? results->indexOfEntry(entry) : -1;
        entry = EntryOf(item);
        if (!entry) {
            return;
        }
        before = entry->getAttribute();
    }
    // Compares with the entry's text as it is now, not as it was when the dialog opened. The
    // length check runs last, so unchanged text never brings up its message.
    if (!before || dialog.GetText() == entry->getText() ||
        !labelTextFits(dialog.GetText(), m_pFrame)) {
        return;
    }
    const Handle<Lumora::TextAttribute> after(before->deepclone());
    if (!after) {
        return;
    }
    after->setText(dialog.GetText());
    SubmitChange(item, entry, before, Handle<Lumora::Attribute>(after));
}

void CQVAnnotatedInkImageCallback::Launch(int item, const Entry& entry) {
    if (!entry) {
        return;
    }
    // The label passed to the launch comes from this array, so the array has to stay in scope
    // until Run returns.
    const CQVLabelProxyArray labels;
    // A negative index means that no label type matches the entry's attribute, and the launch then
    // goes ahead without a label.
    const int type = launchlist::FindLabelType(labels, entry->getAttributeName());
    // The pad and the notebook path come from the document's lists only.
    const Handle<DataModelItem> where =
        Document() != nullptr ? ItemOf(item) : Handle<DataModelItem>();
    launchlist::ResultLaunch(entry, where, type >= 0 ? labels.GetLabel(type) : nullptr).Run();
}

// --- priority ---------------------------------------------------------------------------

CQVPriorityCallback::CQVPriorityCallback(CSearchFrame* frame,
                                         std::unique_ptr<CQVLabelPriorityCallback> label,
                                         EntryComparator comparator)
    : CQVSearchData(frame),
      m_images(imagesOf(kBitmap, 32, kWhite)),
      m_label(std::move(label)),
      m_comparator(std::move(comparator)) {}

CQVPriorityCallback::~CQVPriorityCallback() = default;

bool CQVPriorityCallback::SortItems(ui::ListCtrl* list, int column, bool ascending) {
    if (!m_comparator) {
        return false;
    }
    return Sort(list, column, ascending, Lumora::makeHandle<EntryOnlyComparator>(m_comparator));
}

// Shared by Draw and OnClick, so the clickable spot is the icon itself. A 32 pixel icon in a 40
// pixel wide cell starts 4 pixels from the left.
ui::Rect CQVPriorityCallback::IconRect(const ui::Rect& cell) const {
    const QSize size = m_images.imageSize();
    const int x = cell.left + (cell.width() - size.width()) / 2;
    const int y = cell.top + (cell.height() - size.height()) / 2;
    return {x, y, x + size.width(), y + size.height()};
}

bool CQVPriorityCallback::Draw(ui::DC& dc, const ui::Rect& rect, int item, int, std::uintptr_t) {
    const Entry entry = EntryOf(item);
    if (!entry) {
        return false;
    }
    if (m_label) {
        const int priority = m_label->GetValue(entry);
        // Priorities 1 to 3 use images 0 to 2. Any other value, such as 0 for no priority, draws
        // no icon, yet the cell still counts as drawn.
        if (priority >= 1 && priority <= 3) {
            const ui::Rect icon = IconRect(rect);
            m_images.draw(dc, priority - 1, icon.left, icon.top);
        }
    }
    return true;
}

bool CQVPriorityCallback::OnClick(int item, int, std::uintptr_t, const ui::Rect& cell,
                                  QPoint point) {
    // The click that focuses the cell only selects it.
    if (++m_nClicks == 1) {
        return true;
    }
    if (!IconRect(cell).contains(point)) {
        return true;
    }
    const Entry entry = EntryOf(item);
    if (!entry || !m_label) {
        return false;
    }
    // Steps 1 to 2, 2 to 3 and 3 back to 1; a value of 0 becomes 1. Clicking therefore never
    // returns a label to 0.
    const int next = m_label->GetValue(entry) % 3 + 1;
    const Handle<Lumora::Attribute> after = m_label->SetValue(entry, next);
    if (!after) {
        return false;
    }
    SubmitChange(item, entry, entry->getAttribute(), after);
    return true;
}
