/*
 * Builds the colour cube once in the constructor and answers nearest-colour queries by scanning
 * all its entries.
 */
#include "viewers/clipslate/CWebPalette.h"

#include <limits>

namespace {

int red(CWebPalette::COLORREF c) {
    return static_cast<int>(c & 0xFF);
}
int green(CWebPalette::COLORREF c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
int blue(CWebPalette::COLORREF c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

}  // namespace

CWebPalette::CWebPalette() {
    for (std::uint32_t r = 0; r < 6; ++r) {
        for (std::uint32_t g = 0; g < 6; ++g) {
            for (std::uint32_t b = 0; b < 6; ++b) {
                // For r 5, g 0, b 1 this writes entry 181 with 0x3300FF.
                entries_[(36 * r) + (6 * g) + b] = (51 * r) | (51 * g) << 8 | (51 * b) << 16;
            }
        }
    }
}

int CWebPalette::nearestIndex(COLORREF color) const {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < kEntries; ++i) {
        const COLORREF e = entries_[static_cast<std::size_t>(i)];
        const int dr = red(e) - red(color), dg = green(e) - green(color),
                  db = blue(e) - blue(color);
        // The squared distance ranks entries as the true one would, and its maximum, 3 × 255² =
        // 195075, fits an int. Grey 100 finds entry 86, grey 102, at distance 12.
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
