/*
 * Checks the device context pixel by pixel on a small white image. The tests set up a mapping,
 * draw with selected pens, brushes and fonts, and look at which device pixels changed, with most
 * attention to edges: line ends, the right and bottom of rectangles, and clip borders. Rectangles
 * and ranges leave out their right and bottom values throughout. Most tests share a fixture that
 * owns the image, and the last one checks plain rectangle arithmetic.
 */
#include <gtest/gtest.h>

#include "platform/ui/gdi/DC.h"

namespace ui = zoq::platform::ui;

namespace {

class DCTest : public ::testing::Test {
protected:
    // The image is a member, so it outlives the device contexts that the test bodies create on it.
    DCTest() : image(64, 64, QImage::Format_RGB32) { image.fill(Qt::white); }

    bool black(int x, int y) const { return image.pixelColor(x, y) == QColor(Qt::black); }
    // Counts every pixel that is not pure white, so the grey edges of smoothed text count too. x1
    // and y1 are left out of the range.
    int blackCount(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
            }
        }
        return n;
    }

    QImage image;
};

TEST_F(DCTest, AnisotropicMappingConvertsBothWays) {
    ui::DC dc(image);
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setWindowExt(100, 100);
    dc.setViewportExt(96, -96);  // y grows upward on the device side
    dc.setWindowOrg(50, 0);
    dc.setViewportOrg(10, 60);
    // Device = (logical - window origin) * viewport extent / window extent + viewport origin. For
    // x that is (150 - 50) * 96 / 100 + 10 = 106, and for y it is 50 * -96 / 100 + 60 = 12.
    EXPECT_EQ(dc.lpToDp(QPoint(150, 50)), QPoint(106, 12));
    EXPECT_EQ(dc.dpToLp(QPoint(106, 12)), QPoint(150, 50));
    // Sizes are scaled but not shifted by the origins, and they keep the sign of the extent.
    EXPECT_EQ(dc.lpToDpSize(QSize(100, 100)), QSize(96, -96));

    // Extents are ignored in MM_TEXT and reset by switching to it.
    dc.setMapMode(ui::MM_TEXT);
    dc.setWindowExt(5, 5);
    EXPECT_EQ(dc.windowExt(), QSize(1, 1));
    // The origins survive the switch to MM_TEXT, only the scale goes: 50 - 50 + 10 = 10 and 0 - 0
    // + 60 = 60.
    EXPECT_EQ(dc.lpToDp(QPoint(50, 0)), QPoint(10, 60));
}

TEST_F(DCTest, LinesLeaveOutTheirEndPoint) {
    ui::DC dc(image);
    dc.moveTo(2, 5);
    dc.lineTo(10, 5);
    EXPECT_TRUE(black(2, 5));
    EXPECT_TRUE(black(9, 5));
    EXPECT_FALSE(black(10, 5));
    EXPECT_EQ(dc.currentPosition(), QPoint(10, 5));

    // The next segment starts on the left-out point, so a polyline is continuous.
    dc.lineTo(10, 9);
    EXPECT_TRUE(black(10, 5));
    EXPECT_FALSE(black(10, 9));

    // Scaled: 2 device pixels to the logical unit.
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setWindowExt(1, 1);
    dc.setViewportExt(2, 2);
    dc.moveTo(5, 10);
    dc.lineTo(15, 10);
    // The line runs from device x 10 to 30 on row 20. A single device pixel is left out at the
    // end, not a whole logical unit, so 29 is painted and 30 is not.
    EXPECT_TRUE(black(29, 20));
    EXPECT_FALSE(black(30, 20));
}

TEST_F(DCTest, PenWidthFollowsTheMappingAndNullPenDrawsNothing) {
    ui::DC dc(image);
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setWindowExt(1, 1);
    dc.setViewportExt(3, 3);
    dc.selectPen({ui::PS_SOLID, 2, Qt::black});  // 6 device pixels wide
    dc.moveTo(5, 5);
    dc.lineTo(15, 5);
    int thickness = 0;
    // The line lies on device row 3 * 5 = 15 from x 15 to 45. Column 30 crosses it well away from
    // the ends, and rows 0 to 29 leave room on both sides of the 6 pixels.
    for (int y = 0; y < 30; ++y) {
        thickness += black(30, y) ? 1 : 0;
    }
    EXPECT_EQ(thickness, 6);

    image.fill(Qt::white);
    dc.selectStockObject(ui::NULL_PEN);
    dc.moveTo(0, 10);
    dc.lineTo(20, 10);
    EXPECT_EQ(blackCount(0, 0, 64, 64), 0);
}

TEST_F(DCTest, RectangleWithNullPenEndsOnePixelShort) {
    ui::DC dc(image);
    dc.selectStockObject(ui::NULL_PEN);
    dc.selectStockObject(ui::BLACK_BRUSH);
    // Without a pen the fill stops one pixel before the place where the outline would have been:
    // right is 20, so 18 is the last column painted and 19 stays white.
    dc.rectangle({10, 10, 20, 20});
    EXPECT_TRUE(black(10, 10));
    EXPECT_TRUE(black(18, 18));
    EXPECT_FALSE(black(19, 18));
    EXPECT_FALSE(black(18, 19));

    // With a pen the outline covers the rectangle up to right - 1 and bottom - 1.
    dc.selectStockObject(ui::BLACK_PEN);
    dc.selectStockObject(ui::WHITE_BRUSH);
    dc.rectangle({30, 30, 40, 40});
    EXPECT_TRUE(black(39, 35));
    EXPECT_TRUE(black(35, 39));
    EXPECT_FALSE(black(40, 35));
    EXPECT_FALSE(black(35, 35));  // white inside

    // FillRect paints the whole rectangle without the exclusion.
    dc.fillSolidRect({50, 50, 54, 54}, Qt::black);
    // 4 by 4 pixels. The counted area is larger than the rectangle, so paint beyond its edges
    // would show up in the total.
    EXPECT_EQ(blackCount(50, 50, 60, 60), 16);
}

