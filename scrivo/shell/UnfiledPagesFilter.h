#pragma once

#include <cstdint>

#include "scrivo/search/SearchList.h"

class PadList;

// Keeps what is not filed yet: an entry or page of a pad passes unless the
// pad marks its page filed; entries and pages of folders and notebook files
// always pass. An optional inner filter must accept as well.
class UnfiledPagesFilter : public SearchList::Filter {
public:
    // The pad list must outlive the filter.
    UnfiledPagesFilter(PadList* padList, Lumora::Handle<SearchList::Filter> inner);
    ~UnfiledPagesFilter() override;

    bool accepts(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) override;
    bool acceptPage(const Lumora::Handle<DataModelItem>& item, std::int32_t pageIndex) override;
    // Another unfiled-pages filter whose inner filter is the same (or which,
    // like this one, has none).
    bool isSameFilter(const Lumora::Handle<SearchList::Filter>& other) override;

    const Lumora::Handle<SearchList::Filter>& innerFilter() const { return m_inner; }

    // The filter inside `filter` when it is an unfiled-pages filter, else
    // `filter` itself: so that a search never wraps it twice.
    static Lumora::Handle<SearchList::Filter> unwrap(
        const Lumora::Handle<SearchList::Filter>& filter);

private:
    PadList* m_pPadList;
    Lumora::Handle<SearchList::Filter> m_inner;
};
