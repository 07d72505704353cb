#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "lumcore/base/HandleVector.h"
#include "lumcore/base/HashTable.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/base/Talker.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/ScribbleAttributeIndexListener.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"

namespace Lumora {

class InkInputStream;
class InkOutputStream;
class ScribbleAttributeIndexListener;

// Makes the index entries of one label class.
class ScribbleAttributeIndexEntryFactory {
public:
    virtual const char* getAttributeName() const = 0;
    virtual Handle<ScribbleAttributeIndexEntry> createEntry(
        std::int32_t entryType, const char* attributeName, std::int32_t pageNumber,
        std::int32_t scribbleLocation, std::int64_t timestamp, const std::string& text) = 0;

protected:
    ScribbleAttributeIndexEntryFactory() = default;
    ScribbleAttributeIndexEntryFactory(const ScribbleAttributeIndexEntryFactory&) = default;
    ScribbleAttributeIndexEntryFactory& operator=(const ScribbleAttributeIndexEntryFactory&) =
        default;
    ~ScribbleAttributeIndexEntryFactory() = default;
};

// The entry factory of attribute class A, whose entries are of class E.
template <class A, class E>
class IndexEntryFactoryOf : public ScribbleAttributeIndexEntryFactory {
public:
    constexpr IndexEntryFactoryOf() = default;
    const char* getAttributeName() const override { return A::className; }
    Handle<ScribbleAttributeIndexEntry> createEntry(
        std::int32_t entryType, const char* attributeName, std::int32_t pageNumber,
        std::int32_t scribbleLocation, std::int64_t timestamp, const std::string& text) override {
        return makeHandle<E>(entryType, attributeName, pageNumber, scribbleLocation, timestamp,
                             text);
    }
};

// The label index of one page set: its entries sorted by page number, then
// scribble location (equal keys in insertion order), the numbers of the label
// classes used, and the stored forms. Subclasses say how an entry finds its
// page and scribble.
//
// While attached, the value and its entries hold handles to each other; only
// the last detach breaks that cycle.
class ScribbleAttributeIndexValue : public AggregatableAttribute, public Talker {
public:
    ScribbleAttributeIndexValue();

    // A later factory for the same class key replaces the earlier one. The
    // factory is not owned.
    static void registerIndexEntry(ScribbleAttributeIndexEntryFactory& factory);
    static ScribbleAttributeIndexEntryFactory* findIndexEntry(const std::string& className);
    // Makes the registry and the empty page set at library load, so that
    // they are torn down by the library's unload and not before it.
    static void makeRegistry();
    // Empties the registry and frees the empty page set (at library unload).
    static void releaseRegistry();
    // The page set of every detached value, made at library load.
    static const PageSet& nullPageSet();

    std::int32_t size() const { return entries_.size(); }
    Handle<ScribbleAttributeIndexEntry> entryAt(std::int32_t position) const {
        return entries_.at(position);
    }
    Handle<ScribbleAttributeIndexEntry> getEntry(const char* className, std::int32_t pageNumber,
                                                 std::int32_t scribbleLocation) const;
    std::int32_t indexOfFirstEntry(const char* className, std::int32_t pageNumber) const;
    std::int32_t indexOf(const Handle<ScribbleAttributeIndexEntry>& entry) const;
    std::int32_t indexOfSameEntry(const Handle<ScribbleAttributeIndexEntry>& entry) const;
    std::string getLocationName() const;
    const PageSet& getPageSet() const;
    bool isAttached() const { return attachCount_ != 0; }

    // Listeners of the index's kind, or of a kind derived from it; taken as
    // they are, so that no conversion competes with the talker's own forms.
    template <std::derived_from<ScribbleAttributeIndexListener> Kind>
    void addListener(const Handle<Kind>& listener) {
        Talker::addListener(Handle<Listener>(listener));
    }
    template <std::derived_from<ScribbleAttributeIndexListener> Kind>
    void removeListener(const Handle<Kind>& listener) {
        Talker::removeListener(Handle<Listener>(listener));
    }

    void updatePage(const Page& page, std::int32_t pageNumber);
    void updateScribble(const Bytes& pageID, const Scribble& scribble, std::int32_t pageNumber,
                        std::int32_t scribbleLocation);

    virtual Page pageFor(const Handle<ScribbleAttributeIndexEntry>& entry) = 0;
    virtual Scribble scribbleFor(const Handle<ScribbleAttributeIndexEntry>& entry) = 0;
    virtual std::int32_t scribbleNumberFor(const Handle<ScribbleAttributeIndexEntry>& entry) = 0;
    virtual Handle<Attribute> attributeFor(const Handle<ScribbleAttributeIndexEntry>& entry) = 0;
    virtual std::int32_t getScribbleLocation(const Page& page,
                                             std::int32_t scribbleNumber) const = 0;

protected:
    using Talker::addListener;
    using Talker::removeListener;

