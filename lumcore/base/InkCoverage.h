#pragma once

#include <array>
#include <cstdint>

// The arithmetic of anti-aliased ink that every raster drawer of ink shares:
// pixel coverage on a 16 x 16 sub-pixel grid (0 to 256), the small mask in
// which the square tips of pens up to 3 pixels wide are summed around the
// current pixel, and the per-channel blend toward the ink colour.
namespace Lumora::InkCoverage {

// Sub-pixel coordinates are kept within +-2^30 so that sums and squares of
// them cannot overflow.
constexpr double coordinateLimit = 1 << 30;

// A coordinate in sub-pixels, saturated to +-coordinateLimit; NaN counts as
// far outside (and negative).
int saturate(double value);

// Division rounding toward minus infinity, for the sub-pixel rows and the
// 16.16 band arithmetic, where coordinates left of or above the image are
// negative: floorDiv(-1, 16) is -1, not 0.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The remainder that goes with floorDiv: it has the sign of b.
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    return a - floorDiv(a, b) * b;
}

// Division rounding toward plus infinity.
constexpr std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return -floorDiv(-a, b);
}

// Pens wider than this draw their tips as discs and never read the mask.
constexpr float maskedPenLimit = 3.0f;
// The mask's side for the widest masked pen, and its row stride.
constexpr int maxMaskSide = 5;
using Mask = std::array<int, static_cast<std::size_t>(maxMaskSide) * maxMaskSide>;

namespace detail {
struct Table {
    int cell[17][17];
    constexpr Table() : cell{} {
        for (int a = 0; a <= 16; ++a) {
            for (int b = 0; b <= 16; ++b) {
                const int i = a < 15 ? a : 15;
                const int j = b < 15 ? b : 15;
                cell[a][b] = (a < 2 || b < 2) ? 0 : (i + 1) * (j + 1);
            }
        }
    }
};
inline constexpr Table table;
}  // namespace detail

// Coverage of the box of a sub-columns and b sub-rows of one pixel (0 to 16
// each): 0 when either is below 2, 256 for the whole pixel. Built at compile
// time, so no allocation can fail.
constexpr int tableCoverage(int a, int b) {
    return detail::table.cell[a][b];
}

// The mask's side for a pen `width` pixels wide (at most maskedPenLimit):
// 2k + 1 with k = ceil(width / 2); its centre cell stands for the current pixel.
int maskSide(float width);

// Adds the square tip of a pen `width` pixels wide (at most maskedPenLimit),
// centred at the sub-pixel offset (fx, fy), 0 to 15, of the current pixel,
// to a mask of `side` cells a side (rows of maxMaskSide cells).
void accumulateTip(Mask& mask, int side, float width, int fx, int fy);

// Darkens each of the low three bytes of `pixel` toward those of `ink` by
// `coverage` (capped at 256): v = p - ((255 - q) * coverage >> 8), never
// below q. A pixel equal to the ink is answered unchanged; the top byte of
// the result is the ink's.
// Inline: it runs once for every pixel the ink touches.
inline std::uint32_t blend(std::uint32_t pixel, std::uint32_t ink, int coverage) {
    if (pixel == ink) {
        return pixel;
    }
    const int c = coverage < 0 ? 0 : (coverage > 256 ? 256 : coverage);
    std::uint32_t result = ink & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int p = static_cast<int>((pixel >> shift) & 0xFF);
        const int q = static_cast<int>((ink >> shift) & 0xFF);
        const int v = p - ((255 - q) * c >> 8);
        result |= static_cast<std::uint32_t>(v > q ? v : q) << shift;
    }
    return result;
}

}  // namespace Lumora::InkCoverage
