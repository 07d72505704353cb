// Directories (growable pointer arrays) and heap-id directories, which take
// their memory from a list of heaps and add a heap whenever the listed ones
// are full.

#include <algorithm>
#include <cstring>

#include "recognition/runtime/HeapInternal.h"

using namespace zoq::rec::detail;

namespace {

constexpr uint32_t kMaxSlots = 0xFFFF;
constexpr uint32_t kHeapIdDirOwnHeap = 20000;
// Requests up to this size start with a heap of 168040 bytes, which is 163840 plus the first
// increment of 4200. A larger request starts with its own size plus 4200, so 200000 bytes ask for
// a heap of 204200.
constexpr int64_t kLargeRequest = 163840;
constexpr int64_t kFirstHeapSize = 168040;
constexpr int64_t kFirstIncrement = 4200;
constexpr int64_t kLargestHeapSize = 0x7FFFFFFF;
constexpr uint32_t kReallocHeapSize = 150000;
constexpr uint32_t kReallocLargeSize = 140000;

// The slot count a directory needs before an insertion, or 0 when it can keep
// its array. `count` is already raised to the insert position.
uint32_t neededCapacity(const MemDirectory& dir, uint16_t firstStep, uint16_t step) {
    // A first array gets the next multiple of firstStep above the count: with a step of 8, count 0
    // gives 8 slots and count 8 gives 16.
    if (dir.items == nullptr) {
        return uint32_t{firstStep} * (dir.count / firstStep + 1u);
    }
    // An existing array grows while one slot is still free: with capacity 8 and step 8, count 6
    // keeps the array and count 7 gives 8 * (8 / 8 + 1) = 16.
    if (dir.count + 1u >= dir.capacity) {
        return uint32_t{step} * ((dir.count + 1u) / step + 1u);
    }
    return 0;
}

// Insertion shared by both forms; `resize` makes or grows the slot array to
// the given number of slots (new slots null) and returns it, or null.
template <typename Resize>
int32_t insert(MemDirectory* dir, uint16_t position, void* value, uint16_t firstStep, uint16_t step,
               Resize resize) {
    if (dir == nullptr || firstStep == 0 || step == 0) {
        return REC_INVALID_ARGUMENT;
    }
    // Kept so that a failed resize can put the count back and leave the directory as it was.
    const uint16_t oldCount = dir->count;
    // A position past the end stretches the directory: inserting at 5 with count 2 leaves slots 2
    // to 4 null and ends with count 6. This relies on unused slots being null.
    const uint32_t count = std::max<uint32_t>(dir->count, position);
    if (count + 1 > kMaxSlots) {
        return REC_INVALID_ARGUMENT;  // a 16-bit count cannot hold another entry
    }
    dir->count = static_cast<uint16_t>(count);
    if (uint32_t slots = neededCapacity(*dir, firstStep, step); slots != 0) {
        slots = std::min(slots, kMaxSlots);
        void** items = resize(static_cast<uint32_t>(slots * sizeof(void*)));
        if (items == nullptr) {
            dir->count = oldCount;
            return REC_OUT_OF_MEMORY;
        }
        dir->items = items;
        dir->capacity = static_cast<uint16_t>(slots);
    }
    // The shift has room for one more entry, because the array was kept only when count + 1 was
    // below its capacity. An insertion at the end moves nothing.
    std::memmove(&dir->items[position + 1], &dir->items[position],
                 (dir->count - position) * sizeof(void*));
    dir->items[position] = value;
    ++dir->count;
    return REC_SUCCESS;
}

}  // namespace

