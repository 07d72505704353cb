/*
 * Encodes small images with PNG and has independent programs judge the result: pngcheck reports on
 * structure and image type, and pngtopnm gives back samples to compare with the source pixels.
 * checkAndDecode runs both on a temporary copy of the file, while chunksOf lists the chunks
 * without any tool. The remaining tests tell two kinds of failure apart: an error from libpng
 * arrives as a plain Exception with its text, a failing stream as IOException.
 */
#include "export/lumcoreexp/PNG.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "export/lumcoreexp/tests/ExternalTools.h"
#include "lumcore/base/Exception.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

// The chunk types of a PNG file, in order.
std::vector<std::string> chunksOf(const std::string& file) {
    std::vector<std::string> chunks;
    // The first chunk follows the eight-byte signature.
    std::size_t at = 8;
    while (at + 8 <= file.size()) {
        const std::uint32_t length = static_cast<std::uint8_t>(file[at]) << 24 |
                                     static_cast<std::uint8_t>(file[at + 1]) << 16 |
                                     static_cast<std::uint8_t>(file[at + 2]) << 8 |
                                     static_cast<std::uint8_t>(file[at + 3]);
        chunks.push_back(file.substr(at + 4, 4));
        // A chunk is a four-byte big-endian length, a four-byte type, the data and a four-byte
        // CRC, and the length covers the data alone. IHDR holds 13 bytes, so the walk goes from 8
        // to 33. The CRC is skipped here, as pngcheck verifies it.
        at += 12 + length;
    }
    return chunks;
}

// The pnm stays default-constructed when pngtopnm is not installed or rejects the file.
struct Decoded {
    std::string check;
    zoq::test::Pnm pnm;
};

Decoded checkAndDecode(const std::string& file) {
    zoq::test::TempDir dir;
    zoq::test::writeFile(dir / "page.png", file);
    Decoded decoded;
    decoded.check =
        zoq::test::runTool("pngcheck -v " + (dir / "page.png").string() + " 2>&1").output;
    if (zoq::test::haveProgram(zoq::test::tools::pngtopnm)) {
        const auto result =
            zoq::test::runTool("pngtopnm " + (dir / "page.png").string() + " 2>/dev/null");
        if (result.exitCode == 0) {
            decoded.pnm = zoq::test::parsePnm(result.output);
        }
    }
    return decoded;
}

TEST(PNGTest, ColourFilePassesPngcheckAndDecodesExactly) {
    if (!zoq::test::haveProgram(zoq::test::tools::pngcheck)) {
        return;
    }
    // Unequal sides show up a swap of width and height, and a row of 21 bytes shows up padding to
    // a multiple of four.
    const int width = 7, height = 5;
    const Raster::IntArray pixels = zoq::test::testPattern(width, height);
    std::ostringstream out;
    PNG(out, width, height).writePixels(pixels);
    EXPECT_EQ(chunksOf(out.str()), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    const Decoded decoded = checkAndDecode(out.str());
    EXPECT_NE(decoded.check.find("No errors detected"), std::string::npos) << decoded.check;
    EXPECT_NE(decoded.check.find("24-bit RGB"), std::string::npos) << decoded.check;
    EXPECT_NE(decoded.check.find("non-interlaced"), std::string::npos) << decoded.check;
    ASSERT_EQ(decoded.pnm.magic, "P6");
    ASSERT_EQ(decoded.pnm.width, width);
    ASSERT_EQ(decoded.pnm.height, height);
    for (int i = 0; i < width * height; ++i) {
        for (int c = 0; c < 3; ++c) {
            // Red sits in bits 16 to 23, then green, then blue: 0x123456 must come back as 0x12,
            // 0x34, 0x56.
            EXPECT_EQ(decoded.pnm.samples[3 * i + c], (pixels.words[i] >> (16 - 8 * c)) & 0xFF)
                << i;
        }
    }
}

TEST(PNGTest, MonochromeHoldsOnlyInkAndPaper) {
    if (!zoq::test::haveProgram(zoq::test::tools::pngcheck)) {
        return;
    }
    // Nine pixels need two bytes per row, with the last pixel alone in the second. The rows are
    // mixed, blank and full; 0xA5 inks pixels 0, 2, 5 and 7.
    const Raster::ByteArray bitmap{{0xA5, 0x80, 0x00, 0x00, 0xFF, 0x80}};
    std::ostringstream out;
    PNG(out, 9, 3).writeBitmap(bitmap);
    EXPECT_EQ(chunksOf(out.str()), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const Decoded decoded = checkAndDecode(out.str());
    EXPECT_NE(decoded.check.find("No errors detected"), std::string::npos) << decoded.check;
    EXPECT_NE(decoded.check.find("8-bit grayscale"), std::string::npos) << decoded.check;
    ASSERT_EQ(decoded.pnm.magic, "P5");
    // One sample for each of 9 x 3 pixels; the assertion also keeps the loop's index in range.
    ASSERT_EQ(decoded.pnm.samples.size(), 27u);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool ink = bitmap.bytes[y * 2 + x / 8] & Raster::bits[x % 8];
            EXPECT_EQ(decoded.pnm.samples[y * 9 + x], ink ? 0 : 255) << x << "," << y;
        }
    }
}

TEST(PNGTest, OnePixelWhitePage) {
    if (!zoq::test::haveProgram(zoq::test::tools::pngcheck)) {
        return;
    }
    std::ostringstream out;
    PNG writer(out, 1, 1);
    // A new canvas is expected to be white already, without any drawing.
    writer.writePixels(writer.newCanvas());
    const Decoded decoded = checkAndDecode(out.str());
    EXPECT_NE(decoded.check.find("No errors detected"), std::string::npos) << decoded.check;
    EXPECT_EQ(decoded.pnm.samples, (std::vector<std::uint8_t>{255, 255, 255}));
}

TEST(PNGTest, LibpngErrorsBecomeExceptionsWithItsText) {
    std::ostringstream out;
    // Built outside the try block, so the zero width has to pass the constructor and fail only on
    // writing.
    PNG writer(out, 0, 4);
    try {
        writer.writePixels({});
        FAIL() << "a zero-wide image was accepted";
    } catch (const IOException&) {
        FAIL() << "not a stream failure";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("width"), std::string::npos) << e.what();
    }
    std::ostringstream next;
    // A writer used after the failed one must work, so the error may leave nothing behind.
    EXPECT_NO_THROW(PNG(next, 2, 2).writePixels(zoq::test::testPattern(2, 2)));
}

TEST(PNGTest, StreamFailuresBecomeIOException) {
    std::ofstream full("/dev/full");
    PNG writer(full, 300, 300);
    EXPECT_THROW(writer.writePixels(zoq::test::testPattern(300, 300)), IOException);
    // The stream stays failed until it is cleared, so even a blank bitmap, which compresses to
    // very little, has to throw.
    EXPECT_THROW(writer.writeBitmap(writer.newBitmap()), IOException);
}

}  // namespace
}  // namespace Lumora
