/*
 * Keeps index entries in one list sorted by page number and then scribble location, and finds,
 * updates, stores and reloads them. Registered factories decide which attribute classes are
 * indexed, and the type map gives each such class the small number used in entries and stored
 * records. Attaching with addIndex brings the list up to date with a page set and hands every
 * entry a way back to this value; removeIndex takes that away again. Changes to a scribble or page
 * drop its old entries and insert new ones at the same place, telling the listeners of each step.
 */
#include "lumcore/index/ScribbleAttributeIndexValue.h"

#include <memory>

#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/attributes/ScrivelloNotebookAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndexListener.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

using Registry = HashTable<ScribbleAttributeIndexEntryFactory*>;

// The static lives inside the function so that it exists on first use, even when a factory
// registers during static initialization. The pointer allows releaseRegistry to empty it before
// the program ends.
std::unique_ptr<Registry>& registrySlot() {
    static std::unique_ptr<Registry> registry;
    return registry;
}

Registry& registry() {
    std::unique_ptr<Registry>& slot = registrySlot();
    if (!slot) {
        slot = std::make_unique<Registry>(17);
    }
    return *slot;
}

std::unique_ptr<PageSet>& nullPageSetSlot() {
    static std::unique_ptr<PageSet> pageSet;
    return pageSet;
}

}  // namespace

// Only the address is stored, so the factory must live as long as the registry can hand it out.
void ScribbleAttributeIndexValue::registerIndexEntry(ScribbleAttributeIndexEntryFactory& factory) {
    registry().put(factory.getAttributeName(), &factory);
}

ScribbleAttributeIndexEntryFactory* ScribbleAttributeIndexValue::findIndexEntry(
    const std::string& className) {
    // The table returns a pointer to its stored pointer, hence the test before the second
    // dereference; null tells callers that the class is not indexed.
    ScribbleAttributeIndexEntryFactory* const* found = registry().find(className);
    return found ? *found : nullptr;
}

void ScribbleAttributeIndexValue::makeRegistry() {
    registry();
    nullPageSet();
}

// The factories themselves are not freed. A later call to registry() makes a new, empty table, so
// classes would have to be registered again, and references obtained earlier from registry() or
// nullPageSet() no longer hold.
void ScribbleAttributeIndexValue::releaseRegistry() {
    registrySlot().reset();
    nullPageSetSlot().reset();
}

// One empty set stands in for the page set of all detached values, so pageSet_ always has
// something to refer to.
const PageSet& ScribbleAttributeIndexValue::nullPageSet() {
    std::unique_ptr<PageSet>& slot = nullPageSetSlot();
    if (!slot) {
        slot = std::make_unique<PageSet>();
    }
    return *slot;
}

ScribbleAttributeIndexValue::ScribbleAttributeIndexValue() : pageSet_(nullPageSet()) {}

// A copy starts detached and empty: it takes neither the entries nor the
// original's listeners, so the bases start fresh as well.
// NOLINTNEXTLINE(bugprone-copy-constructor-init): the bases start fresh on purpose
ScribbleAttributeIndexValue::ScribbleAttributeIndexValue(const ScribbleAttributeIndexValue&)
    : AggregatableAttribute(), Talker(), pageSet_(nullPageSet()), rebuild_(true) {}

ScribbleAttributeIndexValue::~ScribbleAttributeIndexValue() = default;

// Gives -1 for a class the type map does not hold; a null name is looked up as the empty string.
std::int32_t ScribbleAttributeIndexValue::typeNumber(const char* className) const {
    const std::int32_t* number = typeMap_.find(className ? className : "");
    return number ? *number : -1;
}

