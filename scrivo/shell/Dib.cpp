/*
 * Converts between QImage and packed bitmap blocks in memory. pack() sizes a zero-filled block,
 * writes the header, then either copies truecolour rows or reduces the picture to a colour table
 * and packs indices. unpack() relies on parse() to check the header against the block's size, and
 * afterwards reads the table and rows by the offsets in Layout without further bounds tests on the
 * block. Written rows run bottom-up; when reading, a negative height marks rows stored top-down.
 * packIndexed and pixelIndex share one bit order and must change together.
 */
#include "scrivo/shell/Dib.h"

#include "platform/bytes/ByteOrder.h"

namespace dib {
namespace {

using zoq::platform::getLe16;
using zoq::platform::getLe32;
using zoq::platform::putLe16;
using zoq::platform::putLe32;

// The sixteen colours of a 4-bit picture made from a truecolour one.
const QList<QRgb>& sixteenColours() {
    // The position in this list is the index stored in the pixels, and pack() writes the table in
    // the same order.
    static const QList<QRgb> colours = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    return colours;
}

// Entries in a full table for the depth; 0 for 24 and 32 bits, whose pixels hold their colours
// directly.
std::uint32_t tableColours(int depth) {
    switch (depth) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

// The picture in the indexed form a depth stores, with its colour table.
QImage indexedFor(const QImage& picture, int depth) {
    if (depth == 1) {
        return picture.format() == QImage::Format_Mono
                   ? picture
                   : picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    }
    const bool indexed = picture.format() == QImage::Format_Indexed8;
    if (depth == 8) {
        return indexed ? picture : picture.convertToFormat(QImage::Format_Indexed8);
    }
    // A picture with 16 colours or fewer keeps its own table, since its indices already fit in
    // four bits. Anything else is mapped onto the fixed sixteen.
    if (indexed && picture.colorCount() <= 16) {
        return picture;
    }
    return picture.convertToFormat(QImage::Format_Indexed8, sixteenColours(), Qt::ThresholdDither);
}

// Fills the first 24 bytes; the other 16 stay zero from the block's initialisation. That leaves
// the colour count at 0, which parse() reads as a full table for the depth.
void writeHeader(std::uint8_t* p, int width, int height, int depth, std::uint32_t imageSize) {
    putLe32(p, kInfoHeaderSize);
    putLe32(p + 4, static_cast<std::uint32_t>(width));
    putLe32(p + 8, static_cast<std::uint32_t>(height));
    putLe16(p + 12, 1);
    putLe16(p + 14, static_cast<std::uint16_t>(depth));
    putLe32(p + 16, 0);  // BI_RGB
    putLe32(p + 20, imageSize);
}

void packTrueColour(const QImage& picture, std::uint8_t* rows, std::uint32_t stride) {
    // After this conversion a scan line can be read as QRgb values, whatever format the picture
    // came in.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* out = rows + std::size_t(rgb.height() - 1 - y) * stride;
        for (int x = 0; x < rgb.width(); ++x) {
            *out++ = static_cast<std::uint8_t>(qBlue(line[x]));
            *out++ = static_cast<std::uint8_t>(qGreen(line[x]));
            *out++ = static_cast<std::uint8_t>(qRed(line[x]));
        }
    }
}

// The 1-bit and 4-bit cases OR their bits into place, so the rows must be zero on entry.
void packIndexed(const QImage& indexed, int depth, std::uint8_t* rows, std::uint32_t stride) {
    for (int y = 0; y < indexed.height(); ++y) {
        std::uint8_t* out = rows + std::size_t(indexed.height() - 1 - y) * stride;
        for (int x = 0; x < indexed.width(); ++x) {
            const auto index = static_cast<unsigned>(indexed.pixelIndex(x, y));
            if (depth == 8) {
                out[x] = static_cast<std::uint8_t>(index);
            } else if (depth == 4) {
                // The left pixel of a pair takes the high half of the byte: x = 4 goes to the
                // upper four bits of byte 2, x = 5 to the lower four.
                out[x / 2] |= static_cast<std::uint8_t>((index & 0xF) << ((x % 2 == 0) ? 4 : 0));
            } else {
                // The leftmost pixel takes the highest bit: x = 10 lands in byte 1, bit 5.
                out[x / 8] |= static_cast<std::uint8_t>((index & 1) << (7 - x % 8));
            }
        }
    }
}

// Reads back one index in the bit order packIndexed writes. The default case is for 8 bits;
// unpack() handles deeper pixels before calling this.
unsigned pixelIndex(const std::uint8_t* row, int x, int depth) {
    switch (depth) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1u;
        case 4:
            return (row[x / 2] >> ((x % 2 == 0) ? 4 : 0)) & 0xFu;
        default:
            return row[x];
    }
}

}  // namespace

int roundDepth(int bits) {
    if (bits <= 1) {
        return 1;
    }
    if (bits <= 4) {
        return 4;
    }
    // Depths above 8 all become 24, so a 32-bit picture is stored without its fourth byte.
    return bits <= 8 ? 8 : 24;
}

