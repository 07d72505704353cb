/*
 * Keeps the entries of a page set sorted by page number and scribble location while pages and
 * scribbles come, go and move. The page set listener reports page changes and puts the page
 * listener on new pages, which in turn reports scribble changes. An update shifts the entries
 * behind the change and inserts or removes the affected ones, so that indexFor can go on finding
 * places by order. While the index is detached, scribble changes merely note their page as
 * pending. marshall and demarshall carry the entries to bytes and back, and the storage methods
 * put a length in front of that form.
 */
#include "lumcore/index/ScribbleAttributeIndexAttribute.h"

#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/io/Storage.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

// constinit has the factory set up before dynamic initialization starts, so static objects
// elsewhere can use it in whatever order they are built.
constinit ScribbleAttributeIndexFactory ScribbleAttributeIndexAttribute::factory;

// Holds a BackLink instead of a Handle, so a page that keeps this listener does not keep the index
// alive. Once the index has cut the link, get() gives nothing and events are dropped.
class ScribbleAttributeIndexAttribute::IndexPageListener : public PageListener {
public:
    explicit IndexPageListener(BackLink<ScribbleAttributeIndexAttribute> index)
        : index_(std::move(index)) {}

    void updateAttributeChanged(const Page&) override {}
    void updatePageSizeChanged(const Page&, const PageSize&) override {}
    void updateScribbleAdded(const Page& page, const Scribble& scribble) override {
        if (const auto index = index_.get()) {
            index->updateScribbleAdded(page, scribble);
        }
    }
    void updateScribbleDeleted(const Page& page, const Scribble& scribble,
                               std::int32_t position) override {
        if (const auto index = index_.get()) {
            index->updateScribbleDeleted(page, scribble, position);
        }
    }
    void updateScribbleAttributeChanged(const Page& page, const Scribble& scribble) override {
        if (const auto index = index_.get()) {
            index->updateScribbleAttributeChanged(page, scribble);
        }
    }

private:
    ~IndexPageListener() override = default;

    BackLink<ScribbleAttributeIndexAttribute> index_;
};

// Besides passing page events on, it adds and removes the page listener as pages enter and leave
// the set.
class ScribbleAttributeIndexAttribute::IndexPageSetListener : public PageSetListener {
public:
    IndexPageSetListener(BackLink<ScribbleAttributeIndexAttribute> index,
                         Handle<IndexPageListener> pageListener)
        : index_(std::move(index)), pageListener_(std::move(pageListener)) {}

    void updateAttributeChanged(const PageSet&) override {}
    void updatePageAdded(const PageSet& pageSet, const Page& page) override {
        if (const auto index = index_.get()) {
            Page(page).addListener(pageListener_);
            index->updatePageAdded(pageSet, page);
        }
    }
    void updatePageDeleted(const PageSet& pageSet, const Page& page,
                           std::int32_t position) override {
        if (const auto index = index_.get()) {
            // Scribble changes made while the page is out of the set do not arrive through this
            // listener; reinsertPageEntries compares modify dates instead.
            Page(page).removeListener(pageListener_);
            index->updatePageDeleted(pageSet, page, position);
        }
    }
    void updatePageMoved(const PageSet& pageSet, std::int32_t from, std::int32_t to) override {
        if (const auto index = index_.get()) {
            index->updatePageMoved(pageSet, from, to);
        }
    }

private:
    ~IndexPageSetListener() override = default;

    BackLink<ScribbleAttributeIndexAttribute> index_;
    Handle<IndexPageListener> pageListener_;
};

ScribbleAttributeIndexAttribute::RemovedEntries::~RemovedEntries() = default;

namespace {

// The ID of the page at the number, or empty Bytes (no page) when a stale
// entry points past the set.
Bytes pageIDAt(const PageSet& pageSet, std::int32_t pageNumber) {
    if (pageNumber < 0 || pageNumber >= pageSet.pageCount()) {
        return Bytes();
    }
    return pageSet.pageAt(pageNumber).getPageID();
}

}  // namespace

ScribbleAttributeIndexAttribute::ScribbleAttributeIndexAttribute() = default;

// Indexes what is there first, then follows: the listeners report changes from that point on.
ScribbleAttributeIndexAttribute::ScribbleAttributeIndexAttribute(PageSet& pageSet) {
    rebuildIndex(pageSet);
    follow(pageSet);
}

// Takes over the records of removed pages, but backLink_ is not copied and no listener is
// registered, so the original's listeners go on serving the original.
ScribbleAttributeIndexAttribute::ScribbleAttributeIndexAttribute(
    const ScribbleAttributeIndexAttribute& other)
    : ScribbleAttributeIndexValue(other),
      removedPages_(other.removedPages_),
      removedEntries_(other.removedEntries_) {}