// Finds the first entry at or after the given page and location, which is also where a new one
// belongs. A binary search reaches some entry of the page, then a linear walk finds the exact
// place. With entries (0,0), (1,2), (1,2), (1,5), (2,0), a search for (1,2) lands on position 2
// and steps back to 1; one for (1,3) steps forward to 3; one for (3,0) gives 5, the end. The
// result may therefore equal the list size, and callers must check the entry they find there.
std::int32_t ScribbleAttributeIndexValue::indexFor(std::int32_t pageNumber,
                                                   std::int32_t scribbleLocation) const {
    const std::int32_t count = entries_.size();
    std::int32_t low = 0;
    std::int32_t high = count;
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const Handle<ScribbleAttributeIndexEntry> entry = entries_.at(middle);
        if (entry->getPageNumber() < pageNumber) {
            low = middle + 1;
        } else if (entry->getPageNumber() > pageNumber) {
            high = middle;
        } else {
            // Within one page the locations ascend: step to the first entry
            // of that page whose location is not smaller.
            std::int32_t i = middle;
            if (getEntryLocation(entry) < scribbleLocation) {
                while (i < count && entries_.at(i)->getPageNumber() == pageNumber &&
                       getEntryLocation(entries_.at(i)) < scribbleLocation) {
                    ++i;
                }
                return i;
            }
            while (i > 0 && entries_.at(i - 1)->getPageNumber() == pageNumber &&
                   getEntryLocation(entries_.at(i - 1)) >= scribbleLocation) {
                --i;
            }
            return i;
        }
    }
    // The page has no entries, and low is where its first one would go.
    return low;
}

// The caller chooses the position and must keep the sort order. An entry inserted while detached
// gets its way back to this value later, when addIndex goes over all entries.
void ScribbleAttributeIndexValue::insertEntry(const Handle<ScribbleAttributeIndexEntry>& entry,
                                              std::int32_t position) {
    if (isAttached()) {
        setEntryIndex(entry);
    }
    entries_.insertAt(entry, position);
}

// Adds one entry for each attribute of the scribble that has a registered factory, in attribute
// order. The insert position is the caller's own variable and moves past each new entry, so
// successive calls for successive scribbles continue where the last one stopped.
void ScribbleAttributeIndexValue::addEntries(const PageSet& pageSet, const Bytes& pageID,
                                             const Scribble& scribble, std::int32_t pageNumber,
                                             std::int32_t scribbleLocation,
                                             std::int32_t& insertPosition, bool notify) {
    AttributeEnumeration attributes = scribble.getAttributes().getEnumeration();
    for (; attributes.hasMore(); attributes.advance()) {
        const Handle<Attribute> attribute = attributes.getItem();
        const char* className = attribute->getAttributeName();
        ScribbleAttributeIndexEntryFactory* factory = findIndexEntry(className);
        if (!factory) {
            continue;
        }
        std::int32_t type = typeNumber(className);
        if (type < 0) {
            // Numbers are handed out in order of first appearance: with two classes in the map,
            // the next gets 2. The count must be read before the put, which raises it. Existing
            // numbers are not changed, since entries already carry them.
            type = typeMap_.count();
            typeMap_.put(className, type);
        }
        Handle<ScribbleAttributeIndexEntry> entry = factory->createEntry(
            type, className, pageNumber, scribbleLocation, scribble.getTimestamp(), std::string());
        if (!entry) {
            continue;
        }
        // The factory was given an empty text, so the label's text arrives only here. This has to
        // come before the notification, or listeners would see an unfinished entry.
        entry->initializeEntry(attribute, pageSet);
        insertEntry(entry, insertPosition);
        ++insertPosition;
        if (notify) {
            // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): see setEntryIndex
            notifyEntryAdded(entry, pageID);
        }
    }
}

// The local handle keeps the entry alive after it leaves the list. Listeners are told while the
// entry can still reach this value, but when the list no longer contains it; only then is the link
// cut.
void ScribbleAttributeIndexValue::dropEntryAt(std::int32_t position, const Bytes& pageID) {
    Handle<ScribbleAttributeIndexEntry> entry = entries_.at(position);
    entries_.removeAt(position);
    notifyEntryDeleted(entry, position, pageID);
    clearEntryIndex(entry);
}

// Drops the run of entries that starts at the position and matches the page, and also the location
// unless that is null. The position stays put because each removal moves the next entry into it,
// so listeners hear the same position for every entry of the run.
void ScribbleAttributeIndexValue::removeEntriesFrom(std::int32_t position, std::int32_t pageNumber,
                                                    const std::int32_t* scribbleLocation,
                                                    const Bytes& pageID) {
    while (position < entries_.size()) {
        const Handle<ScribbleAttributeIndexEntry> entry = entries_.at(position);
        if (entry->getPageNumber() != pageNumber ||
            (scribbleLocation && getEntryLocation(entry) != *scribbleLocation)) {
            return;
        }
        dropEntryAt(position, pageID);
    }
}

