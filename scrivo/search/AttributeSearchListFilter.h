#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scrivo/search/SearchList.h"

// The filter a search by label types builds from its criteria: an entry is a
// result when the extra filter (if any) accepts it, its label class is one of
// the types and its text contains the search text, regardless of case.
class AttributeSearchListFilter : public SearchList::Filter {
public:
    // The search text is lower-cased here, once.
    AttributeSearchListFilter(Lumora::Handle<SearchList::Filter> extraFilter,
                              SearchList::AttributeTypeMap attributeTypes,
                              std::string_view searchText);
    ~AttributeSearchListFilter() override;

    bool accepts(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) override;
    bool acceptPage(const Lumora::Handle<DataModelItem>& item, std::int32_t pageIndex) override;
    // The same class, search text, types with their positions, and extra
    // filters that are the same (or both absent).
    bool isSameFilter(const Lumora::Handle<SearchList::Filter>& other) override;

    const Lumora::Handle<SearchList::Filter>& getExtraFilter() const { return extraFilter_; }
    const SearchList::AttributeTypeMap& getAttributeTypes() const { return attributeTypes_; }
    // Lower case.
    const std::string& getSearchText() const { return searchText_; }

protected:
    // What both filters ask of an entry before any date.
    bool acceptsLabel(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry);
    bool acceptsExtraPage(const Lumora::Handle<DataModelItem>& item, std::int32_t pageIndex);

private:
    Lumora::Handle<SearchList::Filter> extraFilter_;
    SearchList::AttributeTypeMap attributeTypes_;
    std::string searchText_;
};
