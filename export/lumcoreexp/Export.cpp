#include "export/lumcoreexp/Export.h"

#include <algorithm>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

namespace {

HashTable<Handle<InkDisplayAttribute>>& classTable() {
    static HashTable<Handle<InkDisplayAttribute>> table(17);
    return table;
}

Handle<InkDisplayAttribute>& defaultAttribute() {
    static Handle<InkDisplayAttribute> attribute;
    return attribute;
}

// A copy that keeps which parts were chosen. The attribute's own clone marks
// both parts chosen, which would make a width-only entry override the colour.
Handle<InkDisplayAttribute> copyOf(const Handle<InkDisplayAttribute>& attribute) {
    auto copy = makeHandle<InkDisplayAttribute>();
    if (!attribute)
        return copy;
    if (!attribute->isDefaultColor())
        copy->setColor(attribute->getColor());
    // A width below 1 can only come from a damaged file; ink is never thinner.
    if (!attribute->isDefaultWidth())
        copy->setWidth(std::max(1, attribute->getWidth()));
    return copy;
}

void takeChosenParts(InkDisplayAttribute& result, const InkDisplayAttribute& from) {
    if (!from.isDefaultColor())
        result.setColor(from.getColor());
    if (!from.isDefaultWidth())
        result.setWidth(std::max(1, from.getWidth()));
}

}  // namespace

Handle<InkDisplayAttribute> Export::getDefaultDisplayAttribute() {
    return copyOf(defaultAttribute());
}

Handle<InkDisplayAttribute> Export::getDisplayAttribute(const std::string& className) {
    if (!classTable().contains(className))
        return {};
    return copyOf(classTable().get(className));
}

Handle<InkDisplayAttribute> Export::getDisplayAttribute(const Scribble& scribble) {
    Handle<InkDisplayAttribute> result = getDefaultDisplayAttribute();
    for (AttributeEnumeration e = scribble.getAttributes().getEnumeration(); e.hasMore();
         e.advance()) {
        const Handle<Attribute> attribute = e.getItem();
        if (!attribute)
            continue;
        if (const auto* own = dynamic_cast<const InkDisplayAttribute*>(attribute.get())) {
            takeChosenParts(*result, *own);
            break;
        }
        const std::string name = attribute->getAttributeName();
        if (classTable().contains(name))
            takeChosenParts(*result, *classTable().get(name));
    }
    return result;
}

void Export::setDisplayAttribute(const std::string& className,
                                 const Handle<InkDisplayAttribute>& attribute) {
    classTable().put(className, copyOf(attribute));
}

void Export::setDisplayAttributes(const HashTable<Handle<InkDisplayAttribute>>& attributes) {
    for (auto e = attributes.getEnumeration(); e.hasMore(); e.advance())
        setDisplayAttribute(e.key(), e.value());
}

void Export::setDefaultDisplayAttribute(const Handle<InkDisplayAttribute>& attribute) {
    defaultAttribute() = copyOf(attribute);
}

void Export::resetDisplayAttributes() {
    classTable().removeAll();
}

}  // namespace Lumora
