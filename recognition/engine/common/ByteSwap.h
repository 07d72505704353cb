#pragma once

// In-place byte order reversal of 2-, 4- and 8-byte values.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

// Reverses the bytes of one value; 87 after a warning line for any other size.
REC_API int32_t SwapBytes(void* value, uint32_t size);
// Swaps `count` consecutive values of `size` bytes; stops at the first failure.
REC_API int32_t SwapBytesArray(void* values, uint32_t size, uint32_t count);
