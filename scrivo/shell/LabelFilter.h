#pragma once

#include <cstdint>

#include "scrivo/search/SearchList.h"

// A label record's own filter (a plug-in's entry filter, say "not done") as a
// search filter. Without an entry filter every entry passes; pages always do.
class LabelFilter : public SearchList::Filter {
public:
    explicit LabelFilter(Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter> entryFilter);
    ~LabelFilter() override;

    bool accepts(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) override;
    bool acceptPage(const Lumora::Handle<DataModelItem>& item, std::int32_t pageIndex) override;
    // Another label filter whose entry filter is the same (or which, like
    // this one, has none).
    bool isSameFilter(const Lumora::Handle<SearchList::Filter>& other) override;

private:
    Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter> m_entryFilter;
};
