#include <gtest/gtest.h>

#include <vector>

#include "device/glyphon/app/MessageBitmap.h"

using namespace glyphon;

namespace {

// A 1-bit BMP of `width` × `height` whose palette puts black at `blackIndex`,
// with the top-left and bottom-right pixels black.
std::vector<std::uint8_t> bmp(std::int32_t width, std::int32_t height, int blackIndex = 0,
                              std::uint16_t depth = 1) {
    const std::uint32_t rowBytes = 8;
    const std::uint32_t pixels = 14 + 40 + 8;
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
    std::vector<std::uint8_t> file(pixels + rowBytes * rows, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(10, pixels);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    file[26] = 1;
    file[28] = static_cast<std::uint8_t>(depth);
    const std::size_t white = 54 + 4 * static_cast<std::size_t>(1 - blackIndex);
    file[white] = file[white + 1] = file[white + 2] = 0xFF;
    const std::uint8_t whiteBits = blackIndex == 0 ? 0xFF : 0x00;
    for (std::size_t i = pixels; i < file.size(); ++i) {
        file[i] = whiteBits;
    }
    // Stored bottom-up when the height is positive.
    const std::size_t top = height > 0 ? rows - 1 : 0;
    const std::size_t bottom = height > 0 ? 0 : rows - 1;
    file[pixels + top * rowBytes] ^= 0x80;
    file[pixels + bottom * rowBytes + 7] ^= 0x01;
    return file;
}

}  // namespace

TEST(MessageBitmapTest, PicturesBecomeBandsWithBlackAsSetBits) {
    for (const auto& file : {bmp(64, 32), bmp(64, -32), bmp(64, 32, 1)}) {
        const auto rows = readMessageBmp(file);
        ASSERT_TRUE(rows);
        EXPECT_EQ((*rows)[0], 0x7F);    // top-left black, 0 for black
        EXPECT_EQ((*rows)[255], 0xFE);  // bottom-right black
        const Lumora::ByteArray<256> device = deviceBitmapFromRows(*rows);
        EXPECT_EQ(device.data()[0], 0x01);    // band 0, column 0, top row
        EXPECT_EQ(device.data()[255], 0x80);  // band 3, column 63, bottom row
        EXPECT_EQ(device.data()[1], 0x00);
    }
}

TEST(MessageBitmapTest, OtherSizesDepthsAndShortFilesAreRefused) {
    EXPECT_FALSE(readMessageBmp(bmp(64, 33)));
    EXPECT_FALSE(readMessageBmp(bmp(32, 32)));
    EXPECT_FALSE(readMessageBmp(bmp(64, 32, 0, 4)));
    auto cut = bmp(64, 32);
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(readMessageBmp(cut));
    EXPECT_FALSE(readMessageBmp({}));
    auto badOffset = bmp(64, 32);
    badOffset[13] = 0x7F;  // pixels far past the end
    EXPECT_FALSE(readMessageBmp(badOffset));
}
