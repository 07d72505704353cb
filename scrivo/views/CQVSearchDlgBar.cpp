/*
 * Keeps the fields of a search bar and the criteria of a document's search list in step. Attaching
 * a document registers the bar as a listener, and a later change runs resultsChanged, which copies
 * the list's dates, locations and text into the members and on to the controls. The other way,
 * updateData(true) fills the members from the controls, and parseLocationList turns the location
 * text into names, scope bits and a flag for a query.
 */
#include "scrivo/views/CQVSearchDlgBar.h"

#include <QString>
#include <ctime>

#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/shell/CQVButton.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/ImageStrip.h"
#include "scrivo/shell/UnfiledPagesFilter.h"
#include "scrivo/uimodel/SearchUIEntity.h"
#include "scrivo/uimodel/UIModel.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CQVSearchDlgBar, CSearchDlgBar)

namespace {

constexpr QRgb kMagenta = 0xFF00FF;

// Both sides become QString so that case is ignored for letters beyond ASCII too.
bool isKeyword(const std::string& name, unsigned keywordId) {
    const std::string keyword = zoq::platform::resourceString(keywordId);
    // A missing string must not turn an empty name into a keyword.
    return !keyword.empty() &&
           QString::compare(QString::fromStdString(name), QString::fromStdString(keyword),
                            Qt::CaseInsensitive) == 0;
}

}  // namespace

std::vector<std::string> CQVSearchDlgBar::namedLabelTypes() {
    std::vector<std::string> types;
    const CQVLabelProxyArray labels;
    for (int i = 0; i < labels.GetSize(); ++i) {
        CQVLabel* label = labels.GetLabel(i);
        if (label != nullptr && label->GetName() != nullptr &&
            label->GetAttributeClassName() != nullptr) {
            types.emplace_back(label->GetAttributeClassName());
        }
    }
    return types;
}

CQVSearchDlgBar::CQVSearchDlgBar() {
    onCommand(kFold, [this] { OnSearchCurrent(); });
    onCommand(kReset, [this] { OnReset(); });
    for (const unsigned id : {unsigned(kChooseText), unsigned(kText), unsigned(kReset)}) {
        onUpdate(id, [](ui::CmdUI& cmd) { cmd.enable(true); });
    }
}

CQVSearchDlgBar::~CQVSearchDlgBar() {
    // The list holds a pointer to this bar, which must be dropped before the bar is gone. The
    // lookup goes through m_pDoc, so the document has to be alive here or detached beforehand.
    if (SearchList* list = searchList()) {
        list->removeListener(this);
    }
}

SearchList* CQVSearchDlgBar::searchList() const {
    return m_pDoc != nullptr ? m_pDoc->GetSearchList() : nullptr;
}

void CQVSearchDlgBar::AttachDocument(CInkAppDoc* document) {
    // Attaching again must not make the bar hear every change twice.
    if (SearchList* list = searchList()) {
        // The old list is reached through m_pDoc, so this has to happen before m_pDoc is replaced.
        list->removeListener(this);
    }
    m_pDoc = dynamic_cast<CScrivoDoc*>(document);
    if (SearchList* list = searchList()) {
        list->addListener(this);
        RefreshFromSearchList();
    }
}

// Walks from quote to quote and drops what stands between the pairs. For "Work" and "Home the
// first pair spans 0 to 5 and gives Work, the search resumes at 6, finds a quote at 11 without a
// partner and takes Home. An empty text yields one empty entry, not an empty list.
void CQVSearchDlgBar::SplitQuotedList(std::string_view text, std::vector<std::string>& entries) {
    entries.clear();
    if (text.find('"') == std::string_view::npos) {
        entries.emplace_back(text);
        return;
    }
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find('"', at);
        if (open == std::string_view::npos) {
            return;
        }
        const std::size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos) {
            entries.emplace_back(text.substr(open + 1));
            return;
        }
        entries.emplace_back(text.substr(open + 1, close - open - 1));
        at = close + 1;
    }
}

// Entries are read from left to right, and their order matters. Unfiled pages replaces the scope
// gathered so far, the other two words add a bit, and all pads also clears the flag. So unfiled
// pages before all pads ends with the flag off and the pad bit added; the reverse order ends with
// the flag on and the pad bit gone. Keywords stay in names.
void CQVSearchDlgBar::parseLocationList(std::string_view text, bool hasLivePad,
                                        std::vector<std::string>& names, std::uint32_t& scope,
                                        bool& unfiledOnly) {
    SplitQuotedList(text, names);
    scope = 0;
    unfiledOnly = false;
    for (const std::string& name : names) {
        if (isKeyword(name, kUnfiledPages)) {
            scope = SearchList::kAllFolders | (hasLivePad ? SearchList::kLivePad : 0);
            unfiledOnly = true;
        } else if (isKeyword(name, kAllPads)) {
            scope |= SearchList::kAllPads;
            unfiledOnly = false;
        } else if (isKeyword(name, kAllFolders)) {
            scope |= SearchList::kAllFolders;
        }
    }
}

// Reads m_strLocations, not the control, so callers that need what is typed run updateData(true)
// first.
void CQVSearchDlgBar::ParseLocations(std::vector<std::string>& names, std::uint32_t& scope,
                                     bool& unfiledOnly) const {
    const PadList* pads = m_pDoc != nullptr ? m_pDoc->GetPadList() : nullptr;
    parseLocationList(m_strLocations, pads != nullptr && pads->getLivePad(), names, scope,
                      unfiledOnly);
}