// Inserts with the slot array held as a token in the given heap. The directory's heap field is set
// only after success, so a failed call changes nothing in the directory.
int32_t MemInsStructInDir(MemHeap* heap, MemDirectory* directory, uint16_t position, void* value,
                          uint16_t firstStep, uint16_t step) {
    if (heap == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const int32_t status =
        insert(directory, position, value, firstStep, step, [&](uint32_t bytes) -> void** {
            // The array moves into the given heap, whichever heap held it before.
            auto* items = static_cast<void**>(MemAllocToken(heap, MemTravPtrArray, bytes));
            if (items != nullptr && directory->items != nullptr) {
                std::memcpy(items, directory->items,
                            std::min(bytes, MemSizeToken(directory->items)));
                // The old array is freed after the copy, through a local pointer, so
                // directory->items stays valid until insert stores the new array.
                void* old = directory->items;
                MemFreeToken(&old, &old, nullptr);
            }
            return items;
        });
    if (status == REC_SUCCESS) {
        directory->heap = heap;
    }
    return status;
}

// Takes the slot array from the heaps listed in heapIdDir, where growth may move it from one heap
// to another. directory->heap is left alone, since the token's header records which heap holds the
// array.
int32_t MemInsStructInDir_HD(MemDirectory* heapIdDir, MemDirectory* directory, uint16_t position,
                             void* value, uint16_t firstStep, uint16_t step) {
    if (heapIdDir == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return insert(directory, position, value, firstStep, step, [&](uint32_t bytes) -> void** {
        if (directory->items == nullptr) {
            return static_cast<void**>(MemAllocFromHeapIdDir(heapIdDir, MemTravPtrArray, bytes));
        }
        return static_cast<void**>(MemReallocHeapIdDir(heapIdDir, directory->items, bytes));
    });
}

// Closes the gap and hands the entry back without freeing what it points to. Null means either a
// position out of range or an entry that was itself null. The array keeps its capacity.
void* MemDelStructFromDir(MemDirectory* directory, uint16_t position) {
    if (directory == nullptr || position >= directory->count || directory->items == nullptr) {
        return nullptr;
    }
    void** items = directory->items;
    void* removed = items[position];
    std::memmove(&items[position], &items[position + 1],
                 (directory->count - position - 1) * sizeof(void*));
    // The vacated slot must become null, because a later insertion past the end takes unused slots
    // into the directory as they are.
    items[directory->count - 1] = nullptr;
    --directory->count;
    return removed;
}

// ---- heap-id directories ---------------------------------------------------

namespace {

MemHeap* heapAt(const MemDirectory* dir, uint32_t index) {
    return static_cast<MemHeap*>(dir->items[index]);
}

// Removes and destroys the listed heaps from the last to the first.
int32_t destroyListedHeaps(MemDirectory* dir) {
    while (dir->count > 0) {
        // The entry leaves the list before its heap is destroyed, so the list does not name a heap
        // that is gone.
        auto* heap = static_cast<MemHeap*>(MemDelStructFromDir(dir, dir->count - 1));
        if (const int32_t status = MemDestroyHeap(heap); status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

// The list of heaps lives in the directory's own heap, which is not listed itself, so destroying
// the listed heaps leaves the list's array usable.
int32_t appendHeap(MemDirectory* dir, MemHeap* heap) {
    return MemInsStructInDir(dir->heap, dir, dir->count, heap, 8, 8);
}

// What the allocation from a heap-id directory takes from one heap.
struct TokenRequest {
    MemTravFn routine;
    uint32_t size;
    void* operator()(MemHeap* heap) const { return MemAllocToken(heap, routine, size); }
};
struct BlockRequest {
    uint32_t size;
    void* operator()(MemHeap* heap) const { return MemSubAlloc(heap, size); }
};

// Tries the listed heaps newest first, then adds heaps of growing size.
template <typename Request>
void* allocFromDir(MemDirectory* dir, uint32_t size, Request take, char problem) {
    for (uint32_t i = dir->count; i-- > 0;) {
        if (void* block = take(heapAt(dir, i))) {
            return block;
        }
    }
    int64_t heapSize = size > kLargeRequest ? size + kFirstIncrement : kFirstHeapSize;
    int64_t increment = kFirstIncrement;
    // Each round makes a heap, tries the request in it and drops the heap if it does not fit. With
    // the doubling increment, a small request tries 168040, 172240, 180640, then 197440 bytes.
    for (;;) {
        MemHeap* heap = nullptr;
        // Sizes are kept in 64 bits, so a request close to the 32-bit limit is refused here
        // instead of wrapping round to a tiny heap.
        if (heapSize > UINT32_MAX ||
            MemCreateHeap(&heap, static_cast<uint32_t>(heapSize)) != REC_SUCCESS) {
            return nullptr;
        }
        if (void* block = take(heap)) {
            // A heap is listed only once it has served the request. If listing fails, destroying
            // the heap gives the block back as well.
            if (appendHeap(dir, heap) != REC_SUCCESS) {
                printMessage("MemAppendHeapIdToHeapIdDir problem %c!\n", problem);
                MemDestroyHeap(heap);
                return nullptr;
            }
            return block;
        }
        MemDestroyHeap(heap);
        heapSize += increment;
        increment *= 2;
        printMessage("Potential memory problem %c! size=%d  heapsize=%d  iHeapInc=%d\n", problem,
                     static_cast<int>(size), static_cast<int>(std::min(heapSize, kLargestHeapSize)),
                     static_cast<int>(std::min(increment, kLargestHeapSize)));
        // Past a 31-bit heap size no heap can be made: stop rather than loop.
        if (heapSize - increment > MEM_GROWABLE_SIZE || heapSize > kLargestHeapSize) {
            return nullptr;
        }
    }
}

}  // namespace

int32_t MemCreateHeapIdDir(MemDirectory* directory) {
    if (directory == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *directory = MemDirectory{};
    // The fields were reset without releasing anything, so the directory must not own heaps when
    // this is called.
    return MemCreateHeap(&directory->heap, kHeapIdDirOwnHeap);
}

int32_t MemDestroyHeapIdDir(MemDirectory* directory) {
    if (directory == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (const int32_t status = destroyListedHeaps(directory); status != REC_SUCCESS) {
        return status;
    }
    // The own heap goes last because it holds the array that destroyListedHeaps walks.
    MemDestroyHeap(directory->heap);
    *directory = MemDirectory{};
    return REC_SUCCESS;
}

// Ends every block taken from the listed heaps but keeps the directory's own heap, so the next
// allocation simply adds a heap again.
int32_t MemClearHeapIdDir(MemDirectory* directory) {
    if (directory == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return destroyListedHeaps(directory);
}

int32_t MemDestroyHeapDirHeap(MemDirectory* directory) {
    return MemClearHeapIdDir(directory);
}

// A request for 0 bytes still yields a token, of 32 bytes, whereas MemSubAllocFromHeapIdDir
// answers it with null.
void* MemAllocFromHeapIdDir(MemDirectory* directory, MemTravFn routine, uint32_t size) {
    if (directory == nullptr) {
        return nullptr;
    }
    if (size == 0) {
        printMessage("Asking for MemAllocFromHeapIdDir of 0 bytes memory!\n");
        size = 32;
    }
    return allocFromDir(directory, size, TokenRequest{routine, size}, 'A');
}

void* MemSubAllocFromHeapIdDir(MemDirectory* directory, uint32_t size) {
    if (directory == nullptr) {
        return nullptr;
    }
    if (size == 0) {
        printMessage("Asking for MemSubAllocFromHeapIdDir of 0 bytes memory!\n");
        return nullptr;
    }
    return allocFromDir(directory, size, BlockRequest{size}, 'B');
}

namespace {

// Moves the token into `heap`: header and the common bytes copied, the rest
// zero, the old block given back.
void* moveToken(MemTokenHeader* old, MemHeap* heap, uint32_t newSize) {
    // Nothing of the old token is touched until the new block exists, so after a null result the
    // caller can try another heap.
    auto* moved = static_cast<MemTokenHeader*>(heapAlloc(heap, sizeof(MemTokenHeader) + newSize));
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, old, sizeof(MemTokenHeader) + std::min(old->size, newSize));
    heapFree(old->heap, old);
    // The copied header still carries the old heap and size; both must be replaced, or a later
    // free would go to the wrong heap.
    moved->heap = heap;
    moved->size = newSize;
    return dataOf(moved);
}

}  // namespace

// A change of size moves the token, even when it shrinks, so pointers to the old data end with a
// successful call. After a null result the old token is still valid.
void* MemReallocHeapIdDir(MemDirectory* directory, void* data, uint32_t newSize) {
    if (directory == nullptr || data == nullptr) {
        return nullptr;
    }
    MemTokenHeader* old = headerOf(data);
    if (old->size == newSize) {
        return data;
    }
    for (uint32_t i = directory->count; i-- > 0;) {
        if (void* moved = moveToken(old, heapAt(directory, i), newSize)) {
            return moved;
        }
    }
    // 140000 bytes still fit a heap of 150000 with room for headers; 200000 bytes get a heap of
    // 350000.
    const uint32_t heapSize =
        newSize > kReallocLargeSize ? newSize + kReallocHeapSize : kReallocHeapSize;
    MemHeap* heap = nullptr;
    // The range test comes before the creation, so a heapSize that wrapped round is not used.
    if (newSize > UINT32_MAX - kReallocHeapSize || MemCreateHeap(&heap, heapSize) != REC_SUCCESS) {
        return nullptr;
    }
    if (appendHeap(directory, heap) != REC_SUCCESS) {
        MemDestroyHeap(heap);
        return nullptr;
    }
    return moveToken(old, heap, newSize);
}
