#include "recognition/modeltool/OutlineFont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/modeltool/ModelBuilder.h"
#include "recognition/modeltool/Skeleton.h"
#include "recognition/modeltool/tests/PackagedData.h"

using zoq::modeltool::Bitmap;
using zoq::modeltool::PixelPoint;

namespace {

// A shape drawn as rectangles of ink, five pixels thick, on a 60 by 60 image.
struct Shape {
    const char* name;
    std::vector<std::array<int, 4>> boxes;  // x0, y0, x1, y1, inclusive
    std::size_t strokes;
    bool closed;
    PixelPoint from;  // roughly where the first stroke starts
    PixelPoint to;    // and ends (the start again when closed)
};

Bitmap drawn(const Shape& shape) {
    Bitmap image(60, 60);
    for (const auto& [x0, y0, x1, y1] : shape.boxes) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                image.set(x, y, true);
            }
        }
    }
    return image;
}

bool near(const PixelPoint& a, const PixelPoint& b) {
    return std::abs(a.x - b.x) <= 5 && std::abs(a.y - b.y) <= 5;
}

}  // namespace

// Thinned and traced as a writer draws them: down-strokes downwards, bars
// left to right, a crossing gone straight through, a loop closed from its
// top, as few strokes as the shape allows.
TEST(Skeleton, TracesShapesInWritingOrder) {
    const std::vector<Shape> shapes = {
        {"bar", {{10, 28, 50, 32}}, 1, false, {12, 30}, {48, 30}},
        {"stem", {{28, 10, 32, 50}}, 1, false, {30, 12}, {30, 48}},
        {"L", {{10, 10, 14, 50}, {10, 46, 45, 50}}, 1, false, {12, 12}, {43, 48}},
        {"plus", {{10, 28, 50, 32}, {28, 10, 32, 50}}, 2, false, {30, 12}, {30, 48}},
        {"T", {{10, 10, 50, 14}, {28, 10, 32, 50}}, 2, false, {12, 12}, {48, 12}},
        {"ring",
         {{10, 10, 50, 14}, {10, 46, 50, 50}, {10, 10, 14, 50}, {46, 10, 50, 50}},
         1,
         true,
         {12, 12},
         {12, 12}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Bitmap image = drawn(shape);
        zoq::modeltool::thin(image);
        const auto strokes = zoq::modeltool::traceStrokes(image, 6.0);
        ASSERT_EQ(strokes.size(), shape.strokes);
        const auto& first = strokes.front();
        EXPECT_TRUE(near(first.front(), shape.from)) << first.front().x << "," << first.front().y;
        EXPECT_TRUE(near(first.back(), shape.to)) << first.back().x << "," << first.back().y;
        if (shape.closed) {
            // Anticlockwise as seen: from the top leftwards, so down the left.
            EXPECT_LT(first[first.size() / 4].x, 30.0);
        }
    }
}

// Thinning peels a small round dot down to a 2 by 2 block and would then
// take all four pixels at once: every dot, whatever its size and however it
// falls on the pixels, stays one mark where it was drawn.
TEST(Skeleton, KeepsEverySmallDot) {
    for (const double centre : {20.0, 20.5}) {
        for (int radius = 1; radius <= 9; ++radius) {
            SCOPED_TRACE(std::to_string(radius) + " at " + std::to_string(centre));
            Bitmap image(40, 40);
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    const double dx = x - centre;
                    const double dy = y - centre;
                    image.set(x, y, dx * dx + dy * dy <= radius * radius);
                }
            }
            zoq::modeltool::thin(image);
            const auto strokes = zoq::modeltool::traceStrokes(image, 3.0 * radius);
            EXPECT_EQ(strokes.size(), 1U);
            for (const auto& stroke : strokes) {
                for (const PixelPoint& p : stroke) {
                    EXPECT_TRUE(near(p, {centre, centre})) << p.x << "," << p.y;
                }
            }
        }
    }
}

