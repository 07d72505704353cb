/*
 * Checks the Group 4 encoder against code words written out by hand, against expected sizes, and
 * against libtiff as an independent decoder. The hand-made cases are drawn as rows of text, which
 * bitmapOf packs into bits and codeOf encodes and strips of its ending, so that the rest can be
 * compared as a string of 0 and 1. Further tests cover input that is too short and stray bits
 * beyond the width. The random data comes from fixed seeds, so a failure can be repeated.
 */
#include "export/lumcoreexp/Group4Encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "export/lumcoreexp/TIFF.h"
#include "export/lumcoreexp/tests/ExternalTools.h"
#include "export/lumcoreexp/tests/TiffReading.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"

namespace Lumora {
namespace {

// Twice the 12-bit code 000000000001, 24 bits in all.
const std::string endOfBlock = "000000000001000000000001";

// Rows of '.' (white) and '#' (black), all of one width.
Bytes bitmapOf(const std::vector<std::string>& rows) {
    const int width = static_cast<int>(rows.at(0).size());
    const int rowBytes = (width + 7) / 8;
    Bytes bytes(static_cast<std::uint32_t>(rowBytes * rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < width; ++x) {
            if (rows[y][x] == '#') {
                // The highest bit is the leftmost pixel: x = 10 sets 0x20 in byte 1.
                bytes.data()[y * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
            }
        }
    }
    return bytes;
}

std::string bitsOf(const Bytes& code) {
    std::string bits;
    for (std::uint32_t i = 0; i < code.length(); ++i) {
        for (int b = 7; b >= 0; --b) {
            bits += (static_cast<std::uint8_t>(code.data()[i]) >> b) & 1 ? '1' : '0';
        }
    }
    return bits;
}

// The code of the image without the end-of-block code and the zero fill.
std::string codeOf(const std::vector<std::string>& rows) {
    const int width = static_cast<int>(rows.at(0).size());
    const Bytes code =
        Group4Encoder(bitmapOf(rows), width, static_cast<int>(rows.size()), (width + 7) / 8)
            .encode();
    std::string bits = bitsOf(code);
    // Searched from the back: the marker ends in a 1 and only zero fill may follow, so the last
    // match is the real end.
    const std::size_t end = bits.rfind(endOfBlock);
    EXPECT_NE(end, std::string::npos);
    EXPECT_EQ(bits.find_first_not_of('0', end + endOfBlock.size()), std::string::npos);
    // The fill completes the last byte, so it is at most 7 bits long.
    EXPECT_LT(bits.size() - (end + endOfBlock.size()), 8u);
    return bits.substr(0, end);
}

TEST(Group4EncoderTest, AllWhiteImageIsOneBitPerRow) {
    const Bytes white(13 * 10);
    const Bytes code = Group4Encoder(white, 100, 10, 13).encode();
    // Ten rows of one bit and the 24-bit ending make 34 bits, which fill 5 bytes with 6 bits of
    // zeros.
    EXPECT_EQ(code, Bytes("\xFF\xC0\x04\x00\x40", 5));
    for (const int height : {1, 7, 8, 9, 40}) {
        const Bytes rows(static_cast<std::uint32_t>(13 * height));
        // Height 8 gives 32 bits and exactly 4 bytes, while height 9 gives 33 bits and needs a
        // fifth.
        EXPECT_EQ(Group4Encoder(rows, 100, height, 13).encode().length(),
                  static_cast<std::uint32_t>((height + 24 + 7) / 8))
            << height;
    }
}

TEST(Group4EncoderTest, ModesAndRunLengths) {
    // Mode codes. Horizontal is followed by the lengths of a white and a black run; the vertical
    // codes place an edge relative to the row above, v0 straight below and vr1 one pixel to the
    // right.
    const std::string horizontal = "001", v0 = "1", vr1 = "011", pass = "0001";
    const std::string white0 = "00110101", white63 = "00110100", white64 = "11011";
    // Make-up codes from 1792 up are the same for both colours.
    const std::string white2560 = "000000011111", black1 = "010", black8 = "000101";
    const std::string black0 = "0000110111", black64 = "0000001111";
    // The black run reaches the end of the row, so no further code follows it in the expected
    // string.
    const auto whiteThenBlack8 = [](int run) {
        return std::vector<std::string>{std::string(run, '.') + std::string(8, '#')};
    };
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::string expected;
    };
    // A run is coded as make-up codes plus a final code below 64, even when that is 0: 2623 = 2560
    // + 63, but 2624 = 2560 + 64 + 0. Horizontal mode starts with white, so a row that begins
    // black first gets a white run of 0. In "vertical right" the edges move from 2 and 6 to 3 and
    // 7, giving vr1 twice. In "pass" the second row has nothing below the black run, which is
    // skipped with one code.
    const std::vector<Case> cases = {
        {"black first pixel", {"#......."}, horizontal + white0 + black1 + v0},
        {"white 63", whiteThenBlack8(63), horizontal + white63 + black8},
        {"white 64", whiteThenBlack8(64), horizontal + white64 + white0 + black8},
        {"white 2560", whiteThenBlack8(2560), horizontal + white2560 + white0 + black8},
        {"white 2623", whiteThenBlack8(2623), horizontal + white2560 + white63 + black8},
        {"white 2624", whiteThenBlack8(2624), horizontal + white2560 + white64 + white0 + black8},
        {"black 64",
         {std::string(64, '#') + std::string(8, '.')},
         horizontal + white0 + black64 + black0 + v0},
        {"black 2624",
         {std::string(2624, '#') + std::string(8, '.')},
         horizontal + white0 + white2560 + black64 + black0 + v0},
        {"vertical right",
         {"..####..........", "...####........."},
         horizontal + "0111" + "011" + v0 + vr1 + vr1 + v0},
        {"pass",
         {"..##............", "................"},
         horizontal + "0111" + "11" + v0 + pass + v0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codeOf(c.rows), c.expected) << c.name;
    }
}

TEST(Group4EncoderTest, TinyImagesGrowTheOutput) {
    // One black pixel codes to 28 bits (VL1, V0, end of block), beyond the
    // one input byte.
    const Bytes code = Group4Encoder(Bytes("\x80", 1), 1, 1, 1).encode();
    // The row above counts as white with its first edge at the width, 1. The black pixel starts at
    // 0, one to the left, so a vertical code suffices. The 3 + 1 + 24 bits are filled up to 32.
    EXPECT_EQ(bitsOf(code),
              "010"
              "1" +
                  endOfBlock + "0000");
    // Without rows, the end-of-block code is the whole output.
    EXPECT_EQ(Group4Encoder(Bytes(), 5, 0, 1).encode(), Bytes("\x00\x10\x01", 3));
    EXPECT_EQ(Group4Encoder(Bytes(), 0, 0, 0).encode(), Bytes("\x00\x10\x01", 3));
    // Noise codes to more than its raw size.
    std::mt19937 random(6);
    Bytes noise(8 * 30);
    for (std::uint32_t i = 0; i < noise.length(); ++i) {
        noise.data()[i] = static_cast<char>(random());
    }
    EXPECT_GT(Group4Encoder(noise, 64, 30, 8).encode().length(), noise.length());
}

TEST(Group4EncoderTest, RejectsShortInput) {
    // Six rows of 2 bytes need 12 bytes, but 10 are given. The constructor itself must throw, as
    // nothing is encoded here.
    EXPECT_THROW(Group4Encoder(Bytes(10), 16, 6, 2), Exception);
    // There are bytes enough, but 17 pixels don't fit into a row of 2 bytes.
    EXPECT_THROW(Group4Encoder(Bytes(100), 17, 2, 2), Exception);
}

// Rows are scanned many pixels at a time: whatever lies past the width, in
// the last byte of a row or in its padding bytes, must not change the code.
TEST(Group4EncoderTest, IgnoresBitsPastTheWidth) {
    std::mt19937 random(11);
    for (const int width : {1, 5, 63, 64, 70, 130, 200}) {
        const int height = 9;
        const int tight = (width + 7) / 8;
        // The larger strides add whole padding bytes after each row, besides the unused bits of
        // its last byte.
        for (const int rowBytes : {tight, tight + 3, tight + 9}) {
            Bytes clean(static_cast<std::uint32_t>(rowBytes * height));
            Bytes junk(clean.length());
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < rowBytes * 8; ++x) {
                    // Inside the width about a third of the pixels are black, and both bitmaps get
                    // them. Past it every bit is set, but in junk alone.
                    const bool set = x < width ? random() % 3 == 0 : true;
                    if (!set) {
                        continue;
                    }
                    const auto bit = static_cast<char>(0x80 >> (x % 8));
                    junk.data()[y * rowBytes + x / 8] |= bit;
                    if (x < width) {
                        clean.data()[y * rowBytes + x / 8] |= bit;
                    }
                }
            }
            // Both use the same stride, so the stray bits are the sole difference between the two
            // inputs.
            EXPECT_EQ(Group4Encoder(junk, width, height, rowBytes).encode(),
                      Group4Encoder(clean, width, height, rowBytes).encode())
                << width << " wide, " << rowBytes << " bytes a row";
        }
    }
}

