/*
 * Turns a one-bit BMP file into the bitmap layout of the notepad in two steps. readMessageBmp
 * checks the headers and evens out row order and palette, and deviceBitmapFromRows relies on that
 * fixed form to regroup the pixels from rows into columns.
 */
#include "device/glyphon/app/MessageBitmap.h"

namespace glyphon {
namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;
constexpr std::size_t kRowBytes = kMessageWidth / 8;  // 1 bit a pixel, already 4-byte aligned

// Builds the number byte by byte, so neither alignment nor the host's byte order matters. The
// caller must have checked that at + 3 is inside the data.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// A palette entry (blue, green, red, reserved) is black when it is darker
// than mid-grey.
bool isDark(std::span<const std::uint8_t> entry) {
    // The three colours are summed against 384: 127, 127, 127 gives 381 and is dark, while 128,
    // 128, 128 gives 384 and is not.
    return entry[0] + entry[1] + entry[2] < 3 * 128;
}

}  // namespace

std::optional<MessageRows> readMessageBmp(std::span<const std::uint8_t> file) {
    // The size test comes first, because the fixed offsets read below lie within these 54 bytes.
    if (file.size() < kFileHeader + kInfoHeader || file[0] != 'B' || file[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t pixels = le32(file, 10);
    const std::uint32_t infoSize = le32(file, 14);
    const auto width = static_cast<std::int32_t>(le32(file, 18));
    const auto height = static_cast<std::int32_t>(le32(file, 22));
    // A negative height marks a file stored top row first, so both signs of 32 are taken.
    if (infoSize < kInfoHeader || width != kMessageWidth ||
        (height != kMessageHeight && height != -kMessageHeight) || le16(file, 26) != 1 ||
        le16(file, 28) != 1 || le32(file, 30) != 0) {
        return std::nullopt;
    }
    // The palette follows the info header, whose length the file gives: 14 + 40 = 54 for the
    // shortest one.
    const std::size_t palette = kFileHeader + infoSize;
    const std::size_t imageSize = kRowBytes * kMessageHeight;
    // Each offset is compared with the file size before it is subtracted, so the unsigned
    // differences cannot wrap. The 8 bytes are two palette entries of four.
    if (palette > file.size() || file.size() - palette < 8 || pixels > file.size() ||
        file.size() - pixels < imageSize) {
        return std::nullopt;
    }
    const bool zeroIsBlack = isDark(file.subspan(palette, 4));
    const bool oneIsBlack = isDark(file.subspan(palette + 4, 4));
    const bool bottomUp = height > 0;

    MessageRows rows{};
    for (std::size_t row = 0; row < kMessageHeight; ++row) {
        // In a bottom-up file the top row is stored last: row 0 comes from stored row 31, at byte
        // 248 of the pixels.
        const std::size_t stored = bottomUp ? kMessageHeight - 1 - row : row;
        for (std::size_t c = 0; c < kRowBytes; ++c) {
            std::uint8_t out = 0;
            const std::uint8_t in = file[pixels + stored * kRowBytes + c];
            for (int bit = 7; bit >= 0; --bit) {
                const bool black = ((in >> bit) & 1) != 0 ? oneIsBlack : zeroIsBlack;
                if (!black) {
                    out |= static_cast<std::uint8_t>(1 << bit);
                }
            }
            rows[row * kRowBytes + c] = out;
        }
    }
    return rows;
}

Lumora::ByteArray<256> deviceBitmapFromRows(const MessageRows& rows) {
    Lumora::ByteArray<256> bitmap;
    std::uint8_t* out = bitmap.data();
    for (std::size_t band = 0; band < 4; ++band) {
        for (std::size_t c = 0; c < kRowBytes; ++c) {
            for (int bit = 7; bit >= 0; --bit) {
                std::uint8_t column = 0;
                for (std::size_t r = 0; r < 8; ++r) {
                    // For band 1, r 2 and c 0 this is row 10, which starts at byte 80.
                    const std::uint8_t in = rows[(band * 8 + r) * kRowBytes + c];
                    // The sense flips here: black is 0 in the rows but a set bit on the device.
                    if (((in >> bit) & 1) == 0) {
                        column |= static_cast<std::uint8_t>(1 << r);
                    }
                }
                *out++ = column;
            }
        }
    }
    return bitmap;
}

}  // namespace glyphon
