/*
 * Draws a page into memory and hands the picture to writeRaster or writeMonochromeBitmap. Colour
 * goes through PageDrawer into one 32-bit word per pixel; monochrome goes through
 * MonochromeDrawer, which stamps a round pen along each segment into a bitmap of one bit per
 * pixel. Both use scale to get from ink units to pixels, and both draw nothing if that scale is
 * not finite. RGBpixels and BWpixels repack a finished picture into padded rows, in either
 * vertical order.
 */
#include "export/lumcoreexp/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>

#include "export/lumcoreexp/DisplaySettings.h"
#include "export/lumcoreexp/Export.h"
#include "export/lumcoreexp/PageDrawer.h"
#include "export/lumcoreexp/Streams.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

// Dividing dots per inch by this gives pixels per ink unit: 300 gives about 118.1.
const float Raster::InkDPI = 2.54f;
const float Raster::penWidth = 0.06f;
const float Raster::boldWidth = 2.5f;
const float Raster::italicSlant = 0.5f;
// The leftmost pixel of a byte is its highest bit: pixel 10 of a row is mask 0x20 in byte 1.
const std::uint8_t Raster::bits[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

namespace {

// Tests by division, as the product itself could already have wrapped; the check for zero keeps
// that division valid.
std::size_t checkedProduct(std::size_t a, std::size_t b) {
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) {
        throw std::bad_alloc();
    }
    return a * b;
}

// Bytes holds 32-bit lengths; a larger packing cannot be represented.
std::uint32_t packedLength(std::size_t rowLength, int height) {
    const std::size_t total = checkedProduct(rowLength, static_cast<std::size_t>(height));
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint32_t>(total);
}

// Pixel coordinates from untrusted ink, kept where their sums cannot overflow.
int saturatedPixel(double value) {
    constexpr double limit = 1 << 29;
    // std::clamp would pass NaN through, and converting NaN to int is undefined. Such a coordinate
    // is put far outside the image instead.
    if (std::isnan(value)) {
        return -static_cast<int>(limit);
    }
    return static_cast<int>(std::clamp(value, -limit, limit));
}

// A page of zero width or height has no fit scale (x / 0 or 0 / 0); every
// point would land at infinity or nowhere, and the pen would be infinite.
bool drawable(float sx, float sy) {
    return std::isfinite(sx) && std::isfinite(sy);
}

// Draws each stroke as pen-stamped lines between its consecutive points.
class MonochromeDrawer : public ScribbleSetWalker, public ScribbleWalker {
public:
    MonochromeDrawer(Raster::ByteArray& bitmap, int bytesPerRow, int width, int height, float sx,
                     float sy, const DisplaySettings& settings)
        : settings_(settings),
          bitmap_(bitmap),
          bytesPerRow_(bytesPerRow),
          width_(width),
          height_(height),
          sx_(sx),
          sy_(sy) {
        // radiusFor reads base_, width_ and height_, so they must be set before the pens are made.
        // At 300 dots per inch on both axes base_ is about 2.79, so width 1 gets radius 3 and
        // width 2 gets radius 6.
        base_ = std::min(sx, sy) * Raster::penWidth / Raster::InkDPI;
        basePen_ = Raster::getPen(radiusFor(1.0f));
        baseRadius_ = radiusFor(1.0f);
    }

    void thruScribble(Scribble& scribble) override {
        const Handle<InkDisplayAttribute> look = settings_.getDisplayAttribute(scribble);
        const int r = radiusFor(static_cast<float>(look->getWidth()));
        // Scribbles whose radius equals that of width 1 share basePen_; another radius rebuilds
        // ownPen_. pen_ points at a member of this object and must be set before the walk, which
        // draws as it goes.
        pen_ = r == baseRadius_ ? &basePen_ : &(ownPen_ = Raster::getPen(r));
        scribble.visitScribble(*this);
    }
    void startStroke(std::int32_t) override {
        // Forgetting the last point keeps a line from joining this stroke to the one before.
        havePoint_ = false;
        drewLine_ = false;
    }
    void thruPoint(float x, float y) override {
        const int px = saturatedPixel(static_cast<double>(x * sx_));
        const int py = saturatedPixel(static_cast<double>(y * sy_));
        if (havePoint_) {
            Raster::renderMonochromeLine(bitmap_, bytesPerRow_, width_, height_, lastX_, lastY_, px,
                                         py, *pen_);
            drewLine_ = true;
        }
        lastX_ = px;
        lastY_ = py;
        havePoint_ = true;
    }
    // A stroke of one point (the dot of an i, a full stop) is one pen stamp,
    // as it is in colour.
    void endStroke() override {
        if (havePoint_ && !drewLine_) {
            Raster::renderMonochromeLine(bitmap_, bytesPerRow_, width_, height_, lastX_, lastY_,
                                         lastX_, lastY_, *pen_);
        }
    }

private:
    // The pen radius in pixels, rounded to the nearest whole number. A NaN or negative result
    // gives radius 0, the one-pixel pen. For an image of 100 x 50 the radius stops at 302.
    int radiusFor(float width) const {
        // A pen wider than the whole image already covers all it can reach;
        // the cap keeps a damaged width from sizing a huge table.
        const double limit = 2.0 * (static_cast<double>(width_) + height_) + 2;
        const double r = static_cast<double>(width) * base_ + 0.5;
        if (std::isnan(r) || r < 0) {
            return 0;
        }
        return static_cast<int>(std::min(r, limit));
    }

    const DisplaySettings& settings_;
    Raster::ByteArray& bitmap_;
    int bytesPerRow_, width_, height_;
    float sx_, sy_;
    float base_ = 0;
    int baseRadius_ = 0;
    std::vector<int> basePen_, ownPen_;
    const std::vector<int>* pen_ = &basePen_;
    bool havePoint_ = false;
    bool drewLine_ = false;
    int lastX_ = 0, lastY_ = 0;
};

}  // namespace

