/*
 * Checks an image class that keeps a picture as a DIB block in memory and stores it as a tagged,
 * zlib-compressed blob. Pictures are converted, written, read back and compared, and header fields
 * are read from the block at their offsets. Helpers assemble blobs by hand from a tag, two sizes
 * and packed data, so that each part can contradict the others. Reading such a blob must fail and
 * leave the image as it was.
 */
#include "scrivo/shell/CQVImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "platform/bytes/ByteOrder.h"
#include "scrivo/shell/Dib.h"

namespace {

using zoq::platform::getLe16;
using zoq::platform::getLe32;

std::string blobOf(const CQVImage& image) {
    std::ostringstream out;
    // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that returns
    // void.
    EXPECT_GT(image.Write(out), 0);
    return out.str();
}

bool readBlob(CQVImage& image, const std::string& blob) {
    std::istringstream in(blob);
    return image.Read(in);
}

// Black and white survive the conversion to each depth used here, so one pattern serves for exact
// comparisons.
QImage checkerboard(int w, int h, QImage::Format format) {
    // Painted in RGB32 first: on an indexed format setPixel() would take a table index and not a
    // colour.
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            picture.setPixel(x, y, ((x + y) % 2) != 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    picture.setPixel(0, 0, qRgb(255, 255, 255));  // tells bottom-up from top-down
    return picture.convertToFormat(format);
}

std::string makeBlob(std::uint32_t size, std::uint32_t packedSize, const std::string& packed);

std::string blobOfBlock(const std::vector<std::uint8_t>& block) {
    // compressBound() gives the largest length the result can have. compress2() then puts the real
    // length into the same variable, and the string is cut to it.
    uLongf packedSize = compressBound(static_cast<uLong>(block.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, block.data(),
              static_cast<uLong>(block.size()), 9);
    packed.resize(packedSize);
    return makeBlob(static_cast<std::uint32_t>(block.size()),
                    static_cast<std::uint32_t>(packedSize), packed);
}

// Both sizes are taken as given and not computed from the data, so a test can announce wrong ones.
// The tag and the sizes make a header of 12 bytes.
std::string makeBlob(std::uint32_t size, std::uint32_t packedSize, const std::string& packed) {
    std::string blob = "HFBI";
    for (const std::uint32_t v : {size, packedSize}) {
        // Lowest byte first: 24040 is 0x5DE8 and is stored as E8 5D 00 00.
        for (int i = 0; i < 4; ++i) {
            blob.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    return blob + packed;
}

TEST(CQVImageTest, HundredByEightyTrueColourBlob) {
    QImage picture = checkerboard(100, 80, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    CQVImage image;
    ASSERT_TRUE(image.CreateFromBitmap(picture));
    // A row takes 100 x 3 = 300 bytes, already a multiple of 4. With 80 rows and the header of 40
    // bytes that makes 24040.
    EXPECT_EQ(image.size(), 24040u);
    const auto* dibBytes = image.block().data();
    EXPECT_EQ(getLe32(dibBytes), 40u);
    EXPECT_EQ(getLe32(dibBytes + 4), 100u);
    EXPECT_EQ(getLe32(dibBytes + 8), 80u);
    EXPECT_EQ(getLe16(dibBytes + 12), 1u);   // planes
    EXPECT_EQ(getLe16(dibBytes + 14), 24u);  // depth
    EXPECT_EQ(getLe32(dibBytes + 16), 0u);   // BI_RGB
    EXPECT_EQ(getLe32(dibBytes + 20), 24000u);
    // Rows bottom-up, pixels blue, green, red: the top-left red pixel is last.
    EXPECT_EQ(dibBytes[40], 255);
    // Row 79 of the picture is stored first, and its left pixel is white because 0 + 79 is odd.
    // The top row starts at 40 + 79 x 300 = 23740, where a red pixel has blue 0 and, two bytes on,
    // red 255.
    EXPECT_EQ(dibBytes[40 + 79 * 300], 0);
    EXPECT_EQ(dibBytes[40 + 79 * 300 + 2], 255);

    const std::string blob = blobOf(image);
    const auto* b = reinterpret_cast<const std::uint8_t*>(blob.data());
    EXPECT_EQ(blob.substr(0, 4), "HFBI");
    EXPECT_EQ(getLe32(b + 4), 24040u);
    // The second size counts what follows the 12 bytes of header.
    EXPECT_EQ(getLe32(b + 8), blob.size() - 12);
    // The usual first byte of a zlib stream.
    EXPECT_EQ(b[12], 0x78);

    CQVImage back;
    ASSERT_TRUE(readBlob(back, blob));
    EXPECT_EQ(back.width(), 100);
    EXPECT_EQ(back.height(), 80);
    EXPECT_EQ(back.CreateBitmap(), picture);
}

TEST(CQVImageTest, DepthsAndColourTables) {
    struct Case {
        const char* name;
        QImage::Format format;
        // 0 leaves the choice to the format of the picture.
        int nBits;
        unsigned depth;
        // Four bytes for an entry: 2 entries take 8, 16 take 64 and 256 take 1024.
        std::uint32_t tableBytes;
    };
    const Case cases[] = {
        {"1-bit", QImage::Format_Mono, 0, 1, 8},
        {"8-bit from 24 by nBits", QImage::Format_RGB32, 8, 8, 1024},
        {"4-bit by nBits", QImage::Format_RGB32, 4, 4, 64},
        {"indexed 8-bit", QImage::Format_Indexed8, 0, 8, 1024},
        {"nBits 32 keeps 24", QImage::Format_RGB32, 32, 24, 0},
        {"16-bit rounds to 24", QImage::Format_RGB16, 0, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A width of 13 leaves a rest at each depth, so the padding of rows to 4 bytes is tested
        // too.
        const QImage picture = checkerboard(13, 7, c.format);
        CQVImage image;
        ASSERT_TRUE(image.CreateFromBitmap(picture, c.nBits));
        const auto* header = image.block().data();
        EXPECT_EQ(getLe16(header + 14), c.depth);
        // At 24 bits a row has 39 bytes and is padded to 40, so 7 rows take 280 and the block 320.
        const std::uint32_t rows = dib::rowBytes(13, c.depth) * 7;
        EXPECT_EQ(getLe32(header + 20), rows);
        EXPECT_EQ(image.size(), 40 + c.tableBytes + rows);

        CQVImage back;
        ASSERT_TRUE(readBlob(back, blobOf(image)));
        EXPECT_EQ(back.CreateBitmap(), checkerboard(13, 7, QImage::Format_RGB32));
    }
}

TEST(CQVImageTest, CoreHeaderAndTopDownRowsAreRead) {
    // A 2 × 2 1-bit DIB with a core header: 3-byte table entries.
    std::vector<std::uint8_t> core = {12,   0, 0, 0, 2,    0, 2,   0,   1,
                                      0,    1, 0, 0, 0,    0, 255, 255, 255,  // black, white
                                      0x40, 0, 0, 0, 0x80, 0, 0,   0};
    // The first stored row is the bottom one: 0x40 is binary 01, which makes its right pixel
    // white. The second, 0x80, is binary 10 and makes the left pixel of the top row white.
    QImage picture = dib::unpack(core);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255));  // top row is stored last
    EXPECT_EQ(picture.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(1, 0), qRgb(0, 0, 0));

    CQVImage image;
    ASSERT_TRUE(image.CreateFromBitmap(checkerboard(3, 2, QImage::Format_RGB32)));
    std::vector<std::uint8_t> block(image.block().begin(), image.block().end());
    block[8] = 0xFE;  // height -2: the same rows, top first
    block[9] = block[10] = block[11] = 0xFF;
    const QImage flipped = dib::unpack(block);
    // The bytes of the rows were not touched, so reading them from the top turns the picture
    // upside down.
    EXPECT_EQ(flipped, checkerboard(3, 2, QImage::Format_RGB32).mirrored(false, true));
}

TEST(CQVImageTest, UntrustedBlobsAreRefusedWithoutTouchingTheImage) {
    CQVImage sample;
    ASSERT_TRUE(sample.CreateFromBitmap(checkerboard(20, 10, QImage::Format_RGB32)));
    const std::string good = blobOf(sample);
    CQVImage empty;
    // An empty image can be written, but the blob is refused when read.
    const std::string emptyBlob = blobOf(empty);

    std::string badTag = good;
    badTag[3] = 'X';
    // A DIB whose header announces more rows than it holds.
    std::vector<std::uint8_t> tall(sample.block().begin(), sample.block().end());
    // The lowest byte of the height. The picture has 10 rows, and the header now claims 200.
    tall[8] = 200;
    // Packed anew, so that the tag, the sizes and the stream agree and the height in the header is
    // the one thing wrong.
    const std::string badHeader = blobOfBlock(tall);
    const std::string packed = good.substr(12);
    const auto packedSize = static_cast<std::uint32_t>(packed.size());
    // Each entry spoils one property of a good blob. The sample block has 40 + 10 x 60 = 640
    // bytes, so one case announces 644 and must not pass with 4 bytes missing; 8 bytes cannot hold
    // even the smallest DIB header.
    const struct {
        const char* name;
        std::string blob;
    } cases[] = {
        {"changed tag", badTag},
        {"ends inside the header", good.substr(0, 9)},
        {"ends inside the data", good.substr(0, good.size() - 5)},
        {"empty image", emptyBlob},
        {"below a DIB header", makeBlob(8, packedSize, packed)},
        {"announces 4 GB", makeBlob(0xFFFFFFFFu, packedSize, packed)},
        {"announces 4 GB of packed data", makeBlob(sample.size(), 0xFFFFFFF0u, packed)},
        {"more than the data inflates to", makeBlob(sample.size() + 4, packedSize, packed)},
        {"header disagrees with the size", badHeader},
        {"not a zlib stream", makeBlob(sample.size(), packedSize, std::string(packedSize, 'x'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQVImage image;
        // Starts from a picture with content, since damage to an empty image would not show.
        ASSERT_TRUE(image.CreateFromBitmap(checkerboard(3, 3, QImage::Format_Mono)));
        const std::vector<std::uint8_t> before(image.block().begin(), image.block().end());
        EXPECT_FALSE(readBlob(image, c.blob));
        // The form with both ends also compares the lengths.
        EXPECT_TRUE(
            std::equal(before.begin(), before.end(), image.block().begin(), image.block().end()));
        EXPECT_EQ(image.width(), 3);
    }
}

TEST(CQVImageTest, NullBitmapAndEmptyImage) {
    CQVImage image;
    // A null picture is refused, and the image stays empty.
    EXPECT_FALSE(image.CreateFromBitmap(QImage()));
    EXPECT_EQ(image.size(), 0u);
    EXPECT_TRUE(image.CreateBitmap().isNull());
}

}  // namespace
