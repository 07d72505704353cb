#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "lumcore/base/InkCoverage.h"

// The one sub-pixel rasteriser of ink that every raster back end shares: the
// walk through a stroke's points, the pen-tip mask, the disc of wide tips and
// the band between points more than a pixel apart. Positions are integers in
// sixteenths of a pixel (the pixel is the value shifted right by 4, the
// sub-pixel offset its low 4 bits); coverage runs from 0 to 256.
//
// The rasteriser writes through a canvas, a small interface the back end
// gives (its clip, a blended pixel, a solid span, a plain line):
//
//     PixelBox bounds() const;       // the pixels it can reach
//     void blend(std::int64_t x, std::int64_t y, int coverage);
//     void fill(std::int64_t y, std::int64_t from, std::int64_t to);  // [from, to)
//     void plainLine(int x0, int y0, int x1, int y1);                // in sixteenths
//
// It is a template over the canvas so that the per-pixel calls inline; every
// loop is clipped to the canvas's bounds first, so positions and widths from
// a damaged file cost no more than an ordinary drawing.
namespace Lumora::Render {

// A rectangle of pixels, right and bottom exclusive.
struct PixelBox {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

// How a tip wider than the mask is painted.
enum class TipDisc {
    squareRoot,     // blended grid points with a square-root edge (the exports)
    filledEllipse,  // a solid ellipse in the box of the rounded radius (screens)
};

// How the band's centre line and its low edge are computed.
enum class BandCentre {
    fixedSlope,  // integer 16.16 slope, low edge from the span (screens)
    floatSlope,  // floating-point slope, low edge from its fraction (the exports)
};

// Which segments are drawn as the canvas's plain line instead of a band.
enum class ShortSegment {
    scanned,               // none
    belowPenInPixels,      // both deltas (sixteenths) below the width (pixels)
    belowPenInSixteenths,  // both deltas below the width, both in sixteenths
};

struct RasterOptions {
    TipDisc disc = TipDisc::filledEllipse;
    BandCentre centre = BandCentre::fixedSlope;
    ShortSegment shortSegment = ShortSegment::belowPenInPixels;
};

// The colour exports: square-root discs, floating-point bands, no plain lines.
inline constexpr RasterOptions exportRaster{TipDisc::squareRoot, BandCentre::floatSlope,
                                            ShortSegment::scanned};
// The page view, the search images and Clipslate: one procedure.
inline constexpr RasterOptions screenRaster{TipDisc::filledEllipse, BandCentre::fixedSlope,
                                            ShortSegment::belowPenInPixels};

// Pens wider than this cover any canvas from anywhere a point can be, and
// keep the 16.16 band arithmetic far inside 64 bits.
inline constexpr float widthLimit = 16777216.0f;  // 2^24 pixels
// Pens wider than this paint their band's inside as solid spans.
inline constexpr float solidInsideAbove = 4.0f;

template <class Canvas>
class InkRaster {
public:
    InkRaster(Canvas& canvas, RasterOptions options) : canvas_(canvas), options_(options) {}

    // The pen of the next points, in pixels; NaN and negative widths are 0.
    void setPen(float width) {
        width_ = std::isnan(width) ? 0.0f : std::clamp(width, 0.0f, widthLimit);
        // Only pens of at most 3 px use the mask, so it never needs more cells.
        if (width_ <= InkCoverage::maskedPenLimit) {
            maskSide_ = InkCoverage::maskSide(width_);
        }
    }
    float width() const { return width_; }
    bool masked() const { return width_ <= InkCoverage::maskedPenLimit; }
    int maskSide() const { return maskSide_; }
    int maskCell(int i, int j) const {
        if (i < 0 || j < 0 || i >= InkCoverage::maxMaskSide || j >= InkCoverage::maxMaskSide) {
            return 0;
        }
        return mask_[(static_cast<std::size_t>(j) * InkCoverage::maxMaskSide) +
                     static_cast<std::size_t>(i)];
    }
    int lastX() const { return lastX_; }
    int lastY() const { return lastY_; }

