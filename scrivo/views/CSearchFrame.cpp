/*
 * Shows search results in a list whose columns, menus and actions depend on what was searched for.
 * OnInitList drops the old columns and builds new ones, either from the label record that matches
 * the active search or from a default set, and then fills the view menus. Columns read through
 * callbacks that the frame owns in m_callbacks, while the list owns the handlers pointing at them,
 * so columns must go before callbacks. Menu commands are turned back into indexes by subtracting
 * the start of their range. Changes to the results come in through OnUpdateList, which keeps
 * selection and edit row on the same entries.
 */
#include "scrivo/views/CSearchFrame.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/Menu.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/commands/LabelCommands.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/ColumnHandlers.h"
#include "scrivo/shell/LabelFilter.h"
#include "scrivo/shell/UnfiledPagesFilter.h"
#include "scrivo/uimodel/SearchUIEntity.h"
#include "scrivo/uimodel/UIModel.h"
#include "scrivo/uimodel/ViewByUIEntity.h"
#include "scrivo/undo/CommandGroup.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/views/CQVSearchData.h"
#include "scrivo/views/CQVSearchDlgBar.h"

namespace ui = zoq::platform::ui;
using Lumora::Handle;

ZOQ_UI_IMPLEMENT_CREATABLE(CSearchFrame, CSearchBaseFrame)

namespace {

// Date and time together.
constexpr int kDateAndTime = 4127;
// Both ends of a command range are inclusive, hence the + 1 here and in the next two capacities.
constexpr int kFilterCapacity =
    static_cast<int>(CSearchFrame::kLastFilter - CSearchFrame::kFirstFilter + 1);
constexpr int kSortCapacity =
    static_cast<int>(CSearchFrame::kLastSort - CSearchFrame::kFirstSort + 1);
// An action uses the same index in the selected and in the all range, and the size of the selected
// range limits how many actions are taken.
constexpr int kActionCapacity =
    static_cast<int>(CSearchFrame::kLastSelectedAction - CSearchFrame::kFirstSelectedAction + 1);
constexpr unsigned kListStyle =
    ui::LVS_EX_GRIDLINES | ui::LVS_EX_HEADERDRAGDROP | ui::LVS_EX_FULLROWSELECT;

// Releases a counted plug-in object when it goes out of scope.
struct Released {
    void operator()(CQVLabelBase* object) const {
        if (object != nullptr) {
            object->Release();
        }
    }
};
template <class T>
using Counted = std::unique_ptr<T, Released>;

// The label callback when it is of the kind the column needs; deleted
// otherwise, since the column that takes it owns it.
template <class Kind>
std::unique_ptr<Kind> callbackOfKind(CQVLabelCallback* callback) {
    std::unique_ptr<CQVLabelCallback> owned(callback);
    // The cast also fails for a null callback, so a field that brings none gives null as well.
    if (auto* kind = dynamic_cast<Kind*>(owned.get())) {
        static_cast<void>(owned.release());  // now held as `kind`
        return std::unique_ptr<Kind>(kind);
    }
    return nullptr;
}

// Window updates of a widget stay off while it lives.
class UpdatesLocked {
public:
    explicit UpdatesLocked(QWidget* widget) : widget_(widget) {
        if (widget_ != nullptr) {
            widget_->setUpdatesEnabled(false);
        }
    }
    ~UpdatesLocked() {
        if (widget_ != nullptr) {
            widget_->setUpdatesEnabled(true);
        }
    }
    UpdatesLocked(const UpdatesLocked&) = delete;
    UpdatesLocked& operator=(const UpdatesLocked&) = delete;

private:
    // Becomes null if the widget is deleted in the meantime, so the destructor does not touch a
    // dead widget.
    QPointer<QWidget> widget_;
};

}  // namespace

void RegisterSearchFrameClasses() {
    ui::RuntimeClass::registerClass(CSearchFrame::classObject);
    ui::RuntimeClass::registerClass(CSearchView::classObject);
}

