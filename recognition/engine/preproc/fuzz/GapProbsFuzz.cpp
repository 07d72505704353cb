// Gap models come from data folders: any bytes must give a status, never a
// read past the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/engine/preproc/PreProc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's length, so a read past it is caught.
    std::vector<uint8_t> image(data, data + size);
    CVOpenStruct settings{};
    settings.gapModel =
        ModelBlock{image.empty() ? nullptr : image.data(), static_cast<uint32_t>(image.size())};
    PreProcOpen(nullptr, &settings);
    return 0;
}
