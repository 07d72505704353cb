#pragma once

#include <cstdint>
#include <string_view>

#include "scrivo/search/AttributeSearchListFilter.h"

// The search filter with a date range: entries by their time, pages by their
// creation time. A date of 0 is no bound; both bounds are inclusive.
class DatedSearchListFilter : public AttributeSearchListFilter {
public:
    DatedSearchListFilter(Lumora::Handle<SearchList::Filter> extraFilter,
                          SearchList::AttributeTypeMap attributeTypes, std::string_view searchText,
                          std::int64_t startDate, std::int64_t endDate);
    ~DatedSearchListFilter() override;

    bool accepts(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) override;
    bool acceptPage(const Lumora::Handle<DataModelItem>& item, std::int32_t pageIndex) override;
    bool isSameFilter(const Lumora::Handle<SearchList::Filter>& other) override;

    std::int64_t getStartDate() const { return startDate_; }
    std::int64_t getEndDate() const { return endDate_; }
    bool isWithinDates(std::int64_t time) const;

private:
    std::int64_t startDate_;
    std::int64_t endDate_;
};