CSearchFrame::CSearchFrame() {
    onCommandRange(kFirstSort, kLastSort, [this](unsigned id) { OnSortColumn(id); });
    onUpdateRange(kFirstSort, kLastSort, [this](ui::CmdUI& cmd) {
        cmd.enable(m_pList != nullptr);
        // Column n belongs to command kFirstSort + n. A sort column of -1 gives a number below the
        // range, so no item is checked.
        cmd.setCheck(m_pList != nullptr &&
                     m_pList->GetSortColumn() + static_cast<int>(kFirstSort) ==
                         static_cast<int>(cmd.id()));
    });
    onCommandRange(kFirstFilter, kLastFilter, [this](unsigned id) { OnLabelFilter(id); });
    onUpdateRange(kFirstFilter, kLastFilter, [this](ui::CmdUI& cmd) {
        const std::size_t i = cmd.id() - kFirstFilter;
        cmd.enable(i < m_filters.size());
        // CurrentFilter takes off the unfiled pages wrapper, so the bare label filter is compared
        // with the one stored for this command.
        const Handle<SearchList::Filter> current = CurrentFilter();
        cmd.setCheck(i < m_filters.size() && current &&
                     current->isSameFilter(Handle<SearchList::Filter>(m_filters[i].second)));
    });
    onCommand(kShowAll, [this] { OnShowAllEntries(); });
    onUpdate(kShowAll, [this](ui::CmdUI& cmd) {
        cmd.enable(true);
        cmd.setCheck(!CurrentFilter());
    });
    onCommandRange(kFirstSelectedAction, kLastAllAction,
                   [this](unsigned id) { OnLabelAction(id); });
    onUpdateRange(kFirstSelectedAction, kLastAllAction, [this](ui::CmdUI& cmd) {
        // One registration covers both action ranges. This test relies on the selected range lying
        // below the all range; the offset within either one is the index into m_actions.
        const bool selected = cmd.id() <= kLastSelectedAction;
        const std::size_t i = cmd.id() - (selected ? kFirstSelectedAction : kFirstAllAction);
        const bool rows = m_pList != nullptr && (selected ? m_pList->getSelectedCount() > 0
                                                          : m_pList->getItemCount() > 0);
        cmd.enable(rows && i < m_actions.size());
    });
}

CSearchFrame::~CSearchFrame() {
    // The list's handlers point at the callbacks: the columns go first.
    if (m_pList != nullptr) {
        while (m_pList->getColumnCount() > 0) {
            m_pList->deleteColumn(m_pList->getColumnCount() - 1);
        }
        // The click handler holds a pointer to this frame, so it must not outlive it in the list.
        m_pList->SetRButtonHandler(nullptr);
    }
    ClearLists();
}

bool CSearchFrame::onCreateClient(ui::CreateContext* context) {
    if (!CSearchBaseFrame::onCreateClient(context)) {
        return false;
    }
    // The view finds its controller in its user data.
    if (auto* view = dynamic_cast<CSearchView*>(GetView())) {
        // The cast comes before the pointer is stored, because a base class can lie at another
        // address than the frame itself.
        view->setUserData(static_cast<CSearchView::ISearchController*>(this));
    }
    return true;
}

// Null when the frame has no document or one of another kind; the callers check for that.
SearchList* CSearchFrame::GetSearchList() const {
    auto* doc = dynamic_cast<CScrivoDoc*>(document());
    return doc != nullptr ? doc->GetSearchList() : nullptr;
}

bool CSearchFrame::IsMainDocument() const {
    return dynamic_cast<CScrivoDoc*>(document()) != nullptr;
}

CSearchView* CSearchFrame::SearchView() const {
    return dynamic_cast<CSearchView*>(GetView());
}

std::vector<std::string> CSearchFrame::FilterNames() const {
    std::vector<std::string> names;
    for (const auto& filter : m_filters) {
        names.push_back(filter.first);
    }
    return names;
}

// Call this only when the list has no columns left, since their handlers still point into
// m_callbacks.
void CSearchFrame::ClearLists() {
    m_filters.clear();
    m_callbacks.clear();
    m_actions.clear();
    m_selection.clear();
}