// With two old entries at position 4, both are reported deleted at 4, and the new ones go in at 4
// and onward. The position found before the removal stays right because only entries from there on
// are dropped.
void ScribbleAttributeIndexValue::updateScribble(const Bytes& pageID, const Scribble& scribble,
                                                 std::int32_t pageNumber,
                                                 std::int32_t scribbleLocation) {
    std::int32_t position = indexFor(pageNumber, scribbleLocation);
    removeEntriesFrom(position, pageNumber, &scribbleLocation, pageID);
    // The page set is passed on by reference while listeners are being called, and attaching or
    // detaching assigns pageSet_; the local copy keeps the argument apart from that.
    const PageSet pageSet = pageSet_;
    addEntries(pageSet, pageID, scribble, pageNumber, scribbleLocation, position, true);
}

// Replaces all entries of one page, leaving the other pages' entries and numbers alone. The page
// number must already be the page's current one, because both the removal and the new entries go
// by it.
void ScribbleAttributeIndexValue::updatePage(const Page& page, std::int32_t pageNumber) {
    std::int32_t position = indexFor(pageNumber, 0);
    const Bytes pageID = page.getPageID();
    removeEntriesFrom(position, pageNumber, nullptr, pageID);
    const PageSet pageSet = pageSet_;
    const std::int32_t count = page.scribbleCount();
    for (std::int32_t i = 0; i < count; ++i) {
        addEntries(pageSet, pageID, page.scribbleAt(i), pageNumber, getScribbleLocation(page, i),
                   position, true);
    }
}

// Listeners are not told of the entries dropped or added here. The type map is kept, so classes
// seen before keep their numbers.
void ScribbleAttributeIndexValue::rebuildIndex(const PageSet& pageSet) {
    entries_.removeAll();
    const std::int32_t pageCount = pageSet.pageCount();
    for (std::int32_t p = 0; p < pageCount; ++p) {
        const Page page = pageSet.pageAt(p);
        const Bytes pageID = page.getPageID();
        const std::int32_t count = page.scribbleCount();
        for (std::int32_t s = 0; s < count; ++s) {
            // Pages and scribbles are visited in ascending order, so appending at the end keeps
            // the list sorted without a search.
            std::int32_t end = entries_.size();
            addEntries(pageSet, pageID, page.scribbleAt(s), p, getScribbleLocation(page, s), end,
                       false);
        }
    }
    // Every page has just been indexed, which covers those that were waiting.
    pendingPages_.removeAll();
}

// Attachments are counted, and only the first one does any work; later calls do not even look at
// the page set they are given. The first either rebuilds everything or, when the entries are still
// good, indexes just the pages that were pending.
void ScribbleAttributeIndexValue::addIndex(const PageSet& pageSet) {
    if (++attachCount_ != 1) {
        return;
    }
    // Must come before the updates below, since updatePage takes its page set from this member.
    pageSet_ = pageSet;
    if (rebuild_) {
        rebuildIndex(pageSet);
        rebuild_ = false;
    } else if (pendingPages_.size() > 0) {
        // The member is emptied before the loop, which runs over its own list, because updatePage
        // calls out to listeners on the way.
        const InkArray<Page> pending = pendingPages_;
        pendingPages_.removeAll();
        for (std::int32_t i = 0; i < pending.size(); ++i) {
            const Page page = pending.at(i);
            const std::int32_t position = pageSet.indexOf(page);
            // A pending page that is not in this set is passed over.
            if (position >= 0 && position < pageSet.pageCount()) {
                updatePage(page, position);
            }
        }
    }
    // Entries read or kept while detached have no way back to this value yet.
    setAllEntryIndexes(true);
}

// Only the call that matches the first addIndex detaches; a call without an attachment does
// nothing. The entries stay for the next attachment. Clearing their handles matters because the
// value holds the entries and they hold the value, a cycle that would otherwise keep both alive.
void ScribbleAttributeIndexValue::removeIndex() {
    if (attachCount_ == 0 || --attachCount_ != 0) {
        return;
    }
    pageSet_ = nullPageSet();
    setAllEntryIndexes(false);
}

