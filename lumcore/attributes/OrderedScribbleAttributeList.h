#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "lumcore/base/HandleVector.h"
#include "lumcore/base/Talker.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexListener.h"

namespace Lumora {

class ScribbleAttributeIndexEntry;
class ScribbleAttributeIndexEntryFilter;

// Told by an ordered list of the changes to its view.
class OrderedScribbleAttributeListListener : public Listener {
public:
    virtual void updateEntryInserted(const Handle<ScribbleAttributeIndexEntry>& entry) = 0;
    virtual void updateEntryRemoved(const Handle<ScribbleAttributeIndexEntry>& entry,
                                    std::int32_t position) = 0;
    // The index reports a change to the entry at the position; the view is
    // not re-sorted for it.
    virtual void updateEntryChanged(const Handle<ScribbleAttributeIndexEntry>& entry,
                                    std::int32_t position) = 0;
    // The whole view was re-sorted, reversed or rebuilt.
    virtual void updateOrder() = 0;

protected:
    ~OrderedScribbleAttributeListListener() override;
};

// A sorted, filtered, live view of the entries of one or more label indexes.
// The view is built on first use and then follows the indexes: entries they
// add are inserted in order (after the entries that compare equal), entries
// they delete are removed. Its own listeners hear of every change.
//
// Copies share the comparator, the filter, the entries and the list's own
// listeners, and follow the indexes with index listeners of their own.
class OrderedScribbleAttributeList : public Talker {
public:
    // The order: below 0 when a comes before b, 0 when they are equal.
    class Comparator : public TakesHandle {
    public:
        ~Comparator() override;
        virtual int operator()(const Handle<ScribbleAttributeIndexEntry>& a,
                               const Handle<ScribbleAttributeIndexEntry>& b) = 0;

    protected:
        Comparator() = default;
        Comparator(const Comparator&) = default;
        Comparator& operator=(const Comparator&) = default;
    };

    OrderedScribbleAttributeList(const ScribbleAttributeIndex& index,
                                 const Handle<Comparator>& comparator,
                                 const Handle<ScribbleAttributeIndexEntryFilter>& filter);
    OrderedScribbleAttributeList(const std::vector<ScribbleAttributeIndex>& indexes,
                                 const Handle<Comparator>& comparator,
                                 const Handle<ScribbleAttributeIndexEntryFilter>& filter);
    OrderedScribbleAttributeList(const ScribbleAttributeIndex* indexes, std::int32_t count,
                                 const Handle<Comparator>& comparator,
                                 const Handle<ScribbleAttributeIndexEntryFilter>& filter);
    OrderedScribbleAttributeList(const OrderedScribbleAttributeList& other);
    OrderedScribbleAttributeList& operator=(const OrderedScribbleAttributeList& other);
    ~OrderedScribbleAttributeList() override;

    std::int32_t size();
    // Empty outside the view.
    Handle<ScribbleAttributeIndexEntry> elementAt(std::int32_t position);
    // The position of this very entry, -1 when absent. Comparator failures
    // reach the caller.
    std::int32_t indexOf(const Handle<ScribbleAttributeIndexEntry>& entry);
    // The position of an entry that isSameAs accepts, -1 when absent.
    std::int32_t indexOfSameEntry(const Handle<ScribbleAttributeIndexEntry>& entry);

    void setComparator(const Handle<Comparator>& comparator, bool ascending);
    void sortAscending();
    void sortDescending();
    bool isAscending() const { return ascending_; }
    // Rebuilds the view through the filter the list was made with; callers
    // change what that filter accepts and then call this. The argument is
    // not kept.
    void setFilter(const Handle<ScribbleAttributeIndexEntryFilter>& filter);

    // Listeners of the list's kind, or of a kind derived from it; taken as
    // they are, so that no conversion competes with the talker's own forms.
    template <std::derived_from<OrderedScribbleAttributeListListener> Kind>
    void addListener(const Handle<Kind>& listener) {
        Talker::addListener(Handle<Listener>(listener));
    }
    template <std::derived_from<OrderedScribbleAttributeListListener> Kind>
    void removeListener(const Handle<Kind>& listener) {
        Talker::removeListener(Handle<Listener>(listener));
    }

protected:
    using Talker::addListener;
    using Talker::removeListener;

private:
    // Follows one index for its list. The list clears the back reference
    // when it lets the listener go, so an index still holding it reaches
    // nothing.
    class OSALIndexListener : public ScribbleAttributeIndexListener {
    public:
        explicit OSALIndexListener(OrderedScribbleAttributeList* list) : list_(list) {}
        void detach() { list_ = nullptr; }
        void updateEntryAdded(Handle<ScribbleAttributeIndexEntry>& entry,
                              const Bytes& pageID) override;
        void updateEntryDeleted(Handle<ScribbleAttributeIndexEntry>& entry, std::int32_t position,
                                const Bytes& pageID) override;
        void updateEntryModified(Handle<ScribbleAttributeIndexEntry>& entry,
                                 const Bytes& pageID) override;

    private:
        ~OSALIndexListener() override;

        OrderedScribbleAttributeList* list_;
    };

