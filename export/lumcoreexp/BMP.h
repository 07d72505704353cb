#pragma once

#include "export/lumcoreexp/Raster.h"

namespace Lumora {

// Windows bitmap files: 24-bit colour, or 1 bit per pixel with a white/black
// palette. Rows are written bottom-up and padded to four bytes.
class BMP : public Raster {
public:
    BMP(std::ostream& out, IOListener* listener, int width, int height);
    BMP(std::ostream& out, int width, int height);
    BMP(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres);
    BMP(std::ostream& out, int width, int height, int hres, int vres);
    BMP(const BMP&) = default;
    ~BMP() override;

    void writeRaster(const IntArray& pixels) override;
    void writeMonochromeBitmap(const ByteArray& bitmap) override;

private:
    void writeHeader(int headerSize, int bitsPerPixel, int imageSize, int colours);
};

}  // namespace Lumora