// Random bitmaps, wrapped in our TIFF, must decode in libtiff to exactly the
// bits they were made from.
TEST(Group4EncoderTest, LibtiffDecodesRandomBitmaps) {
    if (!zoq::test::have(zoq::test::tools::libtiff, zoq::test::haveLibtiff())) {
        return;
    }
    std::mt19937 random(28);
    // Kind 0 scatters single black pixels over alternate runs, kind 1 is noise with every pixel
    // drawn separately, and kind 2 has solid runs of up to 3000 pixels, long enough to need the
    // 2560 make-up code.
    const auto make = [&](int width, int height, int kind) {
        const int rowBytes = (width + 7) / 8;
        Raster::ByteArray bitmap{std::vector<std::uint8_t>(
            static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height), 0)};
        std::uniform_int_distribution<int> run(1, kind == 2 ? 3000 : 12);
        for (int y = 0; y < height; ++y) {
            bool black = random() % 2;
            for (int x = 0; x < width;) {
                const int length = kind == 1 ? 1 : run(random);
                for (int i = 0; i < length && x < width; ++i, ++x) {
                    const bool ink = kind == 1   ? random() % 2
                                     : kind == 0 ? black && random() % 8 == 0
                                                 : black;
                    if (ink) {
                        bitmap.bytes[y * rowBytes + x / 8] |= Raster::bits[x % 8];
                    }
                }
                black = !black;
            }
        }
        return bitmap;
    };
    const Page blank;
    // The widths lie around the edges of a byte, of the 64-pixel make-up step and of the longest
    // run with a single make-up code, 2623.
    for (const int width : {1, 7, 8, 9, 63, 64, 65, 200, 1728, 2623, 2624, 3000}) {
        for (int kind = 0; kind < 3; ++kind) {
            const int height = 1 + static_cast<int>(random() % 24);
            const Raster::ByteArray bitmap = make(width, height, kind);
            std::ostringstream out;
            TIFF writer(out, width, height);
            writer.pageToGroup4Tiff(blank);  // switches the writer to Group 4
            // Throws away the file of the blank page, so that the stream holds just the bitmap's
            // file.
            out.str("");
            writer.writeBitmap(bitmap);
            const auto strips = zoq::test::decodeStrips(out.str());
            // The whole picture must be in one strip; the assertion also guards the index below.
            ASSERT_EQ(strips.size(), 1u);
            // The unused bits at the end of each row are zero in the source, so whole bytes can be
            // compared.
            EXPECT_EQ(strips[0], std::string(bitmap.bytes.begin(), bitmap.bytes.end()))
                << width << " x " << height << " kind " << kind;
        }
    }
}

}  // namespace
}  // namespace Lumora