// --- columns -------------------------------------------------------------------------

void CSearchFrame::OnInitList(CSearchView* view) {
    auto* doc = dynamic_cast<CScrivoDoc*>(document());
    if (m_wndSearchBar != nullptr && doc != nullptr) {
        m_wndSearchBar->AttachDocument(doc);
    }
    m_pList = view != nullptr ? view->GetList() : nullptr;
    if (m_pList != nullptr) {
        // Deleting from the end keeps the indexes of the remaining columns unchanged. ClearLists
        // may run only after this loop.
        while (m_pList->getColumnCount() > 0) {
            m_pList->deleteColumn(m_pList->getColumnCount() - 1);
        }
        m_pList->GetHeaderCtrl().SetSortColumn(-1);
    }
    ClearLists();
    SearchList* results = GetSearchList();
    if (m_pList == nullptr || results == nullptr) {
        return;
    }
    const std::vector<std::string> types = results->getAttributeTypes();
    if (types.size() != 1) {
        BuildDefaultColumns(false);
        return;
    }
    const Counted<CQVLabelRecord> record(FindRecord(types.front()));
    if (record) {
        BuildLabelColumns(*record);
    } else {
        BuildDefaultColumns(true);
    }
}

// Looks for the record of the label type whose title equals the item picked in the active search
// entity. The result carries a reference that the caller has to release; null means the active
// entity is not a search, the type has no label or no title matches.
CQVLabelRecord* CSearchFrame::FindRecord(const std::string& type) const {
    const Handle<UIEntity> active = UIModel::instance().getActiveEntity();
    const auto* search = dynamic_cast<const SearchUIEntity*>(active.get());
    if (search == nullptr) {
        return nullptr;
    }
    const std::string picked = search->getItemName(search->selectedIndex());
    // The proxy is given back through the manager on every return, including the early ones.
    const std::unique_ptr<CQVLabelProxyHolder, void (*)(CQVLabelProxyHolder*)> holder(
        CQVLabelAttributeManager::GetInstance().CreateLabelProxy(type.c_str()),
        &CQVLabelAttributeManager::ReleaseLabelProxy);
    CQVLabel* label = holder ? holder->GetLabel() : nullptr;
    if (label == nullptr) {
        return nullptr;
    }
    CQVLabelRecord* found = nullptr;
    const int count = label->GetInterfaceCount(qvlabel::recordInterface);
    for (int i = 0; i < count; ++i) {
        Counted<CQVLInterface> object(label->GetInterface(qvlabel::recordInterface, i));
        auto* record = dynamic_cast<CQVLabelRecord*>(object.get());
        const char* title = record != nullptr ? record->GetTitle() : nullptr;
        // The first match wins. Records that are not kept are released as `object` goes out of
        // scope.
        if (found == nullptr && title != nullptr && picked == title) {
            found = record;
            static_cast<void>(object.release());  // the caller releases it
        }
    }
    return found;
}

// An owner-data list stores no rows, only their number, and asks for the contents when it draws.
// Changed results therefore need nothing more here than the new count.
void CSearchFrame::SetItemCount(unsigned flags) {
    SearchList* results = GetSearchList();
    if (m_pList != nullptr && m_pList->isOwnerData() && results != nullptr) {
        m_pList->setItemCountEx(results->getResultCount(), flags);
    }
}

