/*
 * Holds the colour and width of a scribble's ink and turns them into a stored payload and back.
 * Two flag bits travel with the values: the setters raise them and the setToDefault methods clear
 * them. Widths from callers pass checkWidth before they are used, while demarshall takes the width
 * in a payload as it is, so code that reads the width must cope with values below 1. getWideBound
 * looks the attribute up on a scribble and enlarges the scribble's box by it.
 */
#include "lumcore/attributes/InkDisplayAttribute.h"

#include <algorithm>
#include <string>

#include "lumcore/attributes/Payload.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/CoordinateTransform.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

namespace {

void checkWidth(std::int32_t width) {
    if (width < 1) {
        throw AttributeCreationException("Invalid width in InkDisplayAttribute: " +
                                         std::to_string(width));
    }
}

}  // namespace

// constinit demands initialisation at compile time, so the factory is ready before the
// constructors of other static objects run.
constinit InkDisplayAttributeFactory InkDisplayAttribute::factory;

InkDisplayAttribute::InkDisplayAttribute() : color_(getDefaultColor()), width_(getDefaultWidth()) {}

InkDisplayAttribute::InkDisplayAttribute(const Color& color, std::int32_t width)
    : color_(color), width_(width), flags_(colorChosen | widthChosen) {
    checkWidth(width);
}

InkDisplayAttribute::InkDisplayAttribute(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                         std::int32_t width)
    : InkDisplayAttribute(Color(red, green, blue), width) {}

InkDisplayAttribute::~InkDisplayAttribute() = default;

const Color& InkDisplayAttribute::getDefaultColor() {
    return Color::black;
}

void InkDisplayAttribute::setColor(const Color& color) {
    color_ = color;
    flags_ |= colorChosen;
}

void InkDisplayAttribute::setColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    setColor(Color(red, green, blue));
}

void InkDisplayAttribute::setWidth(std::int32_t width) {
    checkWidth(width);
    width_ = width;
    flags_ |= widthChosen;
}

void InkDisplayAttribute::setToDefault() {
    flags_ = 0;
    color_ = getDefaultColor();
    width_ = getDefaultWidth();
}

void InkDisplayAttribute::setToDefaultColor() {
    // The complement is an int, hence the cast back to a byte. Flags 6 (both chosen) become 4, so
    // a chosen width stays chosen.
    flags_ &= static_cast<std::uint8_t>(~colorChosen);
    color_ = getDefaultColor();
}

void InkDisplayAttribute::setToDefaultWidth() {
    flags_ &= static_cast<std::uint8_t>(~widthChosen);
    width_ = getDefaultWidth();
}

bool InkDisplayAttribute::equals(const Handle<InkDisplayAttribute>& other) const {
    return other && color_ == other->color_ && width_ == other->width_;
}

Handle<Attribute> InkDisplayAttribute::clone() {
    // A width below 1 read from a file is copied as it is: copying a page
    // must not fail on it.
    auto copy = makeHandle<InkDisplayAttribute>();
    // Set field by field, because the two-argument constructor and setWidth both run checkWidth.
    copy->color_ = color_;
    copy->width_ = width_;
    // A copy of an untouched attribute gets flags 6, so its getStatus is false where the source's
    // is true.
    copy->flags_ = colorChosen | widthChosen;
    return copy;
}

Handle<Attribute> InkDisplayAttribute::deepclone() {
    return clone();
}

Bytes InkDisplayAttribute::marshall(const Scribble&) {
    return payload::write([this](InkOutputStream& out) {
        // demarshall reads in this same order: colour, width, flags. A change here needs the same
        // change there.
        color_.marshallColor(out);
        out.writeInt(width_);
        out.writeUnsignedByte(flags_);
    });
}

void InkDisplayAttribute::demarshall(const Bytes& bytes, std::int32_t, Scribble&) {
    try {
        InkInputStream in(bytes, 0);
        // The three parts are read into locals first, so a payload that ends early throws before a
        // field has changed.
        Color color;
        color.demarshallColor(in);
        const std::int32_t width = in.readInt();
        const std::uint8_t flags = in.readUnsignedByte();
        color_ = color;
        width_ = width;
        // Bit 0 was never written by a valid writer: take the defaults' word.
        flags_ = (flags & 1) != 0 ? 0 : flags;
    } catch (const IOException& e) {
        throw payload::readError(className, e);
    }
}

Handle<InkDisplayAttribute> InkDisplayAttribute::getInkDisplayAttribute(const Scribble& scribble) {
    return Handle<InkDisplayAttribute>(scribble.getAttributes().getAttributeOfClass(className));
}

BoundingBox InkDisplayAttribute::getWideBound(const Scribble& scribble) {
    BoundingBox bound = scribble.bound();
    const Handle<InkDisplayAttribute> display = getInkDisplayAttribute(scribble);
    if (!display || !bound) {
        return bound;
    }
    // A width below 1 can come from a file; it never narrows the ink.
    const std::int32_t half = std::max(display->getWidth() / 2, 0);
    // The halving is in whole device points: width 1 gives 0 and adds nothing to the box, 2 and 3
    // give 1, 5 gives 2. The result is then scaled to centimetres.
    const float h = static_cast<float>(half) * CoordinateTransform::_cmPerDevicePoint;
    return BoundingBox(bound.lx() - h, bound.ly() - h, bound.ux() + h, bound.uy() + h);
}

}  // namespace Lumora
