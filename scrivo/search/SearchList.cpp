/*
 * Runs a search over notebooks and pads and keeps its results current. The criteria select the
 * items, and the label types then select the kind of search: with types, an ordered list of label
 * entries is built over the joined indexes; without them, the pages themselves are tested and
 * sorted here. Either way a page map and a page set are filled side by side, so a position means
 * the same page in both. Changes in the label list drop these two, and the getters build them
 * again, while changes among the folders and pads gather or rebuild the results at once.
 */
#include "scrivo/search/SearchList.h"

#include <algorithm>
#include <exception>
#include <set>
#include <unordered_set>

#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/TokenIndex.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/pad/PadPage.h"
#include "scrivo/search/AttributeSearchListFilter.h"
#include "scrivo/search/DatedSearchListFilter.h"

namespace {

// Maps each type to its place in the criteria. A repeated type keeps its first place: A, B, A
// gives A 0 and B 1.
SearchList::AttributeTypeMap makeTypeMap(const std::vector<std::string>& attributeTypes) {
    SearchList::AttributeTypeMap types;
    for (std::size_t i = 0; i < attributeTypes.size(); ++i) {
        types.emplace(attributeTypes[i], static_cast<std::int32_t>(i));
    }
    return types;
}

Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> locationComparator() {
    return Lumora::makeHandle<Lumora::ScribbleAttributeLocationComparator>();
}

// One label index over the indexes of the notebooks; a notebook whose index
// cannot be read is left out.
Lumora::ScribbleAttributeIndex joinIndexes(
    const std::vector<Lumora::Handle<DataModelItem>>& items) {
    std::vector<Lumora::ScribbleAttributeIndex> indexes;
    indexes.reserve(items.size());
    for (const Lumora::Handle<DataModelItem>& item : items) {
        try {
            // The items come from collectItems, which lets no empty handle in, so none is tested
            // for here.
            indexes.push_back(item->getIndex());
        } catch (const std::exception&) {
        }
    }
    return Lumora::ScribbleAttributeIndex(indexes);
}

}  // namespace

// Any change of the ordered result list invalidates the result pages; they are
// built again on the next access, so a burst of changes costs one rebuild.
class SearchList::SearchListOSALListener : public Lumora::OrderedScribbleAttributeListListener {
public:
    explicit SearchListOSALListener(SearchList* owner) : owner_(owner) {}
    // Called when the owner is destroyed. The listener is held by handle and may outlive the
    // owner, and later events then find a null pointer and do nothing.
    void detach() { owner_ = nullptr; }

    void updateEntryInserted(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>&) override {
        drop();
    }
    void updateEntryRemoved(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>&,
                            std::int32_t) override {
        drop();
    }
    void updateEntryChanged(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>&,
                            std::int32_t) override {
        drop();
    }
    void updateOrder() override { drop(); }

private:
    // Private, so that the object cannot be put on the stack or deleted directly by other code.
    ~SearchListOSALListener() override = default;

    void drop() {
        if (owner_) {
            owner_->dropPageMap();
        }
    }

    SearchList* owner_;
};

SearchList::Filter::~Filter() = default;

SearchList::Comparator::~Comparator() = default;

// The folder and pad lists must outlive this object, whose destructor unregisters from them. The
// page map starts present but empty, so getters called before any criteria are set have nothing to
// build.
SearchList::SearchList(FolderList& folders, PadList& pads)
    : folders_(folders),
      pads_(pads),
      resultListListener_(Lumora::makeHandle<SearchListOSALListener>(this)),
      pageMap_(Lumora::makeHandle<PageLocator::PageMap>()) {
    folders_.addListener(this);
    pads_.addListener(this);
}

SearchList::~SearchList() {
    folders_.removeListener(this);
    pads_.removeListener(this);
    // The list lets go of the listener first; detaching it afterwards covers any handle to it that
    // is still held elsewhere.
    clearResults();
    resultListListener_->detach();
}

template <class F>
void SearchList::tell(F&& call) const {
    // Works on a copy, so a callback may add or remove listeners without disturbing the loop. One
    // removed during the round can still be called from the copy and must stay alive until the
    // round ends.
    const std::vector<SearchListListener*> listeners = listeners_;
    for (SearchListListener* listener : listeners) {
        call(*listener);
    }
}

std::size_t SearchList::addListener(SearchListListener* listener) {
    listeners_.push_back(listener);
    return listeners_.size();
}

void SearchList::removeListener(SearchListListener* listener) {
    // Erases every occurrence, so one call undoes several additions of the same listener.
    std::erase(listeners_, listener);
}

