/*
 * Writes an image as an uncompressed Windows bitmap, either in 24-bit colour or with one bit a
 * pixel. Both writers call requirePixels and start, convert all the rows in memory, write the
 * header and then the rows, and end with finish. The rows are converted before the header is
 * written because the header states their total length.
 */
#include "export/lumcoreexp/BMP.h"

#include <cmath>
#include <ostream>

namespace Lumora {

namespace {

// The outer remainder turns a pad of 4 into 0. A colour row of 850 pixels has 2550 bytes, 2550 % 4
// is 2, and so 2 bytes are added.
int padFor(int rowLength) {
    return (4 - rowLength % 4) % 4;
}

// A resolution the writer was given, as the TIFF writer states it; without
// one the image is taken to span a letter page, whatever its real size.
int pixelsPerMetre(int dotsPerInch, int pixels, double inches) {
    if (dotsPerInch != 0) {
        return static_cast<int>(std::lround(dotsPerInch * 100 / Raster::InkDPI));
    }
    return static_cast<int>(pixels * 100 / (inches * Raster::InkDPI));
}

}  // namespace

BMP::BMP(std::ostream& out, IOListener* listener, int width, int height)
    : Raster(out, listener, width, height, false) {}

BMP::BMP(std::ostream& out, int width, int height) : Raster(out, width, height, false) {}

BMP::BMP(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres)
    : Raster(out, listener, width, height, hres, vres, false) {}

BMP::BMP(std::ostream& out, int width, int height, int hres, int vres)
    : Raster(out, width, height, hres, vres, false) {}

BMP::~BMP() = default;

// headerSize is also the offset of the pixel data: 14 + 40 = 54 bytes, or 62 with the palette.
void BMP::writeHeader(int headerSize, int bitsPerPixel, int imageSize, int colours) {
    out_.write("BM", 2);
    writeSwappedInt(headerSize + imageSize);
    writeSwappedInt(0);
    writeSwappedInt(headerSize);
    writeSwappedInt(40);
    writeSwappedInt(width_);
    writeSwappedInt(height_);
    writeSwappedShort(1);
    writeSwappedShort(static_cast<short>(bitsPerPixel));
    writeSwappedInt(0);
    writeSwappedInt(imageSize);
    writeSwappedInt(pixelsPerMetre(hres_, width_, 8.5));
    writeSwappedInt(pixelsPerMetre(vres_, height_, 11));
    writeSwappedInt(colours);
    writeSwappedInt(colours);
}

void BMP::writeRaster(const IntArray& pixels) {
    requirePixels();
    start();
    const int rowLength = 3 * width_;
    const int pad = padFor(rowLength);
    const Bytes rows = RGBpixels(pixels, pad, false);
    writeHeader(54, 24, static_cast<int>(rows.length()), 0);
    out_.write(rows.data(), rows.length());
    finish();
}

void BMP::writeMonochromeBitmap(const ByteArray& bitmap) {
    requirePixels();
    start();
    const int rowLength = bytesPerRow();
    const int pad = padFor(rowLength);
    const Bytes rows = BWpixels(bitmap, nullptr, rowLength, false, pad);
    writeHeader(62, 1, static_cast<int>(rows.length()), 2);
    // Four bytes an entry: bit 0 is white and bit 1 is black.
    static const char palette[8] = {'\xFF', '\xFF', '\xFF', '\xFF', 0, 0, 0, 0};
    out_.write(palette, sizeof palette);
    out_.write(rows.data(), rows.length());
    finish();
}

}  // namespace Lumora
