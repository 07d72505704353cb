/*
 * Decides whether a label entry or a page belongs in a search. The public accepts and acceptPage
 * only forward to two protected checks, so that a derived filter can reuse those checks and add
 * conditions of its own. Entries pass through the extra filter, the label types and the text in
 * that order, and the first refusal ends the test.
 */
#include "scrivo/search/AttributeSearchListFilter.h"

#include <typeinfo>

#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "scrivo/notebook/TextHelpers.h"

AttributeSearchListFilter::AttributeSearchListFilter(Lumora::Handle<SearchList::Filter> extraFilter,
                                                     SearchList::AttributeTypeMap attributeTypes,
                                                     std::string_view searchText)
    : extraFilter_(std::move(extraFilter)),
      attributeTypes_(std::move(attributeTypes)),
      searchText_(lowerCaseText(searchText)) {}

AttributeSearchListFilter::~AttributeSearchListFilter() = default;

bool AttributeSearchListFilter::accepts(
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) {
    return acceptsLabel(entry);
}

bool AttributeSearchListFilter::acceptPage(const Lumora::Handle<DataModelItem>& item,
                                           std::int32_t pageIndex) {
    return acceptsExtraPage(item, pageIndex);
}

bool AttributeSearchListFilter::acceptsLabel(
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>& entry) {
    if (!entry) {
        return false;
    }
    if (extraFilter_ && !extraFilter_->accepts(entry)) {
        return false;
    }
    const char* className = entry->getAttributeName();
    // The null test has to come first, because the lookup needs a string to search for.
    if (className == nullptr || !attributeTypes_.contains(className)) {
        return false;
    }
    if (searchText_.empty()) {
        return true;
    }
    // Both sides are lower case, and a match may lie inside a word: "list" is found in "Shopping
    // LISTS".
    return lowerCaseText(entry->getText()).find(searchText_) != std::string::npos;
}

bool AttributeSearchListFilter::acceptsExtraPage(const Lumora::Handle<DataModelItem>& item,
                                                 std::int32_t pageIndex) {
    return !extraFilter_ || extraFilter_->acceptPage(item, pageIndex);
}

bool AttributeSearchListFilter::isSameFilter(const Lumora::Handle<SearchList::Filter>& other) {
    if (!other) {
        return false;
    }
    const SearchList::Filter& base = *other;
    // The exact classes must agree, so a filter with dates never equals one without, whichever of
    // the two is asked. It also makes the cast below valid.
    if (typeid(base) != typeid(*this)) {
        return false;
    }
    const auto& that = static_cast<const AttributeSearchListFilter&>(base);
    // The maps are compared with their positions: types A, B and types B, A make different
    // filters.
    if (searchText_ != that.searchText_ || attributeTypes_ != that.attributeTypes_) {
        return false;
    }
    if (!extraFilter_ || !that.extraFilter_) {
        return !extraFilter_ && !that.extraFilter_;
    }
    return extraFilter_->isSameFilter(that.extraFilter_);
}