void SearchList::setCriteria(const std::vector<std::string>& locations, std::int64_t startDate,
                             std::int64_t endDate, const std::vector<std::string>& attributeTypes,
                             const std::string& searchText,
                             const Lumora::Handle<Filter>& extraFilter, std::uint32_t scope) {
    locations_ = locations;
    startDate_ = startDate;
    endDate_ = endDate;
    attributeTypes_ = makeTypeMap(attributeTypes);
    searchText_ = searchText;
    extraFilter_ = extraFilter;
    scope_ = scope;
    // The items must be gathered before the rebuild, which reads items_ and locationMap_. The true
    // below tells listeners that the criteria themselves are new; the other rebuilds pass false.
    collectItems(locations_, scope_, items_, locationMap_);
    rebuildResults(true);
}

void SearchList::setExtraFilter(const Lumora::Handle<Filter>& extraFilter) {
    // The extra filter does not affect which items are searched, so they are not gathered again.
    extraFilter_ = extraFilter;
    rebuildResults(false);
}

std::vector<std::string> SearchList::getAttributeTypes() const {
    std::vector<std::string> keys;
    keys.reserve(attributeTypes_.size());
    // The keys come in the map's own order, which need not be the order the criteria gave them in.
    for (const auto& [key, position] : attributeTypes_) {
        keys.push_back(key);
    }
    return keys;
}

// Pads come first, so that a pad's location text keeps a folder or notebook
// file of that name out. A notebook is taken once, however it is named.
void SearchList::collectItems(const std::vector<std::string>& locations, std::uint32_t scope,
                              Items& items, LocationMap& locationMap) const {
    items.clear();
    locationMap.clear();
    // Taken ones by identity: a search over every pad meets each once, and a
    // walk of the items for each made it grow with the square of the pads.
    std::unordered_set<const DataModelItem*> taken;
    // Adds an item unless it is empty or already taken. If two different items share a location
    // text, both are searched, but emplace leaves the first one in the map.
    const auto take = [&](const Lumora::Handle<DataModelItem>& item) {
        if (!item || !taken.insert(item.get()).second) {
            return;
        }
        items.push_back(item);
        locationMap.emplace(item->getLocation(), item);
    };

    // With all pads in scope the named locations are not looked up among the pads, and the live
    // pad flag is not consulted.
    if (scope & kAllPads) {
        for (Lumora::Handle<ArchivePad> pad = pads_.getFirstPad(); pad; pad = pad->getNext()) {
            take(pad);
        }
    } else {
        for (const std::string& location : locations) {
            // Skips a location that is named twice.
            if (!locationMap.contains(location)) {
                take(pads_.findPad(location));
            }
        }
        if (scope & kLivePad) {
            const Lumora::Handle<ArchivePad> live = pads_.getLivePad();
            if (live && !locationMap.contains(live->getName())) {
                take(live);
            }
        }
    }

    if (scope & kAllFolders) {
        for (FolderList::Iterator it = folders_.getFolderIterator(); !it.atEnd(); it.next()) {
            take(it.get());
        }
        for (FolderList::Iterator it = folders_.getFileIterator(); !it.atEnd(); it.next()) {
            take(it.get());
        }
    } else {
        for (const std::string& location : locations) {
            // A location that a pad has already taken is not looked up among the folders. One that
            // is unknown there as well is passed over without an error.
            if (locationMap.contains(location)) {
                continue;
            }
            if (const FolderList::Iterator it = folders_.find(location); !it.atEnd()) {
                take(it.get());
            }
        }
    }
}

Lumora::Handle<SearchList::Filter> SearchList::makeFilter(const AttributeTypeMap& types,
                                                          const std::string& searchText,
                                                          const Lumora::Handle<Filter>& extraFilter,
                                                          std::int64_t startDate,
                                                          std::int64_t endDate) {
    // One bound is enough for the dated filter: start 0 and end 500 uses it, with no lower limit.
    // When both are 0 the plain filter does the same work without reading dates.
    if (startDate != 0 || endDate != 0) {
        return Lumora::makeHandle<DatedSearchListFilter>(extraFilter, types, searchText, startDate,
                                                         endDate);
    }
    return Lumora::makeHandle<AttributeSearchListFilter>(extraFilter, types, searchText);
}

void SearchList::gatherAndRebuild() {
    collectItems(locations_, scope_, items_, locationMap_);
    rebuildResults(false);
}

void SearchList::clearResults() {
    // The listener is removed before the list is destroyed, so nothing the list reports on its way
    // out reaches this object.
    if (resultList_) {
        resultList_->removeListener(resultListListener_);
        resultList_.reset();
    }
    pageMap_ = Lumora::Handle<PageLocator::PageMap>();
    resultPages_ = Lumora::PageSet();
}

