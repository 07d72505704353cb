#include "export/lumcoreexp/PageDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "export/lumcoreexp/Export.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/InkCoverage.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

namespace {

using InkCoverage::floorDiv;
using InkCoverage::saturate;

}  // namespace

int PageDrawer::coverage(int a, int b) {
    return InkCoverage::tableCoverage(a, b);
}

PageDrawer::PageDrawer(Raster::IntArray& pixels, float sx, float sy, int rowLength, bool bgrLayout)
    : PageDrawer(pixels, sx, sy, rowLength, bgrLayout, Export::settings()) {}

PageDrawer::PageDrawer(Raster::IntArray& pixels, float sx, float sy, int rowLength, bool bgrLayout,
                       const DisplaySettings& settings, int firstRow)
    : settings_(settings),
      pixels_(pixels),
      sx_(sx),
      sy_(sy),
      rowLength_(rowLength > 0 ? rowLength : 0),
      rows_(rowLength > 0
                ? static_cast<int>(pixels.words.size() / static_cast<std::size_t>(rowLength))
                : 0),
      firstRow_(firstRow),
      endRow_(std::int64_t{firstRow} + rows_),
      bgrLayout_(bgrLayout) {
    setPenWidth(1.0f);
}

PageDrawer::~PageDrawer() = default;

void PageDrawer::setInk(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    ink_[0] = red;
    ink_[1] = green;
    ink_[2] = blue;
    const std::uint32_t high = bgrLayout_ ? blue : red;
    const std::uint32_t low = bgrLayout_ ? red : blue;
    inkWord_ = high << 16 | static_cast<std::uint32_t>(green) << 8 | low;
}

void PageDrawer::setPenWidth(float pixels) {
    penWidth_ = (std::isnan(pixels) || pixels < 0) ? 0.0f : pixels;
    // Only pens of at most 3 px use the mask, so it never needs more cells.
    if (penWidth_ <= InkCoverage::maskedPenLimit) {
        maskSize_ = InkCoverage::maskSide(penWidth_);
    }
}

void PageDrawer::thruScribble(Scribble& scribble) {
    if (!scribble.bound()) {
        return;
    }
    const Handle<InkDisplayAttribute> look = settings_.getDisplayAttribute(scribble);
    setInk(look->getRedValue(), look->getGreenValue(), look->getBlueValue());
    setPenWidth(std::min(sx_, sy_) * static_cast<float>(look->getWidth()) * Raster::penWidth /
                Raster::InkDPI);
    scribble.visitScribble(*this);
}

void PageDrawer::startStroke(std::int32_t) {
    firstSample_ = true;
    strokeHasSample_ = false;
}

void PageDrawer::thruPoint(float x, float y) {
    const int X = saturate(x * sx_ * 16);
    const int Y = saturate(y * sy_ * 16);
    strokeHasSample_ = true;
    if (firstSample_) {
        clearMask();
        previousX_ = X;
        previousY_ = Y;
        firstSample_ = false;
    } else if ((X >> 4) != (previousX_ >> 4) || (Y >> 4) != (previousY_ >> 4)) {
        if (previousX_ >= 0 && previousY_ >= 0) {
            flush(previousX_, previousY_);
        }
        if (std::abs(std::int64_t{X} - previousX_) > 16 ||
            std::abs(std::int64_t{Y} - previousY_) > 16) {
            band(previousX_, previousY_, X, Y);
        }
        previousX_ = X;
        previousY_ = Y;
        clearMask();
    }
    if (penWidth_ <= 3.0f && X >= 0 && Y >= 0) {
        stamp(X & 15, Y & 15);
    }
}

void PageDrawer::endStroke() {
    // A stroke without points has nothing of its own to flush.
    if (strokeHasSample_) {
        flush(previousX_, previousY_);
    }
}

void PageDrawer::clearMask() {
    mask_.fill(0);
}

void PageDrawer::stamp(int a, int b) {
    InkCoverage::accumulateTip(mask_, maskSize_, penWidth_, a, b);
}

void PageDrawer::flush(int x, int y) {
    if (penWidth_ > 3.0f) {
        disc(x, y);
        return;
    }
    const int half = (maskSize_ - 1) / 2;
    for (int j = 0; j < maskSize_; ++j) {
        for (int i = 0; i < maskSize_; ++i) {
            const int value = mask_[(static_cast<std::size_t>(j) * InkCoverage::maxMaskSide) +
                                    static_cast<std::size_t>(i)];
            if (value != 0) {
                blend(std::int64_t{i} + (x >> 4) - half, std::int64_t{j} + (y >> 4) - half, value);
            }
        }
    }
}

void PageDrawer::disc(int x, int y) {
    const std::int64_t r = saturate(static_cast<double>(penWidth_) * 8);
    const std::int64_t R = (r + 8) * (r + 8);
    // Walk only the grid points whose pixel can lie on the canvas: the same
    // points, in steps of 16 from x - r and y - r, as an unclipped walk.
    auto firstStep = [](std::int64_t from, std::int64_t low) {
        return from >= low ? 0 : (low - from + 15) / 16;
    };
    const std::int64_t v0 = y - r, u0 = x - r;
    const std::int64_t vEnd = std::min<std::int64_t>(y + r, endRow_ * 16 - 1);
    const std::int64_t uEnd = std::min<std::int64_t>(x + r, std::int64_t{rowLength_} * 16 - 1);
    for (std::int64_t v = v0 + 16 * firstStep(v0, firstRow_ * 16); v <= vEnd; v += 16) {
        for (std::int64_t u = u0 + 16 * firstStep(u0, 0); u <= uEnd; u += 16) {
            const std::int64_t q = R - (u - x) * (u - x) - (v - y) * (v - y);
            if (q > 4096) {
                blend(u >> 4, v >> 4, 256);
            } else if (q > 0) {
                blend(u >> 4, v >> 4, static_cast<int>(std::sqrt(static_cast<double>(q)) * 4));
            }
        }
    }
}

