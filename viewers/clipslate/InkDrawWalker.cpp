/*
 * Turns a page's strokes into pixels on the off-screen canvas, then copies them to the window.
 * Attach makes the two canvases, SetSize gives the off-screen one its image, and SetOrigin and
 * SetClip place the view in the document. For each scribble, thruScribble settles colour and pen
 * before its visit calls back startStroke, thruPoint and endStroke. Points then go either to the
 * rasteriser, which writes through RasterCanvas, or to PlainLine, which uses the canvas pen. Boxes
 * and clips are in document pixels; subtracting the origin gives canvas pixels.
 */
#include "viewers/clipslate/InkDrawWalker.h"

#include <QImage>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/render/InkLook.h"
#include "scrivo/views/SegmentClip.h"

namespace ui = zoq::platform::ui;
namespace coverage = Lumora::InkCoverage;

namespace {

int toInt(double value) {
    // NaN would pass through the clamp unchanged, and converting it to int is undefined.
    if (std::isnan(value)) {
        return INT_MIN;
    }
    return static_cast<int>(std::clamp(value, double{INT_MIN}, double{INT_MAX}));
}

}  // namespace

InkDrawWalker::InkDrawWalker() = default;
InkDrawWalker::~InkDrawWalker() = default;

void InkDrawWalker::Attach(QWidget* window) {
    attached_ = window;
    window_ = std::make_unique<CanvasGDI>(window);
    offscreen_ = std::make_unique<CanvasOSB>(window);
}

void InkDrawWalker::Detach() {
    // Fills, sizing and copying all test these pointers, so calls after Detach do nothing.
    window_.reset();
    offscreen_.reset();
    attached_ = nullptr;
}

void InkDrawWalker::SetSize(int cx, int cy) {
    if (offscreen_ != nullptr) {
        offscreen_->SetSize(cx, cy);
    }
}

void InkDrawWalker::SetClip(const ui::Rect& rect) {
    // Adds in 64 bits and clamps, so growing a rectangle already at the limits of int cannot
    // overflow.
    const auto grow = [](int v, int by) {
        return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{v} + by, INT_MIN, INT_MAX));
    };
    clip_ = {grow(rect.left, -1), grow(rect.top, -1), grow(rect.right, 1), grow(rect.bottom, 1)};
}

int InkDrawWalker::FillRect(const ui::Rect& rect, COLORREF color) {
    if (offscreen_ != nullptr) {
        offscreen_->FillRect(rect, color);
    }
    return 1;
}

void InkDrawWalker::FillClipBox(const ui::DC& dc, COLORREF color) {
    FillRect(dc.clipBox(), color);
}

void InkDrawWalker::FillBox(COLORREF color, const Lumora::BoundingBox& box) {
    const ui::Rect r = ToDeviceRect(box).intersected(clip_);
    if (r.isEmpty()) {
        return;
    }
    // The clip was applied in document pixels, so the shift comes last: with origin (100, 50), a
    // corner at (120, 60) lands on (20, 10).
    FillRect(r.offset(-origin_.x(), -origin_.y()), color);
}

void InkDrawWalker::Present(const ui::Rect& rect) {
    if (window_ != nullptr && offscreen_ != nullptr) {
        window_->CopyTo(*offscreen_, rect.offset(-origin_.x(), -origin_.y()));
    }
}

ui::Rect InkDrawWalker::ToDeviceRect(const Lumora::BoundingBox& box) const {
    // Centimetres times 100 times the scale gives pixels: at the default scale 2.54 cm is 96
    // pixels. The added 0.5 rounds positive values to the nearest pixel when toInt cuts the
    // fraction.
    const double s = static_cast<double>(m_scale) * 100;
    return {toInt(box.lx() * s + 0.5), toInt(box.ly() * s + 0.5), toInt(box.ux() * s + 0.5),
            toInt(box.uy() * s + 0.5)};
}

bool InkDrawWalker::hasImage() const {
    return offscreen_ != nullptr && offscreen_->image() != nullptr;
}

void InkDrawWalker::thruScribble(Lumora::Scribble& scribble) {
    Lumora::BoundingBox box = scribble.bound();
    if (!box) {
        return;
    }
    const auto look = Lumora::InkDisplayAttribute::getInkDisplayAttribute(scribble);
    // A wide pen paints beyond its points, so the plain bound could make the clip test below drop
    // ink whose edge is visible.
    if (look && look->getWidth() >= 2) {
        box = Lumora::InkDisplayAttribute::getWideBound(scribble);
    }
    ui::Rect r = ToDeviceRect(box);
    r.left = std::max(r.left, clip_.left);
    r.top = std::max(r.top, clip_.top);
    r.right = std::min(r.right, clip_.right);
    r.bottom = std::min(r.bottom, clip_.bottom);
    // Only a reversed box is rejected. A dot or a level stroke can have a box of no width or
    // height and must still be drawn.
    if (r.right < r.left || r.bottom < r.top) {
        return;
    }
    // Labelled ink without a display attribute is drawn like other ink.
    Lumora::Render::InkLook fallback;
    fallback.red = static_cast<std::uint8_t>(defaultColor_ & 0xFF);
    fallback.green = static_cast<std::uint8_t>((defaultColor_ >> 8) & 0xFF);
    fallback.blue = static_cast<std::uint8_t>((defaultColor_ >> 16) & 0xFF);
    fallback.width = defaultWidth_;
    const Lumora::Render::InkLook ink =
        Lumora::Render::ownDisplayAttributeFromWidthTwo(scribble, fallback);
    inkColor_ = COLORREF{ink.red} | COLORREF{ink.green} << 8 | COLORREF{ink.blue} << 16;
    // The image keeps red in the high colour byte and COLORREF in the low one, so red and blue
    // change places: 0x0000FF becomes 0xFFFF0000.
    inkPixel_ =
        0xFF000000u | (inkColor_ & 0xFF) << 16 | (inkColor_ & 0xFF00) | ((inkColor_ >> 16) & 0xFF);
    const double pixels =
        Lumora::Render::penPixels(Lumora::Render::WidthScale::clipslatePen, ink.width, m_scale);
    if (antiAlias_) {
        if (offscreen_ != nullptr) {
            // The rasteriser still needs a canvas pen for the segments it hands to
            // RasterCanvas::plainLine.
            offscreen_->SetPen(inkColor_, 1, ui::PS_SOLID);
        }
        penWidth_ =
            std::isnan(pixels)
                ? 0.0f
                : static_cast<float>(std::clamp(pixels, 0.0, double{Lumora::Render::widthLimit}));
        raster_.setPen(penWidth_);
        canvas_.target(hasImage() ? offscreen_->image() : nullptr);
    } else if (offscreen_ != nullptr) {
        // A pen wider than the canvas's sides together paints no more.
        const QImage* image = offscreen_->image();
        // For an image of 100 × 50 the limit is 302 pixels.
        const int most = image != nullptr ? 2 * (image->width() + image->height()) + 2 : 1;
        offscreen_->SetPen(inkColor_, std::clamp(toInt(pixels + 0.5), 0, most), ui::PS_SOLID);
    }
    // The colour, pen and target must be in place by now, because this call runs the stroke
    // callbacks.
    scribble.visitScribble(*this);
}

