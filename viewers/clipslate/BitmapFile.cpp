/*
 * Turns a QImage into the bytes of a bitmap file and writes them to disk. The public functions
 * build on each other: WriteBitmapFile asks BitmapFileBytes for the whole file, which puts a file
 * header before what BitmapToDIB builds. An image that BitmapToDIB refuses comes back as an empty
 * optional and ends as false before the path is touched.
 */
#include "viewers/clipslate/BitmapFile.h"

#include <cstddef>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/fs/AtomicFile.h"

namespace clipslate {

namespace {

constexpr int kInfoHeaderSize = 40;
constexpr int kFileHeaderSize = 14;

// Low byte first by shifting, so the result doesn't depend on the host's byte order: 0x0102
// becomes 02 01.
void put16(QByteArray& out, std::uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void put32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// 1 bit gives 2 entries, 8 bits give 256, and 32 bits none.
int tableEntries(int bits) {
    return bits <= 8 ? 1 << bits : 0;
}

}  // namespace

std::optional<QByteArray> BitmapToDIB(const QImage& source, unsigned compression) {
    if (compression == BI_BITFIELDS || source.isNull()) {
        return std::nullopt;
    }
    QImage image = source;
    // Other formats, Format_MonoLSB included, become 32-bit, so the depth below is 1, 8 or 32.
    if (image.format() != QImage::Format_Indexed8 && image.format() != QImage::Format_Mono) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    const int bits = image.depth();
    // Rows are padded to 4 bytes: 3 pixels of 8 bits give (24 + 31) / 32 * 4 = 4. The 64-bit
    // arithmetic keeps large images from wrapping before the size check.
    const std::int64_t rowBytes = (std::int64_t{image.width()} * bits + 31) / 32 * 4;
    const std::int64_t imageSize = rowBytes * image.height();
    const int entries = tableEntries(bits);
    const std::int64_t total = kInfoHeaderSize + 4LL * entries + imageSize;
    // Counts the file header too, so the casts in BitmapFileBytes fit.
    if (total + kFileHeaderSize > INT32_MAX) {
        return std::nullopt;
    }
    QByteArray dib;
    dib.reserve(static_cast<qsizetype>(total));
    put32(dib, kInfoHeaderSize);
    put32(dib, static_cast<std::uint32_t>(image.width()));
    put32(dib, static_cast<std::uint32_t>(image.height()));  // positive: bottom-up
    put16(dib, 1);
    put16(dib, static_cast<std::uint16_t>(bits));
    put32(dib, compression);
    put32(dib, static_cast<std::uint32_t>(imageSize));
    for (int i = 0; i < 4; ++i) {
        put32(dib, 0);  // resolutions, colours used and important
    }
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < entries; ++i) {
        // A short palette is filled up with black, because the pixel offset assumes a full table.
        const QRgb c = i < table.size() ? table[i] : 0;
        dib.append(static_cast<char>(qBlue(c)));
        dib.append(static_cast<char>(qGreen(c)));
        dib.append(static_cast<char>(qRed(c)));
        dib.append('\0');
    }
    // Starting each row as zeros leaves the padding and every pixel's fourth byte zero.
    const QByteArray padding(static_cast<qsizetype>(rowBytes), '\0');
    for (int y = image.height() - 1; y >= 0; --y) {
        const qsizetype at = dib.size();
        dib.append(padding);
        char* row = dib.data() + at;
        if (bits == 32) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                char* pixel = row + std::ptrdiff_t{4} * x;
                pixel[0] = static_cast<char>(qBlue(line[x]));
                pixel[1] = static_cast<char>(qGreen(line[x]));
                pixel[2] = static_cast<char>(qRed(line[x]));
            }
        } else {
            std::memcpy(row, image.constScanLine(y),
                        static_cast<std::size_t>((image.width() * bits + 7) / 8));
        }
    }
    return dib;
}

std::optional<QByteArray> BitmapFileBytes(const QImage& image) {
    const auto dib = BitmapToDIB(image);
    if (!dib) {
        return std::nullopt;
    }
    // The depth is read back from the DIB, at offset 4 + 4 + 4 + 2, because BitmapToDIB may have
    // converted the image.
    const int bits = static_cast<unsigned char>((*dib)[14]) | static_cast<unsigned char>((*dib)[15])
                                                                  << 8;
    QByteArray file;
    file.append("BM", 2);
    put32(file, static_cast<std::uint32_t>(dib->size() + kFileHeaderSize));
    put16(file, 0);
    put16(file, 0);
    // Where the pixels start: 54 for 32 bits, 14 + 40 + 1024 = 1078 for 8 bits.
    put32(file,
          static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + 4 * tableEntries(bits)));
    file.append(*dib);
    return file;
}

bool WriteBitmapFile(const QImage& image, const std::filesystem::path& path) {
    const auto bytes = BitmapFileBytes(image);
    if (!bytes) {
        return false;
    }
    zoq::platform::AtomicFile file(path);
    file.write(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    file.commit();
    return true;
}

}  // namespace clipslate
