/*
 * Keeps the highlighted regions of a page and stores them as a count followed by one box and
 * colour per region. Coordinates are rounded to device points only in the written bytes; the
 * regions in memory keep their values.
 */
#include "lumcore/attributes/HighlightAttribute.h"

#include <algorithm>

#include "lumcore/attributes/Payload.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/CoordinateTransform.h"
#include "lumcore/model/Page.h"

namespace Lumora {

namespace {

// Four floats and a colour.
constexpr std::uint32_t regionLength = 20;

// Highlights are stored in whole device points.
float snapped(float cm) {
    // Converting to device points and back gives centimetres again, but as a multiple of
    // _cmPerDevicePoint.
    return static_cast<float>(CoordinateTransform::cmToDevice(cm)) *
           CoordinateTransform::_cmPerDevicePoint;
}

}  // namespace

constinit HighlightAttributeFactory HighlightAttribute::factory;

HighlightRegion::HighlightRegion() : color_(HighlightAttribute::defaultColor) {}

HighlightRegion::~HighlightRegion() = default;

HighlightAttribute::~HighlightAttribute() = default;

void HighlightAttribute::removeHighlightsWithin(const BoundingBox& box) {
    std::int32_t i = 0;
    while (i < highlights_.size()) {
        if (highlights_.at(i)->bound().isWithin(box)) {
            // The index stays put because the next region moves into the freed slot. If regions 0
            // and 1 of three lie within the box, both are removed at index 0.
            highlights_.removeAt(i);
        } else {
            ++i;
        }
    }
}

Handle<Attribute> HighlightAttribute::clone() {
    auto copy = makeHandle<HighlightAttribute>();
    copy->highlights_ = highlights_;
    return copy;
}

// Makes a new region for each entry, so changing a region of the copy leaves this attribute's
// regions alone; clone() makes none.
Handle<Attribute> HighlightAttribute::deepclone() {
    auto copy = makeHandle<HighlightAttribute>();
    for (std::int32_t i = 0; i < highlights_.size(); ++i) {
        copy->addHighlight(makeHandle<HighlightRegion>(*highlights_.at(i)));
    }
    return copy;
}

Bytes HighlightAttribute::marshall(const Page&) {
    return payload::write([this](InkOutputStream& out) {
        out.writeInt(highlights_.size());
        for (std::int32_t i = 0; i < highlights_.size(); ++i) {
            const Handle<HighlightRegion> region = highlights_.at(i);
            const BoundingBox box = region->bound();
            // The four floats and the colour make up regionLength. A change to these fields must
            // be matched there and in demarshall().
            out.writeFloat(snapped(box.lx()));
            out.writeFloat(snapped(box.ly()));
            out.writeFloat(snapped(box.ux()));
            out.writeFloat(snapped(box.uy()));
            region->getColor().marshallColor(out);
        }
    });
}

void HighlightAttribute::demarshall(const Bytes& bytes, std::int32_t, Page&) {
    try {
        InkInputStream in(bytes, 0);
        const std::int32_t count = in.readInt();
        // The count comes from the file: reserve no more than the payload can
        // hold, so a damaged count cannot force a huge allocation.
        const std::uint32_t room = in.available() / regionLength;
        // A count of 1000000 with 40 bytes left reserves room for 2 regions. A count of zero or
        // less reserves 10, skips the loop and leaves an empty list.
        const std::int32_t capacity = count <= 0
                                          ? 10
                                          : static_cast<std::int32_t>(std::min<std::uint32_t>(
                                                static_cast<std::uint32_t>(count), room));
        HandleVector<HighlightRegion> regions(capacity);
        for (std::int32_t i = 0; i < count; ++i) {
            const float lx = in.readFloat();
            const float ly = in.readFloat();
            const float ux = in.readFloat();
            const float uy = in.readFloat();
            BoundingBox box(lx, ly, ux, uy);
            Color color;
            color.demarshallColor(in);
            regions.add(makeHandle<HighlightRegion>(box, color));
        }
        // Replaces the old regions only after every new one has been read, so a damaged payload
        // leaves the attribute as it was.
        highlights_ = regions;
    } catch (const IOException& e) {
        throw payload::readError(className, e);
    }
}

Handle<HighlightAttribute> HighlightAttribute::getHighlightAttribute(const Page& page) {
    return Handle<HighlightAttribute>(page.getAttributes().getAttributeOfClass(className));
}

}  // namespace Lumora
