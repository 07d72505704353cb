#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

#include "lumcore/base/Bytes.h"

namespace Lumora {

class DisplaySettings;
class IOListener;
class Image;
class Page;

// Base of the picture writers: holds the target stream and image size, packs
// pixel rows for the formats and reports progress per row. The caller's stream
// is left open, with the exception mask the caller gave it; a write failure
// comes out of the page and pixel operations as IOException with the system's
// reason.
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
    // Renders the page into a 1-bit bitmap and writes it. The image is not
    // used: no background picture format is read yet.
    virtual void writeMonochromeRaster(const Page& page, Image* image);

    // Render the page and write it; stream failures become IOException, any
    // other exception passes through. The forms without settings draw with
    // the process-wide ones (Export::settings()).
    void pageToRaster(const Page& page);
    void pageToRaster(const Page& page, Image& image);
    void pageToRaster(const Page& page, const DisplaySettings& settings);
    void pageToMonochromeRaster(const Page& page);
    void pageToMonochromeRaster(const Page& page, Image& image);
    void pageToMonochromeRaster(const Page& page, const DisplaySettings& settings);

    // Draw the page in its export colours (anti-aliased) or in black.
    void drawPage(const Page& page, IntArray& pixels) const;
    void drawPage(const Page& page, ByteArray& bitmap, int bytesPerRow) const;
    void drawPage(const Page& page, IntArray& pixels, const DisplaySettings& settings) const;
    void drawPage(const Page& page, ByteArray& bitmap, int bytesPerRow,
                  const DisplaySettings& settings) const;
    // Draws rows firstRow onwards of the colour picture into a white canvas
    // of whole rows; they come out as in the whole picture.
    void drawBand(const Page& page, IntArray& band, int firstRow,
                  const DisplaySettings& settings) const;

    // Pixels per centimetre: the resolutions when both are given, else the
    // scale that fits the page into the image from its top left corner.
    std::pair<float, float> scale(const Page& page) const;

    // Half-widths of a round pen of radius r, row by row from its centre.
    static std::vector<int> getPen(int r);
    // A pen-stamped line, both ends included; pixels off the bitmap are skipped.
    static void renderMonochromeLine(ByteArray& bitmap, int bytesPerRow, int width, int height,
                                     int x0, int y0, int x1, int y1, const std::vector<int>& pen);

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

    // Throws when the format cannot hold a colour picture of this size, so
    // that no canvas is drawn for a picture that could never be written. By
    // default the packed rows must fit in 32 bits.
    virtual void checkColourSize() const;

    // Renders the page into a 1-bit bitmap with the given settings and writes it.
    void writeMonochromePage(const Page& page, const DisplaySettings& settings);
    // Renders the page in colour and writes it; by default on a canvas of the
    // whole picture. Writers that encode row by row may draw it in bands.
    virtual void writeColourPage(const Page& page, const DisplaySettings& settings);

    // Throws Lumora::Exception for an image without pixels (a width or height
    // below 1), which no reader opens, before anything is written.
    void requirePixels() const;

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