// The page set and its pages can still hold the listeners; cutting the link stops them from
// reaching a destroyed index.
ScribbleAttributeIndexAttribute::~ScribbleAttributeIndexAttribute() {
    backLink_.cut();
}

Handle<Attribute> ScribbleAttributeIndexAttribute::clone() {
    return makeHandle<ScribbleAttributeIndexAttribute>(*this);
}

// One page listener serves the whole set and is also given to the page set listener, so that a
// page leaving the set is freed of the very listener added here.
void ScribbleAttributeIndexAttribute::follow(PageSet& pageSet) {
    const auto pageListener = makeHandle<IndexPageListener>(backLink_);
    pageSet.addListener(makeHandle<IndexPageSetListener>(backLink_, pageListener));
    for (std::int32_t i = 0; i < pageSet.pageCount(); ++i) {
        pageSet.pageAt(i).addListener(pageListener);
    }
}

// indexOf answers a page it does not find with a number not below pageCount; callers get -1 for
// it.
std::int32_t ScribbleAttributeIndexAttribute::attachedPageNumber(const Page& page) const {
    const PageSet& pageSet = currentPageSet();
    const std::int32_t number = pageSet.indexOf(page);
    return number < pageSet.pageCount() ? number : -1;
}

// Keeps a page once, however many events it sends while the index is detached.
void ScribbleAttributeIndexAttribute::addPending(const Page& page) {
    InkArray<Page>& pending = pendingPages();
    for (std::int32_t i = 0; i < pending.size(); ++i) {
        if (pending.at(i) == page) {
            return;
        }
    }
    pending.add(page);
}

// Expects the page to be in the set already. Entries from its number on move up before the new
// ones go in: adding page 2 turns entries of pages 2 and 3 into 3 and 4.
void ScribbleAttributeIndexAttribute::updatePageAdded(const PageSet& pageSet, const Page& page) {
    const std::int32_t pageNumber = pageSet.indexOf(page);
    if (pageNumber >= pageSet.pageCount()) {
        return;
    }
    std::int32_t position = indexFor(pageNumber, 0);
    for (std::int32_t i = position; i < size(); ++i) {
        Handle<ScribbleAttributeIndexEntry> entry = entryAt(i);
        setEntryPageNumber(entry, entry->getPageNumber() + 1);
        notifyEntryModified(entry, pageIDAt(pageSet, entry->getPageNumber()));
    }
    // A page coming back unchanged gets its old entry objects again; otherwise its scribbles are
    // read one by one.
    if (reinsertPageEntries(page, position, pageNumber)) {
        return;
    }
    const Bytes pageID = page.getPageID();
    for (std::int32_t s = 0; s < page.scribbleCount(); ++s) {
        addEntries(pageSet, pageID, page.scribbleAt(s), pageNumber, s, position, true);
    }
}

// With entries on pages 0, 1, 1, 2 and page 1 going, first is 3. Entry 3 is renumbered to page 1,
// then the deletion walks back from position 2, so it does not catch that entry although the
// numbers now match.
void ScribbleAttributeIndexAttribute::updatePageDeleted(const PageSet& pageSet, const Page& page,
                                                        std::int32_t position) {
    const std::int32_t first = indexFor(position + 1, 0);
    for (std::int32_t i = first; i < size(); ++i) {
        Handle<ScribbleAttributeIndexEntry> entry = entryAt(i);
        // The set still holds the page, so the entry's own page is found at
        // its old number.
        const Bytes pageID = pageIDAt(pageSet, entry->getPageNumber());
        setEntryPageNumber(entry, entry->getPageNumber() - 1);
        notifyEntryModified(entry, pageID);
    }
    // A first of 0 means no entry lies on this page or before it, so there is nothing to remove or
    // record.
    if (first - 1 >= 0) {
        deletePageEntries(page, first - 1, position);
    }
}

// Walks backwards, so a removal leaves the positions still to visit unchanged. The record
// therefore lists the entries last to first, and reinsertPageEntries relies on that. The modify
// date taken now tells later whether the page was changed in between.
void ScribbleAttributeIndexAttribute::deletePageEntries(const Page& page, std::int32_t lastPosition,
                                                        std::int32_t pageNumber) {
    const auto record = makeHandle<RemovedEntries>(page, page.getModifyDate());
    const Bytes pageID = page.getPageID();
    for (std::int32_t i = lastPosition; i >= 0 && entryAt(i)->getPageNumber() == pageNumber; --i) {
        Handle<ScribbleAttributeIndexEntry> entry = entryAt(i);
        record->entries.add(entry);
        entries().removeAt(i);
        notifyEntryDeleted(entry, i, pageID);
        clearEntryIndex(entry);
    }
    removedPages_.add(page);
    removedEntries_.add(record);
}

