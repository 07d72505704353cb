#pragma once

#include <cstdint>

#include "export/lumcoreexp/Raster.h"
#include "lumcore/base/InkCoverage.h"
#include "lumcore/model/ScribbleSet.h"
#include "lumcore/model/ScribbleWalker.h"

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
    void clearMask();
    void stamp(int a, int b);
    void flush(int x, int y);
    void disc(int x, int y);
    void band(int ax, int ay, int bx, int by);
    void blend(std::int64_t column, std::int64_t row, int coverage);
    void blendTransposed(bool transposed, std::int64_t major, std::int64_t minor, int coverage);

    const DisplaySettings& settings_;
    Raster::IntArray& pixels_;
    float sx_;
    float sy_;
    int rowLength_;
    int rows_;  // in the canvas
    std::int64_t firstRow_;
    std::int64_t endRow_;  // one past the canvas's last row, in picture rows
    bool bgrLayout_;
    std::uint8_t ink_[3] = {0, 0, 0};  // red, green, blue
    std::uint32_t inkWord_ = 0;
    float penWidth_ = 1.0f;
    int maskSize_ = 3;
    bool firstSample_ = true;
    bool strokeHasSample_ = false;
    int previousX_ = 0;
    int previousY_ = 0;
    InkCoverage::Mask mask_{};
};

}  // namespace Lumora
