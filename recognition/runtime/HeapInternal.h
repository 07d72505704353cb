#pragma once

// Block-level access to heaps, shared by the token, directory and tree code.

#include <cstddef>

#include "recognition/runtime/Mem.h"

namespace zoq::rec::detail {

// A zero-filled block of `size` bytes from the heap, or null.
void* heapAlloc(MemHeap* heap, std::size_t size);
// Gives a block back: 0, or 87 for a null heap.
int32_t heapFree(MemHeap* heap, void* block);

// The diagnostics of the heap layer go to standard output, flushed at once.
void printMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline MemTokenHeader* headerOf(void* data) {
    return reinterpret_cast<MemTokenHeader*>(static_cast<char*>(data) - sizeof(MemTokenHeader));
}
inline void* dataOf(MemTokenHeader* header) {
    return reinterpret_cast<char*>(header) + sizeof(MemTokenHeader);
}

}  // namespace zoq::rec::detail
