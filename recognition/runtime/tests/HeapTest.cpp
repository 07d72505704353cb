/*
 * Tests single heaps first, then directories that spread requests over several heaps. A heap's
 * requested size picks its kind and whether it is bounded, and the tests observe this through the
 * kind field and through requests that return null. The directory tests share a fixture that
 * creates an empty directory and destroys it afterwards; heaps join it as requests arrive. Blocks
 * are freed with the size they were allocated with, while tokens carry a header that records their
 * heap, routine and reference count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "recognition/runtime/tests/MemFixture.h"

namespace zoq::rec::test {
namespace {

struct KindCase {
    uint32_t size;
    uint16_t kind;
    uint32_t fits;     // a block of this size is taken
    uint32_t refused;  // a block of this size is not (0: none refused)
};

// The sizes sit on both sides of each limit: 16384 and 16385 separate the two kinds, 262143 and
// 262144 separate bounded from growable.
TEST(MemHeap, KindAndLimitFollowTheRequestedSize) {
    const KindCase cases[] = {
        {16384, MEM_HEAP_BLOCK_LIST, 1 << 20, 0},  // a hint only: no limit
        {16385, MEM_HEAP_SYSTEM, 8000, 16385},     // bounded by the size asked for
        {262143, MEM_HEAP_SYSTEM, 200000, 262144},
        {262144, MEM_HEAP_SYSTEM, 1 << 20, 0},  // growable from here on
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.size);
        HeapOwner heap(c.size);
        ASSERT_NE(heap.get(), nullptr);
        EXPECT_EQ(heap.get()->kind, c.kind);
        void* block = MemSubAlloc(heap.get(), c.fits);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(allZero(block, c.fits));
        if (c.refused != 0) {
            EXPECT_EQ(MemSubAlloc(heap.get(), c.refused), nullptr);
        }
    }
}

TEST(MemHeap, BoundedHeapRefusesOnceFullAndTakesFreedSpaceAgain) {
    HeapOwner heap(16385);
    void* a = MemSubAlloc(heap.get(), 8000);
    void* b = MemSubAlloc(heap.get(), 8000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two blocks use 16,000 of the 16,385 bytes, so a third 8,000 cannot fit until one is freed.
    EXPECT_EQ(MemSubAlloc(heap.get(), 8000), nullptr);
    std::memset(a, 0xAB, 8000);
    EXPECT_EQ(MemSubFree(heap.get(), a, 8000), REC_SUCCESS);
    void* again = MemSubAlloc(heap.get(), 8000);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(allZero(again, 8000));  // reused blocks are cleared too
}

TEST(MemHeap, SmallBlocksAreReusedZeroed) {
    HeapOwner heap(100000);
    auto* block = static_cast<char*>(MemSubAlloc(heap.get(), 40));
    // Dirtying the block first gives the zero check below something to catch if the same memory is
    // handed out again.
    std::memset(block, 0x5A, 40);
    MemSubFree(heap.get(), block, 40);
    auto* next = static_cast<char*>(MemSubAlloc(heap.get(), 40));
    EXPECT_TRUE(allZero(next, 40));
}

TEST(MemHeap, BlockListFreeIgnoresForeignBlocksAndDestroyReleasesTheRest) {
    // A raw pointer is used instead of HeapOwner because the test destroys the heap itself, and a
    // second destroy would follow from the owner.
    MemHeap* heap = nullptr;
    ASSERT_EQ(MemCreateHeap(&heap, 100), REC_SUCCESS);
    HeapOwner other(100);
    void* mine = MemSubAlloc(heap, 10);
    void* theirs = MemSubAlloc(other.get(), 10);
    // Never freed on its own, so that destroying the heap has a block left to release.
    MemSubAlloc(heap, 20);
    EXPECT_EQ(MemSubFree(heap, theirs, 10), REC_SUCCESS);  // not in this list: ignored
    EXPECT_EQ(MemSubFree(heap, mine, 10), REC_SUCCESS);
    EXPECT_EQ(MemDestroyHeap(heap), REC_SUCCESS);
    EXPECT_EQ(MemDestroyHeap(nullptr), REC_SUCCESS);
}

TEST(MemHeap, ClearHeapMakesAFreshHeapOfTheNewKind) {
    MemHeap* heap = nullptr;
    ASSERT_EQ(MemCreateHeap(&heap, 100), REC_SUCCESS);
    MemSubAlloc(heap, 50);
    // The call takes the address of the pointer because the heap is replaced. Size 50,000 lies
    // between the two limits, so a block list heap becomes a bounded system heap.
    ASSERT_EQ(MemClearHeap(&heap, 50000), REC_SUCCESS);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->kind, MEM_HEAP_SYSTEM);
    MemDestroyHeap(heap);
}

TEST(MemHeap, SharedHeapsAndObjectsAreLocalOnly) {
    // A made-up address that is never dereferenced. It would change if one of the three calls
    // stored a heap through the pointer.
    MemHeap* heap = reinterpret_cast<MemHeap*>(0x10);
    EXPECT_EQ(MemCreateNamedSharedHeap(&heap, "x", 100), REC_SUCCESS);
    EXPECT_EQ(MemGetNamedSharedHeap(&heap, "x", 100), REC_SUCCESS);
    EXPECT_EQ(MemClearNamedSharedHeap(&heap, "x", 100), REC_SUCCESS);
    EXPECT_EQ(heap, reinterpret_cast<MemHeap*>(0x10));  // left as it was
    void* block = nullptr;
    ASSERT_EQ(MemAllocSharedObject(&block, "name", 64), REC_SUCCESS);
    EXPECT_TRUE(allZero(block, 64));
    EXPECT_EQ(MemGetShObj(&block, "name"), REC_NOT_SUPPORTED);
    EXPECT_EQ(MemFreeShObj(block, 64), REC_SUCCESS);
    EXPECT_EQ(MemStatusHeap(), REC_SUCCESS);
}

// ---- heap-id directories ---------------------------------------------------

class HeapIdDir : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MemCreateHeapIdDir(&dir_), REC_SUCCESS); }
    // Also runs after a test has already emptied the directory with MemDestroyHeapDirHeap, so
    // destroying it then must still succeed.
    void TearDown() override { EXPECT_EQ(MemDestroyHeapIdDir(&dir_), REC_SUCCESS); }
    // Entries are untyped pointers; the index must be below dir_.count to give a heap.
    MemHeap* heap(int i) const { return static_cast<MemHeap*>(dir_.items[i]); }
    MemDirectory dir_{};
};

TEST_F(HeapIdDir, LargeRequestMakesOneHeapOfRequestPlus4200) {
    void* token = MemAllocFromHeapIdDir(&dir_, nullptr, 300000);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(MemSizeToken(token), 300000u);
    ASSERT_EQ(dir_.count, 1);
    EXPECT_EQ(heap(0)->kind, MEM_HEAP_SYSTEM);  // 304,200 bytes: growable
}

TEST_F(HeapIdDir, HeapThatCannotYieldTheBlockReportsOnceAndGivesUp) {
    // With 100,000 bytes left to take, a 300,000-byte block cannot be had. The reported heap size
    // is 300,000 + 8,400, where 8,400 is twice the usual 4,200, and the failed heap is not listed.
    ScopedBudget budget(100000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(MemAllocFromHeapIdDir(&dir_, nullptr, 300000), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Potential memory problem A! size=300000  heapsize=308400  iHeapInc=8400\n");
    EXPECT_EQ(dir_.count, 0);
}

TEST_F(HeapIdDir, SmallRequestsFillABoundedHeapThenAddAnother) {
    // 168,040-byte heaps: a 1,000-byte token costs a little over 1,000 bytes.
    int tokens = 0;
    // The second condition stops the loop if a second heap never appears. The count includes the
    // token that opened the second heap; 168,040 / 1,000 gives the upper bound, and the token
    // overhead keeps the result below it.
    while (dir_.count < 2 && tokens < 1000) {
        ASSERT_NE(MemAllocFromHeapIdDir(&dir_, nullptr, 1000), nullptr);
        ++tokens;
    }
    EXPECT_EQ(dir_.count, 2);
    EXPECT_GT(tokens, 150);
    EXPECT_LT(tokens, 168);
}

// The two calls differ on size 0: the token request prints its message but still returns a 32-byte
// token, while the plain block request returns null.
TEST_F(HeapIdDir, ZeroSizeRequests) {
    testing::internal::CaptureStdout();
    void* token = MemAllocFromHeapIdDir(&dir_, nullptr, 0);
    void* block = MemSubAllocFromHeapIdDir(&dir_, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Asking for MemAllocFromHeapIdDir of 0 bytes memory!\n"
              "Asking for MemSubAllocFromHeapIdDir of 0 bytes memory!\n");
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(MemSizeToken(token), 32u);
    EXPECT_EQ(block, nullptr);
}

TEST_F(HeapIdDir, ReallocMovesIntoAListedHeapOrANewOne) {
    auto* token = static_cast<char*>(MemAllocFromHeapIdDir(&dir_, MemTravPtrArray, 16));
    std::copy_n("0123456789abcdef", 16, token);  // a token holds no terminator
    // A count other than a fresh token's likely value shows that the header is carried over, along
    // with the routine, when the token grows.
    MemTokenHeaderOf(token)->refCount = 3;
    auto* grown = static_cast<char*>(MemReallocHeapIdDir(&dir_, token, 32));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);
    EXPECT_TRUE(allZero(grown + 16, 16));
    EXPECT_EQ(MemTokenHeaderOf(grown)->refCount, 3);
    EXPECT_EQ(MemTokenHeaderOf(grown)->routine, MemTravPtrArray);
    EXPECT_EQ(dir_.count, 1);
    // Too big for the bounded heap: a heap of the new size + 150,000 joins.
    void* huge = MemReallocHeapIdDir(&dir_, grown, 200000);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(dir_.count, 2);
    EXPECT_EQ(MemTokenHeaderOf(huge)->heap, heap(1));
    // Asking for the present size returns the same pointer.
    EXPECT_EQ(MemReallocHeapIdDir(&dir_, huge, 200000), huge);
}

TEST_F(HeapIdDir, ClearDropsTheHeapsAndKeepsTheDirectory) {
    MemAllocFromHeapIdDir(&dir_, nullptr, 300000);
    MemAllocFromHeapIdDir(&dir_, nullptr, 300000);
    ASSERT_EQ(dir_.count, 1);  // the growable heap takes the second one too
    MemHeap* own = dir_.heap;
    EXPECT_EQ(MemClearHeapIdDir(&dir_), REC_SUCCESS);
    EXPECT_EQ(dir_.count, 0);
    // The directory keeps its own heap and slot array through a clear, which is why the next
    // request can add a heap without creating the directory again.
    EXPECT_EQ(dir_.heap, own);
    EXPECT_EQ(dir_.items[0], nullptr);
    EXPECT_NE(MemSubAllocFromHeapIdDir(&dir_, 100), nullptr);
    EXPECT_EQ(MemDestroyHeapDirHeap(&dir_), REC_SUCCESS);
    EXPECT_EQ(dir_.count, 0);
}

}  // namespace
}  // namespace zoq::rec::test
