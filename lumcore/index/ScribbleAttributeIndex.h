#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Enumeration.h"
#include "lumcore/base/Handle.h"
#include "lumcore/model/PageSet.h"

namespace Lumora {

class Page;
class ScribbleAttributeIndexEntry;
class ScribbleAttributeIndexEntryEnumeration;
class ScribbleAttributeIndexEntryFilter;
class ScribbleAttributeIndexListener;
class ScribbleAttributeIndexValue;

// The label indexes of several page sets joined under their location names
// (ordered byte-wise, one page set per name) and numbered as one sequence:
// the entries of the first value in name order, then those of the next.
//
// A value: copies share the index values. Every index holding a value keeps
// it attached once, so a value stays attached while any index holds it.
class ScribbleAttributeIndex {
public:
    ScribbleAttributeIndex();
    // Uses the page set's index attribute, making it when the set has none.
    explicit ScribbleAttributeIndex(PageSet& pageSet);
    ScribbleAttributeIndex(PageSet& pageSet, const Handle<ScribbleAttributeIndexValue>& value);
    // A later pair replaces an earlier one of the same name.
    explicit ScribbleAttributeIndex(const std::vector<ScribbleAttributeIndex>& indexes);
    ScribbleAttributeIndex(const ScribbleAttributeIndex& other);
    ScribbleAttributeIndex& operator=(const ScribbleAttributeIndex& other);
    ~ScribbleAttributeIndex();

    // The same values in the same order; names and page sets are not compared.
    bool operator==(const ScribbleAttributeIndex& other) const;

    std::int32_t size() const;
    // Empty when out of range.
    Handle<ScribbleAttributeIndexEntry> getEntryAt(std::int32_t position) const;
    // Throws the page set's InkException for a page number outside any set.
    Handle<ScribbleAttributeIndexEntry> getEntry(const char* className, std::int32_t pageNumber,
                                                 std::int32_t scribbleNumber) const;
    // The position within the one value holding the entry, not in the joined
    // sequence: it tells whether a page carries a label of the class. A null
    // location name looks in every value.
    std::int32_t indexOfFirstEntry(const char* className, std::int32_t pageNumber,
                                   const char* locationName) const;
    std::int32_t indexOf(const Handle<ScribbleAttributeIndexEntry>& entry) const;
    std::int32_t indexOfSameEntry(const Handle<ScribbleAttributeIndexEntry>& entry) const;
    ScribbleAttributeIndexEntryEnumeration getEnumeration(
        const Handle<ScribbleAttributeIndexEntryFilter>& filter) const;

    void addListener(const Handle<ScribbleAttributeIndexListener>& listener);
    void removeListener(const Handle<ScribbleAttributeIndexListener>& listener);
    void releaseRemovedPage(const Page& page);
    void releaseAllRemovedPages();

    // The blocks a page store keeps; empty unless the index holds exactly
    // one page set.
    Bytes getHeaderBytes() const;
    Bytes getEntryBytes(std::int32_t pageNumber) const;

    // The values in name order.
    std::vector<Handle<ScribbleAttributeIndexValue>> values() const;

private:
    using Pair = std::pair<Handle<ScribbleAttributeIndexValue>, PageSet>;

    // Stores and attaches the pair, detaching a value it replaces.
    void store(const std::string& name, const Pair& pair);
    void detachAll();

    std::map<std::string, Pair> map_;
};

// Walks the entries of an index that pass a filter (every entry without
// one). The values are fixed when it is made; their entries are read as they
// are asked for, so entries added or removed since are seen.
class ScribbleAttributeIndexEntryEnumeration
    : public Enumeration<Handle<ScribbleAttributeIndexEntry>> {
public:
    ScribbleAttributeIndexEntryEnumeration(const ScribbleAttributeIndex& index,
                                           const Handle<ScribbleAttributeIndexEntryFilter>& filter);
    ScribbleAttributeIndexEntryEnumeration(const ScribbleAttributeIndexEntryEnumeration&);
    ScribbleAttributeIndexEntryEnumeration& operator=(
        const ScribbleAttributeIndexEntryEnumeration&);
    ~ScribbleAttributeIndexEntryEnumeration() override;

    void advance() override;
    Handle<ScribbleAttributeIndexEntry> getItem() const override;
    bool hasMore() const override;
    void restart() override;

private:
    // From the current position on to the first entry that passes.
    void settle();

    std::vector<Handle<ScribbleAttributeIndexValue>> values_;
    std::int32_t valueNumber_ = 0;
    Handle<ScribbleAttributeIndexValue> current_;
    Handle<ScribbleAttributeIndexEntryFilter> filter_;
    std::int32_t position_ = 0;
};

}  // namespace Lumora