// mktime counts years from 1900 and months from 0 and reads the parts as local time. Early 1970
// can still give a negative count east of Greenwich: midnight of 1 January at UTC+1 is -3600,
// returned as 0. A failed conversion, -1, becomes 0 too.
std::int64_t CQVSearchDlgBar::secondsOf(const QDateTime& time) {
    const QDate date = time.date();
    if (!date.isValid() || date.year() < 1970) {
        return 0;
    }
    std::tm parts{};
    parts.tm_year = date.year() - 1900;
    parts.tm_mon = date.month() - 1;
    parts.tm_mday = date.day();
    parts.tm_hour = time.time().hour();
    parts.tm_min = time.time().minute();
    parts.tm_sec = time.time().second();
    parts.tm_isdst = -1;  // as the local rules say for that day
    const std::time_t seconds = std::mktime(&parts);
    return seconds < 0 ? 0 : std::int64_t(seconds);
}

void CQVSearchDlgBar::RefreshFromSearchList() {
    const SearchList* list = searchList();
    if (list == nullptr) {
        return;
    }
    const std::int64_t start = list->getStartDate();
    const std::int64_t end = list->getEndDate();
    // A date of 0 counts as unset and is replaced by a default, after which GetStartTime and
    // GetEndTime return real dates instead of 0.
    m_timeStart = start != 0 ? QDateTime::fromSecsSinceEpoch(start)
                             : QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    m_timeEnd = end != 0 ? QDateTime::fromSecsSinceEpoch(end) : QDateTime::currentDateTime();
    SetTextFromList(list->getLocations(), m_strLocations, kLocations);
    if (const std::string text = list->getSearchText(); !text.empty()) {
        SetTextFromList({text}, m_strText, kText);
    }
    const std::vector<QIcon> choosers = LoadIconStrip(kChooserBitmap, 16, kMagenta);
    if (CQVButton* chooser = button(kChooseText); chooser != nullptr && choosers.size() >= 2) {
        chooser->setIcon(choosers[1]);
    }
    updateData(false);
}

bool CQVSearchDlgBar::FillLocationChoices(std::vector<std::string>& choices) {
    choices = {zoq::platform::resourceString(kUnfiledPages),
               zoq::platform::resourceString(kAllPads), zoq::platform::resourceString(kAllFolders)};
    FolderList* folders = m_pDoc != nullptr ? m_pDoc->GetFolderList() : nullptr;
    if (folders == nullptr) {
        return true;
    }
    for (FolderList::Iterator it = folders->getFolderIterator(); !it.atEnd(); it.next()) {
        choices.push_back(it.get()->getName());
    }
    for (FolderList::Iterator it = folders->getFileIterator(); !it.atEnd(); it.next()) {
        choices.push_back(it.get()->getName());
    }
    return true;
}

bool CQVSearchDlgBar::FillTextChoices(std::vector<std::string>& choices) {
    updateData(true);
    SearchList* list = searchList();
    if (list == nullptr) {
        return true;
    }
    std::vector<std::string> types = list->getAttributeTypes();
    if (types.empty()) {
        types = namedLabelTypes();
    }
    std::vector<std::string> names;
    std::uint32_t scope = 0;
    bool unfiledOnly = false;
    ParseLocations(names, scope, unfiledOnly);
    Lumora::Handle<SearchList::Filter> filter = list->getExtraFilter();
    // The list's filter may still carry the wrapper of an earlier unfiled search. It is taken off
    // when the flag is off and kept when already there, so this method puts no second one on top.
    // m_pDoc is not null here because the list came from it.
    if (!unfiledOnly) {
        filter = UnfiledPagesFilter::unwrap(filter);
    } else if (dynamic_cast<UnfiledPagesFilter*>(filter.get()) == nullptr) {
        filter = Lumora::makeHandle<UnfiledPagesFilter>(m_pDoc->GetPadList(), filter);
    }
    choices = list->query(names, GetStartTime(), GetEndTime(), types, filter, scope);
    return true;
}

void CQVSearchDlgBar::OnSearchCurrent() {
    const Lumora::Handle<UIEntity> active = UIModel::instance().getActiveEntity();
    if (dynamic_cast<SearchUIEntity*>(active.get()) != nullptr) {
        Fold(!IsFolded());
        return;
    }
    SearchList* list = searchList();
    if (list == nullptr) {
        return;
    }
    std::vector<std::string> locations;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint32_t scope = 0;
    const Lumora::Handle<DataModelItem> item = m_pDoc->GetActiveItem();
    // An archive pad is searched through the time span it covers in all pads, not by its name. The
    // scope bit is set by hand because nothing here parses the keyword. Other items go by name,
    // with scope and dates 0.
    if (const auto* pad = dynamic_cast<const ArchivePad*>(item.get())) {
        locations = {zoq::platform::resourceString(kAllPads)};
        start = pad->getStartTime();
        end = pad->getEndTime();
        scope = SearchList::kAllPads;
    } else if (item) {
        locations = {item->getName()};
    }
    list->setCriteria(locations, start, end, {}, "", {}, scope);
    if (ui::App* app = ui::App::instance(); app != nullptr && app->mainWindow() != nullptr) {
        ui::sendCommand(app->mainWindow(), kUnfiledSearchCommand);
    }
}

void CQVSearchDlgBar::OnReset() {
    m_timeStart = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    m_timeEnd = QDateTime::currentDateTime();
    // The bare word needs no quotes, since SplitQuotedList takes such a text as one entry. The
    // search list itself is not touched by a reset.
    m_strLocations = zoq::platform::resourceString(kUnfiledPages);
    m_strText.clear();
    updateData(false);
}

void CQVSearchDlgBar::resultsChanged(bool) {
    RefreshFromSearchList();
}
