/*
 * Keeps a page set's location as one string in its attribute set, found again by class name, and
 * stores that string as the whole payload.
 */
#include "lumcore/attributes/LocationAttribute.h"

#include "lumcore/attributes/Payload.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/PageSet.h"

namespace Lumora {

constinit LocationAttributeFactory LocationAttribute::factory;

LocationAttribute::~LocationAttribute() = default;

Handle<Attribute> LocationAttribute::clone() {
    return makeHandle<LocationAttribute>(location_);
}

Bytes LocationAttribute::marshall(const PageSet&) {
    return payload::write([this](InkOutputStream& out) { out.writeUTF(location_); });
}

void LocationAttribute::demarshall(const Bytes& bytes, std::int32_t, PageSet&) {
    InkInputStream in(bytes, 0);
    // location_ is assigned only after readUTF has returned, so a failed read keeps the old value.
    location_ = in.readUTF();
}

bool LocationAttribute::hasLocation(const PageSet& pageSet) {
    return !pageSet.getAttributes().getAttributeOfClass(className).isNull();
}

std::string LocationAttribute::getLocation(const PageSet& pageSet) {
    const Handle<LocationAttribute> location(
        pageSet.getAttributes().getAttributeOfClass(className));
    // An empty result can also be a stored empty location; hasLocation tells the two apart.
    return location ? location->getLocation() : std::string();
}

void LocationAttribute::setLocation(PageSet& pageSet, const std::string& location) {
    AttributeSet attributes = pageSet.getAttributes();
    if (const Handle<LocationAttribute> present(attributes.getAttributeOfClass(className));
        present) {
        // Alters the attribute object itself, so other holders of a handle to it see the new
        // location too.
        present->setLocation(location);
    } else {
        attributes.setAttributeOfClass(makeHandle<LocationAttribute>(location));
    }
    pageSet.setAttributes(attributes);
}

}  // namespace Lumora
