/*
 * Works out output page sizes in whole points and turns ink centimetres into integer device
 * points. Sizes are limited before rounding, and coordinates pass through saturatedInt, so neither
 * conversion can overflow an int.
 */
#include "export/lumcoreexp/VectorPage.h"

#include <algorithm>
#include <cmath>

#include "export/lumcoreexp/TextBuffer.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"

namespace Lumora {

VectorPage VectorPage::letter() {
    return VectorPage(letterWidthPoints, letterHeightPoints);
}

namespace {

constexpr double largestPoints = 14400;

// Whole points for a dimension in centimetres. Letter's 21.59 x 27.94 cm come
// out as exactly 612 x 792.
int pointsOf(float centimetres, int fallback) {
    // Written as a negated test so that NaN, which fails every comparison, takes the fallback as
    // zero and negative sizes do.
    if (!(centimetres > 0)) {
        return fallback;
    }
    const double points = static_cast<double>(centimetres) * VectorPage::pointsPerInch / 2.54;
    return static_cast<int>(std::lround(std::clamp(points, 1.0, largestPoints)));
}

}  // namespace

VectorPage VectorPage::forSize(const PageSize& size) {
    return VectorPage(pointsOf(size.width(), letterWidthPoints),
                      pointsOf(size.height(), letterHeightPoints));
}

VectorPage VectorPage::largestOf(const PageSet& pages) {
    if (pages.pageCount() <= 0) {
        return letter();
    }
    // No size from forSize is below one point, so 1 x 1 is a neutral start. The sides grow
    // separately: pages of 612 x 100 and 200 x 792 give 612 x 792.
    VectorPage largest(1, 1);
    for (std::int32_t i = 0; i < pages.pageCount(); ++i) {
        const VectorPage page = forSize(pages.pageAt(i).getPageSize());
        largest.width_ = std::max(largest.width_, page.width_);
        largest.height_ = std::max(largest.height_, page.height_);
    }
    return largest;
}

int VectorPage::cutDevicePoints(float centimetres) {
    return saturatedInt(centimetres * static_cast<float>(devicePointsPerCentimetre));
}

int VectorPage::roundedDevicePoints(float centimetres) {
    return saturatedInt(centimetres * static_cast<float>(devicePointsPerCentimetre) + 0.5);
}

}  // namespace Lumora