Raster::Raster(std::ostream& out, IOListener* listener, int width, int height, bool bgrLayout)
    : Raster(out, listener, width, height, 0, 0, bgrLayout) {}

Raster::Raster(std::ostream& out, int width, int height, bool bgrLayout)
    : Raster(out, nullptr, width, height, 0, 0, bgrLayout) {}

Raster::Raster(std::ostream& out, int width, int height, int hres, int vres, bool bgrLayout)
    : Raster(out, nullptr, width, height, hres, vres, bgrLayout) {}

// A zero for either resolution makes scale fit the page to the image; the shorter constructors
// pass zeros for that.
Raster::Raster(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres,
               bool bgrLayout)
    : out_(out),
      listener_(listener),
      width_(width),
      height_(height),
      hres_(hres),
      vres_(vres),
      bgrLayout_(bgrLayout) {
    requireWritable(out_);
}

Raster::~Raster() = default;

// A picture without area counts as zero pixels, so its canvas comes out empty and a negative side
// is not cast to a huge size_t.
std::size_t Raster::pixelCount() const {
    if (width_ <= 0 || height_ <= 0) {
        return 0;
    }
    return checkedProduct(static_cast<std::size_t>(width_), static_cast<std::size_t>(height_));
}

// One bit per pixel, rounded up to whole bytes: width 8 takes 1 byte and width 9 takes 2.
int Raster::bytesPerRow() const {
    // Written so that a width near INT_MAX (a saturated page size) cannot overflow.
    return width_ <= 0 ? 0 : (width_ - 1) / 8 + 1;
}

Raster::IntArray Raster::newCanvas() const {
    IntArray canvas;
    const std::size_t count = pixelCount();
    if (count > canvas.words.max_size()) {
        throw std::bad_alloc();
    }
    // All ones is white in either colour order, so bgrLayout_ plays no part here.
    canvas.words.assign(count, 0xFFFFFFFFu);
    return canvas;
}

