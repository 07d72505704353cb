// Tokens (blocks with a header: traversal routine, size, reference count,
// heap), plain sub-allocated blocks and the process-local "shared" objects.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "recognition/runtime/HeapInternal.h"

using namespace zoq::rec::detail;

// The caller gets the address after the header, and headerOf finds the way back from it. The token
// starts with one reference, owned by the caller. A size of 0 is raised to 32, which MemSizeToken
// then reports.
void* MemAllocToken(MemHeap* heap, MemTravFn routine, uint32_t size) {
    if (heap == nullptr) {
        return nullptr;
    }
    if (size == 0) {
        printMessage("Asking for MemAllocToken of 0 bytes memory!\n");
        size = 32;
    }
    auto* header = static_cast<MemTokenHeader*>(heapAlloc(heap, sizeof(MemTokenHeader) + size));
    if (header == nullptr) {
        return nullptr;
    }
    header->routine = routine;
    header->size = size;
    header->refCount = 1;
    header->heap = heap;
    return dataOf(header);
}

// Drops one reference and releases the block only with the last one. The destination slot is
// cleared only on release; while others still hold the token, it keeps its address.
int32_t MemFreeToken(void** destination, void** source, MemTravContext*) {
    if (source == nullptr || *source == nullptr) {
        return REC_SUCCESS;
    }
    MemTokenHeader* header = headerOf(*source);
    if (header->refCount > 1) {
        --header->refCount;
        return REC_SUCCESS;
    }
    header->refCount = 0;
    const int32_t status = heapFree(header->heap, header);
    if (status == REC_SUCCESS && destination != nullptr) {
        *destination = nullptr;
    }
    return status;
}

// Has the visitor signature so that MemIncrefTree can pass it to the tree walk; the destination is
// not used.
int32_t MemIncrefToken(void**, void** source, MemTravContext*) {
    if (source != nullptr && *source != nullptr) {
        ++headerOf(*source)->refCount;
    }
    return REC_SUCCESS;
}

// Any change of size moves the token, so the caller must go on with the returned address. On null
// the old token is still valid and still owned by the caller. Bytes gained by growing are not
// cleared here.
void* MemReallocToken(void* data, uint32_t newSize) {
    if (data == nullptr) {
        return nullptr;
    }
    MemTokenHeader* old = headerOf(data);
    if (old->size == newSize) {
        return data;
    }
    auto* moved =
        static_cast<MemTokenHeader*>(heapAlloc(old->heap, sizeof(MemTokenHeader) + newSize));
    if (moved == nullptr) {
        return nullptr;
    }
    // Copying the header along keeps the routine, reference count and heap; only the size has to
    // be corrected.
    std::memcpy(moved, old, sizeof(MemTokenHeader) + std::min(old->size, newSize));
    moved->size = newSize;
    heapFree(old->heap, old);
    return dataOf(moved);
}

uint32_t MemSizeToken(const void* data) {
    if (data == nullptr) {
        return 0;
    }
    return headerOf(const_cast<void*>(data))->size;
}

MemTokenHeader* MemTokenHeaderOf(void* data) {
    return data == nullptr ? nullptr : headerOf(data);
}

void* MemSubAlloc(MemHeap* heap, uint32_t size) {
    if (size == 0) {
        return nullptr;
    }
    return heapAlloc(heap, size);
}

int32_t MemSubFree(MemHeap* heap, void* block, uint32_t) {
    if (block == nullptr) {
        return REC_SUCCESS;
    }
    return heapFree(heap, block);
}

// Plain blocks have no token header to ask, so oldSize must be the block's true length. Unlike
// realloc, a null block yields null and not a new allocation.
void* MemSubRealloc(MemHeap* heap, void* block, uint32_t oldSize, uint32_t newSize) {
    if (block == nullptr) {
        return nullptr;
    }
    if (oldSize == newSize) {
        return block;
    }
    void* moved = heapAlloc(heap, newSize);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, block, std::min(oldSize, newSize));
    heapFree(heap, block);
    return moved;
}

// Hands out pieces of one block by moving the cursor: sizes 16 and 8 give offsets 0 and 16 and
// leave the cursor at 24. No end is known here, so the caller must have reserved the total, and
// sizes must keep the alignment the pieces need.
void* MemAllocFromContigBlock(void** cursor, uint32_t size) {
    if (cursor == nullptr || *cursor == nullptr) {
        return nullptr;
    }
    void* taken = *cursor;
    std::memset(taken, 0, size);
    *cursor = static_cast<char*>(taken) + size;
    return taken;
}

// The name is ignored. Size 0 asks for one byte, so that a null result can only mean that memory
// ran out.
int32_t MemAllocSharedObject(void** block, const char*, uint32_t size) {
    if (block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *block = std::calloc(1, size == 0 ? 1 : size);
    return *block != nullptr ? REC_SUCCESS : REC_OUT_OF_MEMORY;
}

int32_t MemGetShObj(void**, const char*) {
    return REC_NOT_SUPPORTED;
}

int32_t MemFreeShObj(void* block, uint32_t) {
    std::free(block);
    return REC_SUCCESS;
}
