/*
 * Marks scribbles through an attribute kept in their attribute set under className, and narrows a
 * rubber band to the ink wholly inside it. Setting and removing a mark follow one path: take the
 * scribble's attribute set, change it, store it back.
 */
#include "scrivo/views/ExtractAttribute.h"

#include <vector>

#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

ExtractAttribute::~ExtractAttribute() = default;

Lumora::Handle<Lumora::Attribute> ExtractAttribute::clone() {
    return Lumora::Handle<Lumora::Attribute>(this);
}

Lumora::Handle<Lumora::Attribute> ExtractAttribute::deepclone() {
    return Lumora::Handle<Lumora::Attribute>(this);
}

Lumora::Handle<ExtractAttribute> ExtractAttribute::of(const Lumora::Scribble& scribble) {
    return Lumora::Handle<ExtractAttribute>(
        scribble.getAttributes().getAttributeOfClass(className));
}

void ExtractAttribute::set(Lumora::Scribble& scribble,
                           const Lumora::Handle<ExtractAttribute>& mark) {
    Lumora::AttributeSet attributes = scribble.getAttributes();
    attributes.setAttributeOfClass(mark);
    scribble.setAttributes(attributes);
}

void ExtractAttribute::remove(Lumora::Scribble& scribble) {
    Lumora::AttributeSet attributes = scribble.getAttributes();
    // Unmarked ink returns early, so its attributes are not stored again for nothing.
    if (!attributes.getAttributeOfClass(className)) {
        return;
    }
    attributes.removeAttributeSetOfClass(className);
    scribble.setAttributes(attributes);
}

ExtractionRegion::ExtractionRegion(const Lumora::Page& page, const Lumora::BoundingBox& box)
    : BoundingBoxRegion(page, box) {
    // The base collected what touches the box while it was being built;
    // keep only what lies wholly inside.
    std::vector<Lumora::Scribble> outside;
    // While the base constructor runs, virtual calls do not reach the isWithinRegion below, so the
    // containment test is applied here. The misfits are gathered first, since dropping them during
    // the walk could shift the indices.
    for (std::int32_t i = 0; i < scribbleCount(); ++i) {
        if (!contains(scribbleAt(i))) {
            outside.push_back(scribbleAt(i));
        }
    }
    for (const Lumora::Scribble& scribble : outside) {
        updateScribbleDeleted(scribble, 0);
    }
}

bool ExtractionRegion::isWithinRegion(const Lumora::Scribble& scribble) const {
    return contains(scribble);
}
