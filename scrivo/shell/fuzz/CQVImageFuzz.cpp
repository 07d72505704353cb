// Reads arbitrary bytes as an image blob. Whatever the data, Read answers true
// or false and a blob it accepts turns into a bitmap of its announced size:
// never a crash, a hang or an allocation beyond the blob's own bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "scrivo/shell/CQVImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CQVImage image;
    if (!image.Read(in)) {
        if (image.size() != 0) {
            std::abort();  // a refused blob leaves the image as it was
        }
        return 0;
    }
    const QImage bitmap = image.CreateBitmap();
    if (bitmap.width() != image.width() || bitmap.height() != image.height()) {
        std::abort();
    }
    return 0;
}
