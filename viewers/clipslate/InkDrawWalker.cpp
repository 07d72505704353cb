#include "viewers/clipslate/InkDrawWalker.h"

#include <QImage>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Scribble.h"
#include "scrivo/views/SegmentClip.h"

namespace ui = zoq::platform::ui;
namespace coverage = Lumora::InkCoverage;

namespace {

// A pen this wide already covers any canvas from anywhere a point can be,
// and keeps the 16.16 band arithmetic far inside 64 bits.
constexpr float kWidthLimit = 16777216.0f;  // 2^24 pixels

using coverage::floorDiv;
using coverage::floorMod;

int toInt(double value) {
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
    FillRect(r.offset(-origin_.x(), -origin_.y()), color);
}

void InkDrawWalker::Present(const ui::Rect& rect) {
    if (window_ != nullptr && offscreen_ != nullptr) {
        window_->CopyTo(*offscreen_, rect.offset(-origin_.x(), -origin_.y()));
    }
}

ui::Rect InkDrawWalker::ToDeviceRect(const Lumora::BoundingBox& box) const {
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
    int width = defaultWidth_;
    if (look && look->getWidth() >= 2) {
        box = Lumora::InkDisplayAttribute::getWideBound(scribble);
        width = look->getWidth();
    }
    ui::Rect r = ToDeviceRect(box);
    r.left = std::max(r.left, clip_.left);
    r.top = std::max(r.top, clip_.top);
    r.right = std::min(r.right, clip_.right);
    r.bottom = std::min(r.bottom, clip_.bottom);
    if (r.right < r.left || r.bottom < r.top) {
        return;
    }
    // Labelled ink without a display attribute is drawn like other ink.
    inkColor_ = look ? (Canvas::COLORREF{look->getRedValue()} |
                        Canvas::COLORREF{look->getGreenValue()} << 8 |
                        Canvas::COLORREF{look->getBlueValue()} << 16)
                     : defaultColor_;
    inkPixel_ =
        0xFF000000u | (inkColor_ & 0xFF) << 16 | (inkColor_ & 0xFF00) | ((inkColor_ >> 16) & 0xFF);
    const double pixels = static_cast<double>(width) * m_scale / kScale100;
    if (antiAlias_) {
        if (offscreen_ != nullptr) {
            offscreen_->SetPen(inkColor_, 1, ui::PS_SOLID);
        }
        penWidth_ = std::isnan(pixels)
                        ? 0.0f
                        : static_cast<float>(std::clamp(pixels, 0.0, double{kWidthLimit}));
        SizeMask();
    } else if (offscreen_ != nullptr) {
        // A pen wider than the canvas's sides together paints no more.
        const QImage* image = offscreen_->image();
        const int most = image != nullptr ? 2 * (image->width() + image->height()) + 2 : 1;
        offscreen_->SetPen(inkColor_, std::clamp(toInt(pixels + 0.5), 0, most), ui::PS_SOLID);
    }
    scribble.visitScribble(*this);
}

void InkDrawWalker::startStroke(std::int32_t) {
    firstPoint_ = true;
}

void InkDrawWalker::thruPoint(float x, float y) {
    if (!antiAlias_) {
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
    const std::int64_t sx =
        coverage::saturate(static_cast<double>(x) * m_scale * 1600 - 16.0 * origin_.x());
    const std::int64_t sy =
        coverage::saturate(static_cast<double>(y) * m_scale * 1600 - 16.0 * origin_.y());
    const bool stamps = penWidth_ <= coverage::maskedPenLimit && sx >= 0 && sy >= 0;
    if (firstPoint_) {
        mask_.fill(0);
        lastX_ = sx;
        lastY_ = sy;
        if (stamps) {
            StampMask(static_cast<int>(sx & 15), static_cast<int>(sy & 15));
        }
        firstPoint_ = false;
        return;
    }
    if ((sx >> 4) == (lastX_ >> 4) && (sy >> 4) == (lastY_ >> 4)) {
        if (stamps) {
            StampMask(static_cast<int>(sx & 15), static_cast<int>(sy & 15));
        }
        return;
    }
    if (lastX_ >= 0 && lastY_ >= 0) {
        FlushMask(lastX_, lastY_);
    }
    if (std::abs(sx - lastX_) >= 17 || std::abs(sy - lastY_) >= 17) {
        DrawWideLine(lastX_, lastY_, sx, sy);
    }
    lastX_ = sx;
    lastY_ = sy;
    mask_.fill(0);
    if (stamps) {
        StampMask(static_cast<int>(sx & 15), static_cast<int>(sy & 15));
    }
}

void InkDrawWalker::endStroke() {
    // A stroke without points has no tip of its own to flush.
    if (antiAlias_ && !firstPoint_) {
        FlushMask(lastX_, lastY_);
    }
}

void InkDrawWalker::SizeMask() {
    // Only pens of at most 3 pixels read the mask, so it never needs more cells.
    if (penWidth_ <= coverage::maskedPenLimit) {
        maskSide_ = coverage::maskSide(penWidth_);
    }
}

void InkDrawWalker::StampMask(int fx, int fy) {
    coverage::accumulateTip(mask_, maskSide_, penWidth_, fx, fy);
}

void InkDrawWalker::FlushMask(std::int64_t x, std::int64_t y) {
    if (penWidth_ > coverage::maskedPenLimit) {
        FillDisc(x, y);
        return;
    }
    const int c = (maskSide_ - 1) / 2;
    for (int j = 0; j < maskSide_; ++j) {
        for (int i = 0; i < maskSide_; ++i) {
            const int value = mask_[(static_cast<std::size_t>(j) * coverage::maxMaskSide) +
                                    static_cast<std::size_t>(i)];
            if (value != 0) {
                BlendPixel(x / 16 + i - c, y / 16 + j - c, value);
            }
        }
    }
}

// The filled disc GDI's RoundRect draws when its corner ellipse is the whole
// box: ((x - r + 8) >> 4, (y - r + 8) >> 4) to ((x + r + 8) >> 4, ...), right
// and bottom exclusive.
void InkDrawWalker::FillDisc(std::int64_t x, std::int64_t y) {
    if (!hasImage()) {
        return;
    }
    const QImage& image = *offscreen_->image();
    std::int64_t r = std::llround(static_cast<double>(penWidth_) * 8);  // never negative
    // Beyond the farthest corner of the canvas a larger disc paints the same.
    double farthest = 0;
    for (const std::int64_t cx : {std::int64_t{0}, std::int64_t{image.width()} * 16}) {
        for (const std::int64_t cy : {std::int64_t{0}, std::int64_t{image.height()} * 16}) {
            farthest = std::max(
                farthest, std::hypot(static_cast<double>(cx - x), static_cast<double>(cy - y)));
        }
    }
    r = std::min(r, static_cast<std::int64_t>(farthest) + 64);
    const std::int64_t left = (x - r + 8) >> 4, right = (x + r + 8) >> 4;
    const std::int64_t top = (y - r + 8) >> 4, bottom = (y + r + 8) >> 4;
    if (right <= left || bottom <= top) {
        return;
    }
    const double centreX = static_cast<double>(left + right) / 2;
    const double centreY = static_cast<double>(top + bottom) / 2;
    const double rx = static_cast<double>(right - left) / 2;
    const double ry = static_cast<double>(bottom - top) / 2;
    const std::int64_t first = std::max<std::int64_t>(top, 0);
    const std::int64_t last = std::min<std::int64_t>(bottom, image.height());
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

void InkDrawWalker::BlendPixel(std::int64_t x, std::int64_t y, int value) {
    if (!hasImage()) {
        return;
    }
    QImage& image = *offscreen_->image();
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        return;
    }
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(static_cast<int>(y)));
    line[x] = coverage::blend(line[x], inkPixel_, value);
}

void InkDrawWalker::FillSpan(std::int64_t y, std::int64_t from, std::int64_t to) {
    if (!hasImage()) {
        return;
    }
    QImage& image = *offscreen_->image();
    if (y < 0 || y >= image.height()) {
        return;
    }
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, image.width());
    if (from >= to) {
        return;
    }
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(static_cast<int>(y)));
    std::fill(line + from, line + to, inkPixel_);
}

