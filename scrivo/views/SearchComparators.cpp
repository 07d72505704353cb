/*
 * Gives the search list its orders as signed results. Label searches go through operator(), which
 * hands both entries to a wrapped comparator; page searches go through comparePages, which looks
 * at notebook names and page indexes, at creation dates, or at nothing. Missing items and
 * unreadable pages get fallback values, so they can still be placed.
 */
#include "scrivo/views/SearchComparators.h"

#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/notebook/TextHelpers.h"

namespace {

// -1, 0 or 1 by sign alone: times are 64-bit and never subtracted into an int.
template <class T>
int order(const T& a, const T& b) {
    // Two times 4294967296 apart would differ by 0 once cut to 32 bits and so seem equal. Needing
    // just operator<, this serves strings as well.
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::string nameOf(const Lumora::Handle<DataModelItem>& item) {
    return item ? item->getName() : std::string();
}

// A page that cannot be read sorts as undated.
std::int64_t createDateOf(const Lumora::Handle<DataModelItem>& item, std::int32_t page) {
    // A missing item gets the same date as an unreadable page, which puts both after pages with
    // later dates.
    if (!item) {
        return 0;
    }
    try {
        return item->getPageSet().pageAt(page).getCreateDate();
    } catch (const Lumora::Exception&) {
        return 0;
    }
}

}  // namespace

EntryOnlyComparator::EntryOnlyComparator(
    Lumora::Handle<Lumora::OrderedScribbleAttributeList::Comparator> inner)
    : m_inner(std::move(inner)) {}

EntryOnlyComparator::~EntryOnlyComparator() = default;

int EntryOnlyComparator::operator()(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& a,
                                    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& b) {
    return m_inner ? (*m_inner)(a, b) : 0;
}

int EntryOnlyComparator::comparePages(const Lumora::Handle<DataModelItem>&, std::int32_t,
                                      const Lumora::Handle<DataModelItem>&, std::int32_t) {
    // Calling each pair equal keeps the found order as long as the sort is stable.
    return 0;
}

SearchLocationComparator::SearchLocationComparator()
    : m_inner(Lumora::makeHandle<Lumora::ScribbleAttributeLocationComparator>()) {}

SearchLocationComparator::~SearchLocationComparator() = default;

int SearchLocationComparator::operator()(
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& a,
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& b) {
    // Needs no null check, unlike EntryOnlyComparator, because the constructor makes the inner
    // comparator itself.
    return (*m_inner)(a, b);
}

int SearchLocationComparator::comparePages(const Lumora::Handle<DataModelItem>& itemA,
                                           std::int32_t pageA,
                                           const Lumora::Handle<DataModelItem>& itemB,
                                           std::int32_t pageB) {
    const std::string a = nameOf(itemA);
    const std::string b = nameOf(itemB);
    if (const int folded = stringCompareNoCase(a, b); folded != 0) {
        return folded;
    }
    // Settles names that differ just in case: "Notes" comes before "notes", as N has the lower
    // byte value, so the pages of the two do not mix.
    if (const int exact = order(a, b); exact != 0) {
        return exact;
    }
    return order(pageA, pageB);
}

SearchTimestampComparator::SearchTimestampComparator()
    : m_inner(Lumora::makeHandle<Lumora::ScribbleAttributeTimestampComparator>()) {}

SearchTimestampComparator::~SearchTimestampComparator() = default;

int SearchTimestampComparator::operator()(
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& a,
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& b) {
    return (*m_inner)(a, b);
}

// With dates 100 for A and 200 for B, the swapped arguments compare 200 with 100 and give 1, so A
// comes after B.
int SearchTimestampComparator::comparePages(const Lumora::Handle<DataModelItem>& itemA,
                                            std::int32_t pageA,
                                            const Lumora::Handle<DataModelItem>& itemB,
                                            std::int32_t pageB) {
    // Newest first: the later page orders before the earlier one.
    return order(createDateOf(itemB, pageB), createDateOf(itemA, pageA));
}