    // The walk of one stroke: a tip is painted when the ink leaves a pixel and
    // at the end, a band when it jumps more than a pixel. A point left of or
    // above the canvas adds no tip, so a stroke leaving there is cut.
    void startStroke() {
        first_ = true;
        hasPoint_ = false;
    }
    void point(int x, int y) {
        hasPoint_ = true;
        if (first_) {
            clearMask();
            lastX_ = x;
            lastY_ = y;
            first_ = false;
        } else if ((x >> 4) != (lastX_ >> 4) || (y >> 4) != (lastY_ >> 4)) {
            if (lastX_ >= 0 && lastY_ >= 0) {
                flush(lastX_, lastY_);
            }
            if (std::abs(std::int64_t{x} - lastX_) > 16 ||
                std::abs(std::int64_t{y} - lastY_) > 16) {
                segment(lastX_, lastY_, x, y);
            }
            lastX_ = x;
            lastY_ = y;
            clearMask();
        }
        if (masked() && x >= 0 && y >= 0) {
            stamp(x & 15, y & 15);
        }
    }
    void endStroke() {
        // A stroke without points has nothing of its own to paint.
        if (hasPoint_) {
            flush(lastX_, lastY_);
        }
    }

    void clearMask() { mask_.fill(0); }
    // Adds a pen tip at the sub-pixel offset (fx, fy), 0 to 15, of the current pixel.
    void stamp(int fx, int fy) {
        if (masked()) {
            InkCoverage::accumulateTip(mask_, maskSide_, width_, fx & 15, fy & 15);
        }
    }
    // Paints the tip at (x, y): the mask, or a disc for wide pens.
    void flush(int x, int y) {
        if (!masked()) {
            disc(x, y);
            return;
        }
        const int half = (maskSide_ - 1) / 2;
        for (int j = 0; j < maskSide_; ++j) {
            for (int i = 0; i < maskSide_; ++i) {
                const int value = mask_[(static_cast<std::size_t>(j) * InkCoverage::maxMaskSide) +
                                        static_cast<std::size_t>(i)];
                if (value != 0) {
                    canvas_.blend(std::int64_t{i} + (x >> 4) - half,
                                  std::int64_t{j} + (y >> 4) - half, value);
                }
            }
        }
    }
    void disc(std::int64_t x, std::int64_t y) {
        if (options_.disc == TipDisc::squareRoot) {
            squareRootDisc(x, y);
        } else {
            filledEllipse(x, y);
        }
    }
    // The segment between two points: the canvas's plain line when it is
    // short for the pen by `rule`, else the band.
    void segment(int x0, int y0, int x1, int y1) { segment(x0, y0, x1, y1, options_.shortSegment); }
    void segment(int x0, int y0, int x1, int y1, ShortSegment rule) {
        const auto dx = static_cast<double>(std::abs(std::int64_t{x1} - x0));
        const auto dy = static_cast<double>(std::abs(std::int64_t{y1} - y0));
        const double limit = rule == ShortSegment::belowPenInSixteenths
                                 ? static_cast<double>(width_) * 16
                                 : static_cast<double>(width_);
        if (rule != ShortSegment::scanned && dx < limit && dy < limit) {
            canvas_.plainLine(x0, y0, x1, y1);
            return;
        }
        band(x0, y0, x1, y1);
    }
    void band(int x0, int y0, int x1, int y1);

private:
    // One band row (or column) across the major axis, before painting.
    struct BandRow {
        std::int64_t centre;  // 16.16 pixels
        std::int64_t lo;      // edge pixels, relative to centre >> 16
        std::int64_t hi;
        int loCover;
        int hiCover;
    };
    void squareRootDisc(std::int64_t x, std::int64_t y);
    void filledEllipse(std::int64_t x, std::int64_t y);
    void paintBandRow(bool flat, std::int64_t row, const BandRow& r, const PixelBox& box);
    void blendAt(bool flat, std::int64_t major, std::int64_t minor, int coverage) {
        if (flat) {
            canvas_.blend(major, minor, coverage);
        } else {
            canvas_.blend(minor, major, coverage);
        }
    }