TEST_F(DCTest, RectangleUnderAnisotropicMappingCoversItsExtent) {
    ui::DC dc(image);
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setWindowExt(100, -100);
    dc.setViewportExt(50, 50);
    dc.setViewportOrg(0, 50);  // logical y up from the device row 50
    dc.selectStockObject(ui::NULL_PEN);
    dc.selectStockObject(ui::BLACK_BRUSH);
    // The negative window extent turns y round: 40 * 50 / -100 + 50 = 30, so the logical bottom
    // becomes the device top. The pixel left out by the null pen is still on the right and bottom
    // of the device, at 19 and 49.
    dc.rectangle({0, 0, 40, 40});  // device (0, 30) to (20, 50)
    EXPECT_TRUE(black(0, 30));
    EXPECT_TRUE(black(18, 48));
    EXPECT_FALSE(black(19, 48));
    EXPECT_FALSE(black(10, 49));
    EXPECT_FALSE(black(10, 29));
}

TEST_F(DCTest, DrawTextStaysInItsRectangleAndMeasures) {
    ui::DC dc(image);
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setWindowExt(100, 100);
    dc.setViewportExt(50, 50);
    dc.setBkMode(ui::TRANSPARENT);
    dc.selectFont({QString(), -24, 700});
    ui::Rect rect{20, 20, 100, 60};  // device (10, 10) to (50, 30)
    const int height = dc.drawText("Wig", rect, ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_LEFT);
    EXPECT_GT(height, 0);
    EXPECT_GT(blackCount(10, 10, 50, 30), 0);
    // Rows above 10, rows from 30 on and columns from 50 on must stay white, so no part of the
    // text may spill over those edges.
    EXPECT_EQ(blackCount(0, 0, 64, 10) + blackCount(0, 30, 64, 64) + blackCount(50, 0, 64, 64), 0);

    ui::Rect measured{0, 0, 0, 0};
    // DT_CALCRECT measures and writes the extent into the rectangle, which is why an empty one can
    // be passed in.
    dc.drawText("Wide text", measured, ui::DT_CALCRECT | ui::DT_SINGLELINE);
    EXPECT_GT(measured.right, 0);
    EXPECT_GT(measured.bottom, 0);
}

TEST_F(DCTest, SaveAndRestoreKeepMappingObjectsAndClip) {
    ui::DC dc(image);
    const int level = dc.saveDC();
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setViewportExt(2, 2);
    dc.selectStockObject(ui::NULL_PEN);
    dc.intersectClipRect({0, 0, 5, 5});
    // The clip box is reported in logical units, so it matches the rectangle passed in although
    // the mapping is scaled.
    EXPECT_EQ(dc.clipBox(), (ui::Rect{0, 0, 5, 5}));
    // Going back to the saved level undoes the mapping, the pen and the clip together. It also
    // uses up the saved state, so the next restoreDC() has to fail.
    EXPECT_TRUE(dc.restoreDC(level));
    EXPECT_EQ(dc.mapMode(), ui::MM_TEXT);
    EXPECT_EQ(dc.pen().style, ui::PS_SOLID);
    EXPECT_EQ(dc.clipBox(), (ui::Rect{0, 0, 64, 64}));
    EXPECT_FALSE(dc.restoreDC());  // nothing left to restore

    dc.intersectClipRect({0, 0, 10, 10});
    dc.fillSolidRect({0, 0, 64, 64}, Qt::black);
    // The fill covers the whole image, but the clip lets only 10 by 10 pixels through.
    EXPECT_EQ(blackCount(0, 0, 64, 64), 100);
}

TEST_F(DCTest, InvertAndCopyBlocks) {
    ui::DC dc(image);
    dc.invertRect({0, 0, 4, 4});
    EXPECT_EQ(blackCount(0, 0, 64, 64), 16);
    // Inverting twice brings back the white: the first 16 pixels turned black, and these 8 turn
    // white again.
    dc.invertRect({0, 0, 2, 4});
    EXPECT_EQ(blackCount(0, 0, 64, 64), 8);

    QImage other(8, 8, QImage::Format_RGB32);
    other.fill(Qt::white);
    other.setPixelColor(0, 0, Qt::black);
    ui::DC source(other);
    dc.bitBlt(20, 20, 3, 3, source, 0, 0, ui::Rop::SrcCopy);
    EXPECT_EQ(blackCount(20, 20, 30, 30), 1);
    EXPECT_TRUE(black(20, 20));
    // White source inverts, black source keeps: the one black pixel turns white.
    dc.fillSolidRect({20, 20, 23, 23}, Qt::black);
    dc.bitBlt(20, 20, 3, 3, source, 0, 0, ui::Rop::SrcInvert);
    // The block starts with 9 black pixels. The 8 under white source pixels turn white, and the
    // one under the black source pixel at (0, 0) stays black.
    EXPECT_EQ(blackCount(20, 20, 30, 30), 1);
    EXPECT_TRUE(black(20, 20));
}

TEST(RectTest, IntersectionAndNormalisation) {
    const ui::Rect a{0, 0, 10, 10};
    // Takes the larger left and top and the smaller right and bottom: 5, 5, 10 and 10.
    EXPECT_EQ(a.intersected({5, 5, 20, 20}), (ui::Rect{5, 5, 10, 10}));
    EXPECT_TRUE(a.intersected({10, 0, 20, 10}).isEmpty());  // touching edges do not meet
    EXPECT_EQ((ui::Rect{10, 10, 0, 0}).normalized(), a);
}

}  // namespace