// Inserts all headings first and then attaches the handlers from left to right, so the order of
// the add calls must match the titles. With text the columns are 0 text, 1 ink, 2 date and 3
// location; without it ink is 0, date 1 and location 2.
void CSearchFrame::BuildDefaultColumns(bool withText) {
    m_pList->setExtendedStyle(kListStyle);
    std::vector<unsigned> titles{2581, 2582, 2583};
    if (withText) {
        titles.insert(titles.begin(), kTextTitle);
    }
    for (std::size_t i = 0; i < titles.size(); ++i) {
        m_pList->insertColumn(static_cast<int>(i), zoq::platform::resourceString(titles[i]),
                              ui::LVCFMT_LEFT | ui::LVCFMT_COL_HAS_IMAGES, kDefaultColumnWidth);
    }
    int column = 0;
    // Attaches one handler to the next column; `column` is captured by reference and moves on with
    // each call. The handler gets a plain pointer to the callback, which stays valid because
    // moving the unique_ptr into m_callbacks does not move the object. The returned pointer is for
    // further settings, as the list now owns the handler.
    const auto add = [this, &column](std::unique_ptr<CColumnHandler::Callback> callback,
                                     auto make) {
        std::unique_ptr<CColumnHandler> handler = make(column, callback.get());
        CColumnHandler* kept = handler.get();
        m_pList->SetColumnHandler(column++, std::move(handler));
        m_callbacks.push_back(std::move(callback));
        return kept;
    };
    ui::ListCtrl* list = m_pList.data();
    if (withText) {
        add(std::make_unique<CQVTextCallback>(this), [list](int c, CColumnHandler::Callback* cb) {
            return std::make_unique<CTextColumnHandler>(list, c, cb);
        });
    }
    add(std::make_unique<CQVInkImageCallback>(this), [list](int c, CColumnHandler::Callback* cb) {
        return std::make_unique<CImageColumnHandler>(list, c, cb);
    });
    CColumnHandler* date =
        add(std::make_unique<CQVDateCallback>(this, nullptr, CQVSearchData::EntryComparator()),
            [list](int c, CColumnHandler::Callback* cb) {
                auto handler = std::make_unique<CDateColumnHandler>(list, c, cb);
                handler->SetDateFormat(kDateAndTime);
                return handler;
            });
    date->SetEditable(false);
    add(std::make_unique<CQVLocationTextCallback>(this),
        [list](int c, CColumnHandler::Callback* cb) {
            return std::make_unique<CLocTextColumnHandler>(list, c, cb);
        });
    m_pList->SetItemHeight(kDefaultRowHeight);
    SetItemCount(ui::LVSICF_NOINVALIDATEALL);
    BuildViewMenus(nullptr);
}

