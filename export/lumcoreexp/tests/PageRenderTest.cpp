/*
 * Checks how pages of strokes become pixels, mostly without going through a file format. A small
 * Raster subclass keeps the finished colour or monochrome canvas in memory, helpers build pages
 * from coordinate lists in centimetres, and bitmaps are turned into sets of inked (x, y) pairs for
 * comparison. The tests climb from scaling, pen tables and single lines to whole pages with
 * extreme or zero sizes. The later ones run the real BMP, PNG, JPEG and TIFF writers to check
 * output size, signatures and which exception leaves them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>

#include "export/lumcoreexp/BMP.h"
#include "export/lumcoreexp/JPEG.h"
#include "export/lumcoreexp/PNG.h"
#include "export/lumcoreexp/TIFF.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {
namespace {

// Exposes the pixels a writer would write.
class Capture : public Raster {
public:
    // Resolutions default to 0, which makes scale() fit the page to the image; tests that want a
    // fixed resolution must pass both values.
    Capture(std::ostream& out, IOListener* listener, int width, int height, int hres = 0,
            int vres = 0)
        : Raster(out, listener, width, height, hres, vres, false) {}
    void writeRaster(const IntArray& pixels) override { colour = pixels; }
    void writeMonochromeBitmap(const ByteArray& bitmap) override { mono = bitmap; }
    IntArray colour;
    ByteArray mono;
};

// Builds a page of the given size in centimetres, with one scribble per inner list. An empty outer
// list gives a page without ink.
Page pageWith(float width, float height,
              std::initializer_list<std::initializer_list<std::pair<float, float>>> strokes) {
    Page page(PageSize(width, height));
    for (const auto& stroke : strokes) {
        InkArray<Point> points;
        for (const auto& [x, y] : stroke) {
            points.add(Point(x, y));
        }
        page.addScribble(Scribble(1, points));
    }
    return page;
}

// Lists the set pixels, so that tests compare positions and not packed bytes. The caller must pass
// the size the bitmap was drawn with, because the row length is derived from it.
std::set<std::pair<int, int>> inkOf(const Raster::ByteArray& bitmap, int width, int height) {
    std::set<std::pair<int, int>> ink;
    // Rows start on a byte boundary: 12 pixels take (12 + 7) / 8 = 2 bytes, so pixel (9, 1) is in
    // byte 1 * 2 + 9 / 8 = 3, under mask bits[1].
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (bitmap.bytes[y * rowBytes + x / 8] & Raster::bits[x % 8]) {
                ink.insert({x, y});
            }
        }
    }
    return ink;
}

// Draws one segment with the radius 0 pen on a blank bitmap and returns its pixels. As the result
// is a set, neither drawing order nor a pixel drawn twice affects a comparison.
std::set<std::pair<int, int>> line(int x0, int y0, int x1, int y1, int width = 12,
                                   int height = 12) {
    Raster::ByteArray bitmap{
        std::vector<std::uint8_t>(static_cast<std::size_t>((width + 7) / 8 * height), 0)};
    Raster::renderMonochromeLine(bitmap, (width + 7) / 8, width, height, x0, y0, x1, y1,
                                 Raster::getPen(0));
    return inkOf(bitmap, width, height);
}

TEST(PageRenderTest, ScaleFitsFromTopLeftOrUsesResolutions) {
    std::ostringstream out;
    const Page page = pageWith(20, 10, {});
    // The fit takes the smaller ratio for both axes: 400 / 20 = 20 and 400 / 10 = 40 give 20.
    EXPECT_EQ(Capture(out, nullptr, 400, 400).scale(page), std::make_pair(20.0f, 20.0f));
    // One missing resolution is enough to fall back to the fit.
    EXPECT_EQ(Capture(out, nullptr, 400, 400, 96, 0).scale(page), std::make_pair(20.0f, 20.0f));
    // Dots per inch become pixels per centimetre on each axis separately: 254 / 2.54 = 100 and 127
    // / 2.54 = 50.
    EXPECT_EQ(Capture(out, nullptr, 400, 400, 254, 127).scale(page), std::make_pair(100.0f, 50.0f));

    // A stroke along the page's bottom edge lands in the middle of the image.
    Capture capture(out, nullptr, 400, 400);
    // At 20 pixels per centimetre the 10 cm page fills only the upper 200 of 400 rows, and 9.99 cm
    // lies at 199.8. A page centred in the image would put the stroke about 100 rows lower.
    capture.pageToRaster(pageWith(20, 10, {{{1, 9.99f}, {19, 9.99f}}}));
    int lowestInk = -1;
    // The index runs row by row, so the last hit is the lowest inked row. With no ink at all
    // lowestInk stays -1 and the lower bound below fails.
    for (int i = 0; i < 400 * 400; ++i) {
        if (capture.colour.words[i] != 0xFFFFFFFFu) {
            lowestInk = i / 400;
        }
    }
    EXPECT_GE(lowestInk, 198);
    EXPECT_LE(lowestInk, 201);
}

// Entry i of a pen table is the circle's half-extent at distance i from the centre, so radius r
// needs r + 1 entries. The first three tables are spelled out; radii 0 to 8 are then compared with
// a table computed here.
TEST(PageRenderTest, PenTablesFollowTheMidpointCircle) {
    EXPECT_EQ(Raster::getPen(0), (std::vector<int>{0}));
    EXPECT_EQ(Raster::getPen(1), (std::vector<int>{1, 0}));
    EXPECT_EQ(Raster::getPen(2), (std::vector<int>{2, 2, 1}));
    for (int r = 0; r <= 8; ++r) {
        // Reference: the octant points of the midpoint rule, mirrored.
        std::vector<int> reference(static_cast<std::size_t>(r) + 1, 0);
        reference[0] = r;
        std::vector<std::pair<int, int>> octant;
        for (int x = 0, y = r, d = 1 - r; y > x;) {
            ++x;
            // x is already advanced here, while y-- yields the old y and steps inward afterwards.
            // For r = 2, d starts at -1: the first step gives d = 4 and point (1, 2), the second d
            // = 9 and point (2, 1), which ends the loop.
            d += d < 0 ? 2 * x + 3 : 2 * (x - y--) + 5;
            octant.push_back({x, y});
        }
        for (const auto& [x, y] : octant) {
            // An offset can be reached both directly and through the mirrored point, so the larger
            // extent wins. For r = 2 the points (1, 2) and (2, 1) yield {2, 2, 1}.
            reference[x] = std::max(reference[x], y);
            reference[y] = std::max(reference[y], x);
        }
        EXPECT_EQ(Raster::getPen(r), reference) << r;
    }
}

TEST(PageRenderTest, BresenhamLines) {
    using Pixels = std::set<std::pair<int, int>>;
    EXPECT_EQ(line(0, 0, 3, 3), (Pixels{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(line(1, 0, 1, 3), (Pixels{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(line(0, 0, 3, 1), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    // Swapping the end points must not change the pixels chosen.
    EXPECT_EQ(line(3, 1, 0, 0), line(0, 0, 3, 1));
    EXPECT_EQ(line(2, 2, 2, 2), (Pixels{{2, 2}}));
    EXPECT_EQ(line(-5, 1, 20, 1, 4, 3), (Pixels{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    // The ends are 2^30 apart, which still fits an int, but twice that distance does not. The
    // lines must also be clipped to the few visible pixels without shifting them.
    const int far = 1 << 29;
    EXPECT_EQ(line(-far, 0, far, 0, 4, 3), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(line(-far, -far, far, far, 3, 3), (Pixels{{0, 0}, {1, 1}, {2, 2}}));

    // A radius-1 stamp is two pixels wide and one high.
    Raster::ByteArray bitmap{std::vector<std::uint8_t>(6, 0)};
    // The bitmap is 8 pixels wide and 6 high, so one byte per row. Pen {1, 0} at (4, 3) inks
    // columns 3 and 4 of row 3 only.
    Raster::renderMonochromeLine(bitmap, 1, 8, 6, 4, 3, 4, 3, Raster::getPen(1));
    EXPECT_EQ(inkOf(bitmap, 8, 6), (Pixels{{3, 3}, {4, 3}}));
}

TEST(PageRenderTest, MonochromeStrokes) {
    std::ostringstream out;
    // 10 x 10 cm on 100 x 100: 10 px per cm, pen radius (int)(10 * 0.06 / 2.54 + 0.5) = 0.
    Capture single(out, nullptr, 100, 100);
    single.pageToMonochromeRaster(pageWith(10, 10, {{{5, 5}}}));
    EXPECT_EQ(inkOf(single.mono, 100, 100), (std::set<std::pair<int, int>>{{50, 50}}));

    Capture same(out, nullptr, 100, 100);
    // Two equal points form a segment of no length, which must still leave a dot. 5.05 cm is about
    // 50.5 pixels and lands on pixel 50, not 51.
    same.pageToMonochromeRaster(pageWith(10, 10, {{{5.05f, 5.05f}, {5.05f, 5.05f}}}));
    EXPECT_EQ(inkOf(same.mono, 100, 100), (std::set<std::pair<int, int>>{{50, 50}}));

    Capture empty(out, nullptr, 100, 100);
    empty.pageToRaster(pageWith(10, 10, {}));
    EXPECT_EQ(empty.colour.words, std::vector<std::uint32_t>(std::size_t{100} * 100, 0xFFFFFFFFu));
}

// The coordinates are far beyond int or not numbers at all, and converting such floats to int is
// undefined in C++. Apart from the empty canvas at the end no pixels are checked: the drawing
// calls just have to return.
TEST(PageRenderTest, HostilePagesFinishQuickly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::ostringstream out;
    const Page page = pageWith(
        20, 10,
        {{{1e30f, -1e30f}, {-1e30f, 1e30f}}, {{nan, nan}, {1, 1}}, {{-1e30f, 5}, {1e30f, 5}}});
    Capture colour(out, nullptr, 64, 48);
    colour.pageToRaster(page);
    colour.pageToMonochromeRaster(page);
    // About 8.5e8 pixels per centimetre across but only 0.4 down, so even the ordinary point (1,
    // 1) is far outside the image.
    Capture resolutions(out, nullptr, 64, 48, std::numeric_limits<int>::max(), 1);
    resolutions.pageToRaster(page);
    resolutions.pageToMonochromeRaster(page);
    Capture nothing(out, nullptr, 0, 0);
    nothing.pageToRaster(page);
    EXPECT_TRUE(nothing.colour.words.empty());
}

// A 0 x 0 cm page has no fit scale (0 / 0 and x / 0): nothing may be drawn,
// and the writers still produce their whole blank image.
TEST(PageRenderTest, ZeroSizedPageDrawsNothing) {
    const Page page = pageWith(0, 0, {{{0, 0}, {1, 1}}, {{0, 0}}, {{2, 0}, {0, 3}}});
    std::ostringstream out;
    Capture capture(out, nullptr, 16, 12);
    capture.pageToRaster(page);
    capture.pageToMonochromeRaster(page);
    EXPECT_EQ(capture.colour.words, std::vector<std::uint32_t>(std::size_t{16} * 12, 0xFFFFFFFFu));
    EXPECT_TRUE(inkOf(capture.mono, 16, 12).empty());

    std::ostringstream bmp;
    BMP(bmp, 16, 12).pageToRaster(page);
    // 54 bytes precede the pixels. A row is 16 * 3 = 48 bytes, already a multiple of four, so no
    // padding is added.
    EXPECT_EQ(bmp.str().size(), 54u + 16 * 3 * 12);
    std::ostringstream png;
    PNG(png, 16, 12).pageToMonochromeRaster(page);
    // The PNG signature starts with a non-text byte, hence the offset of 1.
    EXPECT_EQ(png.str().substr(1, 3), "PNG");
    std::ostringstream jpeg;
    JPEG(jpeg, 16, 12, 96, 96).pageToRaster(page);
    EXPECT_EQ(jpeg.str().substr(0, 2), "\xFF\xD8");
}

// Aborts from inside a writer's progress report with an exception that is not the library's own,
// as an application callback might.
struct ThrowingListener : IOListener {
    void start() override {}
    void progress(const IOProgress&) override { throw std::runtime_error("stop"); }
    void finish() override {}
};

TEST(PageRenderTest, WritersPassThroughOtherExceptionsAndRefuseFailedStreams) {
    const Page page = pageWith(10, 10, {{{1, 1}, {5, 5}}});
    ThrowingListener listener;
    std::ostringstream out;
    EXPECT_THROW(BMP(out, &listener, 8, 8).pageToRaster(page), std::runtime_error);
    EXPECT_THROW(JPEG(out, &listener, 8, 8).pageToRaster(page), std::runtime_error);
    EXPECT_THROW(PNG(out, &listener, 8, 8).pageToMonochromeRaster(page), std::runtime_error);

    std::ostringstream failed;
    failed.setstate(std::ios_base::badbit);
    // The constructor itself has to throw; no page is rendered here.
    EXPECT_THROW(BMP(failed, 8, 8), IOException);
    EXPECT_THROW(JPEG(failed, 8, 8), IOException);
    EXPECT_THROW(PNG(failed, 8, 8), IOException);
}

// Sizes the format cannot hold are refused before a canvas of gigabytes is
// drawn: the page size that leads to them comes from files.
TEST(PageRenderTest, PicturesTheFormatCannotHoldAreRefusedBeforeDrawing) {
    const Page page = pageWith(20, 20, {{{1, 1}, {5, 5}}});
    struct Case {
        const char* name;
        int width, height;
        bool libraryError;  // else std::bad_alloc, as for a canvas beyond memory
    };
    // JPEG stores each side in 16 bits, so 70000 does not fit. The PNG cases push one side just
    // past a million in turn. At three bytes per pixel 40000 x 40000 is 4.8e9 bytes, more than a
    // 32-bit size can express.
    const Case cases[] = {
        {"jpg", 70000, 70000, true},  {"png", 1000001, 20000, true}, {"png", 20000, 1000001, true},
        {"bmp", 40000, 40000, false}, {"tif", 40000, 40000, false},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // Construction and rendering share one lambda, so the refusal may come from either.
        const auto render = [&] {
            const std::string name = c.name;
            if (name == "jpg") {
                JPEG(out, c.width, c.height).pageToRaster(page);
            } else if (name == "png") {
                PNG(out, c.width, c.height).pageToRaster(page);
            } else if (name == "bmp") {
                BMP(out, c.width, c.height).pageToRaster(page);
            } else {
                TIFF(out, c.width, c.height).pageToRaster(page);
            }
        };
        if (c.libraryError) {
            EXPECT_THROW(render(), Exception) << c.name << " " << c.width << "x" << c.height;
        } else {
            EXPECT_THROW(render(), std::bad_alloc) << c.name << " " << c.width << "x" << c.height;
        }
        EXPECT_TRUE(out.str().empty()) << c.name;
    }
}

}  // namespace
}  // namespace Lumora