    void initialize(bool registerListeners);
    void registerIndexListeners();
    void unregisterIndexListeners();
    // Filter and comparator failures keep the entry out.
    bool insertEntry(const Handle<ScribbleAttributeIndexEntry>& entry);
    bool accepts(const Handle<ScribbleAttributeIndexEntry>& entry);
    bool placeEntry(const Handle<ScribbleAttributeIndexEntry>& entry);
    // The ordering predicate: the comparator's result is negative.
    auto before() {
        return [this](const Handle<ScribbleAttributeIndexEntry>& a,
                      const Handle<ScribbleAttributeIndexEntry>& b) {
            return (*comparator_)(a, b) < 0;
        };
    }
    void resort();
    void reverse();
    // The range of entries comparing equal to the entry.
    std::pair<std::int32_t, std::int32_t> equalRange(
        const Handle<ScribbleAttributeIndexEntry>& entry);
    std::int32_t positionOf(const Handle<ScribbleAttributeIndexEntry>& entry);

    void entryAdded(const Handle<ScribbleAttributeIndexEntry>& entry);
    void entryDeleted(const Handle<ScribbleAttributeIndexEntry>& entry);
    void entryModified(const Handle<ScribbleAttributeIndexEntry>& entry);
    template <class Notify>
    void notifyListeners(Notify&& notify) const;

    std::vector<ScribbleAttributeIndex> indexes_;
    Handle<Comparator> comparator_;
    Handle<ScribbleAttributeIndexEntryFilter> filter_;
    std::vector<Handle<ScribbleAttributeIndexEntry>> entries_;
    HandleVector<OSALIndexListener> indexListeners_{10};
    bool initialized_ = false;
    bool ascending_ = true;
};

// Orders by location name (the names skipped when one cannot be had), then
// page number, then scribble number.
class ScribbleAttributeLocationComparator : public OrderedScribbleAttributeList::Comparator {
public:
    int operator()(const Handle<ScribbleAttributeIndexEntry>& a,
                   const Handle<ScribbleAttributeIndexEntry>& b) override;
};

// Orders by text: without regard to case first, then with it.
class ScribbleAttributeTextComparator : public OrderedScribbleAttributeList::Comparator {
public:
    int operator()(const Handle<ScribbleAttributeIndexEntry>& a,
                   const Handle<ScribbleAttributeIndexEntry>& b) override;
};

// Newest first.
class ScribbleAttributeTimestampComparator : public OrderedScribbleAttributeList::Comparator {
public:
    int operator()(const Handle<ScribbleAttributeIndexEntry>& a,
                   const Handle<ScribbleAttributeIndexEntry>& b) override;
};

// The reverse of another comparator.
class DescendingComparator : public OrderedScribbleAttributeList::Comparator {
public:
    explicit DescendingComparator(const Handle<OrderedScribbleAttributeList::Comparator>& inner)
        : inner_(inner) {}
    int operator()(const Handle<ScribbleAttributeIndexEntry>& a,
                   const Handle<ScribbleAttributeIndexEntry>& b) override {
        return (*inner_)(b, a);
    }
    const Handle<OrderedScribbleAttributeList::Comparator>& inner() const { return inner_; }

private:
    Handle<OrderedScribbleAttributeList::Comparator> inner_;
};

// Compares UTF-8 texts without regard to case, then, on a tie, with regard
// to it: "A" and "a" tie first, and "A" comes before "a".
int compareLabelTexts(std::string_view a, std::string_view b);

class LocationOrderedScribbleAttributeList : public OrderedScribbleAttributeList {
public:
    LocationOrderedScribbleAttributeList(const ScribbleAttributeIndex& index,
                                         const Handle<ScribbleAttributeIndexEntryFilter>& filter);
    LocationOrderedScribbleAttributeList(const std::vector<ScribbleAttributeIndex>& indexes,
                                         const Handle<ScribbleAttributeIndexEntryFilter>& filter);
    LocationOrderedScribbleAttributeList(const ScribbleAttributeIndex* indexes, std::int32_t count,
                                         const Handle<ScribbleAttributeIndexEntryFilter>& filter);
};

class TextOrderedScribbleAttributeList : public OrderedScribbleAttributeList {
public:
    TextOrderedScribbleAttributeList(const ScribbleAttributeIndex& index,
                                     const Handle<ScribbleAttributeIndexEntryFilter>& filter);
    TextOrderedScribbleAttributeList(const std::vector<ScribbleAttributeIndex>& indexes,
                                     const Handle<ScribbleAttributeIndexEntryFilter>& filter);
    TextOrderedScribbleAttributeList(const ScribbleAttributeIndex* indexes, std::int32_t count,
                                     const Handle<ScribbleAttributeIndexEntryFilter>& filter);
};

class TimestampOrderedScribbleAttributeList : public OrderedScribbleAttributeList {
public:
    TimestampOrderedScribbleAttributeList(const ScribbleAttributeIndex& index,
                                          const Handle<ScribbleAttributeIndexEntryFilter>& filter);
    TimestampOrderedScribbleAttributeList(const std::vector<ScribbleAttributeIndex>& indexes,
                                          const Handle<ScribbleAttributeIndexEntryFilter>& filter);
    TimestampOrderedScribbleAttributeList(const ScribbleAttributeIndex* indexes, std::int32_t count,
                                          const Handle<ScribbleAttributeIndexEntryFilter>& filter);
};

}  // namespace Lumora
