#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace Lumora {
class Attribute;
class Scribble;
}  // namespace Lumora

// How a drawer resolves a scribble's look (its colour and pen width), and
// how that width becomes pixels. Each drawer names the rule it follows; the
// width units of every drawer stand together in WidthScale.
namespace Lumora::Render {

struct InkLook {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::int32_t width = 1;
    bool fromAttribute = false;  // the scribble's display attribute gave it
};

// The scribble's own display attribute, colour and width; `fallback` when it
// has none (the page drawers).
InkLook ownDisplayAttribute(const Scribble& scribble, const InkLook& fallback);

// The scribble's own display attribute's colour, and its width only when it
// is 2 or more; labels do not colour the ink (Clipslate).
InkLook ownDisplayAttributeFromWidthTwo(const Scribble& scribble, const InkLook& fallback);

// The look a label's attribute gives, when the drawer has one for it.
using LabelLooks = std::function<std::optional<InkLook>(const Attribute&)>;

// The scribble's own display attribute, wherever it stands; else the look
// of its first attribute that `labels` knows; else `fallback` (the label
// page drawers).
InkLook ownDisplayAttributeThenFirstLabel(const Scribble& scribble, const InkLook& fallback,
                                          const LabelLooks& labels);

// What one unit of a scribble's width is, per drawer.
enum class WidthScale {
    screenPen,     // 1/50 cm; `perUnit` is device pixels per 1/100 cm
    exportPen,     // 0.06 / 2.54 cm; `perUnit` is pixels per cm
    clipslatePen,  // a pixel at 96 dots to the inch; `perUnit` is pixels per 1/100 cm
    logicalUnits,  // the context's logical unit (the plain page drawers, live ink)
};

// The pen width in pixels of `width` units at `perUnit`, in the arithmetic
// each drawer has always used (so that a pen exactly 3 or 4 pixels wide
// stays on its side of the mask and span limits).
double penPixels(WidthScale scale, std::int32_t width, float perUnit);

}  // namespace Lumora::Render
