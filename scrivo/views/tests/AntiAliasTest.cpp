#include "scrivo/views/AntiAlias.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "lumcore/attributes/InkDisplayAttribute.h"
#include "scrivo/views/CAntiAliasPageDrawer.h"
#include "scrivo/views/tests/DrawingFixtures.h"

namespace ui = zoq::platform::ui;

namespace {

using drawing::kBlack;
using drawing::kWhite;

class AntiAliasTest : public ::testing::Test {
protected:
    QImage image = drawing::Paper(48, 24, kWhite);
    ui::DC dc{image};
    AntiAlias engine;

    void target(float width, AntiAlias::COLORREF color = 0) {
        engine.SetTarget(&dc, width, color);
        engine.PrepareMask();
        engine.ClearMask();
    }
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
};

TEST_F(AntiAliasTest, TablesAndMask) {
    target(1);
    EXPECT_EQ(engine.GetMaskSize(), 3);
    target(2.5f);
    EXPECT_EQ(engine.GetMaskSize(), 5);
    EXPECT_EQ(AntiAlias::TableCoverage(1, 16), 0);
    EXPECT_EQ(AntiAlias::TableCoverage(16, 16), 256);
    EXPECT_EQ(AntiAlias::TableCoverage(8, 8), 81);

    target(1);
    engine.AccumulateTip(8, 8);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(engine.GetMaskCell(i, j), i == 1 && j == 1 ? 256 : 0) << i << "," << j;
        }
    }
    engine.DrawTip(5 * 16 + 8, 6 * 16 + 8);
    EXPECT_EQ(at(5, 6), kBlack);
    EXPECT_EQ(at(4, 6), kWhite);
}

TEST_F(AntiAliasTest, BlendDarkensTowardThePenOnly) {
    target(1, CPageDrawer::MakeColor(0, 0, 255));
    image.setPixelColor(1, 1, QColor(0, 0, 255));
    image.setPixelColor(2, 1, QColor(0, 0, 0));
    engine.BlendPixel(0, 1, 256);
    engine.BlendPixel(1, 1, 256);
    engine.BlendPixel(2, 1, 256);
    engine.BlendPixel(3, 1, 128);
    engine.BlendPixel(-1, 1, 256);  // outside: nothing, no fault
    EXPECT_EQ(at(0, 1), QColor(0, 0, 255));
    EXPECT_EQ(at(1, 1), QColor(0, 0, 255));
    EXPECT_EQ(at(2, 1), QColor(0, 0, 255));  // never darker than the pen
    EXPECT_EQ(at(3, 1), QColor(128, 128, 255));
}

TEST_F(AntiAliasTest, ShortSegmentIsAPlainLineWithTheContextsPen) {
    dc.selectPen({ui::PS_SOLID, 0, Qt::red});
    target(1);
    dc.moveTo(0, 0);
    engine.DrawSegment(2 * 16, 3 * 16 + 8, 2 * 16 + 10, 3 * 16 + 8);  // 10 x 0 sixteenths
    EXPECT_EQ(dc.currentPosition(), QPoint(2, 3));                    // MoveTo/LineTo, in one pixel
    EXPECT_EQ(at(2, 3), kWhite);
    target(10);
    engine.DrawSegment(2 * 16, 5 * 16 + 8, 9 * 16, 5 * 16 + 8);  // shorter than the pen is wide
    EXPECT_EQ(at(4, 5), QColor(Qt::red));
    target(1);
    engine.DrawSegment(10 * 16, 3 * 16 + 8, 20 * 16, 3 * 16 + 8);  // longer: scanned in black
    EXPECT_EQ(at(15, 3), kBlack);
}

TEST_F(AntiAliasTest, DiagonalAndTinySegments) {
    target(1);
    engine.DrawSegment(8, 8, 8 + 160, 8 + 160);  // 45 degrees: a pixel per column
    for (int i = 1; i < 9; ++i) {
        EXPECT_EQ(at(i, i), kBlack) << i;
        EXPECT_EQ(at(i, i + 2), kWhite) << i;
    }
    // No row centre lies strictly between 8 and 24: the start row is drawn.
    image.fill(kWhite);
    engine.DrawSegment(30 * 16 + 8, 8, 30 * 16 + 8, 24);
    int painted = 0;
    for (int y = 0; y < 24; ++y) {
        painted += at(30, y) != kWhite ? 1 : 0;
    }
    EXPECT_EQ(painted, 1);
}

// A flat band centred on pixel row 10 (y = 10.5 px): full pen colour inside,
// coverage at its edges, paper outside; probes from the band's arithmetic.
TEST_F(AntiAliasTest, BandsOfWidthOneTwoAndAHalfAndFive) {
    struct Case {
        float width;
        std::vector<int> full;
        std::vector<int> partial;  // coverage 192: 255 - (255 × 192 >> 8) = 64
        std::vector<int> paper;
    };
    const Case cases[] = {
        {1, {10}, {}, {9, 11}},
        {2.5f, {10}, {9, 11}, {8, 12}},
        {5, {8, 9, 10, 11, 12}, {}, {7, 13}},
    };
    for (const Case& c : cases) {
        image.fill(kWhite);
        target(c.width);
        engine.DrawSegment(2 * 16, 168, 40 * 16, 168);
        for (int y : c.full) {
            EXPECT_EQ(at(20, y), kBlack) << c.width << " row " << y;
        }
        for (int y : c.partial) {
            EXPECT_EQ(at(20, y), QColor(64, 64, 64)) << c.width << " row " << y;
        }
        for (int y : c.paper) {
            EXPECT_EQ(at(20, y), kWhite) << c.width << " row " << y;
        }
    }
}

