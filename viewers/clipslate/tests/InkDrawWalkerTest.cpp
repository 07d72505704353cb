/*
 * Draws small scribbles through an InkDrawWalker into its offscreen image and checks the pixels
 * left there. Positions are given in sixteenths of a pixel and turned into centimetres that the
 * walker converts back exactly, so the expected coverage can be worked out by hand. Drawing adds
 * to what the canvas already holds; tests that need a blank one call SetSize again. The cases run
 * from clipping and pen choice through tips and bands to extreme input.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cmath>
#include <limits>

#include "lumcore/model/Page.h"
#include "viewers/clipslate/InkDrawWalker.h"
#include "viewers/clipslate/tests/TestInk.h"

namespace {

using clipslate::test::Points;
using clipslate::test::scribble;

// A walker on a 100 × 80 canvas at 96 dots to the inch, the clip all of it.
class InkDrawWalkerTest : public ::testing::Test {
protected:
    InkDrawWalkerTest() {
        walker_.Attach(nullptr);
        walker_.SetSize(100, 80);
        walker_.SetClip({0, 0, 100, 80});
    }
    ~InkDrawWalkerTest() override { walker_.Detach(); }

    // The centimetre that the walker turns into exactly `subPixels`.
    float cm(int subPixels) const {
        // Sixteenths of a pixel per centimetre. The division may round to a float whose product
        // truncates to a neighbouring integer, so the loops move one float at a time until the
        // walker's own arithmetic gives the wanted value.
        const double scale = static_cast<double>(walker_.m_scale) * 1600;
        auto x = static_cast<float>(subPixels / scale);
        while (static_cast<int>(static_cast<double>(x) * walker_.m_scale * 1600) < subPixels) {
            x = std::nextafter(x, 1e9f);
        }
        while (static_cast<int>(static_cast<double>(x) * walker_.m_scale * 1600) > subPixels) {
            x = std::nextafter(x, -1e9f);
        }
        return x;
    }
    // A point given in sixteenths of a pixel.
    std::pair<float, float> at(int sx, int sy) const { return {cm(sx), cm(sy)}; }

    void draw(std::initializer_list<Lumora::Scribble> scribbles) {
        Lumora::Page page = clipslate::test::page(scribbles);
        page.visitScribbleSet(walker_);
    }
    QImage& image() { return *walker_.offscreen()->image(); }
    // Reads only the red channel, which stands for the grey level as long as the ink is black on
    // white. inkAmount relies on the same.
    int grey(int x, int y) { return qRed(image().pixel(x, y)); }
    int changedPixels() {
        int n = 0;
        for (int y = 0; y < image().height(); ++y) {
            for (int x = 0; x < image().width(); ++x) {
                n += image().pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
            }
        }
        return n;
    }
    // How much ink the canvas holds, in whole black pixels.
    double inkAmount() {
        double sum = 0;
        for (int y = 0; y < image().height(); ++y) {
            for (int x = 0; x < image().width(); ++x) {
                sum += (255 - qRed(image().pixel(x, y))) / 255.0;
            }
        }
        return sum;
    }

    InkDrawWalker walker_;
};

// The stroke runs from pixel (50, 50) to (70, 60), wholly beyond the first clip and inside the
// second. The second half needs no reset because the first must leave the canvas blank.
TEST_F(InkDrawWalkerTest, AScribbleOutsideTheClipIsNotDrawn) {
    walker_.SetClip({0, 0, 20, 20});
    draw({scribble({at(50 * 16, 50 * 16), at(70 * 16, 60 * 16)}, 2)});
    EXPECT_EQ(changedPixels(), 0);
    walker_.SetClip({40, 40, 100, 80});
    draw({scribble({at(50 * 16, 50 * 16), at(70 * 16, 60 * 16)}, 2)});
    EXPECT_GT(changedPixels(), 20);
}

TEST_F(InkDrawWalkerTest, WidthOneKeepsTheDefaultPenAndTakesTheColour) {
    draw({scribble({at(160, 160)}, 1, 200, 10, 10)});
    EXPECT_FLOAT_EQ(walker_.penWidth(), 1.0f);
    // Red sits in the low byte: 200 is C8, and green and blue are 0A each.
    EXPECT_EQ(walker_.inkColor(), 0x0A0AC8u);
    draw({scribble({at(160, 160)}, 3)});
    EXPECT_FLOAT_EQ(walker_.penWidth(), 3.0f);
    EXPECT_EQ(walker_.maskSide(), 5);
}

// Without anti-aliasing a pixel is either ink or paper. The line is crossed at column 50, far from
// both ends, so its caps do not affect the count of rows.
TEST_F(InkDrawWalkerTest, ThePlainPathDrawsLinesOfTheRoundedWidth) {
    walker_.setAntiAlias(false);
    draw({scribble({at(10 * 16 + 8, 40 * 16 + 8), at(90 * 16 + 8, 40 * 16 + 8)}, 3)});
    int rows = 0;
    for (int y = 30; y < 50; ++y) {
        rows += image().pixel(50, y) == qRgb(0, 0, 0) ? 1 : 0;
    }
    EXPECT_EQ(rows, 3);
    int blended = 0;
    for (int y = 0; y < image().height(); ++y) {
        for (int x = 0; x < image().width(); ++x) {
            const QRgb p = image().pixel(x, y);
            blended += (p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255)) ? 1 : 0;
        }
    }
    EXPECT_EQ(blended, 0);
}

// The tip is centred in pixel (40, 30) and reaches half a pixel into each neighbour. One full
// pixel, four halves and four quarters make 1 + 2 + 1 = 4 black pixels of ink, spread over 9.
TEST_F(InkDrawWalkerTest, ATwoPixelPointLeavesAboutTwoByTwo) {
    draw({scribble({at(40 * 16 + 8, 30 * 16 + 8)}, 2)});
    EXPECT_NEAR(inkAmount(), 4.0, 0.5);
    EXPECT_EQ(grey(40, 30), 0);
    EXPECT_EQ(changedPixels(), 9);
}

TEST_F(InkDrawWalkerTest, PointsInOnePixelAddUpToTheInkAndNoFurther) {
    // A 1-pixel tip at a pixel corner covers a quarter of each of four pixels.
    draw({scribble({at(40 * 16, 30 * 16)})});
    EXPECT_EQ(grey(40, 30), 255 - (255 * 81 >> 8));
    walker_.SetSize(100, 80);
    draw({scribble({at(40 * 16, 30 * 16), at(40 * 16, 30 * 16)})});
    // A second point on the same spot doubles the coverage from 81 to 162 before blending, so the
    // grey falls from 175 to 94.
    EXPECT_EQ(grey(40, 30), 255 - (255 * 162 >> 8));
    walker_.SetSize(100, 80);
    // These five positions all fall in pixel 40, since 640 / 16 and 644 / 16 both truncate to 40.
    // Their summed coverage must stop at full ink and not wrap round.
    draw({scribble({at(640, 480), at(641, 480), at(642, 480), at(643, 480), at(644, 480)})});
    EXPECT_EQ(grey(40, 30), 0);
    EXPECT_EQ(grey(39, 29), 0);
}

TEST_F(InkDrawWalkerTest, TheNextDiagonalPixelDrawsOnlyTheTwoTips) {
    draw({scribble({at(40 * 16 + 8, 30 * 16 + 8), at(41 * 16 + 8, 31 * 16 + 8)}, 2)});
    // A deep copy, since the walker's image is about to be reset and drawn on again.
    const QImage joined = image().copy();
    walker_.SetSize(100, 80);
    draw(
        {scribble({at(40 * 16 + 8, 30 * 16 + 8)}, 2), scribble({at(41 * 16 + 8, 31 * 16 + 8)}, 2)});
    EXPECT_EQ(joined, image());
}

// The pixels are set by hand before drawing, and both lie under the middle of a tip. Blending
// moves a pixel towards the ink colour from either side, so it never ends up darker than the ink.
TEST_F(InkDrawWalkerTest, APixelOfExactlyTheInkIsLeftAlone) {
    const QRgb ink = qRgb(10, 20, 30);
    image().setPixel(40, 30, ink);
    image().setPixel(41, 30, qRgb(5, 5, 5));  // darker than the ink: raised to it
    draw({scribble({at(40 * 16 + 8, 30 * 16 + 8), at(41 * 16 + 8, 30 * 16 + 8)}, 2, 10, 20, 30)});
    EXPECT_EQ(image().pixel(40, 30), ink);
    EXPECT_EQ(image().pixel(41, 30), ink);
}

TEST_F(InkDrawWalkerTest, ASixPixelPenLeavesDiscsAndSolidBandsWithSoftEdges) {
    draw({scribble({at(20 * 16 + 8, 20 * 16 + 8)}, 6)});
    int across = 0;
    for (int x = 10; x < 30; ++x) {
        across += grey(x, 20) == 0 ? 1 : 0;
    }
    EXPECT_EQ(across, 6);

    walker_.SetSize(100, 80);
    // The band rises 3 pixels over 60. At column 50 its middle is near 51.8, so it covers about
    // 48.8 to 54.8: rows 49 to 53 are solid, and 48 and 54 are soft.
    draw({scribble({at(20 * 16, 50 * 16 + 5), at(80 * 16, 53 * 16 + 5)}, 6)});
    // Through the middle of the band: solid inside, partly covered edges.
    int solid = 0, soft = 0;
    for (int y = 40; y < 65; ++y) {
        const int g = grey(50, y);
        solid += g == 0 ? 1 : 0;
        soft += (g > 0 && g < 255) ? 1 : 0;
    }
    EXPECT_GE(solid, 4);
    EXPECT_LE(solid, 6);
    EXPECT_GE(soft, 1);
    EXPECT_LE(soft, 2);
}

// Only the running time is checked, not the pixels. Work that grew with the raw width or the
// distance between points would overrun the generous limit at 1e30 or the largest int, and the NaN
// and infinite points must not keep a loop from ending. Both drawing paths get every width.
TEST_F(InkDrawWalkerTest, HostileWidthsAndCoordinatesFinishQuickly) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto start = std::chrono::steady_clock::now();
    for (const int width : {0, 2, 3, 5, 40, 1000000, std::numeric_limits<int>::max()}) {
        for (const bool antiAlias : {true, false}) {
            walker_.setAntiAlias(antiAlias);
            draw({scribble({{nan, 1.0f}, {1.0f, nan}, {1.0f, 1.0f}}, width),
                  scribble({{-1e30f, -1e30f}, {1e30f, 1e30f}, {1e30f, -1e30f}}, width),
                  scribble({{-inf, 2.0f}, {inf, 2.0f}, {2.0f, inf}}, width),
                  scribble({{1.0f, 1.0f}, {2.0f, 1.5f}, {-3e9f, 2e9f}}, width)});
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
