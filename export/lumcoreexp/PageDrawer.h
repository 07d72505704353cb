#pragma once

#include <cstdint>

#include "export/lumcoreexp/Raster.h"
#include "lumcore/model/ScribbleSet.h"
#include "lumcore/model/ScribbleWalker.h"
#include "lumcore/render/InkRaster.h"

namespace Lumora {

class DisplaySettings;
class Scribble;

// Draws scribbles anti-aliased into a colour canvas on a grid of 16 x 16
// sub-pixels per pixel: pen footprints at the samples, bands between samples
// more than a pixel apart, and coverage blending towards the ink colour.
// Ink coordinates come from outside, so every loop is clipped to the canvas
// and every float-to-int conversion saturates.
class PageDrawer : public ScribbleSetWalker, public ScribbleWalker {
public:
    // Draws with the process-wide settings (Export::settings()).
    PageDrawer(Raster::IntArray& pixels, float sx, float sy, int rowLength, bool bgrLayout);
    // The canvas may hold only a band of the picture's rows, starting at
    // firstRow; ink outside it is clipped, and the band's pixels come out as
    // they would on a canvas of the whole picture.
    PageDrawer(Raster::IntArray& pixels, float sx, float sy, int rowLength, bool bgrLayout,
               const DisplaySettings& settings, int firstRow = 0);
    ~PageDrawer() override;

    void thruScribble(Scribble& scribble) override;
    void startStroke(std::int32_t pointCount) override;
    void thruPoint(float x, float y) override;
    void endStroke() override;

    // The ink and pen of the next samples; thruScribble sets both from the
    // scribble's export attributes.
    void setInk(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void setPenWidth(float pixels);

    // Coverage of a rectangle a x b sub-pixels of one pixel (0 to 256).
    static int coverage(int a, int b);

private:
    // The array as the rasteriser's canvas: a band of picture rows, from
    // firstRow to endRow.
    class RasterCanvas {
    public:
        RasterCanvas(Raster::IntArray& pixels, int rowLength, std::int64_t firstRow);
        Render::PixelBox bounds() const { return {0, firstRow_, rowLength_, endRow_}; }
        void blend(std::int64_t column, std::int64_t row, int coverage);
        void fill(std::int64_t row, std::int64_t from, std::int64_t to);
        void plainLine(int, int, int, int) {}  // bands are always scanned here
        void setInk(std::uint32_t word) { ink_ = word; }

    private:
        Raster::IntArray& pixels_;
        std::int64_t rowLength_;
        std::int64_t firstRow_;
        std::int64_t endRow_;  // one past the canvas's last row, in picture rows
        std::uint32_t ink_ = 0;
    };

    const DisplaySettings& settings_;
    float sx_;
    float sy_;
    bool bgrLayout_;
    RasterCanvas canvas_;
    Render::InkRaster<RasterCanvas> raster_;
};

}  // namespace Lumora
