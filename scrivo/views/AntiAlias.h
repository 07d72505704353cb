#pragma once

#include <QImage>
#include <cstdint>

#include "lumcore/base/InkCoverage.h"
#include "lumcore/render/InkRaster.h"
#include "platform/ui/gdi/DC.h"

// Paints ink with soft edges into a device context in MM_TEXT mode by reading
// pixels and darkening them toward the pen colour by how much of each pixel
// the pen covers. Positions are in sixteenths of a pixel. Pen tips of up to
// 3 pixels are summed in a small mask around the current pixel; wider tips
// are filled discs; the ink between two points is a band of the pen's width
// scanned line by line across its major axis.
//
// The target must draw into an image (the engine reads pixels back). Every
// write stays inside the context's clip box and the image, and every
// primitive is clamped to what reaches them, so widths and positions from a
// damaged file cost no more than an ordinary repaint.
class AntiAlias {
public:
    // A Windows colour reference: red in the low byte.
    using COLORREF = std::uint32_t;

    AntiAlias() = default;
    virtual ~AntiAlias();
    AntiAlias(const AntiAlias&) = delete;
    AntiAlias& operator=(const AntiAlias&) = delete;

    // The context, the pen width in pixels and its colour, for one scribble.
    // A context without an image takes no ink.
    void SetTarget(zoq::platform::ui::DC* dc, float width, COLORREF color);
    // Sizes the mask for the pen (pens above 3 pixels never read it).
    void PrepareMask();
    void ClearMask();
    // Adds a pen tip at the sub-pixel offset (fx, fy), 0 to 15, of the current pixel.
    void AccumulateTip(int fx, int fy);
    // Paints the tip at (x, y): the mask, or a filled disc for wide pens.
    void DrawTip(int x, int y);
    // Paints the band of the pen's width from (x0, y0) to (x1, y1); a
    // segment shorter than the pen is wide, in one unit, is a plain line.
    void DrawSegment(int x0, int y0, int x1, int y1);
    // Darkens the pixel (x, y) by `coverage` (0 to 256, capped).
    void BlendPixel(std::int64_t x, std::int64_t y, int coverage);

    // The drawers' walk of one stroke, points in sixteenths: a tip when the
    // ink leaves a pixel and at the end, a segment when it jumps more than a
    // pixel (a plain line only when the jump is shorter in sixteenths than
    // the pen is wide in pixels).
    void BeginStroke() { raster_.startStroke(); }
    void AddPoint(int x, int y) { raster_.point(x, y); }
    void EndStroke() { raster_.endStroke(); }
    QPoint GetLastPoint() const { return {raster_.lastX(), raster_.lastY()}; }

    static int TableCoverage(int a, int b) { return Lumora::InkCoverage::tableCoverage(a, b); }
    int GetMaskSize() const { return m_nMaskSize; }
    // Mask cell (column i, row j), for tests.
    int GetMaskCell(int i, int j) const;
    float GetWidth() const { return m_fWidth; }

private:
    // The target as the rasteriser's canvas.
    class RasterCanvas {
    public:
        explicit RasterCanvas(AntiAlias& engine) : engine_(engine) {}
        Lumora::Render::PixelBox bounds() const;
        void blend(std::int64_t x, std::int64_t y, int coverage) {
            engine_.BlendPixel(x, y, coverage);
        }
        void fill(std::int64_t y, std::int64_t from, std::int64_t to) {
            engine_.FillSpan(y, from, to);
        }
        void plainLine(int x0, int y0, int x1, int y1) { engine_.PlainLine(x0, y0, x1, y1); }

    private:
        AntiAlias& engine_;
    };

    bool HasTarget() const { return image_ != nullptr && !clip_.isEmpty(); }
    // Fills pixels [from, to) of row `y` with the pen colour.
    void FillSpan(std::int64_t y, std::int64_t from, std::int64_t to);
    void PlainLine(int x0, int y0, int x1, int y1);
    // The image row of logical row `y` (inside the clip).
    std::uint32_t* Line(std::int64_t y) const {
        return reinterpret_cast<std::uint32_t*>(bits_ + (y + offset_.y()) * stride_);
    }

    int m_nMaskSize = 1;
    zoq::platform::ui::DC* m_pDC = nullptr;
    COLORREF m_crColor = 0;
    float m_fWidth = 0;
    QImage* image_ = nullptr;
    uchar* bits_ = nullptr;
    std::int64_t stride_ = 0;
    std::uint32_t ink_ = 0;         // the pen colour as the image's pixels hold it
    QPoint offset_;                 // device pixel of the logical origin
    zoq::platform::ui::Rect clip_;  // logical; inside the image
    RasterCanvas canvas_{*this};
    Lumora::Render::InkRaster<RasterCanvas> raster_{canvas_, Lumora::Render::screenRaster};
};
