#pragma once

#include <gtest/gtest.h>

#include "recognition/runtime/Mem.h"
#include "recognition/runtime/MemTesting.h"

namespace zoq::rec::test {

// A heap for one test, destroyed with it.
class HeapOwner {
public:
    explicit HeapOwner(uint32_t size) { EXPECT_EQ(MemCreateHeap(&heap_, size), REC_SUCCESS); }
    ~HeapOwner() { MemDestroyHeap(heap_); }
    HeapOwner(const HeapOwner&) = delete;
    HeapOwner& operator=(const HeapOwner&) = delete;
    MemHeap* get() const { return heap_; }

private:
    MemHeap* heap_ = nullptr;
};

// Lets the heaps take at most `extra` more bytes from the system while alive.
class ScopedBudget {
public:
    explicit ScopedBudget(int64_t extra) {
        const int64_t now = MemTestSetSystemBudget(-1);
        MemTestSetSystemBudget(now + extra);
    }
    ~ScopedBudget() { MemTestSetSystemBudget(-1); }
    ScopedBudget(const ScopedBudget&) = delete;
    ScopedBudget& operator=(const ScopedBudget&) = delete;
};

inline bool allZero(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace zoq::rec::test