void ScribbleAttributeIndexValue::setAllEntryIndexes(bool attached) {
    for (std::int32_t i = 0; i < entries_.size(); ++i) {
        const Handle<ScribbleAttributeIndexEntry> entry = entries_.at(i);
        if (attached) {
            setEntryIndex(entry);
        } else {
            clearEntryIndex(entry);
        }
    }
}

// The entry keeps the handle, so releasing the temporary never frees this
// value; the analyzer cannot see that from here and assumes it may (its
// reports after this call, here and in HandleVector::insertAt, are marked).
void ScribbleAttributeIndexValue::setEntryIndex(const Handle<ScribbleAttributeIndexEntry>& entry) {
    entry->setIndex(Handle<ScribbleAttributeIndexValue>(this));
}

void ScribbleAttributeIndexValue::clearEntryIndex(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    entry->setIndex(Handle<ScribbleAttributeIndexValue>());
}

// A scribble may have entries of several classes at one location, so the run is searched for the
// right type; the first match wins. An unknown class ends the search at once.
Handle<ScribbleAttributeIndexEntry> ScribbleAttributeIndexValue::getEntry(
    const char* className, std::int32_t pageNumber, std::int32_t scribbleLocation) const {
    const std::int32_t type = typeNumber(className);
    if (type < 0) {
        return Handle<ScribbleAttributeIndexEntry>();
    }
    for (std::int32_t i = indexFor(pageNumber, scribbleLocation); i < entries_.size(); ++i) {
        Handle<ScribbleAttributeIndexEntry> entry = entries_.at(i);
        if (entry->getPageNumber() != pageNumber || getEntryLocation(entry) != scribbleLocation) {
            break;
        }
        if (getEntryType(entry) == type) {
            return entry;
        }
    }
    return Handle<ScribbleAttributeIndexEntry>();
}

std::int32_t ScribbleAttributeIndexValue::indexOfFirstEntry(const char* className,
                                                            std::int32_t pageNumber) const {
    const std::int32_t type = typeNumber(className);
    if (type < 0) {
        return -1;
    }
    for (std::int32_t i = indexFor(pageNumber, 0); i < entries_.size(); ++i) {
        const Handle<ScribbleAttributeIndexEntry> entry = entries_.at(i);
        if (entry->getPageNumber() != pageNumber) {
            break;
        }
        if (getEntryType(entry) == type) {
            return i;
        }
    }
    return -1;
}

// Looks for this very object, not an equal one. The search starts from the entry's own page and
// location, so it relies on those matching its place in the list, and it stops at the end of the
// page.
std::int32_t ScribbleAttributeIndexValue::indexOf(
    const Handle<ScribbleAttributeIndexEntry>& entry) const {
    if (!entry) {
        return -1;
    }
    const std::int32_t pageNumber = entry->getPageNumber();
    for (std::int32_t i = indexFor(pageNumber, getEntryLocation(entry)); i < entries_.size(); ++i) {
        const Handle<ScribbleAttributeIndexEntry> candidate = entries_.at(i);
        if (candidate->getPageNumber() != pageNumber) {
            break;
        }
        if (candidate == entry) {
            return i;
        }
    }
    return -1;
}

// Like indexOf, but satisfied by an equal entry, such as one from another index. The base
// comparison includes the type number, so the two indexes must number the class alike for a match.
std::int32_t ScribbleAttributeIndexValue::indexOfSameEntry(
    const Handle<ScribbleAttributeIndexEntry>& entry) const {
    if (!entry) {
        return -1;
    }
    const std::int32_t pageNumber = entry->getPageNumber();
    for (std::int32_t i = indexFor(pageNumber, getEntryLocation(entry)); i < entries_.size(); ++i) {
        const Handle<ScribbleAttributeIndexEntry> candidate = entries_.at(i);
        if (candidate->getPageNumber() != pageNumber) {
            break;
        }
        if (candidate->isSameAs(entry)) {
            return i;
        }
    }
    return -1;
}

