#pragma once

#include "export/lumcoreexp/Raster.h"

struct jpeg_compress_struct;

namespace Lumora {

// Baseline JPEG files at quality 100: three RGB components in colour, one grey
// component in monochrome (ink 0x00, paper 0xFF).
class JPEG : public Raster {
public:
    JPEG(std::ostream& out, IOListener* listener, int width, int height);
    JPEG(std::ostream& out, int width, int height);
    JPEG(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres);
    JPEG(std::ostream& out, int width, int height, int hres, int vres);
    JPEG(const JPEG&) = default;
    ~JPEG() override;

    void writeRaster(const IntArray& pixels) override;
    void writeMonochromeBitmap(const ByteArray& bitmap) override;

protected:
    void checkColourSize() const override;
    // Draws the page a band of rows at a time, so that memory stays far
    // below the whole picture's.
    void writeColourPage(const Page& page, const DisplaySettings& settings) override;

private:
    template <class FillRow>
    void compress(int components, FillRow fillRow);
};

// Sends a compressor's output to `out` through a 4096-byte buffer; reuses the
// destination already installed on the compressor. A failing stream surfaces
// through the compressor's error manager as a file-write error.
void jpeg_ostream_dest(jpeg_compress_struct* cinfo, std::ostream* out);

}  // namespace Lumora
