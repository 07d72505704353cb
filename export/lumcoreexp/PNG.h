#pragma once

#include "export/lumcoreexp/Raster.h"

namespace Lumora {

// 8-bit PNG files without interlacing: RGB in colour, greyscale in monochrome
// (ink 0, paper 255). Only the IHDR, IDAT and IEND chunks are written. Any
// libpng error or warning becomes a Lumora::Exception with libpng's text.
class PNG : public Raster {
public:
    PNG(std::ostream& out, IOListener* listener, int width, int height);
    PNG(std::ostream& out, int width, int height);
    PNG(std::ostream& out, IOListener* listener, int width, int height, int hres, int vres);
    PNG(std::ostream& out, int width, int height, int hres, int vres);
    PNG(const PNG&) = default;
    ~PNG() override;

    void writeRaster(const IntArray& pixels) override;
    void writeMonochromeBitmap(const ByteArray& bitmap) override;

protected:
    void checkColourSize() const override;

private:
    template <class FillRow>
    void encode(bool colour, FillRow fillRow);
};

}  // namespace Lumora
