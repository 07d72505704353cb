/*
 * Resolves the colour and width a scribble is drawn with, then turns that width into pixels. The
 * three look functions share one lookup of the display attribute and differ in what they do when
 * it is absent or thin. Their result's width goes to penPixels with the scale of the drawer's
 * units; nothing here keeps state between calls.
 */
#include "lumcore/render/InkLook.h"

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora::Render {

namespace {

InkLook lookOf(const InkDisplayAttribute& attribute) {
    return {attribute.getRedValue(), attribute.getGreenValue(), attribute.getBlueValue(),
            attribute.getWidth(), true};
}

// Pixels per cm of an exported pen unit: 0.06 / 2.54.
constexpr float exportPenCm = 0.06f;
constexpr float exportPenPerCm = 2.54f;
// Pixels per 1/100 cm at 96 dots to the inch.
constexpr float clipslatePerHundredth = 96.0f / 254.0f;

}  // namespace

InkLook ownDisplayAttribute(const Scribble& scribble, const InkLook& fallback) {
    const Handle<InkDisplayAttribute> look = InkDisplayAttribute::getInkDisplayAttribute(scribble);
    return look ? lookOf(*look) : fallback;
}

InkLook ownDisplayAttributeFromWidthTwo(const Scribble& scribble, const InkLook& fallback) {
    const Handle<InkDisplayAttribute> look = InkDisplayAttribute::getInkDisplayAttribute(scribble);
    if (!look) {
        return fallback;
    }
    InkLook result = lookOf(*look);
    // Widths of 1, 0 or below take the fallback's width, while the attribute's colour and its
    // fromAttribute mark stay.
    if (result.width < 2) {
        result.width = fallback.width;
    }
    return result;
}

InkLook ownDisplayAttributeThenFirstLabel(const Scribble& scribble, const InkLook& fallback,
                                          const LabelLooks& labels) {
    if (const Handle<InkDisplayAttribute> look =
            InkDisplayAttribute::getInkDisplayAttribute(scribble)) {
        return lookOf(*look);
    }
    for (AttributeEnumeration e = scribble.getAttributes().getEnumeration(); e.hasMore();
         e.advance()) {
        const Handle<Attribute> attribute = e.getItem();
        // The callback takes a reference, so an empty handle must be skipped before dereferencing.
        if (!attribute) {
            continue;
        }
        if (const std::optional<InkLook> look = labels(*attribute)) {
            return *look;
        }
    }
    return fallback;
}

double penPixels(WidthScale scale, std::int32_t width, float perUnit) {
    switch (scale) {
        case WidthScale::screenPen:
            // A unit is two hundredths of a cm, hence the doubling: width 3 at 0.5 gives 3 pixels.
            return static_cast<float>(width) * perUnit * 2;
        case WidthScale::exportPen:
            // Evaluated left to right in float; regrouping the factors could change the rounding.
            return perUnit * static_cast<float>(width) * exportPenCm / exportPenPerCm;
        case WidthScale::clipslatePen:
            return static_cast<double>(width) * perUnit / clipslatePerHundredth;
        case WidthScale::logicalUnits:
            break;
    }
    // Logical units ignore perUnit.
    return width;
}

}  // namespace Lumora::Render
