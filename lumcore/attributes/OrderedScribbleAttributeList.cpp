/*
 * Keeps a merged, filtered and sorted view of index entries in step with its indexes. The first
 * call that needs the view gathers the accepted entries, sorts them and registers one listener per
 * index. From then on index notices arrive through those listeners, update entries_ and are passed
 * on to the list's own listeners. Lookups and inserts use binary search, so entries_ and
 * comparator_ have to change together. The comparators at the end supply the ready-made orders;
 * the text order rests on the UTF-8 decoding and case folding at the top.
 */
#include "lumcore/attributes/OrderedScribbleAttributeList.h"

#include <algorithm>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/ScribbleAttributeIndexEntryFilter.h"
#include "lumcore/index/ScribbleAttributeIndexListener.h"

namespace Lumora {

namespace {

// Compares instead of subtracting, so large or unsigned values cannot overflow or wrap into the
// wrong sign.
template <class T>
int compareBySign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The next code point of UTF-8 text; a byte that starts no valid sequence
// stands for itself, so damaged text still orders consistently.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    int extra = 0;
    if (lead >= 0xC0 && lead < 0xE0) {
        extra = 1;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        extra = 3;
    }
    // Covers a stray continuation byte, plain ASCII and a sequence cut off by the end of the text.
    // Only the lead byte has been consumed, so decoding goes on at the next byte.
    if (extra == 0 || i + static_cast<std::size_t>(extra) > text.size()) {
        return lead;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is 0xE9.
    char32_t code = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            return lead;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // The index moves past the continuation bytes only once all of them have proved valid; a
    // broken sequence has its later bytes decoded again on their own.
    i += static_cast<std::size_t>(extra);
    return code;
}

// Simple case folding for the scripts labels are written in: Latin, Greek
// and Cyrillic capitals map to their small letters.
char32_t foldCase(char32_t c) {
    // The gaps are code points inside the ranges that are no capitals: 0xD7 is the multiplication
    // sign and 0x3A2 is unassigned.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    // The small letter of this capital lies back in Latin-1, so the pairing rule below would give
    // the wrong partner.
    if (c == 0x178) {
        return 0xFF;
    }
    if (c >= 0x100 && c <= 0x17E && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        // Latin Extended-A pairs each capital with the small letter after
        // it; the capitals stand on even code points except in two runs.
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // Even means capital outside the two runs and odd means capital inside them: 0x100 becomes
        // 0x101, 0x139 becomes 0x13A, and 0x148 is already small and stays.
        const bool capital = ((c & 1) == 0) != oddCapitals;
        return capital ? c + 1 : c;
    }
    return c;
}

int compareIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = foldCase(nextCodePoint(a, i));
        const char32_t y = foldCase(nextCodePoint(b, j));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // At most one text has anything left here. The longer one comes after its own prefix, so "ab"
    // sorts before "abc".
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

}  // namespace

// Folded order decides first, so "a" comes before "B" although its byte is larger. The byte
// comparison only breaks ties, which leaves 0 for identical texts alone.
int compareLabelTexts(std::string_view a, std::string_view b) {
    if (const int folded = compareIgnoringCase(a, b); folded != 0) {
        return folded;
    }
    return compareBySign(a.compare(b), 0);
}

OrderedScribbleAttributeListListener::~OrderedScribbleAttributeListListener() = default;

OrderedScribbleAttributeList::Comparator::~Comparator() = default;

OrderedScribbleAttributeList::OSALIndexListener::~OSALIndexListener() = default;

void OrderedScribbleAttributeList::OSALIndexListener::updateEntryAdded(
    Handle<ScribbleAttributeIndexEntry>& entry, const Bytes&) {
    if (list_) {
        list_->entryAdded(entry);
    }
}

// The position in the notice is not used: the view merges, filters and sorts entries, so
// entryDeleted looks up the entry's place in the view itself.
void OrderedScribbleAttributeList::OSALIndexListener::updateEntryDeleted(
    Handle<ScribbleAttributeIndexEntry>& entry, std::int32_t, const Bytes&) {
    if (list_) {
        list_->entryDeleted(entry);
    }
}

void OrderedScribbleAttributeList::OSALIndexListener::updateEntryModified(
    Handle<ScribbleAttributeIndexEntry>& entry, const Bytes&) {
    if (list_) {
        list_->entryModified(entry);
    }
}

OrderedScribbleAttributeList::OrderedScribbleAttributeList(
    const ScribbleAttributeIndex& index, const Handle<Comparator>& comparator,
    const Handle<ScribbleAttributeIndexEntryFilter>& filter)
    : indexes_{index}, comparator_(comparator), filter_(filter) {}

OrderedScribbleAttributeList::OrderedScribbleAttributeList(
    const std::vector<ScribbleAttributeIndex>& indexes, const Handle<Comparator>& comparator,
    const Handle<ScribbleAttributeIndexEntryFilter>& filter)
    : indexes_(indexes), comparator_(comparator), filter_(filter) {}

OrderedScribbleAttributeList::OrderedScribbleAttributeList(
    const ScribbleAttributeIndex* indexes, std::int32_t count, const Handle<Comparator>& comparator,
    const Handle<ScribbleAttributeIndexEntryFilter>& filter)
    : comparator_(comparator), filter_(filter) {
    // A null array or a count of zero or less gives a list over no indexes, whose view is empty.
    if (indexes && count > 0) {
        indexes_.assign(indexes, indexes + count);
    }
}

// A built copy registers listeners of its own: sharing the source's would
// leave the copy's notices going to the source, and a dead source's
// listeners in the indexes.
OrderedScribbleAttributeList::OrderedScribbleAttributeList(
    const OrderedScribbleAttributeList& other)
    : Talker(other),
      indexes_(other.indexes_),
      comparator_(other.comparator_),
      filter_(other.filter_),
      entries_(other.entries_),
      initialized_(other.initialized_),
      ascending_(other.ascending_) {
    // An unbuilt copy registers nothing yet; its own first use builds the view and registers then.
    if (initialized_) {
        registerIndexListeners();
    }
}

OrderedScribbleAttributeList& OrderedScribbleAttributeList::operator=(
    const OrderedScribbleAttributeList& other) {
    if (this == &other) {
        return *this;
    }
    // Has to run before indexes_ is replaced, because listeners are matched to indexes by their
    // position.
    unregisterIndexListeners();
    Talker::operator=(other);
    indexes_ = other.indexes_;
    comparator_ = other.comparator_;
    filter_ = other.filter_;
    entries_ = other.entries_;
    initialized_ = other.initialized_;
    ascending_ = other.ascending_;
    if (initialized_) {
        registerIndexListeners();
    }
    return *this;
}

// The index listeners hold a plain pointer to this list, so they are detached before it goes.
OrderedScribbleAttributeList::~OrderedScribbleAttributeList() {
    unregisterIndexListeners();
}

// Adds one listener per index in index order, so listener i belongs to index i;
// unregisterIndexListeners relies on that pairing.
void OrderedScribbleAttributeList::registerIndexListeners() {
    for (ScribbleAttributeIndex& index : indexes_) {
        const auto listener = makeHandle<OSALIndexListener>(this);
        index.addListener(listener);
        indexListeners_.add(listener);
    }
}

void OrderedScribbleAttributeList::unregisterIndexListeners() {
    const std::int32_t count =
        std::min(indexListeners_.size(), static_cast<std::int32_t>(indexes_.size()));
    for (std::int32_t i = 0; i < indexListeners_.size(); ++i) {
        const Handle<OSALIndexListener> listener = indexListeners_.at(i);
        // Detaching comes first, so a notice that still reaches this listener finds no list and
        // does nothing.
        listener->detach();
        if (i < count) {
            indexes_[static_cast<std::size_t>(i)].removeListener(listener);
        }
    }
    // Starts again from an empty vector, so the next registration pairs from position 0.
    indexListeners_ = HandleVector<OSALIndexListener>(10);
}

// Placing each entry at the upper bound of its equal run gives the same view
// as a stable sort of the accepted entries in enumeration order; the sort is
// used when the comparator never fails, as it is much faster for big views.
void OrderedScribbleAttributeList::initialize(bool registerListeners) {
    if (initialized_) {
        return;
    }
    // Collected index by index in enumeration order, which is also the order that entries
    // comparing equal keep in the view.
    std::vector<Handle<ScribbleAttributeIndexEntry>> accepted;
    for (const ScribbleAttributeIndex& index : indexes_) {
        // The filter goes to the enumeration and is asked again through accepts(), which turns a
        // filter failure into a rejection of that one entry.
        for (auto e = index.getEnumeration(filter_); e.hasMore(); e.advance()) {
            const Handle<ScribbleAttributeIndexEntry> entry = e.getItem();
            if (accepts(entry)) {
                accepted.push_back(entry);
            }
        }
    }
    try {
        // A sort that fails half-way leaves its range scrambled: sort a copy.
        std::vector<Handle<ScribbleAttributeIndexEntry>> sorted = accepted;
        std::stable_sort(sorted.begin(), sorted.end(), before());
        entries_ = std::move(sorted);
    } catch (const ScribbleAttributeIndexException&) {
        // Only entries whose search throws are left out. With A, X, B accepted and each comparison
        // with X failing, A goes in, X is dropped and B is placed against A.
        for (const Handle<ScribbleAttributeIndexEntry>& entry : accepted) {
            placeEntry(entry);
        }
    }
    if (registerListeners) {
        registerIndexListeners();
    }
    // Until this is set, the entryAdded, entryDeleted and entryModified handlers ignore index
    // notices.
    initialized_ = true;
}

// An empty filter handle lets every entry in; a filter that throws keeps the entry out.
bool OrderedScribbleAttributeList::accepts(const Handle<ScribbleAttributeIndexEntry>& entry) {
    try {
        return !filter_ || filter_->accepts(entry);
    } catch (const ScribbleAttributeIndexException&) {
        return false;
    }
}

// The search finishes before the insert begins, so a throwing comparator leaves entries_
// untouched. A new 2 in 1, 2, 2, 3 goes to position 3, after its equals.
bool OrderedScribbleAttributeList::placeEntry(const Handle<ScribbleAttributeIndexEntry>& entry) {
    try {
        entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), entry, before()), entry);
        return true;
    } catch (const ScribbleAttributeIndexException&) {
        return false;
    }
}