    Canvas& canvas_;
    RasterOptions options_;
    float width_ = 1.0f;
    int maskSide_ = 3;
    InkCoverage::Mask mask_{};
    bool first_ = true;
    bool hasPoint_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
};

template <class Canvas>
void InkRaster<Canvas>::squareRootDisc(std::int64_t x, std::int64_t y) {
    const PixelBox box = canvas_.bounds();
    const std::int64_t r = InkCoverage::saturate(static_cast<double>(width_) * 8);
    const std::int64_t R = (r + 8) * (r + 8);
    // Only the grid points whose pixel can lie on the canvas: the same
    // points, in steps of 16 from x - r and y - r, as an unclipped walk.
    auto firstStep = [](std::int64_t from, std::int64_t low) {
        return from >= low ? 0 : (low - from + 15) / 16;
    };
    const std::int64_t v0 = y - r, u0 = x - r;
    const std::int64_t vEnd = std::min<std::int64_t>(y + r, box.bottom * 16 - 1);
    const std::int64_t uEnd = std::min<std::int64_t>(x + r, box.right * 16 - 1);
    for (std::int64_t v = v0 + 16 * firstStep(v0, box.top * 16); v <= vEnd; v += 16) {
        for (std::int64_t u = u0 + 16 * firstStep(u0, box.left * 16); u <= uEnd; u += 16) {
            const std::int64_t q = R - (u - x) * (u - x) - (v - y) * (v - y);
            if (q > 4096) {
                canvas_.blend(u >> 4, v >> 4, 256);
            } else if (q > 0) {
                canvas_.blend(u >> 4, v >> 4,
                              static_cast<int>(std::sqrt(static_cast<double>(q)) * 4));
            }
        }
    }
}

// A solid ellipse of radius (int)(width × 8 + 0.5) sixteenths in the box
// ((x - c + 8) >> 4, (y - c + 8) >> 4) to ((x + c + 8) >> 4, ...), right and
// bottom exclusive.
template <class Canvas>
void InkRaster<Canvas>::filledEllipse(std::int64_t x, std::int64_t y) {
    const PixelBox box = canvas_.bounds();
    if (box.right <= box.left || box.bottom <= box.top) {
        return;
    }
    std::int64_t c = std::llround(static_cast<double>(width_) * 8);  // never negative
    // Beyond the farthest corner of the canvas a larger disc paints the same.
    double farthest = 0;
    for (const std::int64_t cx : {box.left * 16, box.right * 16}) {
        for (const std::int64_t cy : {box.top * 16, box.bottom * 16}) {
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
    const std::int64_t first = std::max(top, box.top);
    const std::int64_t last = std::min(bottom, box.bottom);
    for (std::int64_t row = first; row < last; ++row) {
        const double dy = (static_cast<double>(row) + 0.5 - centreY) / ry;
        if (dy * dy > 1) {
            continue;
        }
        const double half = rx * std::sqrt(1 - dy * dy);
        canvas_.fill(row, static_cast<std::int64_t>(std::ceil(centreX - half - 0.5)),
                     static_cast<std::int64_t>(std::floor(centreX + half - 0.5)) + 1);
    }
}

template <class Canvas>
void InkRaster<Canvas>::paintBandRow(bool flat, std::int64_t row, const BandRow& r,
                                     const PixelBox& box) {
    const std::int64_t c = r.centre >> 16;
    const std::int64_t minorLow = flat ? box.top : box.left;
    const std::int64_t minorHigh = flat ? box.bottom : box.right;
    if (width_ > solidInsideAbove) {
        if (r.loCover > 0) {
            blendAt(flat, row, c + r.lo, r.loCover);
        }
        if (r.hiCover > 0 && r.hi != r.lo) {
            blendAt(flat, row, c + r.hi, r.hiCover);
        }
        if (!flat) {
            canvas_.fill(row, c + r.lo + 1, c + r.hi);
            return;
        }
        // A column: only its rows on the canvas.
        const std::int64_t to = std::min(c + r.hi, minorHigh);
        for (std::int64_t y = std::max(c + r.lo + 1, minorLow); y < to; ++y) {
            canvas_.fill(y, row, row + 1);
        }
        return;
    }
    const std::int64_t jFrom = std::max(r.lo, minorLow - 1 - c);
    const std::int64_t jTo = std::min(r.hi, minorHigh - c);
    for (std::int64_t j = jFrom; j <= jTo; ++j) {
        const int cover = j == r.lo ? r.loCover : (j == r.hi ? r.hiCover : 256);
        if (cover > 0) {
            blendAt(flat, row, c + j, cover);
        }
    }
}

// Described for steep segments, walked row by row ("y" major); flat ones
// (equal deltas count as flat) swap the axes, so rows become columns. The
// rows are those whose centres lie strictly inside the band extended by the
// cap beyond both ends (at least the one at the start); on the rows beyond
// an end's cap only the half toward the other end is drawn, the tip there
// covering the rest.
template <class Canvas>
void InkRaster<Canvas>::band(int x0, int y0, int x1, int y1) {
    using InkCoverage::ceilDiv;
    using InkCoverage::floorDiv;
    const std::int64_t dx = std::abs(std::int64_t{x1} - x0);
    const std::int64_t dy = std::abs(std::int64_t{y1} - y0);
    const bool flat = !(dy > dx);
    std::int64_t ax = flat ? y0 : x0, ay = flat ? x0 : y0;
    std::int64_t bx = flat ? y1 : x1, by = flat ? x1 : y1;
    const std::int64_t minor = flat ? dy : dx;
    const std::int64_t major = flat ? dx : dy;
    if (major == 0) {
        return;
    }
    const double w = width_;
    const auto m = static_cast<double>(minor);
    const auto n = static_cast<double>(major);
    const double length = std::sqrt(m * m + n * n);
    const auto halfSpan = static_cast<std::int64_t>(w * std::sqrt(m * m / (n * n) + 1) * 32768);
    const std::int64_t cap = InkCoverage::saturate(m * w * 8 / length);

    // "First" is the end with the smaller minor coordinate.
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const std::int64_t dir = by > ay ? 1 : -1;
    const std::int64_t low = std::min(ay - dir * cap, by + dir * cap);
    const std::int64_t high = std::max(ay - dir * cap, by + dir * cap);
    const std::int64_t lowRow = floorDiv(low - 8, 16) + 1;
    const std::int64_t highRow = ceilDiv(high - 8, 16) - 1;
    const std::int64_t start = dir > 0 ? lowRow : highRow;
    const std::int64_t count = std::max<std::int64_t>(highRow - lowRow + 1, 1);
    const std::int64_t firstZone = (ay + dir * cap) / 16;  // division toward zero
    const std::int64_t secondZone = (by - dir * cap) / 16;

    // The centre at the start row, and its step per row, in 16.16 pixels.
    std::int64_t centre0 = 0, perRow = 0;
    if (options_.centre == BandCentre::fixedSlope) {
        perRow = ((bx - ax) << 16) / major;
        centre0 = ax * 4096 + (start * 16 + 8 - ay) * dir * (perRow >> 4);
    } else {
        const double slope = static_cast<double>(bx - ax) / static_cast<double>(by - ay);
        centre0 = static_cast<std::int64_t>(
            (static_cast<double>(ax) + static_cast<double>(start * 16 + 8 - ay) * slope) * 4096);
        perRow = dir * static_cast<std::int64_t>(slope * 16 * 4096);
    }

    // Only the steps whose row meets the canvas.
    const PixelBox box = canvas_.bounds();
    const std::int64_t majorLow = flat ? box.left : box.top;
    const std::int64_t majorHigh = flat ? box.right : box.bottom;
    const std::int64_t kFrom =
        std::max<std::int64_t>(dir > 0 ? majorLow - start : start - (majorHigh - 1), 0);
    const std::int64_t kTo =
        std::min<std::int64_t>(dir > 0 ? majorHigh - 1 - start : start - majorLow, count - 1);
    for (std::int64_t k = kFrom; k <= kTo; ++k) {
        const std::int64_t row = start + dir * k;
        BandRow r{};
        r.centre = centre0 + k * perRow;
        const std::int64_t a = r.centre & 0xFFFF;
        r.lo = (a - halfSpan) >> 16;  // an arithmetic shift: floor division
        r.loCover = options_.centre == BandCentre::fixedSlope
                        ? static_cast<int>((r.lo * 65536 + halfSpan - a + 65536) >> 8)
                        : static_cast<int>(256 - (((r.centre - halfSpan) & 0xFFFF) >> 8));
        r.hi = (a + halfSpan) >> 16;
        r.hiCover = static_cast<int>(((a + halfSpan) >> 8) & 255);
        if ((row - firstZone) * dir < 0) {
            r.lo = 0;
            r.loCover = 256;
        }
        if ((row - secondZone) * dir > 0) {
            r.hi = 0;
            r.hiCover = 256;
        }
        paintBandRow(flat, row, r, box);
    }
}

}  // namespace Lumora::Render
