/*
 * Exercises inserting into and deleting from a growable pointer array whose slots come from a
 * heap. Each test starts with a zeroed MemDirectory, lets the first successful insert allocate the
 * slots, then reads count, capacity and items directly. The last two insert arguments are the
 * first capacity and the growth step. No test frees the slots by themselves: they go when the heap
 * is destroyed.
 */
#include <gtest/gtest.h>

#include "recognition/runtime/tests/MemFixture.h"

namespace zoq::rec::test {
namespace {

void* value(intptr_t n) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): stored, never dereferenced
    return reinterpret_cast<void*>(n);
}

// Index 5 raises the count from 0 to 5, and the insert itself makes it 6. The skipped slots have
// to read as null because they now lie below the count.
TEST(MemDirectory, InsertPastTheCountRaisesItFirst) {
    HeapOwner heap(1000);
    MemDirectory dir{};
    ASSERT_EQ(MemInsStructInDir(heap.get(), &dir, 5, value(55), 4, 4), REC_SUCCESS);
    EXPECT_EQ(dir.count, 6);
    EXPECT_EQ(dir.capacity, 8);
    EXPECT_EQ(dir.heap, heap.get());
    EXPECT_EQ(MemSizeToken(dir.items), 8 * sizeof(void*));
    EXPECT_EQ(MemTokenHeaderOf(dir.items)->routine, MemTravPtrArray);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(dir.items[i], i == 5 ? value(55) : nullptr) << i;
    }
}

TEST(MemDirectory, InsertShiftsLaterEntriesAndGrowsByStep) {
    HeapOwner heap(1000);
    MemDirectory dir{};
    for (intptr_t i = 0; i < 3; ++i) {
        ASSERT_EQ(MemInsStructInDir(heap.get(), &dir, static_cast<uint16_t>(i), value(i + 1), 4, 2),
                  REC_SUCCESS);
    }
    // count 3 + 1 >= capacity 4: grows to 2 * (4 / 2 + 1) = 6 slots.
    ASSERT_EQ(MemInsStructInDir(heap.get(), &dir, 1, value(9), 4, 2), REC_SUCCESS);
    EXPECT_EQ(dir.count, 4);
    EXPECT_EQ(dir.capacity, 6);
    const void* expected[] = {value(1), value(9), value(2), value(3), nullptr, nullptr};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dir.items[i], expected[i]) << i;
    }
}

TEST(MemDirectory, DeleteReturnsTheEntryAndNullsTheFreedSlot) {
    HeapOwner heap(1000);
    MemDirectory dir{};
    for (intptr_t i = 0; i < 3; ++i) {
        MemInsStructInDir(heap.get(), &dir, static_cast<uint16_t>(i), value(i + 1), 8, 8);
    }
    EXPECT_EQ(MemDelStructFromDir(&dir, 2), value(3));
    EXPECT_EQ(dir.count, 2);
    EXPECT_EQ(dir.items[2], nullptr);
    // Entry 2 moves down to slot 0, so slot 1 is cleared and the count becomes 1. Index 1 then
    // equals the count and yields null.
    EXPECT_EQ(MemDelStructFromDir(&dir, 0), value(1));
    EXPECT_EQ(dir.items[0], value(2));
    EXPECT_EQ(dir.items[1], nullptr);
    EXPECT_EQ(MemDelStructFromDir(&dir, 1), nullptr);  // not below the count
}

TEST(MemDirectory, BadStepsAndFullDirectoriesAreRefused) {
    HeapOwner heap(1000);
    MemDirectory dir{};
    EXPECT_EQ(MemInsStructInDir(heap.get(), &dir, 0, value(1), 0, 4), REC_INVALID_ARGUMENT);
    EXPECT_EQ(MemInsStructInDir(nullptr, &dir, 0, value(1), 4, 4), REC_INVALID_ARGUMENT);
    // Index 0xFFFF would need a count of 0x10000, which 16 bits cannot hold. Index 0xFFFE is the
    // last usable one, and there the capacity stops at 0xFFFF instead of a multiple of 4.
    EXPECT_EQ(MemInsStructInDir(heap.get(), &dir, 0xFFFF, value(1), 4, 4), REC_INVALID_ARGUMENT);
    EXPECT_EQ(dir.count, 0);
    ASSERT_EQ(MemInsStructInDir(heap.get(), &dir, 0xFFFE, value(1), 4, 4), REC_SUCCESS);
    EXPECT_EQ(dir.count, 0xFFFF);
    EXPECT_EQ(dir.capacity, 0xFFFF);
    EXPECT_EQ(dir.items[0xFFFE], value(1));
    EXPECT_EQ(MemInsStructInDir(heap.get(), &dir, 0, value(2), 4, 4), REC_INVALID_ARGUMENT);
}

TEST(MemDirectory, FailedGrowthLeavesTheDirectoryUnchanged) {
    HeapOwner heap(16385);  // bounded, room for under 2,000 slots
    MemDirectory dir{};
    ASSERT_EQ(MemInsStructInDir(heap.get(), &dir, 0, value(1), 4, 4), REC_SUCCESS);
    // Over 5,000 slots of 8 bytes need some 40,000 bytes, more than the heap's bound.
    EXPECT_EQ(MemInsStructInDir(heap.get(), &dir, 5000, value(2), 4, 4), REC_OUT_OF_MEMORY);
    EXPECT_EQ(dir.count, 1);
    EXPECT_EQ(dir.capacity, 4);
    EXPECT_EQ(dir.items[0], value(1));
}

TEST(MemDirectory, HeapIdDirFormTakesSlotsFromTheDirectoryHeaps) {
    MemDirectory heaps{};
    ASSERT_EQ(MemCreateHeapIdDir(&heaps), REC_SUCCESS);
    MemDirectory dir{};
    for (intptr_t i = 0; i < 20; ++i) {
        ASSERT_EQ(MemInsStructInDir_HD(&heaps, &dir, static_cast<uint16_t>(i), value(i + 1), 4, 4),
                  REC_SUCCESS);
    }
    EXPECT_EQ(dir.count, 20);
    EXPECT_EQ(dir.heap, nullptr);  // the heap field is left alone
    EXPECT_EQ(heaps.count, 1);
    EXPECT_EQ(MemTokenHeaderOf(dir.items)->heap, heaps.items[0]);
    for (intptr_t i = 0; i < 20; ++i) {
        EXPECT_EQ(dir.items[i], value(i + 1));
    }
    // The 20th insert finds 19 + 1 >= 20 and grows to 24 slots, so slot 20 exists and is still
    // null.
    EXPECT_EQ(dir.items[20], nullptr);
    MemDestroyHeapIdDir(&heaps);
}

}  // namespace
}  // namespace zoq::rec::test