std::int32_t ScribbleAttributeIndexAttribute::findRemovedPage(const Page& page) const {
    for (std::int32_t i = 0; i < removedPages_.size(); ++i) {
        if (removedPages_.at(i) == page) {
            return i;
        }
    }
    return -1;
}

// The two arrays run in parallel, so an index must leave both at once.
void ScribbleAttributeIndexAttribute::removeRemovedPageAt(std::int32_t index) {
    removedPages_.removeAt(index);
    removedEntries_.removeAt(index);
}

// Uses up the record whether or not it still fits. For a page with another modify date it returns
// false, and the caller reads the scribbles afresh.
bool ScribbleAttributeIndexAttribute::reinsertPageEntries(const Page& page, std::int32_t position,
                                                          std::int32_t pageNumber) {
    const std::int32_t found = findRemovedPage(page);
    if (found < 0) {
        return false;
    }
    const Handle<RemovedEntries> record = removedEntries_.at(found);
    removeRemovedPageAt(found);
    if (record->page != page || record->modifyDate != page.getModifyDate()) {
        return false;
    }
    const Bytes pageID = page.getPageID();
    // The record runs last to first, so going from its end restores the old order: entries noted
    // as c, b, a go in as a, b, c at rising positions. The page may return at another number,
    // which is set before inserting.
    for (std::int32_t i = record->entries.size() - 1; i >= 0; --i) {
        Handle<ScribbleAttributeIndexEntry> entry = record->entries.at(i);
        setEntryPageNumber(entry, pageNumber);
        insertEntry(entry, position);
        ++position;
        notifyEntryAdded(entry, pageID);
    }
    return true;
}

void ScribbleAttributeIndexAttribute::releaseRemovedPage(const Page& page) {
    const std::int32_t found = findRemovedPage(page);
    if (found >= 0) {
        removeRemovedPageAt(found);
    }
}

// Without these records a page that returns is indexed from its scribbles, with new entries.
void ScribbleAttributeIndexAttribute::releaseAllRemovedPages() {
    removedPages_.removeAll();
    removedEntries_.removeAll();
}

// The set has already made the move, so the page is looked up at its new number. Take entries on
// pages 1, 1, 2, 3 and page 1 moving to 3: the first two are taken aside, 2 and 3 become 1 and 2,
// place is 2, and the result is 1, 2, 3, 3.
void ScribbleAttributeIndexAttribute::updatePageMoved(const PageSet& pageSet, std::int32_t from,
                                                      std::int32_t to) {
    if (from == to) {
        return;
    }
    const Bytes pageID = pageIDAt(pageSet, to);
    std::vector<Handle<ScribbleAttributeIndexEntry>> moved;
    // Removal slides the next entry into position i, so the loops do not step on after calling
    // this.
    const auto takeAside = [&](std::int32_t i) {
        Handle<ScribbleAttributeIndexEntry> entry = entryAt(i);
        entries().removeAt(i);
        notifyEntryDeleted(entry, i, pageID);
        setEntryPageNumber(entry, to);
        moved.push_back(entry);
    };
    std::int32_t place = 0;
    if (from < to) {
        std::int32_t i = indexFor(from, 0);
        while (i < size() && entryAt(i)->getPageNumber() <= to) {
            const Handle<ScribbleAttributeIndexEntry> entry = entryAt(i);
            if (entry->getPageNumber() == from) {
                takeAside(i);
            } else {
                setEntryPageNumber(entry, entry->getPageNumber() - 1);
                ++i;
            }
        }
        place = i;
    } else {
        // Fixed before the renumbering. Removals happen at or behind this place, so it stays
        // valid.
        place = indexFor(to, 0);
        std::int32_t i = place;
        while (i < size() && entryAt(i)->getPageNumber() <= from) {
            const Handle<ScribbleAttributeIndexEntry> entry = entryAt(i);
            if (entry->getPageNumber() == from) {
                takeAside(i);
            } else {
                setEntryPageNumber(entry, entry->getPageNumber() + 1);
                ++i;
            }
        }
    }
    // Each goes in at the same place, so they end in their old order.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        entries().insertAt(*it, place);
        notifyEntryAdded(*it, pageID);
    }
}