Raster::ByteArray Raster::newBitmap() const {
    ByteArray bitmap;
    if (height_ <= 0) {
        return bitmap;
    }
    const std::size_t count =
        checkedProduct(static_cast<std::size_t>(bytesPerRow()), static_cast<std::size_t>(height_));
    if (count > bitmap.bytes.max_size()) {
        throw std::bad_alloc();
    }
    // A clear bit is paper; stampPen sets bits where ink falls.
    bitmap.bytes.assign(count, 0);
    return bitmap;
}

// The size is checked ahead of writeGuarded, so a short buffer throws before writeRaster can put
// out a partial file.
void Raster::writePixels(const IntArray& pixels) {
    if (pixels.words.size() < pixelCount()) {
        throw Exception("pixel buffer smaller than the image");
    }
    writeGuarded(out_, [&] { writeRaster(pixels); });
}

void Raster::writeBitmap(const ByteArray& bitmap) {
    const std::size_t needed =
        height_ <= 0 ? 0
                     : static_cast<std::size_t>(bytesPerRow()) * static_cast<std::size_t>(height_);
    if (bitmap.bytes.size() < needed) {
        throw Exception("bitmap smaller than the image");
    }
    writeGuarded(out_, [&] { writeMonochromeBitmap(bitmap); });
}

// Sends the low byte of each word first. Words drawn with bgrLayout_ hold red there and come out
// as red, green, blue; the others come out as blue, green, red. Each row ends in pad zero bytes,
// so 5 pixels with a pad of 1 take 16 bytes. Without topDown the last picture row is written
// first. pixels must hold the full picture, as its size is not checked here.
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
        for (int i = 0; i < pad; ++i) {
            *to++ = 0;
        }
        progress(row + 1);
    }
    return result;
}

// Copies rows of rowBytes bytes unchanged, so rowBytes has to be the row length the bitmap was
// made with. The Image argument is not used.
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

void Raster::writeMonochromeRaster(const Page& page, Image*) {
    writeMonochromePage(page, Export::settings());
}

// Does not guard the stream itself; the pageToMonochromeRaster forms wrap the call in
// writeGuarded.
void Raster::writeMonochromePage(const Page& page, const DisplaySettings& settings) {
    ByteArray bitmap = newBitmap();
    drawPage(page, bitmap, bytesPerRow(), settings);
    writeMonochromeBitmap(bitmap);
}

// Called for its exception alone, as the length is thrown away. At 40000 x 40000 the product is
// 120003 * 40000 = 4800120000, above the 32-bit limit, so std::bad_alloc is thrown.
void Raster::checkColourSize() const {
    // Three bytes a pixel and at most three pad bytes a row.
    packedLength(static_cast<std::size_t>(width_ > 0 ? width_ : 0) * 3 + 3,
                 height_ > 0 ? height_ : 0);
}

void Raster::pageToRaster(const Page& page) {
    pageToRaster(page, Export::settings());
}

void Raster::writeColourPage(const Page& page, const DisplaySettings& settings) {
    IntArray pixels = newCanvas();
    drawPage(page, pixels, settings);
    writeRaster(pixels);
}

void Raster::pageToRaster(const Page& page, const DisplaySettings& settings) {
    writeGuarded(out_, [&] {
        // Checked first, so that an image too large to pack fails before its canvas is allocated
        // and drawn.
        checkColourSize();
        writeColourPage(page, settings);
    });
}

// No picture is read into an Image, so these draw on a white canvas as the
// plain forms do.
void Raster::pageToRaster(const Page& page, Image&) {
    pageToRaster(page);
}

void Raster::pageToMonochromeRaster(const Page& page) {
    writeGuarded(out_, [&] { writeMonochromeRaster(page, nullptr); });
}

void Raster::pageToMonochromeRaster(const Page& page, Image&) {
    pageToMonochromeRaster(page);
}

void Raster::pageToMonochromeRaster(const Page& page, const DisplaySettings& settings) {
    writeGuarded(out_, [&] { writeMonochromePage(page, settings); });
}

