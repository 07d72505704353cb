/*
 * Keeps attributes in a singly linked chain of counted nodes. Copies of a set share one chain, so
 * a change made through one copy shows in the others. Nodes enter through append and leave through
 * unlink, and these two must keep first, last and count in step. Enumerations hold handles to the
 * list and to their current node, which lets a caller remove entries while walking.
 */
#include "lumcore/model/AttributeSet.h"

#include <cstring>
#include <ostream>
#include <utility>

namespace Lumora {
namespace {

// Compares the text of the keys, so equal names at different addresses match. A null attribute or
// a null name matches nothing.
bool isOfClass(const Handle<Attribute>& attribute, const char* className) {
    return attribute && className && std::strcmp(attribute->getAttributeName(), className) == 0;
}

}  // namespace

AttributeInSet::~AttributeInSet() {
    // A node that something else still holds (an enumeration, a removed
    // node's successor) stops the walk; its chain goes with it later.
    Handle<AttributeInSet> node = std::move(next);
    // A count of 1 means that only this local handle holds the node. Its next is moved out before
    // the node is released, so the node's own destructor finds no chain and does not recurse.
    while (node && node->getRefs() == 1) {
        Handle<AttributeInSet> following = std::move(node->next);
        node = std::move(following);
    }
}

AttributeSetValue::~AttributeSetValue() = default;

AttributeEnumeration::AttributeEnumeration() = default;

// Members are initialised in the order of their declaration, and each one here is read from the
// one before it. list() makes a missing list, so set_ can be dereferenced at once.
AttributeEnumeration::AttributeEnumeration(const AttributeSet& set)
    : set_(&set.list()), current_(set_->first), start_(current_) {}

void AttributeEnumeration::advance() {
    if (current_) {
        // Replacing current_ may free the old node together with its next, so the successor is
        // held by a handle of its own first.
        Handle<AttributeInSet> next = current_->next;
        current_ = std::move(next);
    }
}

Handle<Attribute> AttributeEnumeration::getItem() const {
    return current_ ? current_->attribute : Handle<Attribute>();
}

// Calling list() gives an empty source a list as well. If both stayed null, each would later make
// its own, and the copies would no longer share.
AttributeSet::AttributeSet(const AttributeSet& other) : value_(&other.list()) {}

AttributeSet& AttributeSet::operator=(const AttributeSet& other) {
    if (this != &other) {
        value_.reset(&other.list());
    }
    return *this;
}

AttributeSet::~AttributeSet() = default;

AttributeSetValue& AttributeSet::list() const {
    if (!value_) {
        value_ = makeHandle<AttributeSetValue>();
    }
    return *value_;
}

void AttributeSet::append(const Handle<Attribute>& attribute) {
    AttributeSetValue& set = list();
    auto node = makeHandle<AttributeInSet>(attribute);
    // Taken before the move empties node. The pointer kept in last does not own anything; the
    // chain from first does.
    AttributeInSet* added = node.get();
    if (set.last) {
        set.last->next = std::move(node);
    } else {
        set.first = std::move(node);
    }
    set.last = added;
    ++set.count;
}

AttributeInSet* AttributeSet::findOfClass(const char* className) const {
    if (!value_) {
        return nullptr;
    }
    for (AttributeInSet* node = value_->first.get(); node; node = node->next.get()) {
        if (isOfClass(node->attribute, className)) {
            return node;
        }
    }
    return nullptr;
}

void AttributeSet::addAttribute(const Handle<Attribute>& attribute) {
    if (!attribute) {
        return;
    }
    list();
    if (attribute->mustBeUnique()) {
        if (AttributeInSet* node = findOfClass(attribute->getAttributeName())) {
            // Writing into the node keeps its position and the count, and an enumeration that has
            // yet to reach it will see the new attribute.
            node->attribute = attribute;
            return;
        }
    }
    append(attribute);
}

void AttributeSet::setAttributeOfClass(const Handle<Attribute>& attribute) {
    if (!attribute) {
        return;
    }
    if (isEmpty()) {
        addAttribute(attribute);
        return;
    }
    if (AttributeInSet* node = findOfClass(attribute->getAttributeName())) {
        node->attribute = attribute;
        return;
    }
    // The search above found nothing of this class, so the uniqueness test of addAttribute is not
    // needed.
    append(attribute);
}

Handle<Attribute> AttributeSet::getAttributeOfClass(const char* className) const {
    const AttributeInSet* node = findOfClass(className);
    return node ? node->attribute : Handle<Attribute>();
}

AttributeSet AttributeSet::getAttributeSetOfClass(const char* className) const {
    AttributeSet result;
    if (!value_) {
        return result;
    }
    for (const AttributeInSet* node = value_->first.get(); node; node = node->next.get()) {
        if (isOfClass(node->attribute, className)) {
            // Makes a new node around the same attribute. A node has a single next and so cannot
            // stand in two chains.
            result.append(node->attribute);
        }
    }
    return result;
}

// Needs an existing list. link points at the handle that owns the node, either first or the next
// of the node before, so removing the head takes no special case. A node that is not in this list
// changes nothing.
void AttributeSet::unlink(const AttributeInSet* node) {
    AttributeSetValue& set = *value_;
    AttributeInSet* previous = nullptr;
    Handle<AttributeInSet>* link = &set.first;
    while (*link && link->get() != node) {
        previous = link->get();
        link = &previous->next;
    }
    if (!*link) {
        return;
    }
    // Must come before the link is overwritten, which may free the node. With A and B in the list,
    // removing B makes A the last; removing a sole node leaves last null.
    if (set.last == node) {
        set.last = previous;
    }
    // The unlinked node keeps its own `next` for enumerations standing on it.
    Handle<AttributeInSet> next = node->next;
    *link = std::move(next);
    --set.count;
}

void AttributeSet::removeAttribute(const Handle<Attribute>& attribute) {
    if (!attribute || !value_) {
        return;
    }
    for (AttributeInSet* node = value_->first.get(); node; node = node->next.get()) {
        if (node->attribute == attribute) {
            unlink(node);
            // The node may be gone after unlink, so the loop must not go on to read its next. An
            // object added twice loses just its first entry.
            return;
        }
    }
}

void AttributeSet::removeAttributeOfClass(const char* className) {
    if (const AttributeInSet* node = findOfClass(className)) {
        unlink(node);
    }
}

void AttributeSet::removeAttributeSetOfClass(const char* className) {
    // The enumeration holds the node it stands on, so that node survives its removal and its kept
    // next still leads onward.
    for (auto e = getEnumeration(); e.hasMore(); e.advance()) {
        const Handle<Attribute> attribute = e.getItem();
        if (isOfClass(attribute, className)) {
            removeAttribute(attribute);
        }
    }
}

AttributeSet AttributeSet::clone() const {
    AttributeSet result;
    for (auto e = getEnumeration(); e.hasMore(); e.advance()) {
        // The item can be used without a test because the adding methods refuse null handles.
        result.addAttribute(e.getItem()->clone());
    }
    return result;
}

AttributeSet AttributeSet::deepclone() const {
    AttributeSet result;
    for (auto e = getEnumeration(); e.hasMore(); e.advance()) {
        result.addAttribute(e.getItem()->deepclone());
    }
    return result;
}

void AttributeSet::status(const char* prefix, std::ostream& os) const {
    os << (prefix ? prefix : "") << "AttributeSet's size == " << attributeCount() << '\n';
    std::int32_t number = 0;
    for (auto e = getEnumeration(); e.hasMore(); e.advance(), ++number) {
        os << "\t\t Attribute # " << number << " == " << e.getItem()->getAttributeName() << '\n';
    }
}

}  // namespace Lumora
