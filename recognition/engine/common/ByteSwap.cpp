/*
 * Reverses the byte order of values in place; the array version walks the buffer in steps of
 * `size` and leaves the size check to the single-value version.
 */
#include "recognition/engine/common/ByteSwap.h"

#include <algorithm>

#include "recognition/engine/common/Log.h"

int32_t SwapBytes(void* value, uint32_t size) {
    if (size != 2 && size != 4 && size != 8) {
        LogPrint(LOG_WARNINGS, "Warning, wrong size was passed to the swap function.\n");
        return REC_INVALID_ARGUMENT;
    }
    if (value == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    auto* bytes = static_cast<uint8_t*>(value);
    std::reverse(bytes, bytes + size);
    return REC_SUCCESS;
}

int32_t SwapBytesArray(void* values, uint32_t size, uint32_t count) {
    auto* bytes = static_cast<uint8_t*>(values);
    for (uint32_t i = 0; i < count; ++i) {
        // A wrong size fails on the first item; with a count of 0 the loop is skipped and even a
        // wrong size succeeds.
        if (const int32_t status = SwapBytes(bytes + size_t{i} * size, size);
            status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}