// A location attribute takes precedence over a notebook name, even when its own text is empty.
std::string ScribbleAttributeIndexValue::getLocationName() const {
    if (!isAttached()) {
        return std::string();
    }
    const AttributeSet attributes = pageSet_.getAttributes();
    const Handle<LocationAttribute> location(
        attributes.getAttributeOfClass(LocationAttribute::className));
    if (location) {
        return location->getLocation();
    }
    const Handle<ScrivelloNotebookAttribute> notebook(
        attributes.getAttributeOfClass(ScrivelloNotebookAttribute::className));
    if (notebook) {
        return notebook->getName();
    }
    return std::string();
}

// Throws instead of handing out the shared empty set, which a caller could take for a real page
// set without pages.
const PageSet& ScribbleAttributeIndexValue::getPageSet() const {
    if (!isAttached()) {
        throw ScribbleAttributeIndexException("invalid PageSet");
    }
    return pageSet_;
}

namespace {

// The list can hold listeners of other kinds, which the cast passes over. The handle keeps each
// listener alive during its call.
template <class Notify>
void tellListeners(ListenerEnumeration listeners, Notify&& notify) {
    for (; listeners.hasMore(); listeners.advance()) {
        const Handle<Listener> listener = listeners.getItem();
        if (auto* indexListener = dynamic_cast<ScribbleAttributeIndexListener*>(listener.get())) {
            notify(*indexListener);
        }
    }
}

}  // namespace

void ScribbleAttributeIndexValue::notifyEntryAdded(Handle<ScribbleAttributeIndexEntry>& entry,
                                                   const Bytes& pageID) {
    tellListeners(getListenerEnumeration(), [&](ScribbleAttributeIndexListener& listener) {
        listener.updateEntryAdded(entry, pageID);
    });
}

void ScribbleAttributeIndexValue::notifyEntryDeleted(Handle<ScribbleAttributeIndexEntry>& entry,
                                                     std::int32_t position, const Bytes& pageID) {
    tellListeners(getListenerEnumeration(), [&](ScribbleAttributeIndexListener& listener) {
        listener.updateEntryDeleted(entry, position, pageID);
    });
}

void ScribbleAttributeIndexValue::notifyEntryModified(Handle<ScribbleAttributeIndexEntry>& entry,
                                                      const Bytes& pageID) {
    tellListeners(getListenerEnumeration(), [&](ScribbleAttributeIndexListener& listener) {
        listener.updateEntryModified(entry, pageID);
    });
}

// Writes the count and then the class names in number order, since the reader takes a name's
// position as its number. A map holding B as 1 and A as 0 is written as 2, A, B.
Bytes ScribbleAttributeIndexValue::marshallTypeMap() const {
    // The keys by number: the map's own order is not the numbering.
    const std::int32_t count = typeMap_.count();
    std::vector<std::string> keys(static_cast<std::size_t>(count));
    for (auto e = typeMap_.getEnumeration(); e.hasMore(); e.advance()) {
        const std::int32_t number = e.value();
        if (number >= 0 && number < count) {
            keys[static_cast<std::size_t>(number)] = e.key();
        }
    }
    BytesStream sink;
    InkOutputStream out(sink);
    out.writeInt(count);
    for (const std::string& key : keys) {
        out.writeUTF(key);
    }
    return sink.getBytes();
}

// The field order must stay in step with readEntryRecord.
void ScribbleAttributeIndexValue::writeEntryRecord(InkOutputStream& out,
                                                   const Handle<ScribbleAttributeIndexEntry>& entry,
                                                   const PageSet& pageSet) {
    out.writeInt(getEntryType(entry));
    out.writeInt(entry->getPageNumber());
    out.writeInt(getEntryLocation(entry));
    out.writeSDKTime(entry->getTimestamp());
    out.writeUTF(entry->getText());
    const Bytes payload = entry->marshallEntry(pageSet);
    // The length lets a reader get past the payload of a class it has no factory for.
    out.writeInt(static_cast<std::int32_t>(payload.length()));
    out.write(payload);
}

// Writes the records of one page, each with its full common fields, and no count; the reader goes
// on until the block ends. A page without entries gives an empty block.
Bytes ScribbleAttributeIndexValue::marshallEntries(std::int32_t pageNumber) const {
    BytesStream sink;
    InkOutputStream out(sink);
    for (std::int32_t i = indexFor(pageNumber, 0); i < entries_.size(); ++i) {
        const Handle<ScribbleAttributeIndexEntry> entry = entries_.at(i);
        if (entry->getPageNumber() != pageNumber) {
            break;
        }
        writeEntryRecord(out, entry, pageSet_);
    }
    return sink.getBytes();
}

