// The attendee list conversion over any stored list value: the text stays
// below its limit, holds no zero byte, and reads no further than it is told.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "almanor/almapi32/AlmSchedApi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const size_t limit = static_cast<size_t>(data[0]) << 4 | (data[1] & 0x0F);
    const size_t length = size - 2;
    auto list = std::make_unique<char[]>(length == 0 ? 1 : length);
    std::memcpy(list.get(), data + 2, length);
    const std::string text = almapi::commaList(list.get(), length, limit);
    if ((limit != 0 && text.size() >= limit) || (limit == 0 && !text.empty()) ||
        text.find('\0') != std::string::npos) {
        std::abort();
    }
    return 0;
}