TEST_F(AntiAliasTest, WritesStayInsideTheClipBox) {
    dc.intersectClipRect({10, 0, 20, 24});
    target(6);
    engine.DrawSegment(0, 10 * 16, 47 * 16, 10 * 16);
    engine.DrawTip(30 * 16, 10 * 16);
    EXPECT_EQ(at(15, 10), kBlack);
    EXPECT_EQ(at(9, 10), kWhite);
    EXPECT_EQ(at(20, 10), kWhite);
    EXPECT_EQ(at(30, 10), kWhite);
}

TEST_F(AntiAliasTest, HostileWidthsAndPositionsPaintWithinOrdinaryMemory) {
    for (const float width : {1e9f, 3e38f, std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), -5.0f}) {
        image.fill(kWhite);
        target(width);
        engine.DrawTip(1 << 30, -(1 << 30));
        engine.DrawSegment(-(1 << 30), 5, (1 << 30) - 1, 1 << 29);
        engine.DrawSegment(0, 0, 3, 1 << 30);
    }
    target(1e9f);
    engine.DrawTip(0, 0);
    EXPECT_EQ(at(47, 23), kBlack);  // a disc wider than the picture fills it
}

// The page drawer with the engine: a page with a highlight, a hidden region
// and anti-aliased ink; a stroke of width 10^9 from a damaged page.
TEST(CAntiAliasPageDrawerTest, DrawsPagesWithSoftInk) {
    QImage image = drawing::Paper(840, 1080);
    ui::DC dc(image);
    CAntiAliasPageDrawer drawer;
    ASSERT_TRUE(drawer.IsAntiAliasing());
    Lumora::PadPage page = drawing::PadPage();
    drawing::AddHighlight(page, Lumora::BoundingBox(1, 1, 3, 2), Lumora::Color(255, 255, 0));
    page.addHiddenRegion(Lumora::BoundingBox(5, 5, 7, 6));
    page.addScribble(drawing::Line({{0.5f, 1.5f}, {4.0f, 1.5f}}));
    // Under the page view's kind of mapping: 96 pixels an inch at zoom 1.
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setWindowExt(100, 100);
    dc.setViewportExt(96, 96);
    drawer.DrawPage(page, dc, QPoint(0, 0), true, nullptr, false);
    EXPECT_EQ(dc.mapMode(), ui::MM_ANISOTROPIC);  // the caller's mapping is back
    EXPECT_EQ(dc.viewportExt(), QSize(96, 96));
    // 1.5 cm is 56.7 pixels: the pen (width 1 = 1/50 cm, 0.76 px) darkens row
    // 56 fully or nearly so, leaves row 54 alone, and lies over the highlight.
    const QColor ink = image.pixelColor(60, 56);
    EXPECT_LT(ink.red(), 128);
    EXPECT_EQ(image.pixelColor(60, 50), QColor(255, 255, 0));
    EXPECT_EQ(image.pixelColor(60, 30), kWhite);
    EXPECT_EQ(image.pixelColor(188, 208), QColor(204, 204, 204));
    EXPECT_EQ(image.pixelColor(400, 0), kBlack);

    Lumora::Page damaged;
    Lumora::Scribble wide = drawing::Line({{2, 2}, {10, 12}});
    drawing::AddAttribute(wide,
                          Lumora::makeHandle<Lumora::InkDisplayAttribute>(0, 0, 255, 1000000000));
    damaged.addScribble(wide);
    drawer.DrawPage(damaged, dc, QPoint(0, 0), true, nullptr, false);
    EXPECT_EQ(image.pixelColor(839, 1079), QColor(0, 0, 255));
}

}  // namespace

namespace {

// One scribble as an image: the bound's top-left corner lands on the
// target's, plain or anti-aliased; inverting turns the target over.
TEST(ScribbleImageTest, BoundCornerLandsOnTheTarget) {
    const Lumora::Scribble line = drawing::Line({{5, 5}, {6, 5}});
    const ui::Rect target{10, 10, 60, 30};
    {
        QImage image = drawing::Paper(80, 40, kWhite);
        ui::DC dc(image);
        CPageDrawer plain;
        plain.DrawScribbleImage(line, dc, target, 1.0f, false);
        EXPECT_EQ(image.pixelColor(20, 9), kBlack);  // one unit above and left of the corner
        EXPECT_EQ(image.pixelColor(20, 12), kWhite);
        plain.DrawScribbleImage(line, dc, target, 1.0f, true);
        EXPECT_EQ(image.pixelColor(20, 20), kBlack);  // the target inverted
        EXPECT_EQ(image.pixelColor(5, 5), kWhite);
    }
    QImage image = drawing::Paper(80, 40, kWhite);
    ui::DC dc(image);
    CAntiAliasPageDrawer soft;
    soft.DrawScribbleImage(line, dc, target, 1.0f, false);
    // The ink runs along the edge between pixel rows 9 and 10, half on each.
    EXPECT_LT(image.pixelColor(20, 10).red(), 255);
    EXPECT_LT(image.pixelColor(20, 9).red(), 255);
    EXPECT_EQ(image.pixelColor(20, 14), kWhite);
    EXPECT_EQ(image.pixelColor(5, 10), kWhite);
    EXPECT_EQ(dc.mapMode(), ui::MM_TEXT);
}

}  // namespace
