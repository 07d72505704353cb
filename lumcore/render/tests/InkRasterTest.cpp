/*
 * Drives the ink rasteriser against a canvas that logs calls as text, so the tests check which
 * drawing calls come out and in what order. Coordinates go in as sixteenths of a pixel, while the
 * log holds whole pixels. The cases cover when a stroke's tips are painted, how a short segment is
 * drawn under the different rules, and how much work extreme input causes.
 */
#include "lumcore/render/InkRaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lumora::Render::InkRaster;
using Lumora::Render::PixelBox;
using Lumora::Render::RasterOptions;
using Lumora::Render::ShortSegment;

// A canvas that records what the rasteriser asks of it.
class RecordingCanvas {
public:
    PixelBox bounds() const { return {0, 0, 64, 64}; }
    void blend(std::int64_t x, std::int64_t y, int coverage) {
        calls.push_back("blend " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(coverage));
    }
    void fill(std::int64_t y, std::int64_t from, std::int64_t to) {
        calls.push_back("fill " + std::to_string(y) + " " + std::to_string(from) + "-" +
                        std::to_string(to));
    }
    void plainLine(int x0, int y0, int x1, int y1) {
        calls.push_back("line " + std::to_string(x0) + "," + std::to_string(y0) + "-" +
                        std::to_string(x1) + "," + std::to_string(y1));
    }
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : calls) {
            // rfind with position 0 matches only at the start of the entry, so this is a prefix
            // test.
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> calls;
};

TEST(InkRasterTest, PointsInOnePixelPaintOneTipWhenTheInkLeavesIt) {
    RecordingCanvas canvas;
    InkRaster<RecordingCanvas> raster(canvas, Lumora::Render::screenRaster);
    raster.setPen(1.0f);
    raster.startStroke();
    // 8 * 16 + 8 is 136 sixteenths: pixel 8, offset 8, the middle of the pixel. The next point,
    // 137, still divides down to pixel 8.
    raster.point(8 * 16 + 8, 8 * 16 + 8);
    raster.point(8 * 16 + 9, 8 * 16 + 8);  // same pixel: stamps add up
    EXPECT_TRUE(canvas.calls.empty());
    raster.point(9 * 16 + 8, 8 * 16 + 8);  // the next pixel: the first is painted, no band
    ASSERT_FALSE(canvas.calls.empty());
    EXPECT_EQ(canvas.count("fill"), 0);
    EXPECT_EQ(canvas.calls.front(), "blend 8,8 512");  // two stamps; the canvas caps them
    // Cleared so that front() below can only be a call made by endStroke, which has to flush the
    // pixel still held back.
    canvas.calls.clear();
    raster.endStroke();
    EXPECT_EQ(canvas.calls.front(), "blend 9,8 256");
    canvas.calls.clear();
    raster.startStroke();
    raster.endStroke();  // a stroke without points paints nothing
    EXPECT_TRUE(canvas.calls.empty());
}

TEST(InkRasterTest, ShortSegmentRules) {
    struct Case {
        ShortSegment rule;
        float width;
        int dx;  // sixteenths
        bool plain;
    };
    // The expected results fit a comparison of the raw length in sixteenths: 18 is not below 2 but
    // is below 20, and in sixteenths 18 is below 2 * 16 = 32 while 17 is not below 1 * 16 = 16.
    const Case cases[] = {
        {ShortSegment::belowPenInPixels, 2.0f, 18, false},  // just over a pixel: a band
        {ShortSegment::belowPenInPixels, 20.0f, 18, true},  // very wide pens only
        {ShortSegment::belowPenInSixteenths, 2.0f, 18, true},
        {ShortSegment::belowPenInSixteenths, 1.0f, 17, false},
        {ShortSegment::scanned, 20.0f, 18, false},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        InkRaster<RecordingCanvas> raster(canvas, RasterOptions{});
        raster.setPen(c.width);
        raster.segment(8 * 16, 8 * 16, 8 * 16 + c.dx, 8 * 16, c.rule);
        EXPECT_EQ(canvas.count("line"), c.plain ? 1 : 0) << c.width << " " << c.dx;
        // Whichever way the segment is drawn, it must leave something on the canvas.
        EXPECT_EQ(canvas.calls.empty(), false);
    }
}

TEST(InkRasterTest, HugeAndDamagedInputCostsNoMoreThanTheCanvas) {
    RecordingCanvas canvas;
    InkRaster<RecordingCanvas> raster(canvas, Lumora::Render::exportRaster);
    raster.setPen(1e30f);
    EXPECT_EQ(raster.width(), Lumora::Render::widthLimit);
    raster.startStroke();
    raster.point(-(1 << 30), -(1 << 30));
    // The x distance is (2^30 - 1) + 2^30 = 2^31 - 1, the largest a 32-bit int holds.
    raster.point((1 << 30) - 1, 1 << 29);
    raster.endStroke();
    // Every loop is cut to the canvas: a few calls a row or column of it.
    EXPECT_LT(canvas.calls.size(), 64U * 64U * 4U);
    raster.setPen(-1.0f);
    EXPECT_EQ(raster.width(), 0.0f);
}

}  // namespace
