// RTF to plain text over any bytes and any output size: the text stays
// terminated inside the buffer, and the conversion never reads past the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "almanor/almapi32/almapi32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first two bytes give the output's size, 0 to 65535.
    const uint32_t outSize = static_cast<uint32_t>(data[0]) << 8 | data[1];
    const size_t length = size - 2;
    // Exact-size copies, so that any read or write past either end is caught.
    auto in = std::make_unique<char[]>(length == 0 ? 1 : length);
    std::memcpy(in.get(), data + 2, length);
    auto out = std::make_unique<char[]>(outSize == 0 ? 1 : outSize);
    int32_t cutoff = -1;
    AlmAPIRTF2Plain(out.get(), outSize, in.get(), static_cast<uint32_t>(length), &cutoff);
    if (cutoff != 0 && cutoff != 1) {
        std::abort();
    }
    if (outSize != 0 && ::strnlen(out.get(), outSize) == outSize) {
        std::abort();  // not terminated within the buffer
    }
    return 0;
}