// Expects the scribble to be on the page already. Entries from its location on move up first to
// free that location: for a scribble inserted at 2, locations 2 and 4 become 3 and 5.
void ScribbleAttributeIndexAttribute::updateScribbleAdded(const Page& page,
                                                          const Scribble& scribble) {
    if (!isAttached()) {
        addPending(page);
        return;
    }
    const std::int32_t pageNumber = attachedPageNumber(page);
    const std::int32_t location = page.indexOf(scribble);
    if (pageNumber < 0 || location >= page.scribbleCount()) {
        return;
    }
    std::int32_t position = indexFor(pageNumber, location);
    for (std::int32_t i = position; i < size() && entryAt(i)->getPageNumber() == pageNumber; ++i) {
        const Handle<ScribbleAttributeIndexEntry> entry = entryAt(i);
        setEntryLocation(entry, getEntryLocation(entry) + 1);
    }
    const PageSet pageSet = currentPageSet();
    addEntries(pageSet, page.getPageID(), scribble, pageNumber, location, position, true);
}

// A scribble can have several entries. With locations 1, 2, 2, 4 and the scribble at 2 deleted,
// after is 3, the 4 becomes 3, and the walk back drops two entries and stops at location 1.
void ScribbleAttributeIndexAttribute::updateScribbleDeleted(const Page& page, const Scribble&,
                                                            std::int32_t location) {
    if (!isAttached()) {
        addPending(page);
        return;
    }
    const std::int32_t pageNumber = attachedPageNumber(page);
    if (pageNumber < 0) {
        return;
    }
    const std::int32_t after = indexFor(pageNumber, location + 1);
    for (std::int32_t i = after; i < size() && entryAt(i)->getPageNumber() == pageNumber; ++i) {
        const Handle<ScribbleAttributeIndexEntry> entry = entryAt(i);
        setEntryLocation(entry, getEntryLocation(entry) - 1);
    }
    const Bytes pageID = page.getPageID();
    for (std::int32_t i = after - 1; i >= 0; --i) {
        const Handle<ScribbleAttributeIndexEntry> entry = entryAt(i);
        if (entry->getPageNumber() != pageNumber || getEntryLocation(entry) != location) {
            break;
        }
        dropEntryAt(i, pageID);
    }
}

void ScribbleAttributeIndexAttribute::updateScribbleAttributeChanged(const Page& page,
                                                                     const Scribble& scribble) {
    if (!isAttached()) {
        addPending(page);
        return;
    }
    const std::int32_t pageNumber = attachedPageNumber(page);
    const std::int32_t location = page.indexOf(scribble);
    if (pageNumber < 0 || location >= page.scribbleCount()) {
        return;
    }
    updateScribble(page.getPageID(), scribble, pageNumber, location);
}

// Drops the entries of this page number and of those behind it. The next entry slides into first
// each time, so the position stays fixed while the size shrinks to it. The ID is empty because the
// set gave no page for the number.
void ScribbleAttributeIndexAttribute::invalidatePages(std::int32_t pageNumber) {
    const std::int32_t first = indexFor(pageNumber, 0);
    while (size() > first) {
        dropEntryAt(first, Bytes());
    }
}

// A page number the set refuses shows that the index is out of date, so the entries from there on
// are dropped before the exception goes on to the caller. The index's own exception leaves them
// alone.
Page ScribbleAttributeIndexAttribute::pageFor(const Handle<ScribbleAttributeIndexEntry>& entry) {
    const PageSet& pageSet = getPageSet();
    const std::int32_t pageNumber = entry->getPageNumber();
    try {
        return pageSet.pageAt(pageNumber);
    } catch (const ScribbleAttributeIndexException&) {
        throw;
    } catch (const InkException&) {
        invalidatePages(pageNumber);
        throw;
    }
}

// When the page exists but the location does not, updatePage is called for that page alone, and
// the entries of later pages stay.
Scribble ScribbleAttributeIndexAttribute::scribbleFor(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    const Page page = pageFor(entry);
    const std::int32_t pageNumber = entry->getPageNumber();
    try {
        return page.scribbleAt(getEntryLocation(entry));
    } catch (const ScribbleAttributeIndexException&) {
        throw;
    } catch (const InkException&) {
        updatePage(page, pageNumber);
        throw;
    }
}

std::int32_t ScribbleAttributeIndexAttribute::scribbleNumberFor(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    return getEntryLocation(entry);
}

