/*
 * Adds a date range to the label filter. The inherited checks run first and the dates last, on the
 * entry's timestamp or the page's creation date. Two such filters are the same only when their
 * bounds agree as well.
 */
#include "scrivo/search/DatedSearchListFilter.h"

#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"

DatedSearchListFilter::DatedSearchListFilter(Lumora::Handle<SearchList::Filter> extraFilter,
                                             SearchList::AttributeTypeMap attributeTypes,
                                             std::string_view searchText, std::int64_t startDate,
                                             std::int64_t endDate)
    : AttributeSearchListFilter(std::move(extraFilter), std::move(attributeTypes), searchText),
      startDate_(startDate),
      endDate_(endDate) {}

DatedSearchListFilter::~DatedSearchListFilter() = default;

bool DatedSearchListFilter::isWithinDates(std::int64_t time) const {
    // With bounds 100 and 200, the times 100 and 200 pass while 99 and 201 do not. With bounds 100
    // and 0, any time from 100 on passes.
    if (startDate_ != 0 && time < startDate_) {
        return false;
    }
    return endDate_ == 0 || time <= endDate_;
}

bool DatedSearchListFilter::accepts(
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) {
    // acceptsLabel refuses an empty entry, so the timestamp is read from a real one.
    return acceptsLabel(entry) && isWithinDates(entry->getTimestamp());
}

bool DatedSearchListFilter::acceptPage(const Lumora::Handle<DataModelItem>& item,
                                       std::int32_t pageIndex) {
    if (!acceptsExtraPage(item, pageIndex) || !item) {
        return false;
    }
    // The index must be a position in the item's own page set.
    const Lumora::Page page = item->getPageSet().pageAt(pageIndex);
    return isWithinDates(page.getCreateDate());
}

bool DatedSearchListFilter::isSameFilter(const Lumora::Handle<SearchList::Filter>& other) {
    if (!AttributeSearchListFilter::isSameFilter(other)) {
        return false;
    }
    // The base check has established that the other filter exists and is of this very class, so
    // the cast holds.
    const auto& that = static_cast<const DatedSearchListFilter&>(*other);
    return startDate_ == that.startDate_ && endDate_ == that.endDate_;
}
