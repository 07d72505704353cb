#pragma once

#include <cstdint>
#include <iosfwd>
#include <utility>

#include "lumcore/base/Enumeration.h"
#include "lumcore/base/Handle.h"
#include "lumcore/model/Attribute.h"

namespace Lumora {

// One node of an attribute list. A removed node keeps its `next`, so an
// enumeration standing on it carries on with its old successor.
class AttributeInSet : public TakesHandle {
public:
    explicit AttributeInSet(Handle<Attribute> attribute) : attribute(std::move(attribute)) {}
    AttributeInSet(const AttributeInSet&) = delete;
    AttributeInSet& operator=(const AttributeInSet&) = delete;
    // Frees the nodes behind it that nothing else holds one after the other,
    // so a long list goes without deep recursion.
    ~AttributeInSet() override;

    Handle<Attribute> attribute;
    Handle<AttributeInSet> next;
};

class AttributeSetValue : public TakesHandle {
public:
    AttributeSetValue() = default;
    AttributeSetValue(const AttributeSetValue&) = delete;
    AttributeSetValue& operator=(const AttributeSetValue&) = delete;
    ~AttributeSetValue() override;

    Handle<AttributeInSet> first;
    std::int32_t count = 0;
    // The end of the chain from `first`, so appending does not walk it.
    AttributeInSet* last = nullptr;
};

class AttributeSet;

// Walks an attribute list in order. It keeps the list alive, and removals
// from the list while it walks do not strand it.
class AttributeEnumeration : public Enumeration<Handle<Attribute>> {
public:
    AttributeEnumeration();
    explicit AttributeEnumeration(const AttributeSet& set);

    void advance() override;
    // A null handle past the end.
    Handle<Attribute> getItem() const override;
    bool hasMore() const override { return !current_.isNull(); }
    // Back to the node that was first when the enumeration was made, even if
    // it was removed since.
    void restart() override { current_ = start_; }

private:
    Handle<AttributeSetValue> set_;
    Handle<AttributeInSet> current_;
    Handle<AttributeInSet> start_;
};

// The ordered attributes of a scribble, page or page set. Copies share one
// list (made on first need, also in the source of a copy); clone and
// deepclone give independent lists. At most one attribute of a class whose
// mustBeUnique is true is kept by addAttribute and setAttributeOfClass.
class AttributeSet {
public:
    AttributeSet() = default;
    AttributeSet(const AttributeSet& other);
    AttributeSet& operator=(const AttributeSet& other);
    ~AttributeSet();

    // Replaces an attribute of the same class in its place when the class
    // must be unique, else appends. A null handle does nothing.
    void addAttribute(const Handle<Attribute>& attribute);
    // Replaces the first attribute of the same class, whatever mustBeUnique
    // says, else appends.
    void setAttributeOfClass(const Handle<Attribute>& attribute);
    // The first attribute of the class, or a null handle.
    Handle<Attribute> getAttributeOfClass(const char* className) const;
    // A new, independent set of the attributes of the class (shared objects).
    AttributeSet getAttributeSetOfClass(const char* className) const;
    // Removes the node holding this very object.
    void removeAttribute(const Handle<Attribute>& attribute);
    void removeAttributeOfClass(const char* className);
    void removeAttributeSetOfClass(const char* className);

    std::int32_t attributeCount() const { return value_ ? value_->count : 0; }
    bool isEmpty() const { return attributeCount() == 0; }

    AttributeSet clone() const;
    AttributeSet deepclone() const;
    AttributeEnumeration getEnumeration() const { return AttributeEnumeration(*this); }

    void status(const char* prefix, std::ostream& os) const;

private:
    friend class AttributeEnumeration;

    // The list, made when the set has none yet.
    AttributeSetValue& list() const;
    void append(const Handle<Attribute>& attribute);
    // The first node whose attribute has the class key, or null.
    AttributeInSet* findOfClass(const char* className) const;
    void unlink(const AttributeInSet* node);

    // Made lazily, also by copying from a const source.
    mutable Handle<AttributeSetValue> value_;
};

}  // namespace Lumora