// Builds the columns that a label record describes, in two passes over its fields: the first
// inserts headings, the second picks a handler by the field's kind. `held` keeps the field
// references alive across both passes.
void CSearchFrame::BuildLabelColumns(CQVLabelRecord& record) {
    m_pList->setExtendedStyle(kListStyle);
    ui::ListCtrl* list = m_pList.data();
    const int fields = record.GetFieldCount();
    std::vector<Counted<CQVLabelField>> held;
    for (int i = 0; i < fields; ++i) {
        held.emplace_back(record.GetField(i));
        CQVLabelField* field = held.back().get();
        if (field == nullptr) {
            continue;
        }
        const char* caption = field->GetCaption();
        m_pList->insertColumn(i, caption != nullptr ? caption : "",
                              field->GetAlignment() | ui::LVCFMT_COL_HAS_IMAGES, field->GetWidth());
    }
    for (int i = 0; i < fields; ++i) {
        CQVLabelField* field = held[static_cast<std::size_t>(i)].get();
        if (field == nullptr) {
            continue;
        }
        std::unique_ptr<CColumnHandler::Callback> callback;
        std::unique_ptr<CColumnHandler> handler;
        const CQVSearchData::EntryComparator comparator = field->GetComparator();
        switch (field->GetKind()) {
            case qvlabel::textColumn:
            case qvlabel::textColumn2:
                callback = std::make_unique<CQVTextCallback>(this);
                handler = std::make_unique<CComboTextColumnHandler>(list, i, callback.get());
                break;
            case qvlabel::dateColumn: {
                auto label = callbackOfKind<CQVLabelDateCallback>(field->GetCallback());
                // Has to be noted before the move below, which leaves `label` null.
                const bool labelled = label != nullptr;
                callback = std::make_unique<CQVDateCallback>(this, std::move(label), comparator);
                auto date = std::make_unique<CDateColumnHandler>(list, i, callback.get());
                // Without a label callback the date is only shown: the cell cannot be edited and
                // displays date and time together.
                if (!labelled) {
                    date->SetEditable(false);
                    date->SetDateFormat(kDateAndTime);
                }
                handler = std::move(date);
                break;
            }
            case qvlabel::locationColumn:
                callback = std::make_unique<CQVLocationTextCallback>(this);
                handler = std::make_unique<CLocTextColumnHandler>(list, i, callback.get());
                break;
            case qvlabel::checkColumn:
                callback = std::make_unique<CQVCheckCallback>(
                    this, callbackOfKind<CQVLabelCheckCallback>(field->GetCallback()), comparator);
                handler = std::make_unique<CCheckColumnHandler>(list, i, callback.get());
                break;
            case qvlabel::inkColumn:
                callback = std::make_unique<CQVInkImageCallback>(this);
                handler = std::make_unique<CImageColumnHandler>(list, i, callback.get());
                break;
            case qvlabel::priorityColumn:
                callback = std::make_unique<CQVPriorityCallback>(
                    this, callbackOfKind<CQVLabelPriorityCallback>(field->GetCallback()),
                    comparator);
                handler = std::make_unique<CImageColumnHandler>(list, i, callback.get());
                // Sorting is switched on here only if the field brings a comparator to order the
                // entries by.
                if (comparator) {
                    handler->SetSortable(true, true);
                }
                break;
            case qvlabel::annotatedInkColumn:
                callback = std::make_unique<CQVAnnotatedInkImageCallback>(this);
                handler = std::make_unique<CImageColumnHandler>(list, i, callback.get());
                break;
            default:  // plain text: the default handler stays
                break;
        }
        // Callbacks are stored only along with a handler. A plain text column has neither, so the
        // indexes in m_callbacks need not equal the column numbers.
        if (handler) {
            m_pList->SetColumnHandler(i, std::move(handler));
            m_callbacks.push_back(std::move(callback));
        }
        m_pList->setColumnFormat(i, field->GetAlignment() | ui::LVCFMT_COL_HAS_IMAGES);
    }
    held.clear();
    m_pList->SetItemHeight(record.GetRowHeight());
    // A default sort column that is negative or beyond the last column leaves the list unsorted.
    const int sortColumn = record.GetDefaultSort().first;
    if (sortColumn >= 0 && sortColumn < m_pList->getColumnCount()) {
        m_pList->SortColumn(sortColumn);
    }
    SetItemCount(ui::LVSICF_NOINVALIDATEALL);
    BuildViewMenus(&record);
}

// --- view menus and the action menu ---------------------------------------------------