TEST(Skeleton, SimplifyKeepsCornersAndDropsStraightRuns) {
    std::vector<PixelPoint> corner;
    for (int i = 0; i <= 20; ++i) {
        corner.push_back({double(i), 0.0});
    }
    for (int i = 1; i <= 20; ++i) {
        corner.push_back({20.0, double(i)});
    }
    const auto simple = zoq::modeltool::simplifyStroke(corner, 0.5);
    ASSERT_EQ(simple.size(), 3u);
    EXPECT_DOUBLE_EQ(simple[1].x, 20.0);
    EXPECT_DOUBLE_EQ(simple[1].y, 0.0);
}

TEST(OutlineFont, ReadsGlyphsAsStrokesInStrokeFontUnits) {
    if (!zoq::modeltool::test::haveOutlineFont()) {
        GTEST_SKIP();
    }
    using namespace zoq::modeltool::test;
    std::string error;
    const auto font = zoq::modeltool::readOutlineFont(OUTLINE_DIR / SANS_FONT, &error);
    ASSERT_TRUE(font) << error;
    const zoq::modeltool::HersheyGlyph* l = font->glyph('l');
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->strokes.size(), 1u);
    EXPECT_LT(l->strokes[0].front().y, l->strokes[0].back().y) << "drawn downwards";
    const zoq::modeltool::HersheyGlyph* o = font->glyph('o');
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->strokes.size(), 1u);
    const auto& ring = o->strokes[0];
    EXPECT_EQ(ring.front().x, ring.back().x);
    EXPECT_EQ(ring.front().y, ring.back().y);
    const zoq::modeltool::HersheyGlyph* i = font->glyph('i');
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(i->strokes.size(), 2u);
    EXPECT_LT(i->strokes[1].back().y, i->strokes[0].front().y) << "the dot last";
    // Dots are small loops, as the stroke fonts draw them, not the stubs
    // thinning leaves (read as the foot of a '1').
    for (const char c : {'.', ':', 'i'}) {
        const zoq::modeltool::HersheyGlyph* g = font->glyph(c);
        ASSERT_NE(g, nullptr) << c;
        const auto& dot = g->strokes.back();
        ASSERT_GE(dot.size(), 4U) << c;
        EXPECT_EQ(dot.front().x, dot.back().x) << c;
        EXPECT_EQ(dot.front().y, dot.back().y) << c;
    }
    // Capitals stand from about -12 to the baseline at 9.
    const zoq::modeltool::HersheyGlyph* h = font->glyph('H');
    ASSERT_NE(h, nullptr);
    int top = 100;
    int bottom = -100;
    for (const auto& stroke : h->strokes) {
        for (const auto& p : stroke) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    EXPECT_NEAR(top, -12, 1);
    EXPECT_NEAR(bottom, 9, 1);
    EXPECT_GT(h->advance(), 10);
    ASSERT_NE(font->glyph(' '), nullptr);
    EXPECT_TRUE(font->glyph(' ')->strokes.empty());
}

TEST(OutlineFont, RefusesWhatIsNoFontAndNamesOutsideTheFontsFolder) {
    zoq::test::TempDir dir;
    const auto junk = dir.path() / "junk.ttf";
    std::ofstream(junk) << "not a font";
    std::string error;
    EXPECT_FALSE(zoq::modeltool::readOutlineFont(junk, &error));
    EXPECT_NE(error.find("junk.ttf"), std::string::npos) << error;
    EXPECT_FALSE(zoq::modeltool::readOutlineFont(dir.path() / "missing.otf", &error));
    EXPECT_NE(error.find("missing.otf"), std::string::npos) << error;

    zoq::modeltool::DataPaths paths;
    paths.outlineFonts = dir.path() / "fonts";
    for (const char* name : {"../junk.ttf", "/usr/share/fonts/x.ttf"}) {
        error.clear();
        EXPECT_FALSE(zoq::modeltool::readFont(paths, name, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}
