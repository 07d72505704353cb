/*
 * Keeps an index of scribble attributes for a pad, in which an entry finds its scribble by file
 * position and the page number it stores is corrected from that position. Listeners on the pad's
 * pages pass changes on through a back link that the destructor cuts. Lookups go from an entry to
 * its page with pageFor and on to the scribble with findScribble; if either finds nothing, the
 * entry is dropped and an exception thrown. validateEntries instead goes through the entries in
 * turn and moves those whose page number has changed.
 */
#include "lumcore/pad/PadScribbleAttributeIndexAttribute.h"

#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndexAttribute.h"
#include "lumcore/index/ScribbleAttributeIndexStorage.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/PadPageSet.h"

namespace Lumora {

PadScribbleAttributeIndexAttribute::IndexPageListener::~IndexPageListener() = default;

// The listener holds the link and not the index, so it may outlive the index: after the cut, get()
// gives null and the change is dropped.
void PadScribbleAttributeIndexAttribute::IndexPageListener::updateScribbleAdded(
    const Page& page, const Scribble& scribble) {
    if (const auto held = index_.get()) {
        held->updateScribbleAdded(page, scribble);
    }
}

void PadScribbleAttributeIndexAttribute::IndexPageListener::updateScribbleDeleted(
    const Page& page, const Scribble& scribble, std::int32_t index) {
    if (const auto held = index_.get()) {
        held->updateScribbleDeleted(page, scribble, index);
    }
}

void PadScribbleAttributeIndexAttribute::IndexPageListener::updateScribbleAttributeChanged(
    const Page& page, const Scribble& scribble) {
    if (const auto held = index_.get()) {
        held->updateScribbleAttributeChanged(page, scribble);
    }
}

PadScribbleAttributeIndexAttribute::PadScribbleAttributeIndexAttribute() = default;

// Puts a listener on each page, gaps of a sparse pad included, so ink added later to an empty page
// is reported too. No entries are made here.
PadScribbleAttributeIndexAttribute::PadScribbleAttributeIndexAttribute(PadPageSet& pageSet) {
    for (std::int32_t i = 0; i < pageSet.pageCount(); ++i) {
        Page page = pageSet.pageAt(i);
        listenToPage(page);
    }
}

// Just the base part is copied. The back link is not, so listeners made by the other index go on
// reporting to that one.
PadScribbleAttributeIndexAttribute::PadScribbleAttributeIndexAttribute(
    const PadScribbleAttributeIndexAttribute& other)
    : ScribbleAttributeIndexValue(other) {}

PadScribbleAttributeIndexAttribute::~PadScribbleAttributeIndexAttribute() {
    backLink_.cut();
}

Handle<PadScribbleAttributeIndexAttribute> PadScribbleAttributeIndexAttribute::readFromStorage(
    const Handle<ScribbleAttributeIndexStorage>& storage) {
    auto index = makeHandle<PadScribbleAttributeIndexAttribute>();
    // No storage is not an error and gives an empty index.
    if (!storage) {
        return index;
    }
    try {
        std::vector<ScribbleAttributeIndexEntryFactory*> factories;
        // The header has to be read first: it fills the factories that the entry groups below are
        // read with.
        index->demarshallTypeMap(storage->getStoredHeader(), factories);
        storage->restartStoredEntries();
        while (storage->hasMoreStoredEntries()) {
            index->demarshallEntries(storage->getStoredEntries(), factories);
            storage->advanceStoredEntries();
        }
    } catch (const Exception&) {
        // The different failures of reading come out as one exception type, and the partly filled
        // index is given up with it.
        throw IOException("Error reading PadScribbleAttributeIndex from storage");
    }
    return index;
}

void PadScribbleAttributeIndexAttribute::validateEntries(PadPageSet& pageSet) {
    const std::int32_t count = size();
    for (std::int32_t p = 0; p < count && p < size();) {
        Handle<ScribbleAttributeIndexEntry> entry = entryAt(p);
        const std::int32_t oldPage = entry->getPageNumber();
        // The file position decides where an entry belongs. The stored page number is merely
        // compared with it.
        const std::int32_t newPage = pageSet.getPageForLocation(getEntryLocation(entry));
        if (oldPage == newPage) {
            ++p;
            continue;
        }
        Bytes oldID;
        if (oldPage >= 0 && oldPage < pageSet.pageCount()) {
            const PadPage page(pageSet.pageAt(oldPage));
            // The old page's identifier is used just when the page still reports the index it was
            // fetched by. Otherwise the listeners get an empty identifier.
            if (page.getPageIndex() == oldPage) {
                oldID = page.getPageID();
            }
        }
        const Bytes newID = pageSet.pageAt(newPage).getPageID();
        // Taken out before its page number changes, so that indexFor searches a list that is still
        // in order. The place c therefore counts without this entry.
        entries().removeAt(p);
        setEntryPageNumber(entry, newPage);
        const std::int32_t c = indexFor(newPage, getEntryLocation(entry));
        // An entry that keeps its place is reported as modified, under the old page before the
        // insertion and under the new page after it. One that moves is reported as deleted and
        // then added.
        if (c == p) {
            notifyEntryModified(entry, oldID);
        } else {
            notifyEntryDeleted(entry, p, oldID);
        }
        insertEntry(entry, c);
        if (c == p) {
            notifyEntryModified(entry, newID);
        } else {
            notifyEntryAdded(entry, newID);
        }
        // An entry that moved further on brings the next one into place p.
        if (c <= p) {
            // With entries A, B, C and p at 0, A moving to place 2 leaves B at 0, so p stays. An
            // entry moving from 2 to 0 pushes a checked one into place 2, so p goes on.
            ++p;
        }
    }
}

void PadScribbleAttributeIndexAttribute::listenToPage(Page& page) {
    page.addListener(makeHandle<IndexPageListener>(backLink_));
}

void PadScribbleAttributeIndexAttribute::updateScribbleAttributeChanged(const Page& page,
                                                                        const Scribble& scribble) {
    // The page number can be worked out only with a page set at hand, so an attached index updates
    // the entry at once.
    if (isAttached()) {
        const std::int32_t pageNumber = getPageSet().indexOf(page);
        const std::int32_t scribbleNumber = page.indexOf(scribble);
        updateScribble(page.getPageID(), scribble, pageNumber,
                       getScribbleLocation(page, scribbleNumber));
        return;
    }
    // Without a page set the page is noted for later, and once is enough however many of its
    // scribbles change.
    InkArray<Page>& pending = pendingPages();
    for (std::int32_t i = 0; i < pending.size(); ++i) {
        if (pending.at(i) == page) {
            return;
        }
    }
    pending.add(page);
}

void PadScribbleAttributeIndexAttribute::invalidateEntry(
    const Handle<ScribbleAttributeIndexEntry>& entry, const Bytes& pageID, bool throwException) {
    const std::int32_t position = indexOf(entry);
    if (position >= 0 && position < size()) {
        // A handle of its own keeps the entry alive for the notice below, since the parameter may
        // refer to the very element that removeAt drops.
        Handle<ScribbleAttributeIndexEntry> removed = entry;
        entries().removeAt(position);
        notifyEntryDeleted(removed, position, pageID);
    }
    // Thrown after the removal, and also when the entry was not in the list.
    if (throwException) {
        throw ScribbleAttributeIndexException("invalid Entry");
    }
}

Page PadScribbleAttributeIndexAttribute::pageFor(const Handle<ScribbleAttributeIndexEntry>& entry) {
    const PadPageSet pad = PadPageSet::fromPageSet(getPageSet());
    const std::int32_t pageNumber = pad.getPageForLocation(getEntryLocation(entry));
    // The position lies in no block of the pad. The call throws, so the lines below run with a
    // real page number.
    if (pageNumber == pad.pageCount()) {
        invalidateEntry(entry, Bytes(), true);
    }
    if (pageNumber != entry->getPageNumber()) {
        setEntryPageNumber(entry, pageNumber);
    }
    return pad.pageAt(pageNumber);
}

std::int32_t PadScribbleAttributeIndexAttribute::findScribble(
    const Handle<ScribbleAttributeIndexEntry>& entry, Page& page) {
    // The page is handed back through the parameter and is set before the scribble is searched
    // for, so its identifier can go into the deletion notice.
    page = pageFor(entry);
    const PadPage pad(page);
    const std::int32_t scribbleNumber = pad.indexForLocation(getEntryLocation(entry));
    // A result equal to scribbleCount() means that no scribble lies at the position. The call
    // throws, so callers get a valid scribble number.
    if (scribbleNumber == pad.scribbleCount()) {
        invalidateEntry(entry, page.getPageID(), true);
    }
    return scribbleNumber;
}

Scribble PadScribbleAttributeIndexAttribute::scribbleFor(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    Page page;
    const std::int32_t scribbleNumber = findScribble(entry, page);
    return page.scribbleAt(scribbleNumber);
}

std::int32_t PadScribbleAttributeIndexAttribute::scribbleNumberFor(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    Page page;
    return findScribble(entry, page);
}

// Goes through scribbleFor, so asking for the attribute of a stale entry removes that entry and
// throws.
Handle<Attribute> PadScribbleAttributeIndexAttribute::attributeFor(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    return scribbleFor(entry).getAttributes().getAttributeOfClass(entry->getAttributeName());
}

std::int32_t PadScribbleAttributeIndexAttribute::getScribbleLocation(
    const Page& page, std::int32_t scribbleNumber) const {
    return PadPage(page).locationOf(scribbleNumber);
}

// A copy leaves the pad behind: an empty notebook index that follows
// nothing.
Handle<Attribute> PadScribbleAttributeIndexAttribute::clone() {
    return makeHandle<ScribbleAttributeIndexAttribute>();
}

Handle<Attribute> PadScribbleAttributeIndexAttribute::deepclone() {
    // The clone is an empty index, so a deep copy has nothing further to copy.
    return clone();
}

}  // namespace Lumora