// True only when the entry is now in the view, which entryAdded uses to decide whether to tell
// listeners.
bool OrderedScribbleAttributeList::insertEntry(const Handle<ScribbleAttributeIndexEntry>& entry) {
    return accepts(entry) && placeEntry(entry);
}

// Gives a half-open range by binary search, so entries_ must be sorted by the current comparator.
// For 2 in 1, 2, 2, 3 it is {1, 3}; for 2 in 1, 3 it is the empty {1, 1}. Comparator failures pass
// through.
std::pair<std::int32_t, std::int32_t> OrderedScribbleAttributeList::equalRange(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    const auto range = std::equal_range(entries_.begin(), entries_.end(), entry, before());
    return {static_cast<std::int32_t>(range.first - entries_.begin()),
            static_cast<std::int32_t>(range.second - entries_.begin())};
}

std::int32_t OrderedScribbleAttributeList::size() {
    initialize(true);
    return static_cast<std::int32_t>(entries_.size());
}

// A position holds only until the next index notice or reordering, since inserts and removals
// shift the entries behind them.
Handle<ScribbleAttributeIndexEntry> OrderedScribbleAttributeList::elementAt(std::int32_t position) {
    initialize(true);
    if (position < 0 || static_cast<std::size_t>(position) >= entries_.size()) {
        return Handle<ScribbleAttributeIndexEntry>();
    }
    return entries_[static_cast<std::size_t>(position)];
}