// Throws the old results away and builds new ones from the stored criteria and the gathered items.
// Callers must have items_ up to date, since nothing is gathered here.
void SearchList::rebuildResults(bool criteriaSet) {
    clearResults();
    // No label types means a search for pages, which leaves resultList_ null. Other methods tell
    // the two kinds of search apart by that pointer.
    if (!attributeTypes_.empty()) {
        resultIndex_ = joinIndexes(items_);
        const Lumora::Handle<Filter> filter =
            makeFilter(attributeTypes_, searchText_, extraFilter_, startDate_, endDate_);
        const Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> comparator =
            comparator_
                ? Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator>(comparator_)
                : locationComparator();
        // A new list is ascending whatever the stored direction; the direction
        // is applied by the next change of order.
        resultList_ = std::make_unique<Lumora::OrderedScribbleAttributeList>(resultIndex_,
                                                                             comparator, filter);
        resultList_->addListener(resultListListener_);
        // No separate notice for the pages, because resultsChanged follows below.
        buildPageMap(false);
    } else {
        buildPageResults();
    }
    // The current position is kept where it still fits: with five results, 3 stays and 7 becomes
    // 0. It is a position, so another page may now stand there.
    if (currentPage_ < 0 || currentPage_ >= resultPageCount()) {
        currentPage_ = 0;
    }
    tell([&](SearchListListener& l) { l.resultsChanged(criteriaSet); });
}

// Built aside and put in place at the end: reading an entry's page may drop a
// stale entry from its index, and the list then reports the change while the
// map is being built.
void SearchList::buildPageMap(bool notify) const {
    auto map = Lumora::makeHandle<PageLocator::PageMap>();
    Lumora::PageSet pages;
    if (resultList_) {
        // Read once, so it can be too high if entries drop out during the loop; an empty entry
        // then ends it.
        const std::int32_t count = resultList_->size();
        try {
            for (std::int32_t i = 0; i < count; ++i) {
                const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> entry =
                    resultList_->elementAt(i);
                if (!entry) {
                    break;
                }
                const auto found = locationMap_.find(entry->getLocationName());
                // The page is read before the map or the page set grows. If the reading throws,
                // both still have the same length, and the rows placed so far are kept.
                const Lumora::Page page = entry->getPage();
                // An entry whose location is not in the map still gets a row, with an empty item,
                // so that the positions go on matching those of the list.
                map->insert(
                    i,
                    found != locationMap_.end() ? found->second : Lumora::Handle<DataModelItem>(),
                    entry->getPageNumber());
                pages.addPage(page);
            }
        } catch (const Lumora::ScribbleAttributeIndexException&) {
        }
    }
    pageMap_ = std::move(map);
    resultPages_ = pages;
    // Told only once both members are in place, so a listener that calls a getter from here does
    // not start another build.
    if (notify && resultList_) {
        tell([](SearchListListener& l) { l.pagesChanged(); });
    }
}

void SearchList::ensurePageMap() const {
    // An empty handle means the map was dropped; a map without rows counts as built. Since
    // building here notifies, a plain getter can call the listeners. buildPageMap reads only the
    // label list, so page results have to be filled by buildPageResults instead.
    if (!pageMap_) {
        buildPageMap(true);
    }
}

void SearchList::dropPageMap() {
    pageMap_ = Lumora::Handle<PageLocator::PageMap>();
    resultPages_ = Lumora::PageSet();
}

// Fills the map and pages for a search without label types. The search text plays no part here,
// and the dates are tested directly because no filter from makeFilter is used. If an item throws,
// its remaining pages are skipped, those already added stay, and the next item is tried.
void SearchList::buildPageResults() {
    pageMap_ = Lumora::makeHandle<PageLocator::PageMap>();
    resultPages_ = Lumora::PageSet();
    for (const Lumora::Handle<DataModelItem>& item : items_) {
        try {
            const bool isPad = dynamic_cast<ArchivePad*>(item.get()) != nullptr;
            const Lumora::PageSet pageSet = item->getPageSet();
            const std::int32_t count = pageSet.pageCount();
            for (std::int32_t i = 0; i < count; ++i) {
                const Lumora::PadPage page(pageSet.pageAt(i));
                // A pad shows pages that are not in its pad file; they are
                // not the pad's own.
                if (isPad && page.getPageIndex() == -1) {
                    continue;
                }
                const std::int64_t created = page.getCreateDate();
                // The same inclusive bounds as in DatedSearchListFilter, where 0 is no bound: with
                // 100 and 200, pages created at 99 or 201 are left out.
                if ((startDate_ != 0 && created < startDate_) ||
                    (endDate_ != 0 && created > endDate_)) {
                    continue;
                }
                if (extraFilter_ && !extraFilter_->acceptPage(item, i)) {
                    continue;
                }
                addResultPage(item, i, page);
            }
        } catch (const std::exception&) {
        }
    }
}

