#pragma once

// The memory layer of the recognition libraries: heaps released as a whole,
// reference-counted tokens that form trees, growable directories of pointers,
// and heap-id directories that gain heaps as they fill. Every block handed out
// is zero-filled.

#include <cstdint>
#include <cstdio>

#include "recognition/runtime/RecTypes.h"

// A system heap call failed, or a tree file does not begin with the tree head.
constexpr int32_t MEM_FAILURE = -1;

enum MemHeapKind : uint16_t {
    MEM_HEAP_BLOCK_LIST = 1,  // one allocation per block, unlimited
    MEM_HEAP_SYSTEM = 2,      // a private heap, bounded below 262,144 bytes
};

// At most this size a heap is a block-list heap; above it a system heap.
constexpr uint32_t MEM_BLOCK_LIST_MAX = 16384;
// System heaps asked for at least this size grow without limit.
constexpr uint32_t MEM_GROWABLE_SIZE = 262144;

struct MemHeap {
    uint16_t kind;      // MemHeapKind
    uint16_t reserved;  // zero
    void* handle;       // the private heap, or the newest block of a block list
};

struct MemTravContext;

// Visits the children of the token in *source into the token in *destination.
// Called with both slots null it only stores its name in the context.
typedef int32_t (*MemTravFn)(void** destination, void** source, MemTravContext* context);

// The header in front of every token's data, as held in memory.
struct MemTokenHeader {
    MemTravFn routine;  // null for a leaf
    uint32_t size;      // data bytes, the header not counted
    uint16_t refCount;
    MemHeap* heap;
};

// A growable array of pointers. `items` is a token whose routine is
// MemTravPtrArray; slots past `count` are null.
struct MemDirectory {
    uint16_t count;
    uint16_t capacity;
    MemHeap* heap;
    void** items;
};

// One routine a tree file may name; the restore fills in name and number.
struct MemRoutineEntry {
    MemTravFn routine;  // null ends the table
    const char* name;
    uint16_t number;
};

struct MemTravContext {
    FILE* stream;  // the file of a dump or restore
    MemTravFn preVisit;
    MemTravFn postVisit;
    MemHeap* heap;     // where copied or restored tokens are made
    int16_t status;    // 0 until a dump or restore fails
    const char* name;  // a traversal routine stores its own name here
    uint16_t routineCount;
    MemRoutineEntry* routines;
    // Used by the traversal itself; zero-initialise.
    uint32_t depth;
    void* internal;
};

// Heaps.
REC_API int32_t MemCreateHeap(MemHeap** heap, uint32_t size);
REC_API int32_t MemDestroyHeap(MemHeap* heap);
REC_API int32_t MemClearHeap(MemHeap** heap, uint32_t size);
REC_API int32_t MemStatusHeap();
// Named shared heaps do not exist here: these do nothing and return 0.
REC_API int32_t MemCreateNamedSharedHeap(MemHeap** heap, const char* name, uint32_t size);
REC_API int32_t MemGetNamedSharedHeap(MemHeap** heap, const char* name, uint32_t size);
REC_API int32_t MemClearNamedSharedHeap(MemHeap** heap, const char* name, uint32_t size);

// Tokens and sub-allocated blocks.
REC_API void* MemAllocToken(MemHeap* heap, MemTravFn routine, uint32_t size);
REC_API int32_t MemFreeToken(void** destination, void** source, MemTravContext* context);
REC_API int32_t MemIncrefToken(void** destination, void** source, MemTravContext* context);
REC_API void* MemReallocToken(void* data, uint32_t newSize);
REC_API uint32_t MemSizeToken(const void* data);
REC_API void* MemSubAlloc(MemHeap* heap, uint32_t size);
REC_API int32_t MemSubFree(MemHeap* heap, void* block, uint32_t size);
REC_API void* MemSubRealloc(MemHeap* heap, void* block, uint32_t oldSize, uint32_t newSize);
// Takes `size` bytes at the cursor, clears them and advances the cursor; the
// caller sized the block.
REC_API void* MemAllocFromContigBlock(void** cursor, uint32_t size);
// The header of a token (for inspection; callers hold the data address).
REC_API MemTokenHeader* MemTokenHeaderOf(void* data);

// Directories.
REC_API int32_t MemInsStructInDir(MemHeap* heap, MemDirectory* directory, uint16_t position,
                                  void* value, uint16_t firstStep, uint16_t step);
REC_API int32_t MemInsStructInDir_HD(MemDirectory* heapIdDir, MemDirectory* directory,
                                     uint16_t position, void* value, uint16_t firstStep,
                                     uint16_t step);
REC_API void* MemDelStructFromDir(MemDirectory* directory, uint16_t position);

// Heap-id directories: directories whose entries are heaps.
REC_API int32_t MemCreateHeapIdDir(MemDirectory* directory);
REC_API int32_t MemDestroyHeapIdDir(MemDirectory* directory);
REC_API int32_t MemClearHeapIdDir(MemDirectory* directory);
REC_API int32_t MemDestroyHeapDirHeap(MemDirectory* directory);
REC_API void* MemAllocFromHeapIdDir(MemDirectory* directory, MemTravFn routine, uint32_t size);
REC_API void* MemSubAllocFromHeapIdDir(MemDirectory* directory, uint32_t size);
REC_API void* MemReallocHeapIdDir(MemDirectory* directory, void* data, uint32_t newSize);

// Trees.
REC_API int32_t MemTraverse(void** destination, void** source, MemTravContext* context);
// A token that is an array of pointers to tokens.
REC_API int32_t MemTravPtrArray(void** destination, void** source, MemTravContext* context);
// A token that begins with a MemDirectory record.
REC_API int32_t MemTravGenericDir(void** destination, void** source, MemTravContext* context);
REC_API int32_t MemFreeTree(void* root);
REC_API int32_t MemFreeDirTree(void* root);
REC_API int32_t MemIncrefTree(void* root);
REC_API int32_t MemCopyTree(MemHeap* heap, void** destination, void* sourceRoot);
// Tree files: the head "=B" and 16-bit 4, the routine names, then every token
// in pre-order as a 14-byte little-endian header (routine number, data size,
// reference count, heap field 0) and its data. Pointer slots of the library's
// two routines are written as 4-byte markers (1: a child follows); tokens of
// other routines keep their in-memory layout with each child slot holding 1.
REC_API int32_t MemBinDumpTree(void* root, FILE* stream);
REC_API int32_t MemBinRestoreTree(MemHeap* heap, void** root, FILE* stream,
                                  MemRoutineEntry* routines);

// Shared objects: nothing can be found by name here.
REC_API int32_t MemAllocSharedObject(void** block, const char* name, uint32_t size);
REC_API int32_t MemGetShObj(void** block, const char* name);
REC_API int32_t MemFreeShObj(void* block, uint32_t size);
