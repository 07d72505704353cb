#pragma once

#include <QImage>
#include <cstdint>
#include <span>
#include <vector>

// Packed device-independent bitmaps: a 40-byte info header (or, when read, a
// 12-byte core header), the colour table, then the pixel rows bottom-up, each
// padded to 4 bytes. This byte layout is what the image blob stores, so it is
// written out field by field, little-endian.
namespace dib {

inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
// Readers refuse larger blocks and pictures: a thumbnail is a few hundred KB.
inline constexpr std::uint32_t kMaxBlockSize = 64u << 20;
inline constexpr std::int64_t kMaxPixels = 16 << 20;

// Bytes of one padded row.
constexpr std::uint32_t rowBytes(std::uint32_t width, std::uint32_t depth) {
    return static_cast<std::uint32_t>(((std::uint64_t{depth} * width + 31) / 32) * 4);
}

// 1, 4, 8 or 24: the stored depth for a picture of `bits` per pixel.
int roundDepth(int bits);

// The picture as a packed DIB of `depth` (1, 4, 8 or 24) bits; empty for a
// null picture or another depth.
std::vector<std::uint8_t> pack(const QImage& picture, int depth);

// What a block's header says, once checked against the block's size.
struct Layout {
    int width = 0;
    int height = 0;  // positive; rows stored top-down when topDown
    bool topDown = false;
    int depth = 0;
    std::uint32_t headerSize = 0;
    std::uint32_t colours = 0;
    std::uint32_t entrySize = 0;  // 4 per table entry, 3 after a core header
    std::uint32_t pixelOffset = 0;
};
// False when the header is not one this reader knows, or the table and rows
// it announces do not fit in the block.
bool parse(std::span<const std::uint8_t> block, Layout& layout);

// The block as a 32-bit picture; null when parse() refuses it.
QImage unpack(std::span<const std::uint8_t> block);

}  // namespace dib
