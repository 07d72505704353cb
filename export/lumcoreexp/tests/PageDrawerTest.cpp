/*
 * Draws strokes on tiny white canvases and compares the pixel words with coverages worked out by
 * hand in sixteenths of a pixel. Canvas holds the pixels together with the PageDrawer that draws
 * into them, and its stroke method makes the calls in the needed order: startStroke with the point
 * count, thruPoint for each point, endStroke. Pen width and ink are set on the drawer before the
 * stroke. Narrow pens are checked as square stamps, wider ones as discs, and distant samples as
 * joined by a band. The last tests cover clipping at the edge and values that are huge, infinite
 * or not numbers.
 */
#include "export/lumcoreexp/PageDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace Lumora {
namespace {

// A small white canvas drawn at one pixel per centimetre, so that a sample at
// (x, y) cm lies at sub-pixel (16x, 16y).
struct Canvas {
    // Untouched paper has its top byte set, 0xFFFFFFFF, while inked words have it clear, so a
    // pixel that was drawn on can be told from one that was not.
    Canvas(int width, int height, bool bgrLayout = false)
        : width(width),
          pixels{std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), 0xFFFFFFFFu)},
          drawer(pixels, 1.0f, 1.0f, width, bgrLayout) {}
    std::uint32_t at(int x, int y) const {
        return pixels.words[static_cast<std::size_t>(y) * width + x];
    }
    void stroke(std::initializer_list<std::pair<float, float>> points) {
        drawer.startStroke(static_cast<std::int32_t>(points.size()));
        for (const auto& [x, y] : points) {
            drawer.thruPoint(x, y);
        }
        drawer.endStroke();
    }
    int width;
    Raster::IntArray pixels;
    // Has to stay below pixels: members are initialised in the order they are declared, and the
    // drawer is built from the pixel array.
    PageDrawer drawer;
};

// Black ink over white with coverage c.
std::uint32_t grey(int c) {
    // Coverage runs from 0 to 256, where 256 leaves 0 and 128 leaves 255 - 127 = 128, or 0x80. The
    // top byte stays clear, as in drawn pixels.
    const std::uint32_t v = static_cast<std::uint32_t>(255 - (255 * c >> 8));
    return v << 16 | v << 8 | v;
}

void expectOnly(const Canvas& canvas, int height,
                const std::map<std::pair<int, int>, std::uint32_t>& expected) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const auto it = expected.find({x, y});
            // A pixel missing from the map must still be untouched paper, so ink that spills over
            // is caught too.
            EXPECT_EQ(canvas.at(x, y), it == expected.end() ? 0xFFFFFFFFu : it->second)
                << x << "," << y;
        }
    }
}

TEST(PageDrawerTest, CoverageTable) {
    // The values fit a simple pattern: a count of 1 gives nothing, a larger one is raised by one
    // up to 16, and the two sides are multiplied. So 2 x 2 gives 3 * 3 = 9, and 7 x 16 gives 8 *
    // 16 = 128.
    EXPECT_EQ(PageDrawer::coverage(1, 16), 0);
    EXPECT_EQ(PageDrawer::coverage(16, 1), 0);
    EXPECT_EQ(PageDrawer::coverage(2, 2), 9);
    EXPECT_EQ(PageDrawer::coverage(15, 16), 256);
    EXPECT_EQ(PageDrawer::coverage(16, 16), 256);
    EXPECT_EQ(PageDrawer::coverage(7, 16), 128);
}

TEST(PageDrawerTest, OnePointThinStrokeGivesOneFootprint) {
    Canvas centred(5, 5);
    centred.stroke({{2.5f, 2.5f}});  // a = b = 8: the pen square fills its pixel
    expectOnly(centred, 5, {{{2, 2}, 0}});

    Canvas offset(5, 5);
    // The pen square is 16 sub-pixels wide around 36, so it spans 28 to 44: four columns in pixel
    // 1 and twelve in pixel 2. These give 5 * 16 = 80 and 13 * 16 = 208.
    offset.stroke({{2.25f, 2.5f}});  // a = 4: 4 and 12 of 16 columns
    expectOnly(offset, 5, {{{1, 2}, grey(80)}, {{2, 2}, grey(208)}});
}