// A line with the canvas pen, cut to the canvas grown by the pen's width
// first: the part beyond it paints nothing, and points from a damaged file
// can lie millions of pixels apart.
void InkDrawWalker::PlainLine(double x0, double y0, double x1, double y1) {
    if (!hasImage()) {
        return;
    }
    const QImage& image = *offscreen_->image();
    const int margin = std::max(offscreen_->penWidth(), 1) + 2;
    const ui::Rect box = ui::Rect{0, 0, image.width(), image.height()}.inflated(margin, margin);
    if (!ClipSegment(x0, y0, x1, y1, box)) {
        return;
    }
    ui::DC& dc = *offscreen_->dc();
    dc.moveTo(static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)));
    dc.lineTo(static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)));
}

// The band of the pen's width from (x0, y0) to (x1, y1), in sub-pixels,
// scanned one pixel row (y major) or column (x major) at a time.
void InkDrawWalker::DrawWideLine(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                 std::int64_t y1) {
    if (!hasImage()) {
        return;
    }
    const double w = penWidth_;
    const std::int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    if (static_cast<double>(dx) < w && static_cast<double>(dy) < w) {
        // Whole pixels, as the pixel grid's plain line takes them.
        const std::int64_t ax = x0 / 16, ay = y0 / 16, bx = x1 / 16, by = y1 / 16;
        PlainLine(static_cast<double>(ax), static_cast<double>(ay), static_cast<double>(bx),
                  static_cast<double>(by));
        return;
    }
    const bool yMajor = dy > dx;
    const std::int64_t minor = yMajor ? dx : dy;
    const std::int64_t major = yMajor ? dy : dx;
    if (major == 0) {
        return;
    }
    const double mi = static_cast<double>(minor), ma = static_cast<double>(major);
    const auto h = static_cast<std::int64_t>(std::sqrt(mi * mi / (ma * ma) + 1) * w * 32768);
    const auto e = static_cast<std::int64_t>(mi * w * 8 / std::sqrt(ma * ma + mi * mi));

    // Minor grows from the start to the end.
    std::int64_t startMinor = yMajor ? x0 : y0, startMajor = yMajor ? y0 : x0;
    std::int64_t endMinor = yMajor ? x1 : y1, endMajor = yMajor ? y1 : x1;
    if (endMinor < startMinor) {
        std::swap(startMinor, endMinor);
        std::swap(startMajor, endMajor);
    }
    const std::int64_t s = (endMinor - startMinor) * 65536 / std::abs(endMajor - startMajor);
    const bool grows = endMajor > startMajor;

    std::int64_t k0 = 0, k1 = 0, d = 0;
    if (grows) {
        const std::int64_t a = startMajor - e, b = endMajor + e;
        const bool next = floorMod(a, 16) >= 8;
        k0 = floorDiv(a, 16) + (next ? 1 : 0);
        d = (next ? 24 : 8) - floorMod(a, 16) - e;
        k1 = floorDiv(b, 16) - (floorMod(b, 16) < 9 ? 1 : 0);
        if (k0 == k1 + 1) {
            k1 = k0;
        }
    } else {
        const std::int64_t a = startMajor + e, b = endMajor - e;
        const bool back = floorMod(a, 16) < 9;
        k0 = floorDiv(a, 16) - (back ? 1 : 0);
        d = back ? floorMod(a, 16) - e + 8 : floorMod(a, 16) - e - 8;
        k1 = floorDiv(b, 16) + (floorMod(b, 16) >= 8 ? 1 : 0);
        if (k0 == k1 - 1) {
            k1 = k0;
        }
    }
    const std::int64_t step = grows ? 1 : -1;
    const std::int64_t lines = (k1 - k0) * step + 1;
    if (lines <= 0) {
        return;
    }
    const std::int64_t m0 = startMinor * 4096 + d * (s / 16);
    const std::int64_t startCap = grows ? (startMajor + e) / 16 : (startMajor - e) / 16;
    const std::int64_t endCap = grows ? (endMajor - e) / 16 : (endMajor + e) / 16;

    // Only the scan lines that cross the canvas.
    const QImage& image = *offscreen_->image();
    const std::int64_t majorSize = yMajor ? image.height() : image.width();
    const std::int64_t minorSize = yMajor ? image.width() : image.height();
    std::int64_t tFrom = grows ? -k0 : k0 - (majorSize - 1);
    std::int64_t tTo = grows ? majorSize - 1 - k0 : k0;
    tFrom = std::max<std::int64_t>(tFrom, 0);
    tTo = std::min<std::int64_t>(tTo, lines - 1);

    const auto blendAt = [&](std::int64_t k, std::int64_t q, int value) {
        if (yMajor) {
            BlendPixel(q, k, value);
        } else {
            BlendPixel(k, q, value);
        }
    };
    for (std::int64_t t = tFrom; t <= tTo; ++t) {
        const std::int64_t k = k0 + step * t;
        const std::int64_t m = m0 + t * s;
        const std::int64_t p = m >> 16;
        const std::int64_t f = m & 0xFFFF;
        const bool inStartCap = grows ? k < startCap : k > startCap;
        const bool inEndCap = grows ? k > endCap : k < endCap;
        std::int64_t lo = 0, hi = 0;
        int clo = 256, chi = 256;
        if (!inStartCap) {
            lo = floorDiv(f - h, 65536);
            clo = static_cast<int>(((lo + 1) * 65536 - f + h) / 256);
        }
        if (!inEndCap) {
            hi = floorDiv(f + h, 65536);
            chi = static_cast<int>(floorMod(f + h, 65536) / 256);
        }
        if (w > 4) {
            blendAt(k, p + lo, clo);
            blendAt(k, p + hi, chi);
            if (yMajor) {
                FillSpan(k, p + lo + 1, p + hi);
            } else {
                for (std::int64_t q = std::max<std::int64_t>(p + lo + 1, 0);
                     q < std::min<std::int64_t>(p + hi, minorSize); ++q) {
                    FillSpan(q, k, k + 1);
                }
            }
            continue;
        }
        const std::int64_t jFrom = std::max(lo, -p - 1);
        const std::int64_t jTo = std::min(hi, minorSize - p);
        for (std::int64_t j = jFrom; j <= jTo; ++j) {
            const int value = j == lo ? clo : (j == hi ? chi : 256);
            if (value >= 1) {
                blendAt(k, p + j, value);
            }
        }
    }
}
