#pragma once

#include <QImage>
#include <QPoint>
#include <cstdint>
#include <memory>

#include "lumcore/model/ScribbleSet.h"
#include "lumcore/model/ScribbleWalker.h"
#include "lumcore/render/InkRaster.h"
#include "platform/ui/gdi/DC.h"
#include "viewers/clipslate/Canvas.h"

namespace Lumora {
class BoundingBox;
class Scribble;
}  // namespace Lumora

// Draws a page's ink into a view's off-screen canvas: the view hands it the
// page (Page::visitScribbleSet) and the library calls it per scribble, stroke
// and point. Strokes are drawn anti-aliased on a grid of 16 × 16 sub-pixels:
// pen tips of up to 3 pixels are summed in a small mask and blended into the
// pixels, wider tips are filled discs, and the ink between two points more
// than a pixel apart is a band scanned across its major axis, with blended
// edges (and a solid inside for pens above 4 pixels). The plain path draws
// lines of the rounded width instead.
//
// Ink comes from files and the clipboard, so every coordinate saturates and
// every loop is clipped to the canvas: no width or position costs more than
// an ordinary repaint.
class InkDrawWalker : public Lumora::ScribbleWalker, public Lumora::ScribbleSetWalker {
public:
    using COLORREF = Canvas::COLORREF;
    // Pixels per hundredth of a centimetre at 96 dots to the inch.
    static constexpr float kScale100 = 96.0f / 254.0f;

    InkDrawWalker();
    ~InkDrawWalker() override;
    InkDrawWalker(const InkDrawWalker&) = delete;
    InkDrawWalker& operator=(const InkDrawWalker&) = delete;

    void Attach(QWidget* window);
    void Detach();
    void SetSize(int cx, int cy);
    void SetOrigin(QPoint origin) { origin_ = origin; }
    // The clip is `rect` grown by a pixel on every side.
    void SetClip(const zoq::platform::ui::Rect& rect);
    int FillRect(const zoq::platform::ui::Rect& rect, COLORREF color);
    void FillClipBox(const zoq::platform::ui::DC& dc, COLORREF color);
    // A box in centimetres (a highlight), cut to the clip.
    void FillBox(COLORREF color, const Lumora::BoundingBox& box);
    // Copies `rect` (document pixels) from the off-screen canvas to the window.
    void Present(const zoq::platform::ui::Rect& rect);
    // A box in centimetres as document pixels (no origin).
    zoq::platform::ui::Rect ToDeviceRect(const Lumora::BoundingBox& box) const;

    CanvasOSB* offscreen() const { return offscreen_.get(); }
    CanvasGDI* windowCanvas() const { return window_.get(); }

    // Linux screens are never palette devices, so anti-aliasing is on; the
    // plain path stays for tests and for whoever turns it off.
    void setAntiAlias(bool on) { antiAlias_ = on; }
    bool antiAlias() const { return antiAlias_; }
    void setDefaultColor(COLORREF color) { defaultColor_ = color; }

    void thruScribble(Lumora::Scribble& scribble) override;
    void startStroke(std::int32_t pointCount) override;
    void thruPoint(float x, float y) override;
    void endStroke() override;

    // For tests: the pen of the last scribble and the mask.
    float penWidth() const { return penWidth_; }
    int maskSide() const { return raster_.maskSide(); }
    COLORREF inkColor() const { return inkColor_; }

    // Pixels per hundredth of a centimetre; the view's zoom sets it.
    float m_scale = kScale100;

private:
    // The off-screen canvas as the rasteriser's canvas.
    class RasterCanvas {
    public:
        explicit RasterCanvas(InkDrawWalker& walker) : walker_(walker) {}
        // The image drawn into, taken again for every scribble (none: no ink).
        void target(QImage* image);
        Lumora::Render::PixelBox bounds() const { return {0, 0, width_, height_}; }
        void blend(std::int64_t x, std::int64_t y, int coverage);
        // Pixels [from, to) of row y in the pen colour.
        void fill(std::int64_t y, std::int64_t from, std::int64_t to);
        // A very wide pen's short segment: whole pixels, as the pixel
        // grid's plain line takes them.
        void plainLine(int x0, int y0, int x1, int y1);

    private:
        std::uint32_t* line(std::int64_t y) const { return bits_ + y * stride_; }

        InkDrawWalker& walker_;
        std::uint32_t* bits_ = nullptr;
        std::int64_t stride_ = 0;  // in pixels
        std::int64_t width_ = 0;
        std::int64_t height_ = 0;
    };

    void PlainLine(double x0, double y0, double x1, double y1);
    bool hasImage() const;

    std::unique_ptr<CanvasOSB> offscreen_;
    QWidget* attached_ = nullptr;
    QPoint origin_;
    zoq::platform::ui::Rect clip_;
    COLORREF defaultColor_ = 0;
    COLORREF inkColor_ = 0;
    std::uint32_t inkPixel_ = 0xFF000000u;  // the ink as the image holds it
    int defaultWidth_ = 1;
    std::unique_ptr<CanvasGDI> window_;
    bool firstPoint_ = true;
    bool antiAlias_ = true;
    float penWidth_ = 1.0f;
    // The plain path's last point, in window pixels.
    double plainX_ = 0;
    double plainY_ = 0;
    RasterCanvas canvas_{*this};
    Lumora::Render::InkRaster<RasterCanvas> raster_{canvas_, Lumora::Render::screenRaster};
};
