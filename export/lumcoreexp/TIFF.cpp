/*
 * Writes pictures as big-endian TIFF, in colour or bilevel, one or several to a file. writeHeader
 * comes first and resets offset_; each writeDirectory call then puts out one picture as a
 * directory, its resolution data and a single strip of pixels. Nothing is patched afterwards, so
 * positions are worked out before the bytes go out and depend on offset_ counting what writeBytes
 * has written. compression_ decides whether bilevel rows are Group 4 encoded, and the Group 4
 * entry points set it before drawing.
 */
#include "export/lumcoreexp/TIFF.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <vector>

#include "export/lumcoreexp/Export.h"
#include "export/lumcoreexp/Group4Encoder.h"
#include "export/lumcoreexp/Streams.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"

namespace Lumora {

namespace {

enum class TiffFieldType : std::uint16_t { SHORT = 3, LONG = 4, RATIONAL = 5 };

struct TiffField {
    std::uint16_t tag;
    TiffFieldType type;
    std::uint32_t count;
    // The value itself, SHORTs left-justified, or the offset of the data.
    std::uint32_t value;
};

// In big-endian order a lone SHORT takes the first two of the four value bytes, so 3 becomes
// 0x00030000; a second SHORT fills the low half.
std::uint32_t shortValue(std::uint16_t first, std::uint16_t second = 0) {
    return static_cast<std::uint32_t>(first) << 16 | second;
}

std::uint64_t roundUp4(std::uint64_t offset) {
    return (offset + 3) & ~std::uint64_t{3};
}

// Positions are computed in 64 bits but stored in 32; the check keeps a large file from wrapping
// round to a wrong offset.
std::uint32_t fileOffset(std::uint64_t offset) {
    if (offset > std::numeric_limits<std::uint32_t>::max()) {
        throw Exception("TIFF file would exceed 4 GB");
    }
    return static_cast<std::uint32_t>(offset);
}

// Resolutions given by the caller, else the image is taken to span a US
// Letter page.
std::uint32_t resolutionNumerator(int resolution, int pixels, double inches) {
    // The result is a numerator over 100: a given 300 becomes 30000, while 0 with a width of 1700
    // pixels over 8.5 inches gives 20000, or 200 per inch.
    if (resolution != 0) {
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(resolution) * 100);
    }
    return static_cast<std::uint32_t>(
        static_cast<std::int64_t>(std::max(pixels, 0) * 100.0 / inches));
}

}  // namespace

TIFF::TIFF(std::ostream& out, IOListener* listener, int width, int height)
    : Raster(out, listener, width, height, true) {}

TIFF::TIFF(std::ostream& out, int width, int height) : Raster(out, width, height, true) {}

TIFF::TIFF(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres)
    : Raster(out, listener, width, height, hres, vres, true) {}

TIFF::TIFF(std::ostream& out, int width, int height, int hres, int vres)
    : Raster(out, width, height, hres, vres, true) {}

TIFF::~TIFF() = default;

void TIFF::writeBytes(const char* data, std::size_t length) {
    out_.write(data, static_cast<std::streamsize>(length));
    offset_ += length;
}

void TIFF::writeLong(std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    writeBytes(bytes, 4);
}

void TIFF::writeShort(std::uint16_t value) {
    const char bytes[2] = {static_cast<char>(value >> 8), static_cast<char>(value)};
    writeBytes(bytes, 2);
}

// Offsets count from here, wherever the stream stands. The header takes 2 + 2 + 4 = 8 bytes, so
// callers pass 8 to have the first directory follow at once.
void TIFF::writeHeader(std::uint32_t firstDirectory) {
    offset_ = 0;
    writeBytes("MM", 2);
    writeShort(42);
    writeLong(firstDirectory);
}