TEST(PageDrawerTest, HalfCoveredBlackOverWhiteGives128) {
    Canvas canvas(5, 5);
    canvas.stroke({{33.0f / 16, 2.5f}});  // a = 1: 7 columns of the left pixel
    EXPECT_EQ(canvas.at(1, 2), 0x00808080u);
    EXPECT_EQ(canvas.at(2, 2), grey(160));
}

TEST(PageDrawerTest, SamplesTenSubPixelsApartGiveNoBand) {
    Canvas canvas(5, 5);
    // Coverage is subtracted each time, not blended with what is left: pixel 1 goes from 255 to 48
    // and then to 1. Pixel 2 goes from 255 to 176, and the next 239 would take it below zero, so
    // it stops at 0.
    canvas.stroke({{28.0f / 16, 2.5f}, {38.0f / 16, 2.5f}});
    // Pixel 1 gets 208 then 48, pixel 2 gets 80 then 240.
    expectOnly(canvas, 5, {{{1, 2}, 0x00010101u}, {{2, 2}, 0}});
}

TEST(PageDrawerTest, WidePenDrawsOneDisc) {
    Canvas canvas(6, 6);
    canvas.drawer.setPenWidth(4.0f);  // r = 32, R = 1600: no grid point reaches q > 4096
    canvas.stroke({{2.5f, 2.5f}});
    std::map<std::pair<int, int>, std::uint32_t> expected;
    const std::map<std::pair<int, int>, int> coverageByOffset = {
        {{0, 0}, 160}, {{1, 0}, 146}, {{1, 1}, 131}, {{2, 0}, 96}, {{2, 1}, 71}};
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            // The disc is symmetric, so one entry serves all mirrored offsets, looked up with the
            // larger distance first. The corners at (2, 2) have no entry and must stay white.
            const auto it = coverageByOffset.find(
                {std::max(std::abs(dx), std::abs(dy)), std::min(std::abs(dx), std::abs(dy))});
            if (it != coverageByOffset.end()) {
                expected[{2 + dx, 2 + dy}] = grey(it->second);
            }
        }
    }
    expectOnly(canvas, 6, expected);
}

TEST(PageDrawerTest, ThreePixelPenStampsAndWiderDrawsDisc) {
    Canvas square(6, 6);
    // Three pixels are 48 sub-pixels around 40, so the square spans 16 to 64 and fills pixels 1 to
    // 3 exactly.
    square.drawer.setPenWidth(3.0f);
    square.stroke({{2.5f, 2.5f}});
    std::map<std::pair<int, int>, std::uint32_t> block;
    for (int y = 1; y <= 3; ++y) {
        for (int x = 1; x <= 3; ++x) {
            block[{x, y}] = 0;
        }
    }
    expectOnly(square, 6, block);

    Canvas disc(6, 6);
    // Just past three pixels the shape changes from the square stamp to the disc.
    disc.drawer.setPenWidth(3.01f);  // r = 24, R = 1024
    disc.stroke({{2.5f, 2.5f}});
    std::map<std::pair<int, int>, std::uint32_t> round;
    for (int y = 1; y <= 4; ++y) {
        for (int x = 1; x <= 4; ++x) {
            const bool innerX = x == 2 || x == 3, innerY = y == 2 || y == 3;
            if (innerX && innerY) {
                // The four middle pixels get the most ink and the eight beside them less; the four
                // corners get no entry and must stay white.
                round[{x, y}] = grey(119);
            } else if (innerX || innerY) {
                round[{x, y}] = grey(78);
            }
        }
    }
    expectOnly(disc, 6, round);
}

