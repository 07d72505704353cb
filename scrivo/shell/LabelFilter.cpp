/*
 * Passes index entries through an optional entry filter and lets pages through unexamined. Two of
 * these filters are compared by their entry filters, not by their own identity, so separately made
 * ones can be equal.
 */
#include "scrivo/shell/LabelFilter.h"

LabelFilter::LabelFilter(Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter> entryFilter)
    : m_entryFilter(std::move(entryFilter)) {}

LabelFilter::~LabelFilter() = default;

bool LabelFilter::accepts(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) {
    return !m_entryFilter || m_entryFilter->accepts(entry);
}

bool LabelFilter::acceptPage(const Lumora::Handle<DataModelItem>&, std::int32_t) {
    return true;
}

bool LabelFilter::isSameFilter(const Lumora::Handle<SearchList::Filter>& other) {
    const auto* that = dynamic_cast<const LabelFilter*>(other.get());
    if (that == nullptr) {
        return false;
    }
    // isSameAs is reached only when both sides have an entry filter; one with and one without are
    // different.
    if (!m_entryFilter || !that->m_entryFilter) {
        return !m_entryFilter && !that->m_entryFilter;
    }
    return m_entryFilter->isSameAs(that->m_entryFilter);
}