std::vector<std::uint8_t> pack(const QImage& picture, int depth) {
    if (picture.isNull() || (depth != 1 && depth != 4 && depth != 8 && depth != 24)) {
        return {};
    }
    const std::uint32_t colours = tableColours(depth);
    // Rows are padded to 4 bytes: 5 pixels at 24 bits need 15 bytes and take 16.
    const std::uint32_t stride =
        rowBytes(static_cast<std::uint32_t>(picture.width()), static_cast<std::uint32_t>(depth));
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(picture.height());
    const std::uint32_t pixelOffset = kInfoHeaderSize + colours * 4;
    // The vector starts zeroed, and the code counts on it: row padding, the fourth byte of each
    // table entry, unused entries and the rest of the header are never written.
    std::vector<std::uint8_t> block(pixelOffset + std::size_t{imageSize});
    writeHeader(block.data(), picture.width(), picture.height(), depth, imageSize);

    if (depth == 24) {
        packTrueColour(picture, block.data() + pixelOffset, stride);
        return block;
    }
    const QImage indexed = indexedFor(picture, depth);
    const QList<QRgb> table = indexed.colorTable();
    // The picture's table may be shorter than the one the depth calls for; the remaining entries
    // stay black. Entries are stored blue, green, red.
    for (std::uint32_t i = 0; i < colours && i < std::uint32_t(table.size()); ++i) {
        std::uint8_t* entry = block.data() + kInfoHeaderSize + std::size_t{i} * 4;
        entry[0] = static_cast<std::uint8_t>(qBlue(table[qsizetype(i)]));
        entry[1] = static_cast<std::uint8_t>(qGreen(table[qsizetype(i)]));
        entry[2] = static_cast<std::uint8_t>(qRed(table[qsizetype(i)]));
    }
    packIndexed(indexed, depth, block.data() + pixelOffset, stride);
    return block;
}

// `layout` is written only on success; after a refusal it holds what it held before.
bool parse(std::span<const std::uint8_t> block, Layout& layout) {
    if (block.size() < 4) {
        return false;
    }
    const std::uint8_t* p = block.data();
    const std::uint32_t headerSize = getLe32(p);
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned planes = 0;
    unsigned bits = 0;
    std::uint32_t colours = 0;
    if (headerSize == kInfoHeaderSize && block.size() >= kInfoHeaderSize) {
        // Info header sizes are signed, unlike those of the core header, so the cast is needed to
        // see a negative height.
        width = static_cast<std::int32_t>(getLe32(p + 4));
        height = static_cast<std::int32_t>(getLe32(p + 8));
        planes = getLe16(p + 12);
        bits = getLe16(p + 14);
        if (getLe32(p + 16) != 0) {
            return false;  // only uncompressed rows
        }
        colours = getLe32(p + 32) & 0xFFFF;
    } else if (headerSize == kCoreHeaderSize && block.size() >= kCoreHeaderSize) {
        width = getLe16(p + 4);
        height = getLe16(p + 6);
        planes = getLe16(p + 8);
        bits = getLe16(p + 10);
    } else {
        return false;
    }
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        return false;
    }
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    // The 64-bit type keeps both the negation above and this product from overflowing, even for
    // the extreme 32-bit values a header can hold.
    if (width <= 0 || height <= 0 || width * height > kMaxPixels) {
        return false;
    }
    // A count of 0 means the full table: 256 entries at 8 bits, none at 24 or 32.
    if (colours == 0) {
        colours = tableColours(static_cast<int>(bits));
    }
    const std::uint32_t entrySize = headerSize == kInfoHeaderSize ? 4 : 3;
    // Computed in 64 bits so that the size test cannot wrap. An info header with 256 colours puts
    // the pixels at 40 + 256 * 4 = 1064; a core header at 12 + 256 * 3 = 780.
    const std::uint64_t pixelOffset =
        std::uint64_t{headerSize} + std::uint64_t{colours} * entrySize;
    const std::uint64_t rows =
        std::uint64_t{rowBytes(static_cast<std::uint32_t>(width), bits)} * std::uint64_t(height);
    // Bytes left over after the last row are accepted.
    if (pixelOffset + rows > block.size()) {
        return false;
    }
    layout = Layout{static_cast<int>(width),
                    static_cast<int>(height),
                    topDown,
                    static_cast<int>(bits),
                    headerSize,
                    colours,
                    entrySize,
                    static_cast<std::uint32_t>(pixelOffset)};
    return true;
}

QImage unpack(std::span<const std::uint8_t> block) {
    Layout layout;
    if (!parse(block, layout)) {
        return {};
    }
    // A 24-bit or 32-bit block may announce a table too. It is read here but not used for its
    // pixels; pixelOffset already steps over it.
    std::vector<QRgb> table(layout.colours);
    for (std::uint32_t i = 0; i < layout.colours; ++i) {
        const std::uint8_t* entry =
            block.data() + layout.headerSize + std::size_t{i} * layout.entrySize;
        table[i] = qRgb(entry[2], entry[1], entry[0]);
    }
    QImage picture(layout.width, layout.height, QImage::Format_RGB32);
    if (picture.isNull()) {
        return {};
    }
    const std::uint32_t stride = rowBytes(static_cast<std::uint32_t>(layout.width),
                                          static_cast<std::uint32_t>(layout.depth));
    // Used for the direct-colour depths: 3 bytes per pixel at 24 bits, 4 at 32, where the fourth
    // byte is ignored.
    const int step = layout.depth / 8;
    for (int r = 0; r < layout.height; ++r) {
        const std::uint8_t* row = block.data() + layout.pixelOffset + std::size_t(r) * stride;
        const int y = layout.topDown ? r : layout.height - 1 - r;
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < layout.width; ++x) {
            if (layout.depth >= 24) {
                const std::uint8_t* px = row + std::size_t(x) * std::size_t(step);
                line[x] = qRgb(px[2], px[1], px[0]);
                continue;
            }
            const unsigned index = pixelIndex(row, x, layout.depth);
            // A header may announce a table shorter than the depth allows, so an index can lie
            // past its end, such as 200 with 10 colours. Those pixels turn black.
            line[x] = index < table.size() ? table[index] : qRgb(0, 0, 0);
        }
    }
    return picture;
}

}  // namespace dib
