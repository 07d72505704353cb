#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/attributes/OrderedScribbleAttributeList.h"
#include "lumcore/base/Handle.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexEntryFilter.h"
#include "lumcore/model/PageSet.h"
#include "scrivo/notebook/DataModelType.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/PageLocator.h"

namespace Lumora {
class Page;
class ScribbleAttributeIndexEntry;
}  // namespace Lumora

// Told, in the order of registration, when a search's results, their order or
// their pages change.
class SearchListListener {
public:
    virtual ~SearchListListener() = default;
    // `criteriaSet` is true when new criteria caused the change, false when the
    // results were rebuilt because a notebook or the extra filter changed.
    virtual void resultsChanged(bool criteriaSet) = 0;
    virtual void orderChanged() = 0;
    // The result pages were rebuilt after the results changed underneath.
    virtual void pagesChanged() = 0;
};

// The list behind the search views: the criteria of one search, the notebooks
// it covers (gathered from the folder and pad lists) and its results in order.
// A search by label types yields index entries, one per matching label; a
// search without types yields whole pages within the dates. Either way the
// results are also a page set with a locator, one page per result, built on the
// first access after each change.
class SearchList : public DataModelType, public PadListListener, public FolderListListener {
public:
    class Filter;
    class Comparator;

    // Label class key to its position in the list given to setCriteria.
    using AttributeTypeMap = std::map<std::string, std::int32_t>;

    // Scope bits.
    static constexpr std::uint32_t kAllPads = 1;
    static constexpr std::uint32_t kAllFolders = 2;
    static constexpr std::uint32_t kLivePad = 4;

    // Registers with both lists, which must outlive the search list.
    SearchList(FolderList& folders, PadList& pads);
    ~SearchList() override;
    SearchList(const SearchList&) = delete;
    SearchList& operator=(const SearchList&) = delete;

    // Dates are times as pages and entries carry them; 0 is no bound.
    void setCriteria(const std::vector<std::string>& locations, std::int64_t startDate,
                     std::int64_t endDate, const std::vector<std::string>& attributeTypes,
                     const std::string& searchText, const Lumora::Handle<Filter>& extraFilter,
                     std::uint32_t scope);
    void setExtraFilter(const Lumora::Handle<Filter>& extraFilter);
    void setComparator(const Lumora::Handle<Comparator>& comparator, bool descending);
    void setSortDescending(bool descending);

    std::vector<std::string> getLocations() const { return locations_; }
    std::uint32_t getScope() const { return scope_; }
    std::int64_t getStartDate() const { return startDate_; }
    std::int64_t getEndDate() const { return endDate_; }
    // The class keys in key order.
    std::vector<std::string> getAttributeTypes() const;
    const AttributeTypeMap& getAttributeTypeMap() const { return attributeTypes_; }
    std::string getSearchText() const { return searchText_; }
    Lumora::Handle<Filter> getExtraFilter() const { return extraFilter_; }
    Lumora::Handle<Comparator> getComparator() const { return comparator_; }
    bool isSortDescending() const { return descending_; }

    // The notebooks the search covers, in gathering order.
    const std::vector<Lumora::Handle<DataModelItem>>& getItems() const { return items_; }

    // The result accessors build the result pages first when a change dropped
    // them, telling the listeners pagesChanged.
    std::int32_t getResultCount() const;
    // Empty for a page search or a position outside the results.
    Lumora::Handle<Lumora::ScribbleAttributeIndexEntry> getResult(std::int32_t position) const;
    // -1 for a page search or an entry not among the results.
    std::int32_t indexOfEntry(
        const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) const;
    // A new empty letter-size page outside the results.
    Lumora::Page getPage(std::int32_t position) const;

    Lumora::PageSet getPageSet() const override;
    PageLocator getPageLocator() const override;
    // The joined index of the last search by label types.
    Lumora::ScribbleAttributeIndex getIndex() const override;
    std::int32_t getCurrentPage() const override { return currentPage_; }
    // A position outside the result pages stores 0.
    void setCurrentPage(std::int32_t page) override;

    // Answers the new number of registrations; a listener may be added twice
    // and then hears everything twice.
    std::size_t addListener(SearchListListener* listener);
    // Removes every registration of the listener.
    void removeListener(SearchListListener* listener);