void InkDrawWalker::startStroke(std::int32_t) {
    firstPoint_ = true;
    raster_.startStroke();
}

void InkDrawWalker::thruPoint(float x, float y) {
    if (!antiAlias_) {
        // Kept as double, since a far-off coordinate would not fit an int; PlainLine cuts the
        // segment before converting.
        const double px = std::floor(static_cast<double>(x) * 100 * m_scale + 0.5) - origin_.x();
        const double py = std::floor(static_cast<double>(y) * 100 * m_scale + 0.5) - origin_.y();
        if (!firstPoint_) {
            PlainLine(plainX_, plainY_, px, py);
        }
        plainX_ = px;
        plainY_ = py;
        firstPoint_ = false;
        return;
    }
    // The factor 1600 is 100 for hundredths of a centimetre times 16 sub-pixels, and the origin is
    // scaled by 16 to match. At the default scale, 1 cm is about 604.7 sub-pixels.
    raster_.point(coverage::saturate(static_cast<double>(x) * m_scale * 1600 - 16.0 * origin_.x()),
                  coverage::saturate(static_cast<double>(y) * m_scale * 1600 - 16.0 * origin_.y()));
    firstPoint_ = false;
}

void InkDrawWalker::endStroke() {
    if (antiAlias_) {
        raster_.endStroke();
    }
}

void InkDrawWalker::RasterCanvas::target(QImage* image) {
    // The off-screen bitmap is 32 bits a pixel; other pictures take no ink.
    if (image == nullptr || image->isNull() || image->depth() != 32) {
        bits_ = nullptr;
        // With both sides zero, the range checks in blend and fill turn every pixel away, so the
        // null bits_ is never used.
        stride_ = width_ = height_ = 0;
        return;
    }
    bits_ = reinterpret_cast<std::uint32_t*>(image->bits());
    stride_ = image->bytesPerLine() / 4;
    width_ = image->width();
    height_ = image->height();
}

void InkDrawWalker::RasterCanvas::blend(std::int64_t x, std::int64_t y, int value) {
    // Must come before line(y)[x], which does no checking of its own.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    std::uint32_t& pixel = line(y)[x];
    pixel = coverage::blend(pixel, walker_.inkPixel_, value);
}

void InkDrawWalker::RasterCanvas::fill(std::int64_t y, std::int64_t from, std::int64_t to) {
    if (y < 0 || y >= height_) {
        return;
    }
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, width_);
    // A run wholly beside the image ends up reversed here: at width 100, pixels 120 to 130 become
    // 120 to 100 and nothing is filled. A run from -5 to 3 fills pixels 0 to 2.
    if (from >= to) {
        return;
    }
    std::fill(line(y) + from, line(y) + to, walker_.inkPixel_);
}

void InkDrawWalker::RasterCanvas::plainLine(int x0, int y0, int x1, int y1) {
    // Truncated toward zero, as the pixel grid's plain line takes them.
    const int ax = x0 / 16, ay = y0 / 16, bx = x1 / 16, by = y1 / 16;
    // The origin was already taken off in thruPoint, so these are canvas pixels.
    walker_.PlainLine(ax, ay, bx, by);
}

// A line with the canvas pen, cut to the canvas grown by the pen's width
// first: the part beyond it paints nothing, and points from a damaged file
// can lie millions of pixels apart.
void InkDrawWalker::PlainLine(double x0, double y0, double x1, double y1) {
    if (!hasImage()) {
        return;
    }
    const QImage& image = *offscreen_->image();
    // A line just outside the image can still paint inside it by half its pen's width; a pen of 10
    // gives a margin of 12.
    const int margin = std::max(offscreen_->penWidth(), 1) + 2;
    const ui::Rect box = ui::Rect{0, 0, image.width(), image.height()}.inflated(margin, margin);
    if (!ClipSegment(x0, y0, x1, y1, box)) {
        return;
    }
    ui::DC& dc = *offscreen_->dc();
    // After the cut both ends lie in or near the image, so rounding them to int cannot overflow.
    dc.moveTo(static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)));
    dc.lineTo(static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)));
}