Handle<Attribute> ScribbleAttributeIndexAttribute::attributeFor(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    const Page page = pageFor(entry);
    const Scribble scribble = scribbleFor(entry);
    Handle<Attribute> attribute =
        scribble.getAttributes().getAttributeOfClass(entry->getAttributeName());
    // The scribble has no attribute of the entry's class, so it is handled like a reported
    // attribute change, and the caller gets an empty handle.
    if (!attribute) {
        updateScribbleAttributeChanged(page, scribble);
    }
    return attribute;
}

// The form is the type map, the entry count and then one record per entry in index order;
// demarshall reads it back in that sequence.
Bytes ScribbleAttributeIndexAttribute::marshall(const PageSet& pageSet) {
    // Pending pages are applied by attaching; against the empty page set they
    // would only be forgotten.
    if (!isAttached() && pendingPages().size() > 0 && pageSet != nullPageSet()) {
        addIndex(pageSet);
        removeIndex();
    }
    BytesStream sink;
    InkOutputStream out(sink);
    out.write(marshallTypeMap());
    out.writeInt(size());
    for (std::int32_t i = 0; i < size(); ++i) {
        writeEntryRecord(out, entryAt(i), pageSet);
    }
    return sink.getBytes();
}

void ScribbleAttributeIndexAttribute::demarshall(const Bytes& payload, std::int32_t,
                                                 PageSet& pageSet) {
    InkInputStream in(payload, 0);
    std::vector<ScribbleAttributeIndexEntryFactory*> factories;
    readTypeMap(in, factories);
    const std::int32_t count = in.readInt();
    for (std::int32_t n = 0; n < count; ++n) {
        const Handle<ScribbleAttributeIndexEntry> entry = readEntryRecord(in, factories, pageSet);
        // A record without an entry still uses up one of count, so the loop stays in step with the
        // stream.
        if (!entry) {
            continue;
        }
        // Stored in index order, so each record normally goes at the end; a
        // damaged file out of order still gives a sorted index.
        std::int32_t position = size();
        if (position > 0) {
            const Handle<ScribbleAttributeIndexEntry> last = entryAt(position - 1);
            const std::int32_t page = entry->getPageNumber();
            const std::int32_t location = getEntryLocation(entry);
            if (last->getPageNumber() > page ||
                (last->getPageNumber() == page && getEntryLocation(last) > location)) {
                // Searching for location + 1 puts the entry behind those of equal location: when
                // the last entry is on page 3, a record for page 1, location 4 goes to indexFor(1,
                // 5). At INT32_MAX that sum would overflow, so the start of the next page is used.
                // There page + 1 stays in range, since the last entry must lie on a higher page.
                position =
                    location < INT32_MAX ? indexFor(page, location + 1) : indexFor(page + 1, 0);
            }
        }
        insertEntry(entry, position);
    }
    // The null page set, as passed by readFromStorage, is not followed.
    if (pageSet != nullPageSet()) {
        follow(pageSet);
    }
}

// Writes the length in front of the form, which tells readFromStorage how many bytes to take.
void ScribbleAttributeIndexAttribute::writeToStorage(Storage& storage) {
    const std::unique_ptr<std::ostream> stream = storage.createOutputStream();
    if (!stream) {
        throw IOException("index storage cannot be written");
    }
    const Bytes form = marshall(currentPageSet());
    InkOutputStream out(*stream);
    out.writeInt(static_cast<std::int32_t>(form.length()));
    if (form.length() != 0) {
        out.write(form);
    }
    stream->flush();
}

// A missing stream gives an index without entries, and data that breaks off gives one with the
// entries read so far. Exceptions other than IOException pass through to the caller.
Handle<ScribbleAttributeIndexAttribute> ScribbleAttributeIndexAttribute::readFromStorage(
    Storage& storage) {
    auto index = makeHandle<ScribbleAttributeIndexAttribute>();
    const std::unique_ptr<std::istream> stream = storage.createInputStream();
    if (!stream) {
        return index;
    }
    try {
        InkInputStream in(*stream);
        const std::int32_t length = in.readInt();
        if (length > 0) {
            // Grows only with the bytes that arrive, whatever the length says.
            const Bytes form = in.read(static_cast<std::uint32_t>(length));
            PageSet none = nullPageSet();
            index->demarshall(form, 0, none);
        }
    } catch (const IOException&) {
        // What was read stays.
    }
    return index;
}

// The new index follows no page set yet; demarshall fills it and starts following the set it is
// given.
Handle<AggregatableAttribute> ScribbleAttributeIndexFactory::createAttribute() {
    return makeHandle<ScribbleAttributeIndexAttribute>();
}

}  // namespace Lumora
