#pragma once

#include <cstdint>

#include "lumcore/attributes/OrderedScribbleAttributeList.h"
#include "lumcore/base/Handle.h"
#include "scrivo/search/SearchList.h"

// The orders the result columns give the search list. Each wraps an entry
// comparator for label searches and adds its own page order for page
// searches.

// Orders entries by the wrapped comparator (all equal without one) and keeps
// pages in the order they were found.
class EntryOnlyComparator : public SearchList::Comparator {
public:
    explicit EntryOnlyComparator(
        Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> inner);
    ~EntryOnlyComparator() override;

    int operator()(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& a,
                   const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& b) override;
    int comparePages(const Lumora::Handle<DataModelItem>& itemA, std::int32_t pageA,
                     const Lumora::Handle<DataModelItem>& itemB, std::int32_t pageB) override;

private:
    Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> m_inner;
};

// By place: entries by location name, page and scribble; pages by notebook
// name (first without, then with regard to case), then page index.
class SearchLocationComparator : public SearchList::Comparator {
public:
    SearchLocationComparator();
    ~SearchLocationComparator() override;

    int operator()(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& a,
                   const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& b) override;
    int comparePages(const Lumora::Handle<DataModelItem>& itemA, std::int32_t pageA,
                     const Lumora::Handle<DataModelItem>& itemB, std::int32_t pageB) override;

private:
    Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> m_inner;
};

// By time, newest first: entries by their time stamps, pages by their
// creation dates.
class SearchTimestampComparator : public SearchList::Comparator {
public:
    SearchTimestampComparator();
    ~SearchTimestampComparator() override;

    int operator()(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& a,
                   const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& b) override;
    int comparePages(const Lumora::Handle<DataModelItem>& itemA, std::int32_t pageA,
                     const Lumora::Handle<DataModelItem>& itemB, std::int32_t pageB) override;

private:
    Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> m_inner;
};
