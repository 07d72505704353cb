// Reads arbitrary bytes as one thumbnail cache record. Whatever the data, the
// record ends with a picture or without one (a miss), never a crash, a hang
// or an allocation beyond the record's own bound, and what it holds writes
// back out.
#include <cstddef>
#include <cstdint>

#include "lumcore/base/Bytes.h"
#include "scrivo/views/TNCacheManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 24) {
        return 0;
    }
    const char key[16] = {};
    TNCacheManager::TNRAItem item(Lumora::Bytes(key, sizeof key));
    item.readFrom(
        Lumora::Bytes(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size)));
    item.writeTo();
    return 0;
}
