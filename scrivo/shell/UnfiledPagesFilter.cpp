/*
 * Decides whether a search hit or page is still unfiled by asking the pad that holds it. Both
 * checks run the inner filter first and consult the filed mark only when it accepts. Index entries
 * carry just a location, so their pad is looked up in the pad list, while acceptPage is handed the
 * item itself.
 */
#include "scrivo/shell/UnfiledPagesFilter.h"

#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloPad.h"

UnfiledPagesFilter::UnfiledPagesFilter(PadList* padList, Lumora::Handle<SearchList::Filter> inner)
    : m_pPadList(padList), m_inner(std::move(inner)) {}

UnfiledPagesFilter::~UnfiledPagesFilter() = default;

bool UnfiledPagesFilter::accepts(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) {
    if (!entry) {
        return false;
    }
    if (m_inner && !m_inner->accepts(entry)) {
        return false;
    }
    // Without a pad list no filed mark can be looked up, so the inner filter's answer stands.
    if (m_pPadList == nullptr) {
        return true;
    }
    const Lumora::Handle<ArchivePad> pad = m_pPadList->findPadByLocation(entry->getLocationName());
    auto* scrivello = dynamic_cast<ScrivelloPad*>(pad.get());
    // A location with no pad, or with another kind of pad, has no filed marks here and passes.
    return scrivello == nullptr || !scrivello->isPageFiled(entry->getPageNumber());
}

bool UnfiledPagesFilter::acceptPage(const Lumora::Handle<DataModelItem>& item,
                                    std::int32_t pageIndex) {
    if (m_inner && !m_inner->acceptPage(item, pageIndex)) {
        return false;
    }
    auto* scrivello = dynamic_cast<ScrivelloPad*>(item.get());
    return scrivello == nullptr || !scrivello->isPageFiled(pageIndex);
}

bool UnfiledPagesFilter::isSameFilter(const Lumora::Handle<SearchList::Filter>& other) {
    const auto* that = dynamic_cast<const UnfiledPagesFilter*>(other.get());
    if (that == nullptr) {
        return false;
    }
    // When either side has no inner filter, the two match only if both have none; past this point
    // both handles can be used.
    if (!m_inner || !that->m_inner) {
        return !m_inner && !that->m_inner;
    }
    return m_inner->isSameFilter(that->m_inner);
}

Lumora::Handle<SearchList::Filter> UnfiledPagesFilter::unwrap(
    const Lumora::Handle<SearchList::Filter>& filter) {
    // Removes one layer only; a null filter fails the cast and comes back as null.
    if (const auto* unfiled = dynamic_cast<const UnfiledPagesFilter*>(filter.get())) {
        return unfiled->m_inner;
    }
    return filter;
}
