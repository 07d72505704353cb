#include "export/lumcoreexp/Raster.h"

#include <cstring>
#include <limits>
#include <new>
#include <ostream>

#include "lumcore/base/Exception.h"
#include "lumcore/io/IOProgress.h"

namespace Lumora {

const float Raster::InkDPI = 2.54f;
const float Raster::penWidth = 0.06f;
const float Raster::boldWidth = 2.5f;
const float Raster::italicSlant = 0.5f;
const std::uint8_t Raster::bits[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

namespace {

// Makes later stream failures throw, and reports a stream that is already
// unusable at once, as the writers would otherwise fail half-way.
void armStream(std::ostream& out) {
    try {
        out.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    } catch (const std::ios_base::failure& failure) {
        throw IOException(failure.what());
    }
}

std::size_t checkedProduct(std::size_t a, std::size_t b) {
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
        throw std::bad_alloc();
    return a * b;
}

// Bytes holds 32-bit lengths; a larger packing cannot be represented.
std::uint32_t packedLength(std::size_t rowLength, int height) {
    const std::size_t total = checkedProduct(rowLength, static_cast<std::size_t>(height));
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    return static_cast<std::uint32_t>(total);
}

}  // namespace

Raster::Raster(std::ostream& out, IOListener* listener, int width, int height, bool bgrLayout)
    : Raster(out, listener, width, height, 0, 0, bgrLayout) {}

Raster::Raster(std::ostream& out, int width, int height, bool bgrLayout)
    : Raster(out, nullptr, width, height, 0, 0, bgrLayout) {}

Raster::Raster(std::ostream& out, int width, int height, int hres, int vres, bool bgrLayout)
    : Raster(out, nullptr, width, height, hres, vres, bgrLayout) {}

Raster::Raster(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres,
               bool bgrLayout)
    : out_(out),
      listener_(listener),
      width_(width),
      height_(height),
      hres_(hres),
      vres_(vres),
      bgrLayout_(bgrLayout) {
    armStream(out_);
}

Raster::~Raster() = default;

std::size_t Raster::pixelCount() const {
    if (width_ <= 0 || height_ <= 0)
        return 0;
    return checkedProduct(static_cast<std::size_t>(width_), static_cast<std::size_t>(height_));
}

int Raster::bytesPerRow() const {
    return width_ <= 0 ? 0 : (width_ + 7) / 8;
}

Raster::IntArray Raster::newCanvas() const {
    IntArray canvas;
    const std::size_t count = pixelCount();
    if (count > canvas.words.max_size())
        throw std::bad_alloc();
    canvas.words.assign(count, 0xFFFFFFFFu);
    return canvas;
}

Raster::ByteArray Raster::newBitmap() const {
    ByteArray bitmap;
    if (height_ <= 0)
        return bitmap;
    const std::size_t count =
        checkedProduct(static_cast<std::size_t>(bytesPerRow()), static_cast<std::size_t>(height_));
    if (count > bitmap.bytes.max_size())
        throw std::bad_alloc();
    bitmap.bytes.assign(count, 0);
    return bitmap;
}

void Raster::writePixels(const IntArray& pixels) {
    if (pixels.words.size() < pixelCount())
        throw Exception("pixel buffer smaller than the image");
    try {
        writeRaster(pixels);
    } catch (const std::ios_base::failure& failure) {
        throw IOException(failure.what());
    }
}

void Raster::writeBitmap(const ByteArray& bitmap) {
    const std::size_t needed =
        height_ <= 0 ? 0
                     : static_cast<std::size_t>(bytesPerRow()) * static_cast<std::size_t>(height_);
    if (bitmap.bytes.size() < needed)
        throw Exception("bitmap smaller than the image");
    try {
        writeMonochromeBitmap(bitmap);
    } catch (const std::ios_base::failure& failure) {
        throw IOException(failure.what());
    }
}

Bytes Raster::RGBpixels(const IntArray& pixels, int pad, bool topDown) const {
    const int w = width_ > 0 ? width_ : 0;
    const int h = height_ > 0 ? height_ : 0;
    const std::size_t rowLength = static_cast<std::size_t>(w) * 3 + static_cast<std::size_t>(pad);
    Bytes result(packedLength(rowLength, h));
    auto* to = reinterpret_cast<std::uint8_t*>(result.data());
    for (int row = 0; row < h; ++row) {
        const int source = topDown ? row : h - 1 - row;
        const std::uint32_t* from = pixels.words.data() + static_cast<std::size_t>(source) * w;
        for (int x = 0; x < w; ++x) {
            *to++ = static_cast<std::uint8_t>(from[x]);
            *to++ = static_cast<std::uint8_t>(from[x] >> 8);
            *to++ = static_cast<std::uint8_t>(from[x] >> 16);
        }
        for (int i = 0; i < pad; ++i)
            *to++ = 0;
        progress(row + 1);
    }
    return result;
}

Bytes Raster::BWpixels(const ByteArray& bitmap, const Image*, int rowBytes, bool topDown,
                       int pad) const {
    const int h = height_ > 0 ? height_ : 0;
    const std::size_t rowLength =
        static_cast<std::size_t>(rowBytes) + static_cast<std::size_t>(pad);
    Bytes result(packedLength(rowLength, h));
    auto* to = reinterpret_cast<std::uint8_t*>(result.data());
    for (int row = 0; row < h; ++row) {
        const int source = topDown ? row : h - 1 - row;
        std::memcpy(to, bitmap.bytes.data() + static_cast<std::size_t>(source) * rowBytes,
                    static_cast<std::size_t>(rowBytes));
        to += rowLength;  // the pad bytes are already zero
        progress(row + 1);
    }
    return result;
}

void Raster::writeSwappedInt(int value) {
    const auto v = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    out_.write(bytes, 4);
}

void Raster::writeSwappedShort(short value) {
    const auto v = static_cast<std::uint16_t>(value);
    const char bytes[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out_.write(bytes, 2);
}

void Raster::start() const {
    if (listener_)
        listener_->start();
}

void Raster::progress(int current) const {
    if (listener_)
        listener_->progress(IOProgress(height_, current));
}

void Raster::finish() const {
    if (listener_)
        listener_->finish();
}

}  // namespace Lumora
