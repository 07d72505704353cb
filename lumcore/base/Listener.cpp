/*
 * Keeps listeners in a singly linked chain of counted members that copies of a set share. Adding
 * appends at the tail and removing unlinks one member, while an enumeration holds its own handle
 * to where it stands. Chain, tail and count must change together.
 */
#include "lumcore/base/Listener.h"

namespace Lumora {

Listener::~Listener() = default;
PageListener::~PageListener() = default;
PageSetListener::~PageSetListener() = default;
ListenerMember::~ListenerMember() = default;

ListenerSetValue::~ListenerSetValue() {
    // Unlinks the chain member by member, so a long chain needs no deep recursion.
    last.reset();
    Handle<ListenerMember> member = std::move(first);
    // Stops at a member someone else still holds, such as an enumeration; that holder then keeps
    // the rest of the chain alive.
    while (member && member->getRefs() == 1) {
        Handle<ListenerMember> next = std::move(member->next);
        member = std::move(next);
    }
}

// Made on an empty set, both handles stay null, so listeners added later are not reached, even
// after a restart.
ListenerEnumeration::ListenerEnumeration(const ListenerSet& set)
    : current_(set.value_ ? set.value_->first : Handle<ListenerMember>()), start_(current_) {}

void ListenerEnumeration::advance() {
    if (current_) {
        // Copied, not moved, since the member may still be linked in the set.
        Handle<ListenerMember> next = current_->next;
        current_ = std::move(next);
    }
}

Handle<Listener> ListenerEnumeration::getItem() const {
    return current_ ? current_->listener : Handle<Listener>();
}

const Handle<ListenerSetValue>& ListenerSet::shared() const {
    if (!value_) {
        value_ = makeHandle<ListenerSetValue>();
    }
    return value_;
}

void ListenerSet::addListener(const Handle<Listener>& listener) {
    if (!listener) {
        return;
    }
    ListenerSetValue& set = *shared();
    for (ListenerMember* m = set.first.get(); m; m = m->next.get()) {
        if (m->listener == listener) {
            return;
        }
    }
    auto member = makeHandle<ListenerMember>(listener);
    if (set.last) {
        set.last->next = member;
    } else {
        set.first = member;
    }
    set.last = member;
    ++set.count;
}

void ListenerSet::removeListener(const Handle<Listener>& listener) {
    if (!listener || !value_) {
        return;
    }
    ListenerSetValue& set = *value_;
    Handle<ListenerMember> previous;
    // m keeps the removed member alive to the end of the pass, and its next is left intact for
    // enumerations.
    for (Handle<ListenerMember> m = set.first; m; m = m->next) {
        if (m->listener != listener) {
            previous = m;
            continue;
        }
        --set.count;
        if (!previous) {
            set.first = m->next;
            // Without this reset, the next add would append to the removed member and first would
            // stay null.
            if (!set.first) {
                set.last.reset();
            }
        } else {
            previous->next = m->next;
            if (set.last == m) {
                set.last = previous;
            }
        }
        return;
    }
}

}  // namespace Lumora