// Bisects down to a few candidates, then scans, placing the page after those
// it equals so that equal pages keep the order they were found in.
void SearchList::addResultPage(const Lumora::Handle<DataModelItem>& item, std::int32_t pageIndex,
                               const Lumora::Page& page) {
    const std::int32_t count = pageMap_->size();
    // Without a comparator the pages stay in the order they were found, whatever the direction.
    if (!comparator_) {
        pageMap_->insert(count, item, pageIndex);
        resultPages_.addPage(page);
        return;
    }
    // True only if the new page belongs strictly before the row, in either direction; a tie gives
    // false, which sends the new page further down. The rows must have been placed under the same
    // comparator and direction, which is why a change of either builds the results anew.
    const auto goesBefore = [&](std::int32_t position) {
        const int order = comparator_->comparePages(item, pageIndex, pageMap_->getItem(position),
                                                    pageMap_->getPageIndex(position));
        return descending_ ? order > 0 : order < 0;
    };
    std::int32_t low = 0;
    std::int32_t high = count;
    // Rows before low are known not to follow the new page, and a row at high is known to follow
    // it. With 12 rows, a page that goes before row 6 but not before row 3 narrows 0-12 to 0-6 and
    // then 3-6, leaving rows 3, 4 and 5 to scan. A range above 5 shrinks on each turn, so the loop
    // ends.
    while (high - low > 5) {
        const std::int32_t middle = (low + high) / 2;
        if (goesBefore(middle)) {
            high = middle;
        } else {
            low = middle;
        }
    }
    std::int32_t position = low;
    while (position < high && !goesBefore(position)) {
        ++position;
    }
    // Both containers take the page at the same position, though they expect their arguments in a
    // different order.
    pageMap_->insert(position, item, pageIndex);
    resultPages_.insertPageAt(page, position);
}

// Does not build a dropped map. Code that calls this must first call ensurePageMap or have just
// built the results.
std::int32_t SearchList::resultPageCount() const {
    return resultPages_.pageCount();
}

void SearchList::setSortDescending(bool descending) {
    descending_ = descending;
    // The label list is sorted in place, while page results are collected again, because
    // addResultPage applies the direction as it inserts.
    if (resultList_) {
        if (descending) {
            resultList_->sortDescending();
        } else {
            resultList_->sortAscending();
        }
        // Sorting can drop the map through the list's listener. It is built again before
        // orderChanged goes out, and without a notice of its own.
        buildPageMap(false);
    } else {
        buildPageResults();
    }
    tell([](SearchListListener& l) { l.orderChanged(); });
}

void SearchList::setComparator(const Lumora::Handle<Comparator>& comparator, bool descending) {
    // Stored before anything is built, as addResultPage reads both members. An empty comparator
    // means order by location for labels and the order found for pages.
    comparator_ = comparator;
    descending_ = descending;
    if (resultList_) {
        // The list expects an ascending flag, hence the negated argument.
        resultList_->setComparator(
            comparator
                ? Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator>(comparator)
                : locationComparator(),
            !descending);
        buildPageMap(false);
    } else {
        buildPageResults();
    }
    tell([](SearchListListener& l) { l.orderChanged(); });
}

std::int32_t SearchList::getResultCount() const {
    // Comes before the size is read, because building the map can remove stale entries from the
    // list and so change the count.
    ensurePageMap();
    return resultList_ ? resultList_->size() : resultPageCount();
}

Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> SearchList::getResult(
    std::int32_t position) const {
    ensurePageMap();
    // Page results have no label entry, so they give an empty handle for any position.
    return resultList_ ? resultList_->elementAt(position)
                       : Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>();
}

std::int32_t SearchList::indexOfEntry(
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) const {
    ensurePageMap();
    // Gives -1 for an empty entry and for page results.
    return resultList_ && entry ? resultList_->indexOfSameEntry(entry) : -1;
}

Lumora::Page SearchList::getPage(std::int32_t position) const {
    ensurePageMap();
    // A position outside the results gives a letter-size page instead of an error; with five
    // results that starts at 5.
    if (position < 0 || position >= resultPageCount()) {
        return Lumora::Page(Lumora::PageSize::_letterSize, 0);
    }
    return resultPages_.pageAt(position);
}