void TIFF::writeDirectory(Kind kind, const Bytes& strip, bool last) {
    const bool rgb = kind == Kind::rgb;
    const bool group4 = kind == Kind::group4;
    // Must equal the number of fields pushed below for each kind, since the offsets are computed
    // from it before the list exists.
    const std::uint16_t entries = rgb ? 12 : group4 ? 14 : 10;
    // A directory takes 2 bytes for the count, 12 per entry and 4 for the next offset. For rgb at
    // offset 8 that ends at 8 + 144 + 6 = 158, so data starts at 160, the resolutions at 168 and
    // 176 and the strip at 184.
    const std::uint64_t dataStart = roundUp4(offset_ + std::uint64_t{12} * entries + 6);
    const std::uint64_t bitsPerSampleAt = dataStart;
    const std::uint64_t xResolutionAt = rgb ? roundUp4(dataStart + 6) : dataStart;
    const std::uint64_t yResolutionAt = xResolutionAt + 8;
    const std::uint64_t stripAt = yResolutionAt + 8;
    const std::uint64_t next = last ? 0 : stripAt + strip.length();
    const auto width = static_cast<std::uint32_t>(std::max(width_, 0));
    const auto height = static_cast<std::uint32_t>(std::max(height_, 0));
    using T = TiffFieldType;

    // TIFF wants entries in ascending tag order, so the optional fields are pushed in their place
    // rather than at the end.
    std::vector<TiffField> fields;
    if (group4) {
        fields.push_back({254, T::LONG, 1, 2});
    }
    fields.push_back({256, T::LONG, 1, width});
    fields.push_back({257, T::LONG, 1, height});
    if (rgb) {
        fields.push_back({258, T::SHORT, 3, fileOffset(bitsPerSampleAt)});
    }
    fields.push_back({259, T::SHORT, 1, shortValue(group4 ? 4 : 1)});
    fields.push_back({262, T::SHORT, 1, shortValue(rgb ? 2 : 0)});
    if (group4) {
        fields.push_back({266, T::SHORT, 1, shortValue(1)});
    }
    fields.push_back({273, T::LONG, 1, fileOffset(stripAt)});
    if (rgb) {
        fields.push_back({277, T::SHORT, 1, shortValue(3)});
    }
    // The one strip holds all rows of the picture, which is why its offset and length are single
    // values.
    fields.push_back({278, T::LONG, 1, height});
    fields.push_back({279, T::LONG, 1, strip.length()});
    fields.push_back({282, T::RATIONAL, 1, fileOffset(xResolutionAt)});
    fields.push_back({283, T::RATIONAL, 1, fileOffset(yResolutionAt)});
    if (group4) {
        fields.push_back({293, T::LONG, 1, 0});
    }
    fields.push_back({296, T::SHORT, 1, shortValue(2)});
    if (group4) {
        fields.push_back({297, T::SHORT, 2, shortValue(1, 0)});
    }

    writeShort(entries);
    for (const TiffField& field : fields) {
        writeShort(field.tag);
        writeShort(static_cast<std::uint16_t>(field.type));
        writeLong(field.count);
        writeLong(field.value);
    }
    writeLong(fileOffset(next));

    static const char zeros[8] = {};
    writeBytes(zeros, static_cast<std::size_t>(dataStart - offset_));
    if (rgb) {
        for (int i = 0; i < 3; ++i) {
            writeShort(8);
        }
        writeBytes(zeros, static_cast<std::size_t>(xResolutionAt - offset_));
    }
    writeLong(resolutionNumerator(hres_, width_, 8.5));
    writeLong(100);
    writeLong(resolutionNumerator(vres_, height_, 11));
    writeLong(100);
    writeBytes(strip.data(), strip.length());
}

void TIFF::writeRaster(const IntArray& pixels) {
    requirePixels();
    start();
    // Packed before the header goes out, as the directory ahead of the pixels needs the strip's
    // length.
    const Bytes strip = RGBpixels(pixels, 0, true);
    writeHeader(8);
    writeDirectory(Kind::rgb, strip, true);
    out_.flush();
    finish();
}

Bytes TIFF::bilevelStrip(const ByteArray& bitmap) const {
    const Bytes rows = BWpixels(bitmap, nullptr, bytesPerRow(), true, 0);
    // The callers choose the directory kind by the same test, so that the declared compression
    // matches these bytes.
    if (compression_ != 4) {
        return rows;
    }
    return Group4Encoder(rows, width_, height_, bytesPerRow()).encode();
}

void TIFF::writeMonochromeBitmap(const ByteArray& bitmap) {
    requirePixels();
    start();
    const Bytes strip = bilevelStrip(bitmap);
    writeHeader(8);
    writeDirectory(compression_ == 4 ? Kind::group4 : Kind::bilevel, strip, true);
    out_.flush();
    finish();
}

void TIFF::writeMonochromeRasters(const Page* pages, Image* const* images, int count) {
    writeMonochromeRasters(pages, images, count, Export::settings());
}

void TIFF::writeMonochromeRasters(const Page* pages, Image* const*, int count,
                                  const DisplaySettings& settings) {
    if (count > 0) {
        requirePixels();
    }
    start();
    writeHeader(8);
    // Each page gets a clear bitmap and is written before the next is drawn, so one page is held
    // at a time. The flag for the last page ends the chain with a next offset of 0.
    for (int i = 0; pages != nullptr && i < count; ++i) {
        ByteArray bitmap = newBitmap();
        drawPage(pages[i], bitmap, bytesPerRow(), settings);
        const Bytes strip = bilevelStrip(bitmap);
        writeDirectory(compression_ == 4 ? Kind::group4 : Kind::bilevel, strip, i == count - 1);
    }
    out_.flush();
    finish();
}

void TIFF::pageToGroup4Tiff(const Page& page) {
    // The setting stays on the object after the call, so it also governs later bilevel output
    // until it is changed.
    compression_ = 4;
    pageToMonochromeRaster(page);
}

void TIFF::pageToGroup4Tiff(const Page& page, Image& image) {
    compression_ = 4;
    pageToMonochromeRaster(page, image);
}

void TIFF::pageToGroup4Tiff(const Page& page, const DisplaySettings& settings) {
    compression_ = 4;
    pageToMonochromeRaster(page, settings);
}

void TIFF::pagesToGroup4Tiff(const Page* pages, Image* const* images, int count) {
    pagesToGroup4Tiff(pages, images, count, Export::settings());
}

void TIFF::pagesToGroup4Tiff(const Page* pages, Image* const* images, int count,
                             const DisplaySettings& settings) {
    compression_ = 4;
    // writeMonochromeRasters has no guard of its own; wrapped here, a stream failure comes out as
    // IOException and the caller's exception mask is restored.
    writeGuarded(out_, [&] { writeMonochromeRasters(pages, images, count, settings); });
}

}  // namespace Lumora
