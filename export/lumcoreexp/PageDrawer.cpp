/*
 * Turns scribbles into anti-aliased pixels. A walk calls thruScribble, which sets ink and pen and
 * then has the scribble feed its samples back through startStroke, thruPoint and endStroke to the
 * rasteriser. The rasteriser paints through RasterCanvas, which maps picture rows onto the array
 * and clips to it. Ink and pen are state shared by the samples that follow, so they have to be set
 * before a stroke starts.
 */
#include "export/lumcoreexp/PageDrawer.h"

#include <algorithm>

#include "export/lumcoreexp/Export.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/InkCoverage.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/render/InkLook.h"

namespace Lumora {

int PageDrawer::coverage(int a, int b) {
    return InkCoverage::tableCoverage(a, b);
}

// The row count comes from the array's size, and an incomplete last row is left out: 250 words at
// 100 a row from row 40 give rows 40 and 41, so endRow_ is 42.
PageDrawer::RasterCanvas::RasterCanvas(Raster::IntArray& pixels, int rowLength,
                                       std::int64_t firstRow)
    : pixels_(pixels),
      rowLength_(rowLength > 0 ? rowLength : 0),
      firstRow_(firstRow),
      endRow_(firstRow + (rowLength > 0
                              ? static_cast<std::int64_t>(pixels.words.size() /
                                                          static_cast<std::size_t>(rowLength))
                              : 0)) {}

void PageDrawer::RasterCanvas::blend(std::int64_t column, std::int64_t row, int coverage) {
    if (column < 0 || column >= rowLength_ || row < firstRow_ || row >= endRow_) {
        return;
    }
    std::uint32_t& pixel =
        pixels_.words[static_cast<std::size_t>((row - firstRow_) * rowLength_ + column)];
    pixel = InkCoverage::blend(pixel, ink_, coverage);
}

void PageDrawer::RasterCanvas::fill(std::int64_t row, std::int64_t from, std::int64_t to) {
    if (row < firstRow_ || row >= endRow_) {
        return;
    }
    // Clipping can leave from beyond to, for instance for a run wholly right of the canvas;
    // std::fill on such a reversed range would run out of the array.
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, rowLength_);
    if (from >= to) {
        return;
    }
    auto line = pixels_.words.begin() + (row - firstRow_) * rowLength_;
    std::fill(line + from, line + to, ink_);
}

PageDrawer::PageDrawer(Raster::IntArray& pixels, float sx, float sy, int rowLength, bool bgrLayout)
    : PageDrawer(pixels, sx, sy, rowLength, bgrLayout, Export::settings()) {}

// raster_ is built on canvas_, so canvas_ has to stay declared before it.
PageDrawer::PageDrawer(Raster::IntArray& pixels, float sx, float sy, int rowLength, bool bgrLayout,
                       const DisplaySettings& settings, int firstRow)
    : settings_(settings),
      sx_(sx),
      sy_(sy),
      bgrLayout_(bgrLayout),
      canvas_(pixels, rowLength, firstRow),
      raster_(canvas_, Render::exportRaster) {
    setPenWidth(1.0f);
}

PageDrawer::~PageDrawer() = default;

void PageDrawer::setInk(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Red 0x11, green 0x22 and blue 0x33 pack to 0x112233, or to 0x332211 with bgrLayout_.
    const std::uint32_t high = bgrLayout_ ? blue : red;
    const std::uint32_t low = bgrLayout_ ? red : blue;
    canvas_.setInk(high << 16 | static_cast<std::uint32_t>(green) << 8 | low);
}

void PageDrawer::setPenWidth(float pixels) {
    raster_.setPen(pixels);
}

void PageDrawer::thruScribble(Scribble& scribble) {
    if (!scribble.bound()) {
        return;
    }
    const Handle<InkDisplayAttribute> look = settings_.getDisplayAttribute(scribble);
    setInk(look->getRedValue(), look->getGreenValue(), look->getBlueValue());
    setPenWidth(
        Render::penPixels(Render::WidthScale::exportPen, look->getWidth(), std::min(sx_, sy_)));
    scribble.visitScribble(*this);
}

void PageDrawer::startStroke(std::int32_t) {
    raster_.startStroke();
}

void PageDrawer::thruPoint(float x, float y) {
    // With sx_ 40, an x of 2.5 is pixel 100 and sub-pixel 1600.
    raster_.point(InkCoverage::saturate(x * sx_ * 16), InkCoverage::saturate(y * sy_ * 16));
}

void PageDrawer::endStroke() {
    raster_.endStroke();
}

}  // namespace Lumora
