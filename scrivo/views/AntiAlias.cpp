#include "scrivo/views/AntiAlias.h"

#include "scrivo/views/SegmentClip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui = zoq::platform::ui;
namespace coverage = Lumora::InkCoverage;

namespace {

// Widths beyond this cover any image from anywhere a point can be, and keep
// the 16.16 band arithmetic far inside 64 bits.
constexpr float kWidthLimit = 1099511627776.0f;  // 2^40 pixels

}  // namespace

AntiAlias::~AntiAlias() = default;

void AntiAlias::SetTarget(ui::DC* dc, float width, COLORREF color) {
    m_pDC = dc;
    m_fWidth = std::isnan(width) ? 0.0f : std::clamp(width, 0.0f, kWidthLimit);
    raster_.setPen(m_fWidth);
    m_crColor = color & 0xFFFFFF;
    ink_ = 0xFF000000u | (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
    image_ = dc != nullptr ? dc->image() : nullptr;
    clip_ = {};
    if (image_ == nullptr) {
        return;
    }
    const QImage::Format format = image_->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        image_ = nullptr;  // back buffers are 32-bit; other pictures take no ink
        return;
    }
    bits_ = image_->bits();
    stride_ = image_->bytesPerLine();
    offset_ = dc->lpToDp(QPoint(0, 0));
    const ui::Rect device = dc->lpToDp(dc->clipBox())
                                .normalized()
                                .intersected({0, 0, image_->width(), image_->height()});
    clip_ = device.offset(-offset_.x(), -offset_.y());
}

void AntiAlias::PrepareMask() {
    // Only pens up to 3 pixels read the mask, so it never needs more cells.
    m_nMaskSize =
        m_fWidth <= coverage::maskedPenLimit ? coverage::maskSide(m_fWidth) : coverage::maxMaskSide;
}

void AntiAlias::ClearMask() {
    raster_.clearMask();
}

int AntiAlias::GetMaskCell(int i, int j) const {
    return raster_.maskCell(i, j);
}

void AntiAlias::AccumulateTip(int fx, int fy) {
    raster_.stamp(fx, fy);
}

void AntiAlias::DrawTip(int x, int y) {
    raster_.flush(x, y);
}

void AntiAlias::DrawSegment(int x0, int y0, int x1, int y1) {
    raster_.segment(x0, y0, x1, y1, Lumora::Render::ShortSegment::belowPenInSixteenths);
}

Lumora::Render::PixelBox AntiAlias::RasterCanvas::bounds() const {
    if (!engine_.HasTarget()) {
        return {};
    }
    const ui::Rect& clip = engine_.clip_;
    return {clip.left, clip.top, clip.right, clip.bottom};
}

void AntiAlias::BlendPixel(std::int64_t x, std::int64_t y, int cover) {
    if (!HasTarget() || x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) {
        return;
    }
    std::uint32_t& pixel = Line(y)[x + offset_.x()];
    pixel = coverage::blend(pixel, ink_, cover);
}

void AntiAlias::FillSpan(std::int64_t y, std::int64_t from, std::int64_t to) {
    if (!HasTarget() || y < clip_.top || y >= clip_.bottom) {
        return;
    }
    const std::int64_t left = std::max<std::int64_t>(from, clip_.left);
    const std::int64_t right = std::min<std::int64_t>(to, clip_.right);
    if (left >= right) {
        return;
    }
    std::uint32_t* line = Line(y);
    std::fill(line + left + offset_.x(), line + right + offset_.x(), ink_);
}

// A line with the context's current pen, cut to the clip grown by the pen's
// width first: points from a damaged file can lie millions of pixels apart,
// and the part beyond the clip paints nothing.
void AntiAlias::PlainLine(int x0, int y0, int x1, int y1) {
    if (m_pDC == nullptr || !HasTarget()) {
        return;
    }
    double ax = x0 >> 4, ay = y0 >> 4, bx = x1 >> 4, by = y1 >> 4;
    const int margin = std::max(m_pDC->pen().width, 1) + 2;
    if (!ClipSegment(ax, ay, bx, by, clip_.inflated(margin, margin))) {
        return;
    }
    m_pDC->moveTo(static_cast<int>(std::lround(ax)), static_cast<int>(std::lround(ay)));
    m_pDC->lineTo(static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by)));
}