std::pair<float, float> Raster::scale(const Page& page) const {
    // Both resolutions must be nonzero to be used, and the two axes may then differ. Otherwise the
    // smaller ratio fits the whole page in and keeps its proportions: 200 x 100 pixels for a page
    // of 20 x 20 units gives min(10, 5) = 5.
    if (hres_ != 0 && vres_ != 0) {
        return {static_cast<float>(hres_) / InkDPI, static_cast<float>(vres_) / InkDPI};
    }
    const PageSize size = page.getPageSize();
    const float s = std::min(static_cast<float>(width_) / size.width(),
                             static_cast<float>(height_) / size.height());
    return {s, s};
}

void Raster::drawPage(const Page& page, IntArray& pixels) const {
    drawPage(page, pixels, Export::settings());
}

void Raster::drawPage(const Page& page, ByteArray& bitmap, int rowBytes) const {
    drawPage(page, bitmap, rowBytes, Export::settings());
}

void Raster::drawPage(const Page& page, IntArray& pixels, const DisplaySettings& settings) const {
    if (width_ <= 0 || height_ <= 0) {
        return;
    }
    const auto [sx, sy] = scale(page);
    if (!drawable(sx, sy)) {
        return;
    }
    PageDrawer drawer(pixels, sx, sy, width_, bgrLayout_, settings);
    Page walked(page);
    walked.visitScribbleSet(drawer);
}

void Raster::drawBand(const Page& page, IntArray& band, int firstRow,
                      const DisplaySettings& settings) const {
    if (width_ <= 0 || height_ <= 0) {
        return;
    }
    // The scale comes from the full picture's size, not the band's, so ink that crosses from one
    // band to the next lines up.
    const auto [sx, sy] = scale(page);
    if (!drawable(sx, sy)) {
        return;
    }
    PageDrawer drawer(band, sx, sy, width_, bgrLayout_, settings, firstRow);
    Page walked(page);
    walked.visitScribbleSet(drawer);
}

void Raster::drawPage(const Page& page, ByteArray& bitmap, int rowBytes,
                      const DisplaySettings& settings) const {
    if (width_ <= 0 || height_ <= 0) {
        return;
    }
    const auto [sx, sy] = scale(page);
    if (!drawable(sx, sy)) {
        return;
    }
    MonochromeDrawer drawer(bitmap, rowBytes, width_, height_, sx, sy, settings);
    Page walked(page);
    walked.visitScribbleSet(drawer);
}

// Entry j is the pen's half width in the rows j above and below its centre, found with the
// midpoint circle method. One step serves two octants, hence the entries at x and at y, and max
// keeps the widest run where steps meet on a row. Radius 3 gives 3, 3, 2, 1. The table has r + 1
// entries, from which the drawing code reads the radius back.
std::vector<int> Raster::getPen(int r) {
    if (r < 0) {
        r = 0;
    }
    std::vector<int> pen(static_cast<std::size_t>(r) + 1, 0);
    pen[0] = r;
    int x = 0, y = r, d = 1 - r;
    while (y > x) {
        ++x;
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        pen[x] = std::max(pen[x], y);
        pen[y] = std::max(pen[y], x);
    }
    return pen;
}

namespace {

void stampPen(Raster::ByteArray& bitmap, int rowBytes, int width, int height, std::int64_t x,
              std::int64_t y, const std::vector<int>& pen) {
    const std::int64_t r = static_cast<std::int64_t>(pen.size()) - 1;
    auto setRow = [&](std::int64_t row, std::int64_t first, std::int64_t last) {
        if (row < 0 || row >= height) {
            return;
        }
        // Both ends are clipped to the row, so a run wholly outside leaves first beyond last and
        // the loop does nothing.
        first = std::max<std::int64_t>(first, 0);
        last = std::min<std::int64_t>(last, width - 1);
        std::uint8_t* line = bitmap.bytes.data() + static_cast<std::size_t>(row) * rowBytes;
        for (std::int64_t i = first; i <= last; ++i) {
            line[i / 8] |= Raster::bits[i % 8];
        }
    };
    if (r == 0) {  // a radius-0 pen sets its one pixel
        setRow(y, x, x);
        return;
    }
    // Runs go from x - pen[j] to x + pen[j] - 1, an even number of pixels: the pen 3, 3, 2, 1 sets
    // 6, 6, 4 and 2 pixels in the rows at distance 0 to 3. An entry of 0 sets none.
    setRow(y, x - pen[0], x + pen[0] - 1);
    // Rows beyond the bitmap are skipped without walking them.
    const std::int64_t jEnd =
        std::min<std::int64_t>(r, std::max<std::int64_t>(y, height - 1 - y) + 1);
    for (std::int64_t j = 1; j <= jEnd; ++j) {
        setRow(y + j, x - pen[j], x + pen[j] - 1);
        setRow(y - j, x - pen[j], x + pen[j] - 1);
    }
}

}  // namespace