TEST(PageDrawerTest, BlendNeverGoesBelowTheInk) {
    for (const bool bgr : {false, true}) {
        Canvas canvas(5, 5, bgr);
        canvas.drawer.setInk(255, 0, 0);
        canvas.stroke({{2.5f, 2.5f}});
        canvas.stroke({{2.25f, 2.5f}});
        canvas.stroke({{2.25f, 2.5f}});
        // The layout flag swaps red and blue in the word, and green stays in the middle byte.
        const std::uint32_t red = bgr ? 0x000000FFu : 0x00FF0000u;
        EXPECT_EQ(canvas.at(2, 2), red) << bgr;
        const std::uint32_t partial = canvas.at(1, 2);
        // White paper and red ink both have 255 here, so no amount of coverage may lower this
        // channel; the green check below shows that ink did land.
        EXPECT_EQ(bgr ? partial & 0xFF : partial >> 16 & 0xFF, 255u)
            << "red channel stays at the ink's 255";
        EXPECT_LT(partial & 0xFF00, 0xFF00u);
    }

    Canvas black(5, 5);
    // Word 12 is pixel (2, 2), as 2 * 5 + 2.
    black.pixels.words[12] = 0;  // already the ink word
    black.stroke({{2.25f, 2.5f}});
    EXPECT_EQ(black.at(2, 2), 0u);
}

TEST(PageDrawerTest, StrokeOffTheRightEdgeDoesNotWrap) {
    // One width for the square stamp and one for the disc, since both have to clip.
    for (const float pen : {1.0f, 4.0f}) {
        Canvas canvas(8, 4);
        canvas.drawer.setPenWidth(pen);  // reaches at most 2 px left of the start
        canvas.stroke({{7.5f, 1.5f}, {15.5f, 1.5f}, {30.5f, 2.5f}});
        EXPECT_NE(canvas.at(7, 1), 0xFFFFFFFFu);
        for (int y = 0; y < 4; ++y) {
            // Rows lie one after another, so a pixel written at x = 8 would turn up at x = 0 of
            // the next row. Columns 5 to 7 are left out because the wide pen may reach them from
            // pixel 7.
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(canvas.at(x, y), 0xFFFFFFFFu) << x << "," << y;
            }
        }
    }
}

TEST(PageDrawerTest, BandFillsBetweenDistantSamples) {
    Canvas canvas(12, 5);
    // The samples are 144 sub-pixels apart, far wider than the pen, so the pixels between them get
    // their ink from the band. At y = 2.5 the pen fills row 2 alone.
    canvas.stroke({{1.5f, 2.5f}, {10.5f, 2.5f}});
    for (int x = 1; x <= 10; ++x) {
        EXPECT_EQ(canvas.at(x, 2), 0u) << x;
    }
    EXPECT_EQ(canvas.at(0, 2), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.at(11, 2), 0xFFFFFFFFu);
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(canvas.at(x, 1), 0xFFFFFFFFu) << x;
    }
}

TEST(PageDrawerTest, HostileInputsStayInsideTheCanvas) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Converting NaN, infinity or a value too large for an int is undefined in C++, so such widths
    // and coordinates have to be dealt with before they become sub-pixels.
    for (const float width : {1.0f, 3.5f, 2147483647.0f * 0.0236f, inf, nan, -5.0f}) {
        Canvas canvas(8, 8);
        canvas.drawer.setPenWidth(width);
        // The ordinary point (4, 4) sits between bad ones, so segments are tried both from and to
        // unusable ends.
        canvas.stroke({{1e30f, -1e30f}, {-1e30f, 1e30f}, {nan, nan}, {4, 4}, {inf, 4}, {4, -inf}});
        canvas.stroke({{1e30f, 1e30f}});
        canvas.stroke({});
        // Which pixels get ink is left open here: each width has to get through all three strokes,
        // the empty one included, with the canvas still at 64 words.
        EXPECT_EQ(canvas.pixels.words.size(), 64u);
    }
}

}  // namespace
}  // namespace Lumora
