/*
 * Resolves the colour and width for a scribble by layering partly chosen attributes over a
 * default. The setters put copies made by copyOf into the class table or the default, and the
 * getters copy again on the way out. Resolution starts from a copy of the default and overlays
 * chosen parts with takeChosenParts, so a later layer wins for each part separately. Stored
 * attributes are replaced, not edited in place.
 */
#include "export/lumcoreexp/DisplaySettings.h"

#include <algorithm>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

namespace {

constexpr std::int32_t tableBuckets = 17;

// A copy that keeps which parts were chosen. The attribute's own clone marks
// both parts chosen, which would make a width-only entry override the colour.
Handle<InkDisplayAttribute> copyOf(const Handle<InkDisplayAttribute>& attribute) {
    auto copy = makeHandle<InkDisplayAttribute>();
    if (!attribute) {
        return copy;
    }
    if (!attribute->isDefaultColor()) {
        copy->setColor(attribute->getColor());
    }
    // A width below 1 can only come from a damaged file; ink is never thinner.
    if (!attribute->isDefaultWidth()) {
        copy->setWidth(std::max(1, attribute->getWidth()));
    }
    return copy;
}

// Overwrites only the parts that `from` has chosen, so the order of calls decides the outcome.
// With a result of width 2 and a `from` that chose only width 5, the width becomes 5 and the
// colour stays. A chosen width of 0 becomes 1.
void takeChosenParts(InkDisplayAttribute& result, const InkDisplayAttribute& from) {
    if (!from.isDefaultColor()) {
        result.setColor(from.getColor());
    }
    if (!from.isDefaultWidth()) {
        result.setWidth(std::max(1, from.getWidth()));
    }
}

}  // namespace

// The default starts as a null handle; copyOf turns it into a fresh attribute when it is read, so
// callers still get an object.
DisplaySettings::DisplaySettings() : classes_(tableBuckets) {}

DisplaySettings::DisplaySettings(const HashTable<Handle<InkDisplayAttribute>>& classes,
                                 const Handle<InkDisplayAttribute>& fallback)
    : DisplaySettings() {
    setDisplayAttributes(classes);
    setDefaultDisplayAttribute(fallback);
}

DisplaySettings::DisplaySettings(const DisplaySettings&) = default;

DisplaySettings& DisplaySettings::operator=(const DisplaySettings&) = default;

DisplaySettings::~DisplaySettings() = default;

Handle<InkDisplayAttribute> DisplaySettings::getDefaultDisplayAttribute() const {
    return copyOf(default_);
}

Handle<InkDisplayAttribute> DisplaySettings::getDisplayAttribute(
    const std::string& className) const {
    if (!classes_.contains(className)) {
        return {};
    }
    return copyOf(classes_.get(className));
}

Handle<InkDisplayAttribute> DisplaySettings::getDisplayAttribute(const Scribble& scribble) const {
    Handle<InkDisplayAttribute> result = getDefaultDisplayAttribute();
    for (AttributeEnumeration e = scribble.getAttributes().getEnumeration(); e.hasMore();
         e.advance()) {
        const Handle<Attribute> attribute = e.getItem();
        if (!attribute) {
            continue;
        }
        // The scribble's own attribute ends the walk, so class entries for attributes after it are
        // not applied.
        if (const auto* own = dynamic_cast<const InkDisplayAttribute*>(attribute.get())) {
            takeChosenParts(*result, *own);
            break;
        }
        const std::string name = attribute->getAttributeName();
        if (classes_.contains(name)) {
            // The dereference relies on setDisplayAttribute storing a copyOf result, which is not
            // null even for null input.
            takeChosenParts(*result, *classes_.get(name));
        }
    }
    return result;
}

void DisplaySettings::setDisplayAttribute(const std::string& className,
                                          const Handle<InkDisplayAttribute>& attribute) {
    classes_.put(className, copyOf(attribute));
}

void DisplaySettings::setDisplayAttributes(
    const HashTable<Handle<InkDisplayAttribute>>& attributes) {
    for (auto e = attributes.getEnumeration(); e.hasMore(); e.advance()) {
        setDisplayAttribute(e.key(), e.value());
    }
}

void DisplaySettings::setDefaultDisplayAttribute(const Handle<InkDisplayAttribute>& attribute) {
    default_ = copyOf(attribute);
}

void DisplaySettings::resetDisplayAttributes() {
    classes_.removeAll();
}

}  // namespace Lumora