void CSearchFrame::BuildViewMenus(CQVLabelRecord* record) {
    const Handle<UIEntity> entity = UIModel::instance().findEntity(kViewByEntity);
    auto* viewBy = dynamic_cast<ViewByUIEntity*>(entity.get());
    if (viewBy != nullptr) {
        viewBy->clearChoices();
    }
    using MenuInfo = UIEntity::MenuInfo;
    bool filtered = false;
    if (record != nullptr && record->GetFilterCount() > 0) {
        MenuInfo popup(zoq::platform::resourceString(kFilterMenu), 0, ui::MF_POPUP);
        // The filter commands hold ten: later filters would run into the next range.
        const int count = std::min(record->GetFilterCount(), kFilterCapacity);
        for (int i = 0; i < count; ++i) {
            const Counted<CQVLabelFilter> filter(record->GetFilter(i));
            if (!filter) {
                continue;
            }
            // A std::string must not be built from a null pointer, so a filter without a caption
            // gets an empty one.
            const std::string caption = filter->GetCaption() != nullptr ? filter->GetCaption() : "";
            // Numbered by the filters kept, not by i, so a null filter leaves no gap. If the
            // second of three is null, the other two get kFirstFilter and kFirstFilter + 1 and sit
            // at 0 and 1 in m_filters.
            MenuInfo item(caption, kFirstFilter + static_cast<unsigned>(m_filters.size()), 0);
            popup.addItem(item);
            m_filters.emplace_back(caption, Lumora::makeHandle<LabelFilter>(filter->GetFilter()));
        }
        MenuInfo separator("", 0, ui::MF_SEPARATOR);
        popup.addItem(separator);
        MenuInfo all(zoq::platform::resourceString(kShowAllText), kShowAll, 0);
        popup.addItem(all);
        if (viewBy != nullptr) {
            viewBy->addChoice(popup);
        }
        filtered = true;
    }
    MenuInfo sorts(zoq::platform::resourceString(kSortMenu), 0, ui::MF_POPUP);
    bool sortable = false;
    const int columns = std::min(m_pList->getColumnCount(), kSortCapacity);
    for (int j = 0; j < columns; ++j) {
        const CColumnHandler* handler = m_pList->GetColumnHandler(j);
        if (handler == nullptr || handler->GetSortFlags() == 0) {
            continue;
        }
        // Here the command follows the column number, gaps included, because OnSortColumn uses the
        // offset directly as the column.
        MenuInfo item(m_pList->getColumnHeading(j), kFirstSort + static_cast<unsigned>(j), 0);
        sorts.addItem(item);
        sortable = true;
    }
    if (sortable && viewBy != nullptr) {
        // The separator is needed only when the filter popup stands above the sort popup.
        if (filtered) {
            viewBy->addChoice(MenuInfo("", 0, ui::MF_SEPARATOR));
        }
        viewBy->addChoice(sorts);
    }
    if (record == nullptr) {
        return;
    }
    std::vector<std::string> selected;
    std::vector<std::string> all;
    const int actions = std::min(record->GetActionCount(), kActionCapacity);
    for (int i = 0; i < actions; ++i) {
        std::unique_ptr<CQVLabelAction> action(record->GetAction(i));
        const auto text = [](const char* caption) { return caption != nullptr ? caption : ""; };
        selected.emplace_back(action ? text(action->GetCaption()) : "");
        all.emplace_back(action ? text(action->GetDescription()) : "");
        // A null action is stored too, with two empty captions. That keeps the index equal to the
        // command's offset, and MenuItems leaves out the empty captions.
        m_actions.push_back(std::move(action));
    }
    m_pList->SetRButtonHandler(
        std::make_unique<CSearchRButtonHandler>(this, std::move(selected), std::move(all)));
}

CSearchRButtonHandler::CSearchRButtonHandler(QWidget* frame, std::vector<std::string> selected,
                                             std::vector<std::string> all)
    : m_pFrame(frame), m_selected(std::move(selected)), m_all(std::move(all)) {}

// Lists the actions on selected rows, then those on all rows, skipping empty captions while
// keeping each action's own number. Command 0 marks a separator, added only between two non-empty
// groups. With selected {"A", ""} and all {"B", "C"} the result is A at kFirstSelectedAction, the
// separator, then B and C at kFirstAllAction and kFirstAllAction + 1.
std::vector<std::pair<unsigned, std::string>> CSearchRButtonHandler::MenuItems() const {
    std::vector<std::pair<unsigned, std::string>> items;
    for (std::size_t i = 0; i < m_selected.size(); ++i) {
        if (!m_selected[i].empty()) {
            items.emplace_back(CSearchFrame::kFirstSelectedAction + i, m_selected[i]);
        }
    }
    const bool any = !items.empty();
    bool separated = false;
    for (std::size_t i = 0; i < m_all.size(); ++i) {
        if (m_all[i].empty()) {
            continue;
        }
        if (any && !separated) {
            items.emplace_back(0, "");
            separated = true;
        }
        items.emplace_back(CSearchFrame::kFirstAllAction + i, m_all[i]);
    }
    return items;
}

