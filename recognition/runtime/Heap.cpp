// Heaps: block-list heaps (one system allocation per block) and our own
// private "system" heaps, which carve small blocks from arenas, keep a byte
// limit like a fixed-size platform heap and are released whole.

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "recognition/runtime/HeapInternal.h"
#include "recognition/runtime/MemTesting.h"

namespace zoq::rec::detail {
namespace {

// A negative budget means no limit.
std::atomic<int64_t> gBudget{-1};
// Bytes held now, not a running total: release takes off what obtain added. Descriptors made with
// new in MemCreateHeap are not counted.
std::atomic<int64_t> gObtained{0};

// Every byte a heap takes from the system goes through these two.
void* obtain(std::size_t size) {
    const int64_t budget = gBudget.load(std::memory_order_relaxed);
    if (budget >= 0 &&
        gObtained.load(std::memory_order_relaxed) + static_cast<int64_t>(size) > budget) {
        return nullptr;
    }
    // The allocators above this rely on zeroed memory: smallAlloc does not clear fresh arena
    // space, and largeAlloc leaves prev unset.
    void* memory = std::calloc(1, size);
    if (memory != nullptr) {
        gObtained.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    }
    return memory;
}

// The size must be the one given to obtain, headers included, or gObtained drifts.
void release(void* memory, std::size_t size) {
    if (memory == nullptr) {
        return;
    }
    std::free(memory);
    gObtained.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
}

constexpr std::size_t kAlign = 8;  // enough for every record the libraries keep
// Rounds up to a multiple of 8: 13 gives 20 with the low three bits cleared, which is 16, and 16
// stays 16.
constexpr std::size_t alignUp(std::size_t n) {
    return (n + kAlign - 1) & ~(kAlign - 1);
}

// ---- block-list heaps ------------------------------------------------------

// Each block is linked to the one allocated before it; the list runs newest first.
struct ListBlock {
    ListBlock* next;
    std::size_t size;
};
// The caller's data starts right after the header, so the header size must keep it aligned.
static_assert(sizeof(ListBlock) % kAlign == 0);

void* listAlloc(MemHeap* heap, std::size_t size) {
    if (size > SIZE_MAX - sizeof(ListBlock)) {
        return nullptr;
    }
    auto* block = static_cast<ListBlock*>(obtain(sizeof(ListBlock) + size));
    if (block == nullptr) {
        return nullptr;
    }
    block->next = static_cast<ListBlock*>(heap->handle);
    block->size = size;
    heap->handle = block;
    return block + 1;
}

// A block not in the list is ignored.
void listFree(MemHeap* heap, void* data) {
    auto* wanted = static_cast<ListBlock*>(data) - 1;
    // Walking the links rather than the blocks lets the head and an inner block be unlinked the
    // same way. The header of wanted is read only after a match. The search takes time in
    // proportion to the blocks in the heap.
    for (auto** link = reinterpret_cast<ListBlock**>(&heap->handle); *link != nullptr;
         link = &(*link)->next) {
        if (*link == wanted) {
            *link = wanted->next;
            release(wanted, sizeof(ListBlock) + wanted->size);
            return;
        }
    }
}

void listDestroy(MemHeap* heap) {
    auto* block = static_cast<ListBlock*>(heap->handle);
    while (block != nullptr) {
        // The link is read before the block that holds it is released.
        ListBlock* next = block->next;
        release(block, sizeof(ListBlock) + block->size);
        block = next;
    }
    heap->handle = nullptr;
}

// ---- system heaps ----------------------------------------------------------

constexpr std::size_t kSmallMax = 4096;  // larger blocks get an allocation of their own
constexpr std::size_t kArenaSize = std::size_t{64} * 1024;
// Free lists are indexed by size / 8, which gives 4096 / 8 + 1 = 513 entries. Index 0 stays empty
// because the smallest block has 8 bytes.
constexpr std::size_t kClasses = kSmallMax / kAlign + 1;

// In front of every block of a system heap: the block's class size (small) or
// its exact size (large), both multiples of kAlign, and whether it is large.
struct BlockTag {
    std::size_t bytes : 63;
    std::size_t large : 1;
};
static_assert(sizeof(BlockTag) == kAlign);

// The tag must stay the last member: it then lies directly before the data, as it does for small
// blocks, and systemFree can read it before knowing which kind it has.
struct LargeBlock {
    LargeBlock* prev;
    LargeBlock* next;
    BlockTag tag;
};
static_assert(sizeof(LargeBlock) % kAlign == 0);

struct Arena {
    Arena* next;
    std::size_t size;
};
static_assert(sizeof(Arena) % kAlign == 0);

// The link is stored in the freed block's own data, for which the minimum of 8 bytes is enough.
// The tag in front is untouched and still gives the size on reuse.
struct FreeBlock {
    FreeBlock* next;
};

// Bookkeeping of one system heap. Small blocks are carved between cursor and end of the newest
// arena, or reused from freeLists; large blocks sit in a doubly linked list. arenaBytes counts
// arena space without the Arena headers.
struct SystemHeap {
    std::size_t maximum = 0;  // 0: grows without limit
    std::size_t used = 0;     // what the live blocks are charged
    Arena* arenas = nullptr;
    std::size_t arenaBytes = 0;
    char* cursor = nullptr;
    char* end = nullptr;
    LargeBlock* large = nullptr;
    FreeBlock* freeLists[kClasses] = {};
};

// Used for both allocation and free, so that used returns to its earlier value. Large blocks are
// charged the same 8 bytes of overhead, although their header is bigger.
std::size_t chargeFor(std::size_t bytes) {
    return bytes + sizeof(BlockTag);
}

void* smallAlloc(SystemHeap& heap, std::size_t bytes) {
    const std::size_t cls = bytes / kAlign;
    if (FreeBlock* reused = heap.freeLists[cls]) {
        heap.freeLists[cls] = reused->next;
        // A reused block holds old data and the free-list link, so it is cleared to match fresh
        // arena space.
        std::memset(reused, 0, bytes);
        return reused;
    }
    const std::size_t needed = sizeof(BlockTag) + bytes;
    // When the rest of the current arena is too short, a new arena replaces it and that rest stays
    // unused until the heap is destroyed.
    if (heap.cursor == nullptr || static_cast<std::size_t>(heap.end - heap.cursor) < needed) {
        // A bounded heap takes no more arena than its maximum can use.
        std::size_t size = kArenaSize;
        if (heap.maximum != 0) {
            // With a maximum of 168040, successive arenas get 65536, 65536 and 36968 bytes. The
            // outer max still gives room for one block when earlier arenas have used up the
            // maximum but their space was partly left over.
            size = std::max(needed,
                            std::min(size, heap.maximum - std::min(heap.maximum, heap.arenaBytes)));
        }
        auto* arena = static_cast<Arena*>(obtain(sizeof(Arena) + size));
        if (arena == nullptr) {
            return nullptr;
        }
        arena->size = sizeof(Arena) + size;
        arena->next = heap.arenas;
        heap.arenas = arena;
        heap.arenaBytes += size;
        heap.cursor = reinterpret_cast<char*>(arena + 1);
        heap.end = heap.cursor + size;
    }
    auto* tag = reinterpret_cast<BlockTag*>(heap.cursor);
    heap.cursor += needed;
    tag->bytes = bytes;
    tag->large = 0;
    return tag + 1;  // arenas come zeroed from the system
}

void* largeAlloc(SystemHeap& heap, std::size_t bytes) {
    auto* block = static_cast<LargeBlock*>(obtain(sizeof(LargeBlock) + bytes));
    if (block == nullptr) {
        return nullptr;
    }
    block->next = heap.large;
    if (heap.large != nullptr) {
        heap.large->prev = block;
    }
    heap.large = block;
    block->tag.bytes = bytes;
    block->tag.large = 1;
    return block + 1;
}

void* systemAlloc(SystemHeap& heap, std::size_t size) {
    // Keeps the rounding and the header sums below from wrapping round.
    if (size > SIZE_MAX / 2) {
        return nullptr;
    }
    // A size of 0 becomes a block of 8 bytes; 13 becomes 16 and is charged 24. A size of 4096 is
    // still small, while 4097 becomes 4104 and is large.
    const std::size_t bytes = alignUp(size == 0 ? 1 : size);
    const std::size_t charge = chargeFor(bytes);
    if (heap.maximum != 0 && heap.used + charge > heap.maximum) {
        return nullptr;  // a fixed-size heap refuses what would pass its maximum
    }
    void* block = bytes <= kSmallMax ? smallAlloc(heap, bytes) : largeAlloc(heap, bytes);
    if (block != nullptr) {
        heap.used += charge;
    }
    return block;
}

// The data pointer must come from this same heap and be live, because the tag before it is read
// without a search. A small block goes to the free list of its class and its arena is kept; a
// large block goes back to the system.
void systemFree(SystemHeap& heap, void* data) {
    BlockTag* tag = static_cast<BlockTag*>(data) - 1;
    heap.used -= chargeFor(tag->bytes);
    if (tag->large == 0) {
        auto* block = static_cast<FreeBlock*>(data);
        block->next = heap.freeLists[tag->bytes / kAlign];
        heap.freeLists[tag->bytes / kAlign] = block;
        return;
    }
    auto* block =
        reinterpret_cast<LargeBlock*>(reinterpret_cast<char*>(tag) - offsetof(LargeBlock, tag));
    if (block->prev != nullptr) {
        block->prev->next = block->next;
    } else {
        heap.large = block->next;
    }
    if (block->next != nullptr) {
        block->next->prev = block->prev;
    }
    release(block, sizeof(LargeBlock) + tag->bytes);
}

// One call per arena and per large block, whatever the number of blocks.
void systemDestroy(SystemHeap* heap) {
    // Small blocks need no visit of their own, live or free, since they lie inside the arenas.
    for (Arena* arena = heap->arenas; arena != nullptr;) {
        Arena* next = arena->next;
        release(arena, arena->size);
        arena = next;
    }
    for (LargeBlock* block = heap->large; block != nullptr;) {
        LargeBlock* next = block->next;
        release(block, sizeof(LargeBlock) + block->tag.bytes);
        block = next;
    }
    delete heap;
}

}  // namespace

// Returns zeroed memory or null. The handle is a SystemHeap for one kind and the head of the block
// list for the other, so kind must be tested before it is used.
void* heapAlloc(MemHeap* heap, std::size_t size) {
    if (heap == nullptr) {
        return nullptr;
    }
    if (heap->kind == MEM_HEAP_SYSTEM) {
        return systemAlloc(*static_cast<SystemHeap*>(heap->handle), size);
    }
    return listAlloc(heap, size);
}

int32_t heapFree(MemHeap* heap, void* block) {
    if (heap == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (block == nullptr) {
        return REC_SUCCESS;
    }
    if (heap->kind == MEM_HEAP_SYSTEM) {
        systemFree(*static_cast<SystemHeap*>(heap->handle), block);
    } else {
        // A block that is not in the list is still reported as success, because listFree returns
        // nothing.
        listFree(heap, block);
    }
    return REC_SUCCESS;
}

void printMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

}  // namespace zoq::rec::detail

using namespace zoq::rec::detail;

// The size selects the kind of heap: up to MEM_BLOCK_LIST_MAX a block list, which does not enforce
// the size, and above that a system heap. No block memory is taken until the first allocation. On
// failure the caller's pointer is null.
int32_t MemCreateHeap(MemHeap** heap, uint32_t size) {
    if (heap == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *heap = nullptr;
    auto* descriptor = new (std::nothrow) MemHeap{};
    if (descriptor == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    if (size <= MEM_BLOCK_LIST_MAX) {
        descriptor->kind = MEM_HEAP_BLOCK_LIST;
    } else {
        auto* system = new (std::nothrow) SystemHeap{};
        if (system == nullptr) {
            delete descriptor;
            return REC_OUT_OF_MEMORY;
        }
        // Below MEM_GROWABLE_SIZE the size is a hard limit; from there on, 0 lets the heap grow.
        system->maximum = size < MEM_GROWABLE_SIZE ? size : 0;
        descriptor->kind = MEM_HEAP_SYSTEM;
        descriptor->handle = system;
    }
    *heap = descriptor;
    return REC_SUCCESS;
}

// Ends all blocks of the heap at once, so they need not be freed first. Null is accepted.
int32_t MemDestroyHeap(MemHeap* heap) {
    if (heap == nullptr) {
        return REC_SUCCESS;
    }
    if (heap->kind == MEM_HEAP_SYSTEM) {
        systemDestroy(static_cast<SystemHeap*>(heap->handle));
    } else {
        listDestroy(heap);
    }
    delete heap;
    return REC_SUCCESS;
}

// Replaces the heap by a new, empty one instead of emptying it in place, so other copies of the
// old heap pointer become invalid. If creation fails, the caller's pointer is null.
int32_t MemClearHeap(MemHeap** heap, uint32_t size) {
    if (heap == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const int32_t status = MemDestroyHeap(*heap);
    *heap = nullptr;
    if (status != REC_SUCCESS) {
        return status;
    }
    return MemCreateHeap(heap, size);
}

int32_t MemStatusHeap() {
    return REC_SUCCESS;
}

int32_t MemCreateNamedSharedHeap(MemHeap**, const char*, uint32_t) {
    return REC_SUCCESS;
}
int32_t MemGetNamedSharedHeap(MemHeap**, const char*, uint32_t) {
    return REC_SUCCESS;
}
int32_t MemClearNamedSharedHeap(MemHeap**, const char*, uint32_t) {
    return REC_SUCCESS;
}

// Returns the bytes held now, not the previous budget. Setting the budget to that result plus n
// leaves room for n more bytes, headers included; a negative value lifts the limit.
int64_t MemTestSetSystemBudget(int64_t bytes) {
    gBudget.store(bytes, std::memory_order_relaxed);
    return gObtained.load(std::memory_order_relaxed);
}