    // An empty, detached copy that rebuilds from its page set at first attach.
    ScribbleAttributeIndexValue(const ScribbleAttributeIndexValue& other);
    ScribbleAttributeIndexValue& operator=(const ScribbleAttributeIndexValue&) = delete;
    ~ScribbleAttributeIndexValue() override;

    std::int32_t indexFor(std::int32_t pageNumber, std::int32_t scribbleLocation) const;
    void addEntries(const PageSet& pageSet, const Bytes& pageID, const Scribble& scribble,
                    std::int32_t pageNumber, std::int32_t scribbleLocation,
                    std::int32_t& insertPosition, bool notify);
    void rebuildIndex(const PageSet& pageSet);
    void addIndex(const PageSet& pageSet);
    void removeIndex();

    Bytes marshallTypeMap() const;
    Bytes marshallEntries(std::int32_t pageNumber) const;
    // Reads as far as the block goes; a short block is no error.
    void demarshallTypeMap(const Bytes& block,
                           std::vector<ScribbleAttributeIndexEntryFactory*>& factories);
    // Throws IOException when the block ends inside a record's fixed fields.
    void demarshallEntries(const Bytes& block,
                           const std::vector<ScribbleAttributeIndexEntryFactory*>& factories);

    // The stream forms of the blocks, shared with the whole-index form.
    void readTypeMap(InkInputStream& in,
                     std::vector<ScribbleAttributeIndexEntryFactory*>& factories);
    static void writeEntryRecord(InkOutputStream& out,
                                 const Handle<ScribbleAttributeIndexEntry>& entry,
                                 const PageSet& pageSet);
    // The entry of one record, or null for a record of an unknown type; the
    // entry is not in the index yet. Throws IOException when the data ends
    // inside the record's fixed fields.
    static Handle<ScribbleAttributeIndexEntry> readEntryRecord(
        InkInputStream& in, const std::vector<ScribbleAttributeIndexEntryFactory*>& factories,
        const PageSet& pageSet);

    void notifyEntryAdded(Handle<ScribbleAttributeIndexEntry>& entry, const Bytes& pageID);
    void notifyEntryDeleted(Handle<ScribbleAttributeIndexEntry>& entry, std::int32_t position,
                            const Bytes& pageID);
    void notifyEntryModified(Handle<ScribbleAttributeIndexEntry>& entry, const Bytes& pageID);

    static std::int32_t getEntryType(const Handle<ScribbleAttributeIndexEntry>& entry) {
        return entry->getEntryType();
    }
    static std::int32_t getEntryLocation(const Handle<ScribbleAttributeIndexEntry>& entry) {
        return entry->getScribbleLocation();
    }
    static void setEntryPageNumber(const Handle<ScribbleAttributeIndexEntry>& entry,
                                   std::int32_t pageNumber) {
        entry->setPageNumber(pageNumber);
    }
    static void setEntryLocation(const Handle<ScribbleAttributeIndexEntry>& entry,
                                 std::int32_t location) {
        entry->setScribbleLocation(location);
    }
    static void setEntryText(const Handle<ScribbleAttributeIndexEntry>& entry,
                             const std::string& text) {
        entry->setText(text);
    }
    void setEntryIndex(const Handle<ScribbleAttributeIndexEntry>& entry);
    static void clearEntryIndex(const Handle<ScribbleAttributeIndexEntry>& entry);

    // The page set while attached, else the empty page set; never throws.
    const PageSet& currentPageSet() const { return pageSet_; }
    // Inserts the entry, tying it to this value while attached.
    void insertEntry(const Handle<ScribbleAttributeIndexEntry>& entry, std::int32_t position);
    // Removes the entry at the position, tells the listeners and unties it.
    void dropEntryAt(std::int32_t position, const Bytes& pageID);

    HandleVector<ScribbleAttributeIndexEntry>& entries() { return entries_; }
    const HandleVector<ScribbleAttributeIndexEntry>& entries() const { return entries_; }
    InkArray<Page>& pendingPages() { return pendingPages_; }
    std::int32_t typeNumber(const char* className) const;

private:
    // Joins values into one index and writes its blocks for page stores.
    friend class ScribbleAttributeIndex;

    void removeEntriesFrom(std::int32_t position, std::int32_t pageNumber,
                           const std::int32_t* scribbleLocation, const Bytes& pageID);
    void setAllEntryIndexes(bool attached);

    PageSet pageSet_;
    HandleVector<ScribbleAttributeIndexEntry> entries_{10};
    HashTable<std::int32_t> typeMap_{17};
    std::int32_t attachCount_ = 0;
    bool rebuild_ = false;
    InkArray<Page> pendingPages_{10};
};

}  // namespace Lumora