void CSearchRButtonHandler::OnRButtonClick(QPoint screenPoint) {
    const auto items = MenuItems();
    if (items.empty()) {
        return;
    }
    ui::Menu menu;
    for (const auto& [command, caption] : items) {
        if (command == 0) {
            menu.appendSeparator();
        } else {
            menu.appendItem(0, command, caption);
        }
    }
    // The frame is the menu's owner, and its constructor registers the handlers for these
    // commands.
    menu.track(ui::TPM_RIGHTBUTTON, screenPoint, m_pFrame);
}

// --- list notifications ----------------------------------------------------------------

void CSearchFrame::OnUpdateList(ui::View*, long, ui::Object*) {
    SearchList* results = GetSearchList();
    if (m_pList == nullptr || results == nullptr) {
        return;
    }
    SetItemCount(ui::LVSICF_NOINVALIDATEALL | ui::LVSICF_NOSCROLL);
    const int editRow = m_pList->GetEditItem();
    const std::vector<int> before = m_pList->selectedRows();
    std::set<int> stale(before.begin(), before.end());
    // Selecting rows tells OnSelectionChanged, which refills the selection.
    const std::vector<Entry> selection = m_selection;
    for (const Entry& entry : selection) {
        const int row = results->indexOfEntry(entry);
        if (selection.size() == 1) {
            // The entry keeps its place on screen.
            if (row >= 0 && !stale.empty()) {
                const int lowest = *stale.rbegin();
                // Scrolls by the distance the entry has moved. With rows 20 pixels high, a move
                // from row 4 to row 6 scrolls 40 pixels, which puts the entry where it was.
                m_pList->scrollList(
                    0, m_pList->getItemRect(row).top - m_pList->getItemRect(lowest).top);
            }
            // An open edit follows the entry to its new row, but only when a single entry was
            // selected.
            if (editRow >= 0 && row >= 0) {
                m_pList->SetEditItem(row);
            }
        }
        if (row < 0) {
            continue;
        }
        // erase answers 0 when the row was not selected before, and only then does its state have
        // to change.
        if (stale.erase(row) == 0) {
            m_pList->setItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        }
    }
    for (const int row : stale) {
        m_pList->setItemState(row, 0, ui::LVIS_SELECTED);
    }
    // The count was set without invalidating everything, so rows whose contents changed have to be
    // redrawn explicitly.
    m_pList->redrawItems(0, m_pList->getItemCount() - 1);
}

// Checks that the row still has an entry with an attribute. If the lookup throws or finds nothing,
// the results have changed under the list, and the row count is taken from them again.
void CSearchFrame::OnGetItem(int row) {
    SearchList* results = GetSearchList();
    if (results == nullptr || results->getAttributeTypes().empty()) {
        return;
    }
    bool vanished = false;
    try {
        const Entry entry = results->getResult(row);
        vanished = !entry || !entry->getAttribute();
    } catch (const Lumora::InkException&) {
        vanished = true;
    }
    // Done outside the try block, so that only failures of the lookup itself are swallowed.
    if (vanished) {
        SetItemCount(ui::LVSICF_NOINVALIDATEALL);
    }
}

// Remembers the selected entries themselves, which OnUpdateList later looks up again. Rows without
// an entry are skipped, so m_selection can be shorter than the list of selected rows.
void CSearchFrame::OnSelectionChanged() {
    SearchList* results = GetSearchList();
    if (m_pList == nullptr || results == nullptr || results->getAttributeTypes().empty()) {
        return;
    }
    m_selection.clear();
    for (const int row : m_pList->selectedRows()) {
        if (Entry entry = results->getResult(row)) {
            m_selection.push_back(std::move(entry));
        }
    }
}

// --- commands --------------------------------------------------------------------------

void CSearchFrame::OnSortColumn(unsigned command) {
    const int column = static_cast<int>(command - kFirstSort);
    if (m_pList == nullptr || column >= m_pList->getColumnCount()) {
        return;
    }
    const CColumnHandler* handler = m_pList->GetColumnHandler(column);
    if (handler != nullptr && handler->GetSortFlags() != 0) {
        m_pList->SortColumn(column);
    }
}