std::int32_t OrderedScribbleAttributeList::indexOf(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    initialize(true);
    // The comparator only narrows the search to entries of equal rank; the handle comparison then
    // picks out this very one.
    const auto [first, last] = equalRange(entry);
    for (std::int32_t i = first; i < last; ++i) {
        if (entries_[static_cast<std::size_t>(i)] == entry) {
            return i;
        }
    }
    return -1;
}

std::int32_t OrderedScribbleAttributeList::indexOfSameEntry(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    initialize(true);
    try {
        const auto [first, last] = equalRange(entry);
        for (std::int32_t i = first; i < last; ++i) {
            if (entries_[static_cast<std::size_t>(i)]->isSameAs(entry)) {
                return i;
            }
        }
        return -1;
    } catch (const ScribbleAttributeIndexException&) {
    }
    // Reached only when the ordered search threw. The scan needs no comparator, at the cost of
    // visiting the entries one by one.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->isSameAs(entry)) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// The comparator passed in states the ascending order in both cases; for a descending list it is
// wrapped, so that sortAscending can later unwrap it.
void OrderedScribbleAttributeList::setComparator(const Handle<Comparator>& comparator,
                                                 bool ascending) {
    ascending_ = ascending;
    comparator_ =
        ascending ? comparator : Handle<Comparator>(makeHandle<DescendingComparator>(comparator));
    resort();
}

void OrderedScribbleAttributeList::resort() {
    // A view not built yet is sorted with the new comparator as it is built, and no updateOrder is
    // sent.
    if (!initialized_) {
        initialize(true);
        return;
    }
    // A failing comparator leaves the view as it was.
    std::vector<Handle<ScribbleAttributeIndexEntry>> sorted = entries_;
    std::stable_sort(sorted.begin(), sorted.end(), before());
    entries_ = std::move(sorted);
    notifyListeners([](OrderedScribbleAttributeListListener& l) { l.updateOrder(); });
}

void OrderedScribbleAttributeList::sortDescending() {
    if (!ascending_) {
        return;
    }
    // The comparator is turned round along with the entries, so later inserts still land
    // correctly: with 3, 1 in the view, a new 2 goes between them.
    comparator_ = makeHandle<DescendingComparator>(comparator_);
    ascending_ = false;
    reverse();
}

void OrderedScribbleAttributeList::sortAscending() {
    if (ascending_) {
        return;
    }
    // ascending_ is false only after the comparator was wrapped, so inner() gives back the
    // ascending order.
    if (const Handle<DescendingComparator> descending(comparator_); descending) {
        comparator_ = descending->inner();
    }
    ascending_ = true;
    reverse();
}

// Expects comparator_ to be switched already. Turning the entries round takes linear time and
// calls no comparator, so no comparison can fail here.
void OrderedScribbleAttributeList::reverse() {
    // The first build already sorts by the switched comparator; reversing after it would undo the
    // new direction.
    if (!initialized_) {
        initialize(true);
        return;
    }
    std::reverse(entries_.begin(), entries_.end());
    notifyListeners([](OrderedScribbleAttributeListListener& l) { l.updateOrder(); });
}

void OrderedScribbleAttributeList::setFilter(const Handle<ScribbleAttributeIndexEntryFilter>&) {
    const bool wasBuilt = initialized_;
    entries_.clear();
    initialized_ = false;
    // A view that was built still has its index listeners, and registering a second set would
    // deliver each index notice twice.
    initialize(!wasBuilt);
    if (wasBuilt) {
        notifyListeners([](OrderedScribbleAttributeListListener& l) { l.updateOrder(); });
    }
}

template <class Notify>
void OrderedScribbleAttributeList::notifyListeners(Notify&& notify) const {
    for (auto e = getListenerEnumeration(); e.hasMore(); e.advance()) {
        // The handle comes out empty for a listener of another kind, which is then skipped.
        if (const Handle<OrderedScribbleAttributeListListener> listener(e.getItem()); listener) {
            notify(*listener);
        }
    }
}

// A deleted entry may no longer find its place through the comparator (its
// page may be gone), so a failing search falls back to a scan.
std::int32_t OrderedScribbleAttributeList::positionOf(
    const Handle<ScribbleAttributeIndexEntry>& entry) {
    try {
        if (const std::int32_t position = indexOf(entry); position >= 0) {
            return position;
        }
    } catch (const InkException&) {
    }
    // Also reached when the ordered search finds nothing, as can happen when a modified entry
    // still stands at its old place in the order.
    const auto at = std::find(entries_.begin(), entries_.end(), entry);
    return at == entries_.end() ? -1 : static_cast<std::int32_t>(at - entries_.begin());
}

// Before the first build there is nothing to update, as the build will read the entry from its
// index. Listeners hear only of entries that the filter and the comparator let in.
void OrderedScribbleAttributeList::entryAdded(const Handle<ScribbleAttributeIndexEntry>& entry) {
    if (!initialized_ || !insertEntry(entry)) {
        return;
    }
    notifyListeners([&](OrderedScribbleAttributeListListener& l) { l.updateEntryInserted(entry); });
}

void OrderedScribbleAttributeList::entryDeleted(const Handle<ScribbleAttributeIndexEntry>& entry) {
    if (!initialized_) {
        return;
    }
    const std::int32_t position = positionOf(entry);
    if (position < 0) {
        return;
    }
    // A handle of its own keeps the entry available to the listeners after the view has let go of
    // it.
    const Handle<ScribbleAttributeIndexEntry> removed = entry;
    entries_.erase(entries_.begin() + position);
    // The position is the one held before the erase; entries behind it have already moved down by
    // one.
    notifyListeners(
        [&](OrderedScribbleAttributeListListener& l) { l.updateEntryRemoved(removed, position); });
}

// The filter is not asked again and the entry keeps its place; listeners get the position where it
// stands.
void OrderedScribbleAttributeList::entryModified(const Handle<ScribbleAttributeIndexEntry>& entry) {
    if (!initialized_) {
        return;
    }
    const std::int32_t position = positionOf(entry);
    if (position < 0) {
        return;
    }
    notifyListeners(
        [&](OrderedScribbleAttributeListListener& l) { l.updateEntryChanged(entry, position); });
}

int ScribbleAttributeLocationComparator::operator()(const Handle<ScribbleAttributeIndexEntry>& a,
                                                    const Handle<ScribbleAttributeIndexEntry>& b) {
    try {
        // Only the name lookup is guarded: a failure there falls through to the numbers, while a
        // failure in reading those reaches the caller.
        if (const int names = compareLabelTexts(a->getNotebookName(), b->getNotebookName());
            names != 0) {
            return names;
        }
    } catch (const InkException&) {
        // An entry of no attached index is ordered by its place alone.
    }
    // Pages compare as numbers, so page 2 comes before page 10.
    if (const int pages = compareBySign(a->getPageNumber(), b->getPageNumber()); pages != 0) {
        return pages;
    }
    return compareBySign(a->getScribbleNumber(), b->getScribbleNumber());
}

// Gives 0 only for identical texts; such entries keep the order in which they entered the view.
int ScribbleAttributeTextComparator::operator()(const Handle<ScribbleAttributeIndexEntry>& a,
                                                const Handle<ScribbleAttributeIndexEntry>& b) {
    return compareLabelTexts(a->getText(), b->getText());
}

// The arguments are swapped to put the newest first: for a at 200 and b at 100 it compares 100
// with 200 and returns -1.
int ScribbleAttributeTimestampComparator::operator()(const Handle<ScribbleAttributeIndexEntry>& a,
                                                     const Handle<ScribbleAttributeIndexEntry>& b) {
    return compareBySign(b->getTimestamp(), a->getTimestamp());
}

// Writes the three constructors of a list class, each passing a new comparator of the given kind
// to the matching base constructor.
#define LUMORA_ORDERED_LIST_CONSTRUCTORS(List, Kind)                           \
    List::List(const ScribbleAttributeIndex& index,                            \
               const Handle<ScribbleAttributeIndexEntryFilter>& filter)        \
        : OrderedScribbleAttributeList(index, makeHandle<Kind>(), filter) {}   \
    List::List(const std::vector<ScribbleAttributeIndex>& indexes,             \
               const Handle<ScribbleAttributeIndexEntryFilter>& filter)        \
        : OrderedScribbleAttributeList(indexes, makeHandle<Kind>(), filter) {} \
    List::List(const ScribbleAttributeIndex* indexes, std::int32_t count,      \
               const Handle<ScribbleAttributeIndexEntryFilter>& filter)        \
        : OrderedScribbleAttributeList(indexes, count, makeHandle<Kind>(), filter) {}

// The three list classes differ only in the comparator named here; everything else comes from the
// base.
LUMORA_ORDERED_LIST_CONSTRUCTORS(LocationOrderedScribbleAttributeList,
                                 ScribbleAttributeLocationComparator)
LUMORA_ORDERED_LIST_CONSTRUCTORS(TextOrderedScribbleAttributeList, ScribbleAttributeTextComparator)
LUMORA_ORDERED_LIST_CONSTRUCTORS(TimestampOrderedScribbleAttributeList,
                                 ScribbleAttributeTimestampComparator)

#undef LUMORA_ORDERED_LIST_CONSTRUCTORS

}  // namespace Lumora