void PageDrawer::blendTransposed(bool transposed, std::int64_t major, std::int64_t minor,
                                 int coverage) {
    if (transposed) {
        blend(major, minor, coverage);
    } else {
        blend(minor, major, coverage);
    }
}

// The band is described for rows (y major); columns swap x and y.
void PageDrawer::band(int ax, int ay, int bx, int by) {
    const std::int64_t dx = std::abs(std::int64_t{bx} - ax), dy = std::abs(std::int64_t{by} - ay);
    const bool columns = !(dx < dy);
    // In the column case "x" below is y and "y" is x.
    std::int64_t p1x = columns ? ay : ax, p1y = columns ? ax : ay;
    std::int64_t p2x = columns ? by : bx, p2y = columns ? bx : by;
    const double minor = static_cast<double>(columns ? dy : dx);
    const double major = static_cast<double>(columns ? dx : dy);
    const double length = std::sqrt(minor * minor + major * major);
    const double w = penWidth_;
    const std::int64_t e = saturate(minor * w * 8 / length);
    const std::int64_t m = static_cast<std::int64_t>(
        std::min(w * std::sqrt(minor * minor / (major * major) + 1) * 32768, 1e15));
    if (p2x < p1x) {
        std::swap(p1x, p2x);
        std::swap(p1y, p2y);
    }
    const std::int64_t ylo = std::min(p1y, p2y), yhi = std::max(p1y, p2y);
    // The canvas's extent along each axis, in picture pixels (end exclusive).
    const std::int64_t majorLow = columns ? 0 : firstRow_;
    const std::int64_t majorEnd = columns ? rowLength_ : endRow_;
    const std::int64_t minorLow = columns ? firstRow_ : 0;
    const std::int64_t minorEnd = columns ? endRow_ : rowLength_;

    // Rows whose centre lies strictly inside (ylo - e, yhi + e).
    const std::int64_t firstRow = floorDiv(ylo - e - 8, 16) + 1;
    const std::int64_t lastRow = -floorDiv(-(yhi + e - 8), 16) - 1;
    const std::int64_t from = std::max<std::int64_t>(firstRow, majorLow);
    const std::int64_t to = std::min<std::int64_t>(lastRow, majorEnd - 1);
    if (from > to) {
        return;
    }

    const bool p1AtLow = p1y == ylo;
    const std::int64_t highZone = (yhi - e) / 16;  // division toward zero
    const std::int64_t lowZone = (ylo + e) / 16;
    const double slope = static_cast<double>(p2x - p1x) / static_cast<double>(p2y - p1y);
    // The centre line in 16.16 pixels at each row centre, from the first
    // endpoint's side; a row's value is the same as stepping row by row.
    const std::int64_t startRow = p1AtLow ? firstRow : lastRow;
    const std::int64_t cx0 = static_cast<std::int64_t>(
        (static_cast<double>(p1x) + (startRow * 16 + 8 - p1y) * slope) * 4096);
    const std::int64_t perRow = static_cast<std::int64_t>(slope * 16 * 4096);

    for (std::int64_t row = from; row <= to; ++row) {
        const std::int64_t cx = cx0 + (row - startRow) * perRow;
        const bool inHigh = row > highZone, inLow = row < lowZone;
        const bool inFirstZone = p1AtLow ? inLow : inHigh;
        const bool inSecondZone = p1AtLow ? inHigh : inLow;
        std::int64_t first = (cx - m) >> 16, last = (cx + m) >> 16;
        int firstCoverage = static_cast<int>(256 - (((cx - m) & 0xFFFF) >> 8));
        int lastCoverage = static_cast<int>(((cx + m) & 0xFFFF) >> 8);
        if (inFirstZone) {
            first = cx >> 16;
            firstCoverage = 256;
        }
        if (inSecondZone) {
            last = cx >> 16;
            lastCoverage = 256;
        }
        if (first == last) {
            if (firstCoverage > 0 && first >= minorLow && first < minorEnd) {
                blendTransposed(columns, row, first, firstCoverage);
            }
            continue;
        }
        if (firstCoverage > 0) {
            blendTransposed(columns, row, first, firstCoverage);
        }
        for (std::int64_t i = std::max<std::int64_t>(first + 1, minorLow);
             i < std::min(last, minorEnd); ++i) {
            blendTransposed(columns, row, i, 256);
        }
        if (lastCoverage > 0) {
            blendTransposed(columns, row, last, lastCoverage);
        }
    }
}

void PageDrawer::blend(std::int64_t column, std::int64_t row, int coverage) {
    if (column < 0 || column >= rowLength_ || row < firstRow_ || row >= endRow_) {
        return;
    }
    std::uint32_t& pixel =
        pixels_.words[static_cast<std::size_t>(row - firstRow_) * rowLength_ + column];
    pixel = InkCoverage::blend(pixel, inkWord_, coverage);
}

}  // namespace Lumora
