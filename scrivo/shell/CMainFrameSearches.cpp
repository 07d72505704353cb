// The main frame's ready-made searches: the unfiled pages of the live pad and
// the notebooks, and one search per label record of every label type.
#include <cstring>

#include "platform/resources/ResourceLibrary.h"
#include "profile/labels/CQVLabel.h"
#include "scrivo/notebook/CQVLabelAttributeManager.h"
#include "scrivo/shell/CMainFrame.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/LabelFilter.h"
#include "scrivo/shell/UnfiledPagesFilter.h"
#include "scrivo/uimodel/SearchUIEntity.h"
#include "scrivo/uimodel/UIModel.h"

namespace {

// Only the unfiled-pages search is shown through this fixed entity id; label searches take theirs
// from m_searchEntityByName.
constexpr long kSearchEntity = 204;
constexpr unsigned kUnfiledLocation = 2560;
constexpr std::uint32_t kUnfiledScope = SearchList::kAllFolders | SearchList::kLivePad;

// A label record found by its title, with the class key of its label type.
struct FoundRecord {
    CQVLabelRecord* record = nullptr;  // counted: released by the finder's caller
    std::string type;
};

// Walks the labels in proxy order and, within each, its record interfaces. The first exact,
// case-sensitive title match wins, so of two records with the same title the later one is not
// reached. No match gives a null record and an empty type.
FoundRecord findLabelRecord(const std::string& title) {
    const CQVLabelProxyArray labels;
    for (int i = 0; i < labels.GetSize(); ++i) {
        CQVLabel* label = labels.GetLabel(i);
        if (label == nullptr) {
            continue;
        }
        const int records = label->GetInterfaceCount(qvlabel::recordInterface);
        for (int r = 0; r < records; ++r) {
            CQVLInterface* found = label->GetInterface(qvlabel::recordInterface, r);
            // An interface of another class makes the cast null. Its name is then null too, so it
            // falls through to the Release below like a record with the wrong title.
            auto* record = dynamic_cast<CQVLabelRecord*>(found);
            const char* name = record != nullptr ? record->GetTitle() : nullptr;
            if (name != nullptr && title == name) {
                const char* type = label->GetAttributeClassName();
                // Returning here skips the Release, which hands the reference from GetInterface to
                // the caller. A null class name becomes an empty string, since std::string must
                // not be built from null.
                return {record, type != nullptr ? type : ""};
            }
            if (found != nullptr) {
                found->Release();
            }
        }
    }
    return {};
}

// The record's default filter as a search filter; empty when it names none.
Lumora::Handle<SearchList::Filter> defaultLabelFilter(CQVLabelRecord& record) {
    // The record option serves as an index into the record's filters. With three filters, 0 to 2
    // pick one, while -1 or 3 gives an empty handle.
    const int index = record.GetRecordOption();
    if (index < 0 || index >= record.GetFilterCount()) {
        return {};
    }
    CQVLabelFilter* filter = record.GetFilter(index);
    if (filter == nullptr) {
        return {};
    }
    // The inner filter is fetched while the reference from GetFilter is still held, so the Release
    // has to stay after this statement.
    Lumora::Handle<SearchList::Filter> wrapped(
        Lumora::makeHandle<LabelFilter>(filter->GetFilter()));
    filter->Release();
    return wrapped;
}

}  // namespace

// The flag makes this a one-time check: a list that is emptied later is not filled again by
// another call.
void CMainFrame::EnsureDefaultSearch() {
    if (m_bDefaultSearchReady) {
        return;
    }
    if (CScrivoDoc* document = ScrivoDocument()) {
        SearchList* list = document->GetSearchList();
        if (list != nullptr && list->getLocations().empty() && list->getScope() == 0) {
            // Reached only when the list has neither a location nor a scope. Dates and attribute
            // types already in the list are passed back to it, so they survive, unlike in the two
            // search commands below.
            list->setCriteria({zoq::platform::resourceString(kUnfiledLocation)},
                              list->getStartDate(), list->getEndDate(), list->getAttributeTypes(),
                              "",
                              Lumora::makeHandle<UnfiledPagesFilter>(
                                  document->GetPadList(), Lumora::Handle<SearchList::Filter>()),
                              kUnfiledScope);
        }
    }
    m_bDefaultSearchReady = true;
}

void CMainFrame::ShowSearchEntity(long entityId, unsigned commandId) {
    UIModel& model = UIModel::instance();
    const Lumora::Handle<UIEntity> entity = model.findEntity(entityId);
    // An unknown id and an entity of another class both end as null here, and then neither the
    // selection nor the active entity changes.
    auto* searches = dynamic_cast<SearchUIEntity*>(entity.get());
    if (searches == nullptr) {
        return;
    }
    // The selection comes before the activation, so whoever is told of the entity already finds
    // the new search selected in it.
    searches->selectSearch(int(commandId));
    if (model.getActiveEntity() == entity) {
        // Shown already: the views are told again so that they refresh.
        entityDeactivated(entity);
        entityActivated(entity);
    } else {
        model.setActiveEntity(entity);
    }
}

void CMainFrame::OnUnfiledPagesSearch() {
    EnsureDefaultSearch();
    CScrivoDoc* document = ScrivoDocument();
    SearchList* list = document != nullptr ? document->GetSearchList() : nullptr;
    // Only a label search is replaced; a search of the user's own stays.
    if (list != nullptr && list->getAttributeTypes().size() == 1) {
        // OnLabelSearch stores exactly one attribute type and this call stores none, which is how
        // the test above tells a label search. A list with no types or with two keeps its
        // criteria.
        list->setCriteria({zoq::platform::resourceString(kUnfiledLocation)}, 0, 0, {}, "",
                          Lumora::makeHandle<UnfiledPagesFilter>(
                              document->GetPadList(), Lumora::Handle<SearchList::Filter>()),
                          kUnfiledScope);
    }
    // The entity is shown even when the criteria were left alone, so the user's own search then
    // appears under it.
    ShowSearchEntity(kSearchEntity, kUnfiledSearch);
    SetCaption(zoq::platform::resourceString(kMainResource));
}

// Goes from command to name, from name to label record, and from the record to its type and
// default filter. A command without a name, or a name that no record bears, leaves the list and
// the views as they are. From the successful lookup on, the record's reference is held until the
// last line, so a new early return must release it as well.
void CMainFrame::OnLabelSearch(unsigned commandId) {
    EnsureDefaultSearch();
    const std::string name = SearchNameOfCommand(commandId);
    if (name.empty()) {
        return;
    }
    const FoundRecord found = findLabelRecord(name);
    if (found.record == nullptr) {
        return;
    }
    CScrivoDoc* document = ScrivoDocument();
    SearchList* list = document != nullptr ? document->GetSearchList() : nullptr;
    if (list != nullptr && list->getAttributeTypes() != std::vector<std::string>{found.type}) {
        // The label's default filter is nested inside the unfiled-pages filter. A record that
        // names no default passes an empty handle, just as the plain unfiled search does.
        list->setCriteria({zoq::platform::resourceString(kUnfiledLocation)}, 0, 0, {found.type}, "",
                          Lumora::makeHandle<UnfiledPagesFilter>(document->GetPadList(),
                                                                 defaultLabelFilter(*found.record)),
                          kUnfiledScope);
    }
    if (const auto entity = m_searchEntityByName.find(name); entity != m_searchEntityByName.end()) {
        ShowSearchEntity(entity->second, commandId);
    }
    SetCaption(zoq::platform::resourceString(kMainResource));
    // Balances the reference that findLabelRecord left with its caller; the filter above is built
    // from the record before this point.
    found.record->Release();
}