void ScribbleAttributeIndexValue::readTypeMap(
    InkInputStream& in, std::vector<ScribbleAttributeIndexEntryFactory*>& factories) {
    try {
        const std::int32_t count = in.readInt();
        // Each key needs at least its two length bytes, so a count beyond the
        // data stops at the first missing key instead of growing the vector.
        for (std::int32_t i = 0; i < count; ++i) {
            const std::string key = in.readUTF();
            typeMap_.put(key, i);
            if (factories.size() <= static_cast<std::size_t>(i)) {
                factories.resize(static_cast<std::size_t>(i) + 1, nullptr);
            }
            // A class without a factory still takes its slot, as null, so that the later numbers
            // keep their meaning.
            factories[static_cast<std::size_t>(i)] = findIndexEntry(key);
        }
    } catch (const IOException&) {
        // What was read before the data ended stays.
    }
}

void ScribbleAttributeIndexValue::demarshallTypeMap(
    const Bytes& block, std::vector<ScribbleAttributeIndexEntryFactory*>& factories) {
    InkInputStream in(block, 0);
    readTypeMap(in, factories);
}

// Reads the whole record before judging its type, so that the stream stands at the next record
// even when this one is given up. An empty handle means that the type number is out of range, that
// its class has no factory, or that the factory made no entry.
Handle<ScribbleAttributeIndexEntry> ScribbleAttributeIndexValue::readEntryRecord(
    InkInputStream& in, const std::vector<ScribbleAttributeIndexEntryFactory*>& factories,
    const PageSet& pageSet) {
    const std::int32_t type = in.readInt();
    const std::int32_t pageNumber = in.readInt();
    const std::int32_t location = in.readInt();
    const std::int64_t timestamp = in.readSDKTime();
    const std::string text = in.readUTF();
    const std::int32_t length = in.readInt();
    // Only what the data still holds is read, whatever the length says.
    const Bytes payload = in.read(length > 0 ? static_cast<std::uint32_t>(length) : 0U);

    if (type < 0 || static_cast<std::size_t>(type) >= factories.size()) {
        return Handle<ScribbleAttributeIndexEntry>();
    }
    ScribbleAttributeIndexEntryFactory* factory = factories[static_cast<std::size_t>(type)];
    if (!factory) {
        return Handle<ScribbleAttributeIndexEntry>();
    }
    // The name comes from the factory because the entry keeps only the pointer.
    Handle<ScribbleAttributeIndexEntry> entry = factory->createEntry(
        type, factory->getAttributeName(), pageNumber, location, timestamp, text);
    if (entry) {
        entry->demarshallEntry(payload, pageSet);
    }
    return entry;
}

// Adds the records to the entries already present without telling listeners. A failure inside a
// record is not caught here, so the entries inserted before it stay.
void ScribbleAttributeIndexValue::demarshallEntries(
    const Bytes& block, const std::vector<ScribbleAttributeIndexEntryFactory*>& factories) {
    InkInputStream in(block, 0);
    bool first = true;
    std::int32_t lastPage = 0;
    std::int32_t lastPosition = 0;
    while (in.available() > 0) {
        const Handle<ScribbleAttributeIndexEntry> entry = readEntryRecord(in, factories, pageSet_);
        if (!entry) {
            continue;
        }
        const std::int32_t pageNumber = entry->getPageNumber();
        // The first record of a run for one page is placed by search, and each further one goes
        // right after its predecessor, so records of a page must come in location order. Starting
        // empty, records for pages 1, 1 and 0 go to positions 0, 1 and 0, which leaves the pages
        // as 0, 1, 1. A skipped record does not move the last position.
        const std::int32_t position =
            first || pageNumber != lastPage ? indexFor(pageNumber, 0) : lastPosition + 1;
        insertEntry(entry, position);
        first = false;
        lastPage = pageNumber;
        lastPosition = position;
    }
}

}  // namespace Lumora
