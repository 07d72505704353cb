#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "lumcore/base/Bytes.h"

namespace Lumora {

class IOListener;
class Image;

// Base of the picture writers: holds the target stream and image size, packs
// pixel rows for the formats and reports progress per row. The caller's stream
// is left open and keeps the exception mask set here.
class Raster {
public:
    // One 32-bit word per pixel, rows of `width` words, top row first. With
    // the layout flag false: red 16-23, green 8-15, blue 0-7; true swaps red
    // and blue. Untouched pixels are 0xFFFFFFFF.
    struct IntArray {
        std::vector<std::uint32_t> words;
    };
    // One bit per pixel (1 = ink), leftmost pixel in the high bit, rows of
    // ceil(width / 8) bytes with no padding, top row first.
    struct ByteArray {
        std::vector<std::uint8_t> bytes;
    };

    static const float InkDPI;
    static const float penWidth;
    static const float boldWidth;
    static const float italicSlant;
    static const std::uint8_t bits[8];

    Raster(const Raster&) = default;
    Raster& operator=(const Raster&) = delete;
    virtual ~Raster();

    virtual void writeRaster(const IntArray& pixels) = 0;

    // Writes a 1-bit picture given as a bitmap of this writer's size.
    virtual void writeMonochromeBitmap(const ByteArray& bitmap) = 0;

    // The in-memory entry points: write the given pixels, turning stream
    // failures into IOException. A buffer smaller than width x height throws
    // Lumora::Exception before anything is written.
    void writePixels(const IntArray& pixels);
    void writeBitmap(const ByteArray& bitmap);

    // A white canvas and a clear bitmap of this writer's size. Zero or negative
    // sizes give an empty buffer; a size beyond memory throws std::bad_alloc.
    IntArray newCanvas() const;
    ByteArray newBitmap() const;

    Bytes RGBpixels(const IntArray& pixels, int pad, bool topDown) const;
    Bytes BWpixels(const ByteArray& bitmap, const Image* image, int bytesPerRow, bool topDown,
                   int pad) const;

    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const;

protected:
    Raster(std::ostream& out, IOListener* listener, int width, int height, bool bgrLayout);
    Raster(std::ostream& out, int width, int height, bool bgrLayout);
    Raster(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres,
           bool bgrLayout);
    Raster(std::ostream& out, int width, int height, int hres, int vres, bool bgrLayout);

    void writeSwappedInt(int value);
    void writeSwappedShort(short value);

    void start() const;
    void progress(int current) const;
    void finish() const;

    std::ostream& out_;
    IOListener* listener_;
    int width_;
    int height_;
    int hres_;
    int vres_;
    bool bgrLayout_;

private:
    std::size_t pixelCount() const;
};

}  // namespace Lumora
