/*
 * Checks BMP output in three ways: header fields and pixel bytes at fixed offsets, decoding by the
 * separate program bmptopnm, and the exception for a stream that cannot be written. The helpers
 * write a picture into a string, and the tests read little-endian fields from it or save it for
 * the decoder. Colour pixels begin at byte 54, 1-bit pixels at byte 62 behind a two-entry palette.
 */
#include "export/lumcoreexp/BMP.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "export/lumcoreexp/tests/ExternalTools.h"
#include "lumcore/base/Exception.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

// Each char goes through uint8_t so that bytes from 0x80 up are not sign-extended. The top byte is
// widened to 32 unsigned bits first, as shifting it by 24 as an int could reach the sign bit.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
           static_cast<std::uint8_t>(s[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}
std::uint32_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8;
}

std::string colourFile(int width, int height, const Raster::IntArray& pixels) {
    std::ostringstream out;
    BMP(out, width, height).writePixels(pixels);
    return out.str();
}

std::string monochromeFile(int width, int height, const Raster::ByteArray& bitmap) {
    std::ostringstream out;
    BMP(out, width, height).writeBitmap(bitmap);
    return out.str();
}

TEST(BMPTest, ColourHeaders) {
    struct Case {
        int width, height;
        std::uint32_t imageSize, fileSize, xppm, yppm;
    };
    // Rows are padded to four bytes: 850 pixels take 2550 bytes, stored as 2552, and 1100 rows
    // make 2807200, plus 54 for the headers. The pixels per metre match a picture spread over
    // 21.59 x 27.94 cm, cut to whole numbers: 4 / 0.2159 is 18.5 and gives 18.
    for (const Case& c : {Case{1, 1, 4, 58, 4, 3}, Case{850, 1100, 2807200, 2807254, 3937, 3937},
                          Case{4, 2, 24, 78, 18, 7}}) {
        const std::string file =
            colourFile(c.width, c.height, zoq::test::testPattern(c.width, c.height));
        ASSERT_EQ(file.size(), c.fileSize) << c.width;
        EXPECT_EQ(file.substr(0, 2), "BM");
        EXPECT_EQ(le32(file, 2), c.fileSize);
        EXPECT_EQ(le32(file, 6), 0u);
        EXPECT_EQ(le32(file, 10), 54u);
        EXPECT_EQ(le32(file, 14), 40u);
        EXPECT_EQ(le32(file, 18), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(le32(file, 22), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(le16(file, 26), 1u);
        EXPECT_EQ(le16(file, 28), 24u);
        EXPECT_EQ(le32(file, 30), 0u);
        EXPECT_EQ(le32(file, 34), c.imageSize);
        EXPECT_EQ(le32(file, 38), c.xppm);
        EXPECT_EQ(le32(file, 42), c.yppm);
        EXPECT_EQ(le32(file, 46), 0u);
        EXPECT_EQ(le32(file, 50), 0u);
    }
}

TEST(BMPTest, OnePixelFileBytes) {
    const std::string file = colourFile(1, 1, Raster::IntArray{{0xFF123456u}});
    // The bytes run blue, green, red; the word's top byte is dropped, and the last zero pads the
    // three-byte row to four.
    EXPECT_EQ(file.substr(54), std::string("\x56\x34\x12\x00", 4));
}

TEST(BMPTest, MonochromeNinePixelsWide) {
    const Raster::ByteArray bitmap{{0x80, 0x80, 0x00, 0x01}};  // rows: x=0,8 and x=7
    const std::string file = monochromeFile(9, 2, bitmap);
    ASSERT_EQ(file.size(), 62u + 8u);
    EXPECT_EQ(le32(file, 2), 70u);
    EXPECT_EQ(le32(file, 10), 62u);
    EXPECT_EQ(le16(file, 28), 1u);
    EXPECT_EQ(le32(file, 34), 8u);
    EXPECT_EQ(le32(file, 46), 2u);
    EXPECT_EQ(le32(file, 50), 2u);
    // Palette entry 0 is white and entry 1 black, so a set bit shows as black.
    EXPECT_EQ(file.substr(54, 8), std::string("\xFF\xFF\xFF\xFF\0\0\0\0", 8));
    // Bottom row first, each padded to four bytes.
    EXPECT_EQ(file.substr(62), std::string("\x00\x01\x00\x00\x80\x80\x00\x00", 8));
}

TEST(BMPTest, IndependentReaderDecodesExactPixels) {
    if (!zoq::test::haveProgram(zoq::test::tools::bmptopnm)) {
        return;
    }
    zoq::test::TempDir dir;
    const int width = 5, height = 3;
    const Raster::IntArray pixels = zoq::test::testPattern(width, height);
    zoq::test::writeFile(dir / "colour.bmp", colourFile(width, height, pixels));
    auto result =
        zoq::test::runTool("bmptopnm -quiet " + (dir / "colour.bmp").string() + " 2>/dev/null");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    zoq::test::Pnm pnm = zoq::test::parsePnm(result.output);
    ASSERT_EQ(pnm.magic, "P6");
    ASSERT_EQ(pnm.width, width);
    ASSERT_EQ(pnm.height, height);
    const auto pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < pixelCount; ++i) {
        EXPECT_EQ(pnm.samples[3 * i], (pixels.words[i] >> 16) & 0xFF);
        EXPECT_EQ(pnm.samples[3 * i + 1], (pixels.words[i] >> 8) & 0xFF);
        EXPECT_EQ(pnm.samples[3 * i + 2], pixels.words[i] & 0xFF);
    }

    // Nine pixels take two bytes a row, with only the top bit of the second in use: 0xA5, 0x80
    // reads 101001011.
    const Raster::ByteArray bitmap{{0xA5, 0x80, 0x00, 0x00, 0xFF, 0x80}};
    zoq::test::writeFile(dir / "mono.bmp", monochromeFile(9, 3, bitmap));
    result = zoq::test::runTool("bmptopnm -quiet " + (dir / "mono.bmp").string() + " 2>/dev/null");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    pnm = zoq::test::parsePnm(result.output);
    ASSERT_EQ(pnm.magic, "P4");
    ASSERT_EQ(pnm.width, 9);
    ASSERT_EQ(pnm.height, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(pnm.samples[y * 9 + x], (bitmap.bytes[y * 2 + x / 8] >> (7 - x % 8)) & 1)
                << x << "," << y;
        }
    }
}

TEST(BMPTest, FailingStreamGivesIOException) {
    // Opening /dev/full succeeds but writing to it reports a full disk. The picture's 120000 bytes
    // of pixels exceed a file stream's usual buffer, so the failure arises during the call.
    std::ofstream full("/dev/full");
    BMP writer(full, 200, 200);
    EXPECT_THROW(writer.writePixels(writer.newCanvas()), IOException);
}

}  // namespace
}  // namespace Lumora