Lumora::PageSet SearchList::getPageSet() const {
    ensurePageMap();
    return resultPages_;
}

PageLocator SearchList::getPageLocator() const {
    ensurePageMap();
    return PageLocator(pageMap_);
}

Lumora::ScribbleAttributeIndex SearchList::getIndex() const {
    ensurePageMap();
    return resultIndex_;
}

void SearchList::setCurrentPage(std::int32_t page) {
    ensurePageMap();
    // An invalid position becomes 0, also when there are no results, so 0 does not prove that a
    // page exists.
    currentPage_ = page < 0 || page >= resultPageCount() ? 0 : page;
}

// Collects the words found in matching labels, sorted and without repeats by way of the set. It
// works on local items and a local list, so the current results stay untouched. Without label
// types the filter accepts no entry and the answer is empty, unlike setCriteria, where that means
// a search for pages.
std::vector<std::string> SearchList::query(const std::vector<std::string>& locations,
                                           std::int64_t startDate, std::int64_t endDate,
                                           const std::vector<std::string>& attributeTypes,
                                           const Lumora::Handle<Filter>& extraFilter,
                                           std::uint32_t scope) const {
    Items items;
    LocationMap locationMap;
    collectItems(locations, scope, items, locationMap);
    // The empty search text lets entries through whatever their text is.
    const Lumora::Handle<Filter> filter =
        makeFilter(makeTypeMap(attributeTypes), std::string(), extraFilter, startDate, endDate);
    Lumora::OrderedScribbleAttributeList list(joinIndexes(items), locationComparator(), filter);

    std::set<std::string> words;
    const std::int32_t count = list.size();
    for (std::int32_t i = 0; i < count; ++i) {
        if (const auto entry = list.elementAt(i); entry) {
            for (std::string& word : Lumora::TokenIndex::tokensOf(entry->getText())) {
                words.insert(std::move(word));
            }
        }
    }
    return {words.begin(), words.end()};
}

void SearchList::padAdded(const Lumora::Handle<ArchivePad>&) {
    // A new pad matters here only if the search covers all pads.
    if (scope_ & kAllPads) {
        gatherAndRebuild();
    }
}

void SearchList::livePadChanged(const Lumora::Handle<ArchivePad>&) {
    if (scope_ & kLivePad) {
        gatherAndRebuild();
    }
}

// Which pad is active has no bearing on what collectItems gathers, so nothing is rebuilt.
void SearchList::activePadChanged(const Lumora::Handle<ArchivePad>&) {}

void SearchList::padChanged(const Lumora::Handle<ArchivePad>&) {
    // Done for any scope, without checking whether the pad is among the items.
    gatherAndRebuild();
}

void SearchList::padRemoved(const Lumora::Handle<ArchivePad>&) {
    if (scope_ & kAllPads) {
        gatherAndRebuild();
    }
}

void SearchList::folderAdded(const Lumora::Handle<ScrivelloFolder>&) {
    if (scope_ & kAllFolders) {
        gatherAndRebuild();
    }
}

void SearchList::folderRemoved(const Lumora::Handle<ScrivelloFolder>& folder) {
    // Takes the one item out instead of gathering everything again, whatever the scope.
    removeItem(folder);
}

void SearchList::folderRenamed(const Lumora::Handle<ScrivelloFolder>&, const std::string&) {}

void SearchList::fileAdded(const Lumora::Handle<ScrivelloFolder>&) {
    if (scope_ & kAllFolders) {
        gatherAndRebuild();
    }
}

void SearchList::fileRemoved(const Lumora::Handle<ScrivelloFolder>& file) {
    removeItem(file);
}

void SearchList::itemChanged(const Lumora::Handle<ScrivelloFolder>&, const std::string&) {}

void SearchList::activeItemChanged(const Lumora::Handle<DataModelItem>&) {}

void SearchList::removeItem(const Lumora::Handle<ScrivelloFolder>& item) {
    if (!item) {
        return;
    }
    const auto found = locationMap_.find(item->getName());
    // An item whose name is not in the map leaves the results as they are, and listeners are not
    // told.
    if (found == locationMap_.end()) {
        return;
    }
    // The name may key a pad gathered first; its results must still find it.
    const Lumora::Handle<DataModelItem> removed(item);
    if (found->second == removed) {
        locationMap_.erase(found);
    }
    // Needed even where the map entry stays with a pad, since both items were being searched.
    std::erase(items_, removed);
    rebuildResults(false);
}
