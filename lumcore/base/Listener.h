#pragma once

#include <cstdint>

#include "lumcore/base/Enumeration.h"
#include "lumcore/base/Handle.h"

namespace Lumora {

class Page;
class PageSet;
class PageSize;
class Scribble;

// Base of every listener kind; listeners are always held through handles.
class Listener : public TakesHandle {
protected:
    ~Listener() override;
};

// Told by a page after its scribbles, attributes or size changed.
class PageListener : public Listener {
public:
    virtual void updateAttributeChanged(const Page& page) = 0;
    virtual void updateScribbleAdded(const Page& page, const Scribble& scribble) = 0;
    virtual void updateScribbleDeleted(const Page& page, const Scribble& scribble,
                                       std::int32_t index) = 0;
    virtual void updatePageSizeChanged(const Page& /*page*/, const PageSize& /*size*/) {}
    virtual void updateScribbleAttributeChanged(const Page& /*page*/,
                                                const Scribble& /*scribble*/) {}

protected:
    ~PageListener() override;
};

// Told by a page set after pages were added, deleted or moved, and after its
// attributes changed.
class PageSetListener : public Listener {
public:
    virtual void updateAttributeChanged(const PageSet& pageSet) = 0;
    virtual void updatePageAdded(const PageSet& pageSet, const Page& page) = 0;
    virtual void updatePageDeleted(const PageSet& pageSet, const Page& page,
                                   std::int32_t index) = 0;
    virtual void updatePageMoved(const PageSet& pageSet, std::int32_t from, std::int32_t to) = 0;

protected:
    ~PageSetListener() override;
};

// One link of a listener set's chain. A removed member keeps its own `next`,
// so an enumeration standing on it still reaches the rest of the chain.
class ListenerMember : public TakesHandle {
public:
    explicit ListenerMember(Handle<Listener> listener) : listener(std::move(listener)) {}
    ~ListenerMember() override;

    Handle<Listener> listener;
    Handle<ListenerMember> next;
};

class ListenerSetValue : public TakesHandle {
public:
    ~ListenerSetValue() override;

    std::int32_t count = 0;
    Handle<ListenerMember> first;
    Handle<ListenerMember> last;
};

class ListenerSet;

// Walks a listener set in the order the listeners were added. It holds the
// member it stands on, so listeners may remove themselves or others, or add
// new ones (called in the same round), while they are being notified.
class ListenerEnumeration : public Enumeration<Handle<Listener>> {
public:
    ListenerEnumeration() = default;
    explicit ListenerEnumeration(const ListenerSet& set);

    void advance() override;
    Handle<Listener> getItem() const override;
    bool hasMore() const override { return !current_.isNull(); }
    // Returns to the member that was first when the enumeration was made.
    void restart() override { current_ = start_; }

private:
    Handle<ListenerMember> current_;
    Handle<ListenerMember> start_;
};

// A shared, ordered set of listeners: copies see the same members, also
// those added after the copy.
class ListenerSet {
public:
    ListenerSet() = default;
    ListenerSet(const ListenerSet& other) : value_(other.shared()) {}
    ListenerSet& operator=(const ListenerSet& other) {
        value_ = other.shared();
        return *this;
    }
    ~ListenerSet() = default;

    // An empty handle, or a listener already in the set, changes nothing.
    void addListener(const Handle<Listener>& listener);
    void removeListener(const Handle<Listener>& listener);
    std::int32_t listenerCount() const { return value_ ? value_->count : 0; }
    ListenerEnumeration getEnumeration() const { return ListenerEnumeration(*this); }

private:
    friend class ListenerEnumeration;
    // The members, made at the first listener or copy: most ink never has a
    // listener, and every scribble is a talker.
    const Handle<ListenerSetValue>& shared() const;

    mutable Handle<ListenerSetValue> value_;
};

}  // namespace Lumora