// Gives the label filter in force, or none. With m_bUnfiledOnly set the list holds it inside an
// UnfiledPagesFilter, put there by OnLabelFilter and OnShowAllEntries, so it has to be unwrapped
// first.
Handle<SearchList::Filter> CSearchFrame::CurrentFilter() const {
    SearchList* results = GetSearchList();
    if (results == nullptr) {
        return {};
    }
    return m_bUnfiledOnly ? UnfiledPagesFilter::unwrap(results->getExtraFilter())
                          : results->getExtraFilter();
}

void CSearchFrame::OnLabelFilter(unsigned command) {
    const std::size_t i = command - kFirstFilter;
    auto* doc = dynamic_cast<CScrivoDoc*>(document());
    if (i >= m_filters.size() || doc == nullptr || doc->GetSearchList() == nullptr) {
        return;
    }
    Handle<SearchList::Filter> filter(m_filters[i].second);
    if (m_bUnfiledOnly) {
        // The search list has one extra filter, so the limit to unfiled pages has to wrap the
        // label filter; setting the label filter alone would drop that limit.
        filter = Lumora::makeHandle<UnfiledPagesFilter>(doc->GetPadList(), filter);
    }
    doc->GetSearchList()->setExtraFilter(filter);
}

void CSearchFrame::OnShowAllEntries() {
    auto* doc = dynamic_cast<CScrivoDoc*>(document());
    if (doc == nullptr || doc->GetSearchList() == nullptr) {
        return;
    }
    Handle<SearchList::Filter> none;
    // Showing all entries removes the label filter only. An unfiled pages filter around an empty
    // one keeps the frame's own limit in place.
    if (m_bUnfiledOnly) {
        none = Lumora::makeHandle<UnfiledPagesFilter>(doc->GetPadList(), none);
    }
    doc->GetSearchList()->setExtraFilter(none);
}

// Runs one label action over the selected rows or over all rows. The action returns the changed
// attribute, and the change itself goes through the item's command history, so it can be undone.
void CSearchFrame::OnLabelAction(unsigned command) {
    const bool selectedOnly = command <= kLastSelectedAction;
    const std::size_t index = command - (selectedOnly ? kFirstSelectedAction : kFirstAllAction);
    CSearchView* view = SearchView();
    SearchList* results = GetSearchList();
    if (view == nullptr || m_pList == nullptr || results == nullptr || index >= m_actions.size() ||
        !m_actions[index] || !IsMainDocument()) {
        return;
    }
    // One undo step for the whole run; both are undone on every path.
    const CommandGroup group{CommandName("")};
    const PageLocator locator = results->getPageLocator();
    const UpdatesLocked locked(m_pList);
    std::vector<int> rows;
    if (selectedOnly) {
        rows = m_pList->selectedRows();
    } else {
        for (int row = 0; row < m_pList->getItemCount(); ++row) {
            rows.push_back(row);
        }
    }
    // All rows are resolved to entries and items before the first action runs, because a submitted
    // change can alter the results and shift the row numbers.
    std::vector<std::pair<Entry, Handle<DataModelItem>>> targets;
    targets.reserve(rows.size());
    for (const int row : rows) {
        targets.emplace_back(results->getResult(row), locator.getItem(row));
    }
    CQVLabelAction& action = *m_actions[index];
    for (const auto& [entry, item] : targets) {
        // A row without an item has no history to record the change in and is passed over, like a
        // row without an entry.
        CommandHistory* history = item ? item->getHistory() : nullptr;
        if (!entry || history == nullptr) {
            continue;
        }
        // A null second part means that the action leaves this entry as it is, so no command is
        // submitted for it.
        const Handle<Lumora::Attribute> after = action.Perform(entry).second;
        if (after) {
            history->submit(std::make_unique<AttributeChangeCommand>(
                nullptr, item, entry->getPage(), entry->getScribble(), entry->getAttribute(),
                after));
        }
    }
    // Refreshes the view once for the whole run, while painting of the list is still off. On
    // return `locked` is destroyed before `group`, so painting resumes first and the command group
    // closes last.
    view->onUpdate(nullptr, 0, nullptr);
}
