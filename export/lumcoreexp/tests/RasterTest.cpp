/*
 * Tests what the Raster base class offers to the format writers: packing pixels into file bytes,
 * sizing canvases, and checking streams and input. A subclass with empty write methods makes the
 * base usable by itself, and a listener records progress calls for comparison. The packing tests
 * feed tiny 3 x 3 images with recognisable values, so the expected bytes can be read off row by
 * row.
 */
#include "export/lumcoreexp/Raster.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/io/IOProgress.h"

namespace Lumora {
namespace {

class PlainRaster : public Raster {
public:
    PlainRaster(std::ostream& out, IOListener* listener, int width, int height)
        : Raster(out, listener, width, height, false) {}
    void writeRaster(const IntArray&) override {}
    void writeMonochromeBitmap(const ByteArray&) override {}
};

// Logs calls in order, with -1 for start and -2 for finish; neither can be mistaken for a row
// count.
struct RecordingListener : IOListener {
    void start() override { events.push_back(-1); }
    void progress(const IOProgress& p) override {
        events.push_back(p.current());
        totals.push_back(p.total());
    }
    void finish() override { events.push_back(-2); }
    std::vector<int> events;
    std::vector<int> totals;
};

// Copies the data, so the result stays valid after a temporary Bytes argument is gone.
std::vector<std::uint8_t> bytesOf(const Bytes& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return {data, data + bytes.length()};
}

TEST(RasterTest, RGBpixelsPacksLowByteFirstWithPadInBothRowOrders) {
    std::ostringstream out;
    RecordingListener listener;
    PlainRaster raster(out, &listener, 3, 3);
    Raster::IntArray pixels;
    for (std::uint32_t i = 0; i < 9; ++i) {
        // The three colour bytes all depend on i, so a swapped channel or pixel shows. Pixel 4 is
        // 0xFF041424 and must come out as 24 14 04 in hex, without its top byte.
        pixels.words.push_back(0xFF000000u | (i << 16) | (0x10 + i) << 8 | (0x20 + i));
    }

    // One pad byte after three pixels makes rows of 3 * 3 + 1 = 10 bytes.
    const std::vector<std::uint8_t> topDown = bytesOf(raster.RGBpixels(pixels, 1, true));
    const std::vector<std::uint8_t> expectedTop = {
        0x20, 0x10, 0, 0x21, 0x11, 1, 0x22, 0x12, 2, 0,  // row 0
        0x23, 0x13, 3, 0x24, 0x14, 4, 0x25, 0x15, 5, 0,  // row 1
        0x26, 0x16, 6, 0x27, 0x17, 7, 0x28, 0x18, 8, 0};
    EXPECT_EQ(topDown, expectedTop);

    // Only the order of rows is reversed; pixels within a row still run left to right.
    const std::vector<std::uint8_t> bottomUp = bytesOf(raster.RGBpixels(pixels, 0, false));
    const std::vector<std::uint8_t> expectedBottom = {0x26, 0x16, 6, 0x27, 0x17, 7, 0x28, 0x18, 8,
                                                      0x23, 0x13, 3, 0x24, 0x14, 4, 0x25, 0x15, 5,
                                                      0x20, 0x10, 0, 0x21, 0x11, 1, 0x22, 0x12, 2};
    EXPECT_EQ(bottomUp, expectedBottom);
    // Progress counts finished rows upwards in both row orders. Packing sends no start or finish,
    // so no -1 or -2 appears.
    EXPECT_EQ(listener.events, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(listener.totals, (std::vector<int>(6, 3)));
}

TEST(RasterTest, BWpixelsCopiesRowsWithZeroPad) {
    std::ostringstream out;
    RecordingListener listener;
    PlainRaster raster(out, &listener, 3, 3);
    const Raster::ByteArray bitmap{{0x80, 0x40, 0xE0}};
    // A row of three pixels fits one byte, and the pad of 2 adds two zero bytes to it.
    EXPECT_EQ(bytesOf(raster.BWpixels(bitmap, nullptr, 1, true, 2)),
              (std::vector<std::uint8_t>{0x80, 0, 0, 0x40, 0, 0, 0xE0, 0, 0}));
    EXPECT_EQ(bytesOf(raster.BWpixels(bitmap, nullptr, 1, false, 0)),
              (std::vector<std::uint8_t>{0xE0, 0x40, 0x80}));
    EXPECT_EQ(listener.events, (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

TEST(RasterTest, CanvasSizes) {
    std::ostringstream out;
    EXPECT_EQ(PlainRaster(out, nullptr, 3, 2).newCanvas().words,
              std::vector<std::uint32_t>(6, 0xFFFFFFFFu));
    // Nine pixels need two bytes per row, times two rows.
    EXPECT_EQ(PlainRaster(out, nullptr, 9, 2).newBitmap().bytes.size(), 4u);
    // Zero or negative sides give empty buffers and no exception.
    for (const auto& [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {4, -3}}) {
        EXPECT_TRUE(PlainRaster(out, nullptr, w, h).newCanvas().words.empty()) << w << "x" << h;
        EXPECT_TRUE(PlainRaster(out, nullptr, w, h).newBitmap().bytes.empty()) << w << "x" << h;
    }
    const int big = std::numeric_limits<int>::max();
    // The rounded-up result is 2^28. Adding 7 to the width in int arithmetic would overflow here.
    EXPECT_EQ(PlainRaster(out, nullptr, big, 1).bytesPerRow(), 268435456);
    EXPECT_EQ(PlainRaster(out, nullptr, 8, 1).bytesPerRow(), 1);
    EXPECT_EQ(PlainRaster(out, nullptr, 9, 1).bytesPerRow(), 2);
    EXPECT_THROW(PlainRaster(out, nullptr, big, big).newCanvas(), std::bad_alloc);
    // The pixel list is empty, yet the size implied by width and height is what gets refused.
    EXPECT_THROW(PlainRaster(out, nullptr, big, big).RGBpixels({}, 0, true), std::bad_alloc);
}

TEST(RasterTest, StreamFailuresBecomeIOException) {
    // The folder doesn't exist, so opening fails and the constructor receives a stream already in
    // a failed state.
    std::ofstream missing("/nonexistent-folder/picture.bmp");
    EXPECT_THROW(PlainRaster(missing, nullptr, 1, 1), IOException);

    std::ostringstream out;
    { PlainRaster raster(out, nullptr, 1, 1); }
    // The caller's stream keeps its own exception mask.
    EXPECT_EQ(out.exceptions(), std::ios_base::goodbit);

    PlainRaster raster(out, nullptr, 2, 2);
    // A 2 x 2 image needs four words, or two bitmap bytes. Shorter input is rejected, as writing
    // it would read past its end.
    EXPECT_THROW(raster.writePixels(Raster::IntArray{{1, 2, 3}}), Exception);
    EXPECT_THROW(raster.writeBitmap(Raster::ByteArray{{1}}), Exception);
}

}  // namespace
}  // namespace Lumora