    // The distinct words, in byte order, of the labels that such a search would
    // find (no search text); the list's own search is left alone.
    std::vector<std::string> query(const std::vector<std::string>& locations,
                                   std::int64_t startDate, std::int64_t endDate,
                                   const std::vector<std::string>& attributeTypes,
                                   const Lumora::Handle<Filter>& extraFilter,
                                   std::uint32_t scope) const;

    void padAdded(const Lumora::Handle<ArchivePad>& pad) override;
    void livePadChanged(const Lumora::Handle<ArchivePad>& pad) override;
    void activePadChanged(const Lumora::Handle<ArchivePad>& pad) override;
    void padChanged(const Lumora::Handle<ArchivePad>& pad) override;
    void padRemoved(const Lumora::Handle<ArchivePad>& pad) override;

    void folderAdded(const Lumora::Handle<ScrivelloFolder>& folder) override;
    void folderRemoved(const Lumora::Handle<ScrivelloFolder>& folder) override;
    void folderRenamed(const Lumora::Handle<ScrivelloFolder>& folder,
                       const std::string& oldName) override;
    void fileAdded(const Lumora::Handle<ScrivelloFolder>& file) override;
    void fileRemoved(const Lumora::Handle<ScrivelloFolder>& file) override;
    void itemChanged(const Lumora::Handle<ScrivelloFolder>& item, const std::string& name) override;
    void activeItemChanged(const Lumora::Handle<DataModelItem>& item) override;

private:
    class SearchListOSALListener;
    using Items = std::vector<Lumora::Handle<DataModelItem>>;
    using LocationMap = std::map<std::string, Lumora::Handle<DataModelItem>>;

    void collectItems(const std::vector<std::string>& locations, std::uint32_t scope, Items& items,
                      LocationMap& locationMap) const;
    void gatherAndRebuild();
    void rebuildResults(bool criteriaSet);
    void clearResults();
    void removeItem(const Lumora::Handle<ScrivelloFolder>& item);
    static Lumora::Handle<Filter> makeFilter(const AttributeTypeMap& types,
                                             const std::string& searchText,
                                             const Lumora::Handle<Filter>& extraFilter,
                                             std::int64_t startDate, std::int64_t endDate);
    void buildPageMap(bool notify) const;
    void ensurePageMap() const;
    void dropPageMap();
    void buildPageResults();
    void addResultPage(const Lumora::Handle<DataModelItem>& item, std::int32_t pageIndex,
                       const Lumora::Page& page);
    std::int32_t resultPageCount() const;
    template <class F>
    void tell(F&& call) const;

    FolderList& folders_;
    PadList& pads_;

    std::vector<std::string> locations_;
    std::int64_t startDate_ = 0;
    std::int64_t endDate_ = 0;
    AttributeTypeMap attributeTypes_;
    std::string searchText_;
    Lumora::Handle<Filter> extraFilter_;
    std::uint32_t scope_ = 0;

    Items items_;
    LocationMap locationMap_;

    Lumora::ScribbleAttributeIndex resultIndex_;
    std::unique_ptr<Lumora::OrderedScribbleAttributeList> resultList_;
    Lumora::Handle<SearchListOSALListener> resultListListener_;
    Lumora::Handle<Comparator> comparator_;
    bool descending_ = false;
    // The result pages, built lazily by the const accessors; no map while they
    // must be built again.
    mutable Lumora::Handle<PageLocator::PageMap> pageMap_;
    mutable Lumora::PageSet resultPages_;
    std::int32_t currentPage_ = -1;

    std::vector<SearchListListener*> listeners_;
};

// Decides which entries and pages are a search's results. Filters are
// immutable once made and shared by handle.
class SearchList::Filter : public Lumora::ScribbleAttributeIndexEntryFilter {
public:
    ~Filter() override;

    // Whether page `pageIndex` of the notebook is a result of a page search.
    virtual bool acceptPage(const Lumora::Handle<DataModelItem>& item, std::int32_t pageIndex) = 0;
    // Whether the other filter selects the same results.
    virtual bool isSameFilter(const Lumora::Handle<Filter>& other) = 0;

protected:
    Filter() = default;
};

// Orders entries (through the ordered list's comparison) and pages.
class SearchList::Comparator : public Lumora::OrderedScribbleAttributeList::Comparator {
public:
    ~Comparator() override;

    // Below 0 when page A comes first, 0 when they are equal.
    virtual int comparePages(const Lumora::Handle<DataModelItem>& itemA, std::int32_t pageA,
                             const Lumora::Handle<DataModelItem>& itemB, std::int32_t pageB) = 0;

protected:
    Comparator() = default;
};
