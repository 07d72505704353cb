/*
 * Turns pen geometry into pixel coverage, with coordinates saturated and widths clamped before
 * they become integers. maskSide and accumulateTip clamp the width alike, so a side from the first
 * fits the cells the second touches. Sums build up in the caller's mask across calls.
 */
#include "lumcore/base/InkCoverage.h"

#include <algorithm>
#include <cmath>

namespace Lumora::InkCoverage {

int saturate(double value) {
    // std::clamp would pass NaN through, and converting NaN to int is undefined.
    if (std::isnan(value)) {
        return -static_cast<int>(coordinateLimit);
    }
    return static_cast<int>(std::clamp(value, -coordinateLimit, coordinateLimit));
}

int maskSide(float width) {
    const float w = std::clamp(std::isnan(width) ? 0.0f : width, 0.0f, maskedPenLimit);
    return 2 * static_cast<int>(std::ceil(w / 2)) + 1;
}

void accumulateTip(Mask& mask, int side, float width, int fx, int fy) {
    const float w = std::clamp(std::isnan(width) ? 0.0f : width, 0.0f, maskedPenLimit);
    // Half the width in sixteenths of a pixel: a width of 3 gives 24.
    const int e = static_cast<int>(w * 8);
    const int k = (std::min(side, maxMaskSide) - 1) / 2;
    // The shift rounds down for negatives too: with k = 2, fx = 0 and e = 24, i0 is 0 and i1 is 3.
    const int i0 = k + ((fx - e) >> 4), i1 = k + ((fx + e) >> 4);
    const int j0 = k + ((fy - e) >> 4), j1 = k + ((fy + e) >> 4);
    // Extents of the first and last columns and rows, in sixteenths.
    const int f = 16 - ((fx - e) & 15), h = 16 - ((fy - e) & 15);
    const int r = (fx + e) & 15, b = (fy + e) & 15;
    auto cell = [&mask](int i, int j) -> int& {
        return mask[(static_cast<std::size_t>(j) * maxMaskSide) + static_cast<std::size_t>(i)];
    };

    cell(i0, j0) += tableCoverage(f, h);
    if (i1 != i0) {
        cell(i1, j0) += tableCoverage(r, h);
        if (j1 != j0) {
            cell(i0, j1) += tableCoverage(f, b);
            cell(i1, j1) += tableCoverage(r, b);
        }
    } else if (j1 != j0) {
        cell(i0, j1) += tableCoverage(f, b);
    }
    for (int i = i0 + 1; i < i1; ++i) {
        cell(i, j0) += 16 * h;
    }
    for (int j = j0 + 1; j < j1; ++j) {
        cell(i0, j) += 16 * f;
    }
    for (int i = i0 + 1; i < i1; ++i) {
        for (int j = j0 + 1; j < j1; ++j) {
            // Set, not added: an interior pixel is wholly covered whatever earlier tips left.
            cell(i, j) = 256;
        }
    }
    if (j1 != j0 && b > 0) {
        for (int i = i0 + 1; i < i1; ++i) {
            cell(i, j1) += 16 * b;
        }
    }
    if (i1 != i0 && r > 0) {
        for (int j = j0 + 1; j < j1; ++j) {
            cell(i1, j) += 16 * r;
        }
    }
}

}  // namespace Lumora::InkCoverage