// Stamps the pen at each step along the longer axis, so neighbouring stamps are at most one pixel
// apart on either axis. pen must hold at least one entry, as its size gives the radius.
void Raster::renderMonochromeLine(ByteArray& bitmap, int rowBytes, int width, int height, int x0,
                                  int y0, int x1, int y1, const std::vector<int>& pen) {
    // Widened before subtracting, since the difference of two int values need not fit in an int.
    const std::int64_t dx = std::int64_t{x1} - x0, dy = std::int64_t{y1} - y0;
    const bool yMajor = std::abs(dy) > std::abs(dx);
    const std::int64_t major = yMajor ? std::abs(dy) : std::abs(dx);
    const std::int64_t minor = yMajor ? std::abs(dx) : std::abs(dy);
    const std::int64_t majorStep = (yMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t minorStep = (yMajor ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t majorStart = yMajor ? y0 : x0, minorStart = yMajor ? x0 : y0;
    const std::int64_t r = static_cast<std::int64_t>(pen.size()) - 1;
    const std::int64_t majorLimit = (yMajor ? height : width) + r;
    // Only the steps whose stamp can reach the bitmap along the major axis
    // are walked; the minor coordinate of step k is Bresenham's, in closed form.
    std::int64_t kFrom = 0, kTo = major;
    // Both directions solve for the same span of the major axis, from -r - 1 to majorLimit. A line
    // that misses the span ends with kFrom above kTo and draws nothing.
    if (majorStep > 0) {
        kFrom = std::max(kFrom, -r - 1 - majorStart);
        kTo = std::min(kTo, majorLimit - majorStart);
    } else {
        kFrom = std::max(kFrom, majorStart - majorLimit);
        kTo = std::min(kTo, majorStart + r + 1);
    }
    for (std::int64_t k = kFrom; k <= kTo; ++k) {
        const std::int64_t along = majorStart + k * majorStep;
        // Rounds k * minor / major to the nearest whole step: from (0, 0) to (4, 2), steps 0 to 4
        // give y 0, 1, 1, 2, 2. Ends within 2^29 of zero, as saturatedPixel leaves them, keep 2 *
        // k * minor within 2^61. A line of no length has major 0: it skips the division and stamps
        // once, which is how endStroke draws a dot.
        const std::int64_t across =
            major == 0 ? minorStart
                       : minorStart + minorStep * ((2 * k * minor + major) / (2 * major));
        if (yMajor) {
            stampPen(bitmap, rowBytes, width, height, across, along, pen);
        } else {
            stampPen(bitmap, rowBytes, width, height, along, across, pen);
        }
    }
}

void Raster::requirePixels() const {
    if (width_ <= 0 || height_ <= 0) {
        throw Exception("an image must be at least one pixel wide and high");
    }
}

// The shifts put the low byte first whatever the machine's own byte order: 0x01020304 is written
// as 04 03 02 01.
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
    if (listener_) {
        listener_->start();
    }
}

// Rows count against height_: the packing loops pass 1 after the first row and height_ after the
// last. A null listener_ means no reports.
void Raster::progress(int current) const {
    if (listener_) {
        listener_->progress(IOProgress(height_, current));
    }
}

void Raster::finish() const {
    if (listener_) {
        listener_->finish();
    }
}

}  // namespace Lumora
