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

using coverage::ceilDiv;
using coverage::floorDiv;

}  // namespace

AntiAlias::~AntiAlias() = default;

void AntiAlias::SetTarget(ui::DC* dc, float width, COLORREF color) {
    m_pDC = dc;
    m_fWidth = std::isnan(width) ? 0.0f : std::clamp(width, 0.0f, kWidthLimit);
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
    m_pMask.fill(0);
}

int AntiAlias::GetMaskCell(int i, int j) const {
    if (i < 0 || j < 0 || i >= coverage::maxMaskSide || j >= coverage::maxMaskSide) {
        return 0;
    }
    return m_pMask[(static_cast<std::size_t>(j) * coverage::maxMaskSide) +
                   static_cast<std::size_t>(i)];
}

void AntiAlias::AccumulateTip(int fx, int fy) {
    if (m_fWidth > coverage::maskedPenLimit) {
        return;
    }
    coverage::accumulateTip(m_pMask, m_nMaskSize, m_fWidth, fx & 15, fy & 15);
}

void AntiAlias::DrawTip(int x, int y) {
    if (m_fWidth > coverage::maskedPenLimit) {
        FillDisc(x, y);
        return;
    }
    const int half = (m_nMaskSize - 1) / 2;
    for (int j = 0; j < m_nMaskSize; ++j) {
        for (int i = 0; i < m_nMaskSize; ++i) {
            const int d = GetMaskCell(i, j);
            if (d != 0) {
                BlendPixel(std::int64_t{i} + (x >> 4) - half, std::int64_t{j} + (y >> 4) - half, d);
            }
        }
    }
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

// A filled disc of radius (int)(width × 8 + 0.5) sixteenths in the box GDI's
// Ellipse takes: ((x - c + 8) >> 4, ...) to ((x + c + 8) >> 4, ...), right
// and bottom exclusive.
void AntiAlias::FillDisc(std::int64_t x, std::int64_t y) {
    if (!HasTarget()) {
        return;
    }
    // The width is never negative, so rounding half up is (int)(w × 8 + 0.5).
    std::int64_t c = std::llround(static_cast<double>(m_fWidth) * 8);
    // Beyond the farthest corner of the clip a larger disc paints the same.
    double farthest = 0;
    for (const std::int64_t cx : {std::int64_t{clip_.left} * 16, std::int64_t{clip_.right} * 16}) {
        for (const std::int64_t cy :
             {std::int64_t{clip_.top} * 16, std::int64_t{clip_.bottom} * 16}) {
            farthest = std::max(
                farthest, std::hypot(static_cast<double>(cx - x), static_cast<double>(cy - y)));
        }
    }
    c = std::min(c, static_cast<std::int64_t>(farthest) + 64);
    const std::int64_t left = (x - c + 8) >> 4, right = (x + c + 8) >> 4;
    const std::int64_t top = (y - c + 8) >> 4, bottom = (y + c + 8) >> 4;
    if (right <= left || bottom <= top) {
        return;
    }
    const double centreX = static_cast<double>(left + right) / 2;
    const double centreY = static_cast<double>(top + bottom) / 2;
    const double rx = static_cast<double>(right - left) / 2;
    const double ry = static_cast<double>(bottom - top) / 2;
    const std::int64_t first = std::max<std::int64_t>(top, clip_.top);
    const std::int64_t last = std::min<std::int64_t>(bottom, clip_.bottom);
    for (std::int64_t row = first; row < last; ++row) {
        const double dy = (static_cast<double>(row) + 0.5 - centreY) / ry;
        if (dy * dy > 1) {
            continue;
        }
        const double half = rx * std::sqrt(1 - dy * dy);
        FillSpan(row, static_cast<std::int64_t>(std::ceil(centreX - half - 0.5)),
                 static_cast<std::int64_t>(std::floor(centreX + half - 0.5)) + 1);
    }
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

void AntiAlias::BandPixel(bool flat, std::int64_t major, std::int64_t minor, int cover) {
    if (flat) {
        BlendPixel(major, minor, cover);
    } else {
        BlendPixel(minor, major, cover);
    }
}

void AntiAlias::BandSpan(bool flat, std::int64_t major, std::int64_t from, std::int64_t to) {
    if (!flat) {
        FillSpan(major, from, to);
        return;
    }
    // A column: clamp it to the clip's rows first.
    const std::int64_t top = std::max<std::int64_t>(from, clip_.top);
    const std::int64_t bottom = std::min<std::int64_t>(to, clip_.bottom);
    for (std::int64_t y = top; y < bottom; ++y) {
        FillSpan(y, major, major + 1);
    }
}

// Described for steep segments, walked row by row ("y" major); flat ones
// swap the axes, so rows become columns.
void AntiAlias::DrawSegment(int x0, int y0, int x1, int y1) {
    const std::int64_t dx = std::abs(std::int64_t{x1} - x0);
    const std::int64_t dy = std::abs(std::int64_t{y1} - y0);
    // A segment shorter than the pen is wide, in one unit: a plain line.
    const double span = static_cast<double>(m_fWidth) * 16;
    if (static_cast<double>(dx) < span && static_cast<double>(dy) < span) {
        PlainLine(x0, y0, x1, y1);
        return;
    }
    if (!HasTarget()) {
        return;
    }
    const bool flat = !(dy > dx);
    std::int64_t ax = flat ? y0 : x0, ay = flat ? x0 : y0;
    std::int64_t bx = flat ? y1 : x1, by = flat ? x1 : y1;
    const std::int64_t minor = flat ? dy : dx;
    const std::int64_t major = flat ? dx : dy;
    if (major == 0) {
        return;
    }
    const double w = m_fWidth;
    const double m = static_cast<double>(minor);
    const double n = static_cast<double>(major);
    const double length = std::sqrt(m * m + n * n);
    const auto halfSpan = static_cast<std::int64_t>(w * std::sqrt(m * m / (n * n) + 1) * 32768);
    const auto cap = static_cast<std::int64_t>(m * w * 8 / length);

    // "First" is the end with the smaller minor coordinate.
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const std::int64_t dir = by > ay ? 1 : -1;
    const std::int64_t u = ((bx - ax) << 16) / major;
    // Rows whose centres lie strictly inside the band extended by the cap.
    const std::int64_t low = std::min(ay - dir * cap, by + dir * cap);
    const std::int64_t high = std::max(ay - dir * cap, by + dir * cap);
    const std::int64_t lowRow = floorDiv(low - 8, 16) + 1;
    const std::int64_t highRow = ceilDiv(high - 8, 16) - 1;
    const std::int64_t start = dir > 0 ? lowRow : highRow;
    const std::int64_t count = std::max<std::int64_t>(highRow - lowRow + 1, 1);
    const std::int64_t v = (start * 16 + 8 - ay) * dir;
    const std::int64_t centre0 = ax * 4096 + v * (u >> 4);
    const std::int64_t firstZone = (ay + dir * cap) / 16;
    const std::int64_t secondZone = (by - dir * cap) / 16;

    // Only the steps whose row meets the clip.
    const std::int64_t clipLow = flat ? clip_.left : clip_.top;
    const std::int64_t clipHigh = flat ? clip_.right : clip_.bottom;
    const std::int64_t minorLow = flat ? clip_.top : clip_.left;
    const std::int64_t minorHigh = flat ? clip_.bottom : clip_.right;
    std::int64_t kFrom = dir > 0 ? clipLow - start : start - (clipHigh - 1);
    std::int64_t kTo = dir > 0 ? clipHigh - 1 - start : start - clipLow;
    kFrom = std::max<std::int64_t>(kFrom, 0);
    kTo = std::min<std::int64_t>(kTo, count - 1);
    for (std::int64_t k = kFrom; k <= kTo; ++k) {
        const std::int64_t row = start + dir * k;
        const std::int64_t centre = centre0 + k * u;
        const std::int64_t c = centre >> 16;
        const std::int64_t a = centre & 0xFFFF;
        std::int64_t lo = floorDiv(a - halfSpan, 65536);
        int loCover = static_cast<int>((lo * 65536 + halfSpan - a + 65536) >> 8);
        std::int64_t hi = (a + halfSpan) >> 16;
        int hiCover = static_cast<int>(((a + halfSpan) >> 8) & 255);
        if ((row - firstZone) * dir < 0) {
            lo = 0;
            loCover = 256;
        }
        if ((row - secondZone) * dir > 0) {
            hi = 0;
            hiCover = 256;
        }
        if (w > 4) {
            BandPixel(flat, row, c + lo, loCover);
            BandPixel(flat, row, c + hi, hiCover);
            BandSpan(flat, row, c + lo + 1, c + hi);
            continue;
        }
        const std::int64_t jFrom = std::max(lo, minorLow - 1 - c);
        const std::int64_t jTo = std::min(hi, minorHigh - c);
        for (std::int64_t j = jFrom; j <= jTo; ++j) {
            const int cover = j == lo ? loCover : (j == hi ? hiCover : 256);
            if (cover > 0) {
                BandPixel(flat, row, c + j, cover);
            }
        }
    }
}
