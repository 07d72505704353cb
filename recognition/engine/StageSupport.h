#pragma once

// Helpers the frame stages share: typed allocation from heap-id directories,
// per-stroke arrays that grow, the heap walker's record names and the model
// folder of an open.

#include <cstdint>
#include <cstring>

#include "recognition/engine/EngineRecords.h"
#include "recognition/engine/common/Log.h"
#include "recognition/runtime/Mem.h"

// Names of the record kinds for the heap walker.
REC_API int32_t MemTravStroke(void** destination, void** source, MemTravContext* context);
REC_API int32_t MemTravSplice(void** destination, void** source, MemTravContext* context);
REC_API int32_t MemTravProject(void** destination, void** source, MemTravContext* context);
REC_API int32_t MemTravFrameProb(void** destination, void** source, MemTravContext* context);

namespace marrin {

// The folder models are read from: the user folder when it is set and not
// empty, else the system folder ("" when neither is set).
const char* modelFolder(const CVOpenStruct* settings);

// `count` zeroed items from the directory, or null after a warning with
// `message` (also when the byte size would not fit 32 bits).
template <typename T>
T* allocItems(MemDirectory* heaps, uint64_t count, const char* message,
              MemTravFn routine = nullptr) {
    const uint64_t bytes = (count == 0 ? 1 : count) * sizeof(T);
    void* block = bytes <= UINT32_MAX
                      ? MemAllocFromHeapIdDir(heaps, routine, static_cast<uint32_t>(bytes))
                      : nullptr;
    if (block == nullptr) {
        LogWarning(message);
    }
    return static_cast<T*>(block);
}

// Makes room for stroke `index` in a per-stroke array: `initial` entries the
// first time (at least index + 1), then `step` more whenever the index reaches
// the end. The new entries are zero. 0, or 8 after a warning with `message`.
template <typename T>
int32_t growStrokeArray(MemDirectory* heaps, T*& items, int32_t& capacity, int32_t index,
                        int32_t initial, int32_t step, const char* message) {
    if (index < 0) {
        return REC_INVALID_ARGUMENT;
    }
    if (items != nullptr && index < capacity) {
        return REC_SUCCESS;
    }
    int32_t wanted = items == nullptr ? initial : capacity + step;
    if (wanted <= index) {
        wanted = index + 1;
    }
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may itself be a pointer
    const uint64_t bytes = uint64_t(wanted) * sizeof(T);
    void* grown = nullptr;
    if (bytes <= UINT32_MAX) {
        grown = items == nullptr
                    ? MemAllocFromHeapIdDir(heaps, nullptr, static_cast<uint32_t>(bytes))
                    : MemReallocHeapIdDir(heaps, items, static_cast<uint32_t>(bytes));
    }
    if (grown == nullptr) {
        LogWarning(message);
        return REC_OUT_OF_MEMORY;
    }
    items = static_cast<T*>(grown);
    if (items != nullptr && wanted > capacity && capacity > 0) {
        // NOLINTNEXTLINE(bugprone-sizeof-expression): T may itself be a pointer
        std::memset(static_cast<void*>(items + capacity), 0, size_t(wanted - capacity) * sizeof(T));
    }
    capacity = wanted;
    return REC_SUCCESS;
}

// The stroke the frame stages work on: the current slot's newest stroke.
// Null when the instance has no slot or the index is outside its strokes.
WordSlot* currentStroke(const NewInfo* instance, int32_t& stroke);

// Destroys the heap-id directory chosen by `member` in every word slot from
// the current one down to the first; the first failure is returned.
int32_t destroySlotHeaps(NewInfo* instance, MemDirectory WordSlot::*member);

}  // namespace marrin
