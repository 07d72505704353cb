#include "export/lumcoreexp/BMP.h"

#include <ostream>

namespace Lumora {

namespace {

int padFor(int rowLength) {
    return (4 - rowLength % 4) % 4;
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
    // The resolution fields assume the image spans a letter page, whatever
    // its real size; readers only use them as a hint.
    writeSwappedInt(static_cast<int>(width_ * 100 / (8.5 * InkDPI)));
    writeSwappedInt(static_cast<int>(height_ * 100 / (11 * InkDPI)));
    writeSwappedInt(colours);
    writeSwappedInt(colours);
}

void BMP::writeRaster(const IntArray& pixels) {
    start();
    const int rowLength = 3 * width_;
    const int pad = padFor(rowLength);
    const Bytes rows = RGBpixels(pixels, pad, false);
    writeHeader(54, 24, static_cast<int>(rows.length()), 0);
    out_.write(rows.data(), rows.length());
    finish();
}

void BMP::writeMonochromeBitmap(const ByteArray& bitmap) {
    start();
    const int rowLength = bytesPerRow();
    const int pad = padFor(rowLength);
    const Bytes rows = BWpixels(bitmap, nullptr, rowLength, false, pad);
    writeHeader(62, 1, static_cast<int>(rows.length()), 2);
    static const char palette[8] = {'\xFF', '\xFF', '\xFF', '\xFF', 0, 0, 0, 0};
    out_.write(palette, sizeof palette);
    out_.write(rows.data(), rows.length());
    finish();
}

}  // namespace Lumora
