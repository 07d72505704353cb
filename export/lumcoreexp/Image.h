#pragma once

#include <cstdint>
#include <string_view>

namespace Lumora {

// A background picture for the raster writers. No picture format is read yet,
// so an image is always empty and the writers draw on their own canvas.
class Image {
public:
    explicit Image(std::string_view fileName);
    virtual ~Image();

    int getWidth() const { return 0; }
    int getHeight() const { return 0; }
    std::uint32_t* getPixels() const { return nullptr; }
};

}  // namespace Lumora
