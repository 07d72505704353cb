/*
 * Answers from the page map when there is one, otherwise from the single notebook, so a locator
 * with neither gives empty items and locations.
 */
#include "scrivo/notebook/PageLocator.h"

#include <stdexcept>

Lumora::Handle<DataModelItem> PageLocator::PageMap::getItem(std::int32_t position) const {
    return contains(position) ? entries_[position].item : Lumora::Handle<DataModelItem>();
}

std::int32_t PageLocator::PageMap::getPageIndex(std::int32_t position) const {
    return contains(position) ? entries_[position].pageIndex : -1;
}

std::string PageLocator::PageMap::getLocation(std::int32_t position) const {
    // The range test comes first because it guards the indexing after it.
    if (!contains(position) || !entries_[position].item) {
        return {};
    }
    return entries_[position].item->getLocation();
}

void PageLocator::PageMap::insert(std::int32_t position, Lumora::Handle<DataModelItem> item,
                                  std::int32_t pageIndex) {
    if (position < 0 || position > size()) {
        throw std::out_of_range("PageLocator::PageMap::insert(): position outside the map");
    }
    // Later entries move up by one: inserting at 1 of 3 turns positions 1 and 2 into 2 and 3,
    // while inserting at 3 appends.
    entries_.insert(entries_.begin() + position, Entry{std::move(item), pageIndex});
}

Lumora::Handle<DataModelItem> PageLocator::getItem(std::int32_t position) const {
    return map_ ? map_->getItem(position) : item_;
}

std::int32_t PageLocator::getPageNumber(std::int32_t position) const {
    // Without a map the position comes back unchecked, even a negative one.
    return map_ ? map_->getPageIndex(position) : position;
}

std::string PageLocator::getLocation(std::int32_t position) const {
    if (map_) {
        return map_->getLocation(position);
    }
    return item_ ? item_->getLocation() : std::string();
}
