/*
 * Joins the label indexes of several page sets into one numbered sequence and walks it with an
 * optional filter. Constructors and assignment put pairs into map_ through store, which attaches
 * each value; replacement, assignment and the destructor detach what is let go, so the two kinds
 * of call stay in balance. Lookups run through map_ in name order and translate between a position
 * in one value and a position in the sequence. The enumeration keeps its own list of the values
 * and reads their entries step by step.
 */
#include "lumcore/index/ScribbleAttributeIndex.h"

#include <cstring>

#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/index/ScribbleAttributeIndexAttribute.h"
#include "lumcore/index/ScribbleAttributeIndexEntryFilter.h"
#include "lumcore/index/ScribbleAttributeIndexListener.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"

namespace Lumora {

ScribbleAttributeIndex::ScribbleAttributeIndex() = default;

ScribbleAttributeIndex::ScribbleAttributeIndex(PageSet& pageSet) {
    AttributeSet attributes = pageSet.getAttributes();
    Handle<ScribbleAttributeIndexAttribute> index(
        attributes.getAttributeOfClass(ScribbleAttributeIndexAttribute::className));
    if (!index) {
        index = makeHandle<ScribbleAttributeIndexAttribute>(pageSet);
        // Replaces a record of the class that could not be read as an index.
        attributes.setAttributeOfClass(index);
        // The changed attribute set is handed back to the page set, so that the new index becomes
        // part of it.
        pageSet.setAttributes(attributes);
    }
    store(LocationAttribute::getLocation(pageSet), Pair(index, pageSet));
}

// Takes the value as given: the page set's own attributes are neither searched nor changed.
ScribbleAttributeIndex::ScribbleAttributeIndex(PageSet& pageSet,
                                               const Handle<ScribbleAttributeIndexValue>& value) {
    store(LocationAttribute::getLocation(pageSet), Pair(value, pageSet));
}

ScribbleAttributeIndex::ScribbleAttributeIndex(const std::vector<ScribbleAttributeIndex>& indexes) {
    for (const ScribbleAttributeIndex& index : indexes) {
        for (const auto& [name, pair] : index.map_) {
            store(name, pair);
        }
    }
}

// A memberwise copy would leave the values attached once for two maps, while both destructors
// detach them.
ScribbleAttributeIndex::ScribbleAttributeIndex(const ScribbleAttributeIndex& other) {
    for (const auto& [name, pair] : other.map_) {
        store(name, pair);
    }
}

ScribbleAttributeIndex& ScribbleAttributeIndex::operator=(const ScribbleAttributeIndex& other) {
    // Without this check the swap would empty the source as well, and the index would end up with
    // no values.
    if (this == &other) {
        return *this;
    }
    // Attach the source's values before letting go of ours, so that a value
    // held by both is never detached on the way.
    std::map<std::string, Pair> old;
    old.swap(map_);
    for (const auto& [name, pair] : other.map_) {
        store(name, pair);
    }
    for (auto& [name, pair] : old) {
        pair.first->removeIndex();
    }
    return *this;
}

ScribbleAttributeIndex::~ScribbleAttributeIndex() {
    detachAll();
}

// Attaching comes first, so storing a value again under its own name takes its count from 1 to 2
// and back to 1 without touching 0. A null value is skipped, which is why the other methods use
// pair.first without a check.
void ScribbleAttributeIndex::store(const std::string& name, const Pair& pair) {
    if (!pair.first) {
        return;
    }
    pair.first->addIndex(pair.second);
    const auto [it, inserted] = map_.try_emplace(name, pair);
    if (!inserted) {
        // The replaced value is no longer held here, so it no longer counts.
        const Pair replaced = it->second;
        // The copy above keeps the old value held until removeIndex has run.
        it->second = pair;
        replaced.first->removeIndex();
    }
}

// Leaves map_ filled, so it has to be the last use of the map: a second call would detach the same
// values again.
void ScribbleAttributeIndex::detachAll() {
    for (auto& [name, pair] : map_) {
        pair.first->removeIndex();
    }
}

bool ScribbleAttributeIndex::operator==(const ScribbleAttributeIndex& other) const {
    if (map_.size() != other.map_.size()) {
        return false;
    }
    for (auto a = map_.begin(), b = other.map_.begin(); a != map_.end(); ++a, ++b) {
        if (a->second.first != b->second.first) {
            return false;
        }
    }
    return true;
}

std::vector<Handle<ScribbleAttributeIndexValue>> ScribbleAttributeIndex::values() const {
    std::vector<Handle<ScribbleAttributeIndexValue>> values;
    values.reserve(map_.size());
    for (const auto& [name, pair] : map_) {
        values.push_back(pair.first);
    }
    return values;
}

std::int32_t ScribbleAttributeIndex::size() const {
    std::int32_t total = 0;
    for (const auto& [name, pair] : map_) {
        total += pair.first->size();
    }
    return total;
}

// Subtracts the size of each value passed over. With values of 3 and 4 entries, position 5 becomes
// 2 in the second value; position 7 runs past both and gives an empty handle.
Handle<ScribbleAttributeIndexEntry> ScribbleAttributeIndex::getEntryAt(
    std::int32_t position) const {
    if (position < 0) {
        return Handle<ScribbleAttributeIndexEntry>();
    }
    for (const auto& [name, pair] : map_) {
        const std::int32_t count = pair.first->size();
        if (position < count) {
            return pair.first->entryAt(position);
        }
        position -= count;
    }
    return Handle<ScribbleAttributeIndexEntry>();
}

Handle<ScribbleAttributeIndexEntry> ScribbleAttributeIndex::getEntry(
    const char* className, std::int32_t pageNumber, std::int32_t scribbleNumber) const {
    for (const auto& [name, pair] : map_) {
        const Page page = pair.second.pageAt(pageNumber);
        // Values look entries up by location, so the scribble's number is first turned into one,
        // using the page from this pair's own page set.
        const std::int32_t location = pair.first->getScribbleLocation(page, scribbleNumber);
        Handle<ScribbleAttributeIndexEntry> entry =
            pair.first->getEntry(className, pageNumber, location);
        if (entry) {
            return entry;
        }
    }
    return Handle<ScribbleAttributeIndexEntry>();
}

std::int32_t ScribbleAttributeIndex::indexOfFirstEntry(const char* className,
                                                       std::int32_t pageNumber,
                                                       const char* locationName) const {
    for (const auto& [name, pair] : map_) {
        if (locationName && name != locationName) {
            continue;
        }
        const std::int32_t position = pair.first->indexOfFirstEntry(className, pageNumber);
        if (position != -1) {
            return position;
        }
    }
    return -1;
}

// The reverse of getEntryAt: adds up the sizes of the values before the match. An entry found at 1
// in the second value, after a first value of 3 entries, gives 4.
std::int32_t ScribbleAttributeIndex::indexOf(
    const Handle<ScribbleAttributeIndexEntry>& entry) const {
    std::int32_t before = 0;
    for (const auto& [name, pair] : map_) {
        const std::int32_t position = pair.first->indexOf(entry);
        if (position >= 0) {
            return before + position;
        }
        before += pair.first->size();
    }
    return -1;
}

// Counts as indexOf does, but each value's indexOfSameEntry decides what matches.
std::int32_t ScribbleAttributeIndex::indexOfSameEntry(
    const Handle<ScribbleAttributeIndexEntry>& entry) const {
    std::int32_t before = 0;
    for (const auto& [name, pair] : map_) {
        const std::int32_t position = pair.first->indexOfSameEntry(entry);
        if (position >= 0) {
            return before + position;
        }
        before += pair.first->size();
    }
    return -1;
}

ScribbleAttributeIndexEntryEnumeration ScribbleAttributeIndex::getEnumeration(
    const Handle<ScribbleAttributeIndexEntryFilter>& filter) const {
    return ScribbleAttributeIndexEntryEnumeration(*this, filter);
}

// Reaches the values held now; store does not pass listeners on to a value that comes in later.
void ScribbleAttributeIndex::addListener(const Handle<ScribbleAttributeIndexListener>& listener) {
    for (auto& [name, pair] : map_) {
        pair.first->addListener(listener);
    }
}

void ScribbleAttributeIndex::removeListener(
    const Handle<ScribbleAttributeIndexListener>& listener) {
    for (auto& [name, pair] : map_) {
        pair.first->removeListener(listener);
    }
}

void ScribbleAttributeIndex::releaseRemovedPage(const Page& page) {
    for (auto& [name, pair] : map_) {
        // The conversion gives an empty handle for a value that is not a page set's index
        // attribute, and such a value is passed over.
        if (const Handle<ScribbleAttributeIndexAttribute> index(pair.first); index) {
            index->releaseRemovedPage(page);
        }
    }
}

void ScribbleAttributeIndex::releaseAllRemovedPages() {
    for (auto& [name, pair] : map_) {
        if (const Handle<ScribbleAttributeIndexAttribute> index(pair.first); index) {
            index->releaseAllRemovedPages();
        }
    }
}

Bytes ScribbleAttributeIndex::getHeaderBytes() const {
    return map_.size() == 1 ? map_.begin()->second.first->marshallTypeMap() : Bytes();
}

Bytes ScribbleAttributeIndex::getEntryBytes(std::int32_t pageNumber) const {
    return map_.size() == 1 ? map_.begin()->second.first->marshallEntries(pageNumber) : Bytes();
}

ScribbleAttributeIndexEntryEnumeration::ScribbleAttributeIndexEntryEnumeration(
    const ScribbleAttributeIndex& index, const Handle<ScribbleAttributeIndexEntryFilter>& filter)
    : values_(index.values()), filter_(filter) {
    // Named with its class because virtual dispatch does not reach a further derived override
    // during construction.
    ScribbleAttributeIndexEntryEnumeration::restart();
}

ScribbleAttributeIndexEntryEnumeration::ScribbleAttributeIndexEntryEnumeration(
    const ScribbleAttributeIndexEntryEnumeration&) = default;
ScribbleAttributeIndexEntryEnumeration& ScribbleAttributeIndexEntryEnumeration::operator=(
    const ScribbleAttributeIndexEntryEnumeration&) = default;
ScribbleAttributeIndexEntryEnumeration::~ScribbleAttributeIndexEntryEnumeration() = default;

// Starts again over the same values_, not over what the index holds by now. settle makes hasMore
// right before the first advance.
void ScribbleAttributeIndexEntryEnumeration::restart() {
    valueNumber_ = 0;
    position_ = 0;
    current_ = values_.empty() ? Handle<ScribbleAttributeIndexValue>() : values_.front();
    settle();
}

void ScribbleAttributeIndexEntryEnumeration::advance() {
    if (!current_) {
        return;
    }
    ++position_;
    settle();
}

// On return either current_ is empty, which marks the end, or position_ stands on an accepted
// entry. With values of 0 and 2 entries and a filter refusing the first entry, it skips value 0,
// refuses position 0 of value 1 and stops at position 1.
void ScribbleAttributeIndexEntryEnumeration::settle() {
    while (current_) {
        for (; position_ < current_->size(); ++position_) {
            if (!filter_ || filter_->accepts(current_->entryAt(position_))) {
                return;
            }
        }
        ++valueNumber_;
        position_ = 0;
        current_ = static_cast<std::size_t>(valueNumber_) < values_.size()
                       ? values_[static_cast<std::size_t>(valueNumber_)]
                       : Handle<ScribbleAttributeIndexValue>();
    }
}

bool ScribbleAttributeIndexEntryEnumeration::hasMore() const {
    // The size is asked again because entries may have gone since settle ran.
    return current_ && position_ < current_->size();
}

Handle<ScribbleAttributeIndexEntry> ScribbleAttributeIndexEntryEnumeration::getItem() const {
    return hasMore() ? current_->entryAt(position_) : Handle<ScribbleAttributeIndexEntry>();
}

}  // namespace Lumora
