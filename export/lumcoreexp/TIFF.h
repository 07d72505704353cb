#pragma once

#include <cstdint>

#include "export/lumcoreexp/Raster.h"

namespace Lumora {

class Page;

// Big-endian TIFF files with one strip per page: uncompressed RGB, uncompressed
// 1-bit, or 1-bit coded as CCITT Group 4, for one page or several pages
// chained in one file. Without a resolution the image is taken to span a US
// Letter page. Every writing operation flushes the stream at its end.
class TIFF : public Raster {
public:
    TIFF(std::ostream& out, IOListener* listener, int width, int height);
    TIFF(std::ostream& out, int width, int height);
    TIFF(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres);
    TIFF(std::ostream& out, int width, int height, int hres, int vres);
    TIFF(const TIFF&) = default;
    ~TIFF() override;

    void writeRaster(const IntArray& pixels) override;
    // Uncompressed or Group 4, whichever the writer was last set to.
    void writeMonochromeBitmap(const ByteArray& bitmap) override;

    // Switch the writer to Group 4 for good, then write the page(s). Stream
    // failures become IOException; what was written before stays. The forms
    // without settings draw with the process-wide ones.
    void pageToGroup4Tiff(const Page& page);
    void pageToGroup4Tiff(const Page& page, Image& image);
    void pageToGroup4Tiff(const Page& page, const DisplaySettings& settings);
    // `images` may be null; every page is drawn on this writer's canvas.
    void pagesToGroup4Tiff(const Page* pages, Image* const* images, int count);
    void pagesToGroup4Tiff(const Page* pages, Image* const* images, int count,
                           const DisplaySettings& settings);

    // The header, then each page's directory and strip in order.
    void writeMonochromeRasters(const Page* pages, Image* const* images, int count);
    void writeMonochromeRasters(const Page* pages, Image* const* images, int count,
                                const DisplaySettings& settings);
    // "MM", 42 and the offset of the first directory.
    void writeHeader(std::uint32_t firstDirectory);

    // 1 (none) or 4 (Group 4).
    short compression() const { return compression_; }

private:
    enum class Kind { rgb, bilevel, group4 };

    // Writes one directory at the current offset and its strip behind it.
    void writeDirectory(Kind kind, const Bytes& strip, bool last);
    Bytes bilevelStrip(const ByteArray& bitmap) const;
    void writeLong(std::uint32_t value);
    void writeShort(std::uint16_t value);
    void writeBytes(const char* data, std::size_t length);

    short compression_ = 1;
    std::uint64_t offset_ = 0;  // bytes written since the header's first byte
};

}  // namespace Lumora
