/*
 * Checks reference-counted tokens, raw sub-allocations and the carving of a plain buffer, on a
 * heap that a test makes for itself where it needs one. A token is allocated, resized or released
 * through its data pointer, and MemTokenHeaderOf then shows the count, heap and routine kept for
 * it. A sub-allocation is resized or freed with its old size given by the caller, while a token
 * knows its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "recognition/runtime/tests/MemFixture.h"

namespace zoq::rec::test {
namespace {

TEST(MemToken, ZeroSizeTokenIs32BytesAndSaysSoOnce) {
    HeapOwner heap(1000);
    // The message goes to standard output, so the capture has to start before the allocation.
    testing::internal::CaptureStdout();
    void* token = MemAllocToken(heap.get(), nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Asking for MemAllocToken of 0 bytes memory!\n");
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(MemSizeToken(token), 32u);
    EXPECT_TRUE(allZero(token, 32));
    EXPECT_EQ(MemTokenHeaderOf(token)->refCount, 1);
    EXPECT_EQ(MemTokenHeaderOf(token)->heap, heap.get());
}

TEST(MemToken, NullHeapOrDataGivesNothing) {
    EXPECT_EQ(MemAllocToken(nullptr, nullptr, 8), nullptr);
    EXPECT_EQ(MemReallocToken(nullptr, 8), nullptr);
    EXPECT_EQ(MemSizeToken(nullptr), 0u);
    EXPECT_EQ(MemSubAlloc(nullptr, 8), nullptr);
    EXPECT_EQ(MemSubFree(nullptr, nullptr, 8), REC_SUCCESS);
}

TEST(MemToken, ReallocKeepsHeaderAndCommonBytesAndClearsTheRest) {
    HeapOwner heap(50000);
    auto* token = static_cast<char*>(MemAllocToken(heap.get(), MemTravPtrArray, 8));
    std::copy_n("abcdefgh", 8, token);  // a token holds no terminator
    // Raises the count to 2 before resizing, so that the check below tells a header carried over
    // from one built anew with a count of 1.
    MemIncrefToken(nullptr, reinterpret_cast<void**>(&token), nullptr);
    auto* grown = static_cast<char*>(MemReallocToken(token, 24));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcdefgh", 8), 0);
    EXPECT_TRUE(allZero(grown + 8, 16));
    EXPECT_EQ(MemSizeToken(grown), 24u);
    EXPECT_EQ(MemTokenHeaderOf(grown)->refCount, 2);
    EXPECT_EQ(MemTokenHeaderOf(grown)->routine, MemTravPtrArray);
    // Asking for the present size hands back the same token.
    EXPECT_EQ(MemReallocToken(grown, 24), grown);
    auto* shrunk = static_cast<char*>(MemReallocToken(grown, 4));
    EXPECT_EQ(std::memcmp(shrunk, "abcd", 4), 0);
}

TEST(MemToken, FailedReallocLeavesTheOldTokenValid) {
    HeapOwner heap(16385);  // bounded: 20,000 bytes never fit
    auto* token = static_cast<char*>(MemAllocToken(heap.get(), nullptr, 100));
    std::memset(token, 7, 100);
    EXPECT_EQ(MemReallocToken(token, 20000), nullptr);
    EXPECT_EQ(MemSizeToken(token), 100u);
    // The last of the 100 bytes still holds its fill, so the failed call did not cut the data
    // short.
    EXPECT_EQ(token[99], 7);
    EXPECT_EQ(MemSubRealloc(heap.get(), token, 100, 20000), nullptr);
}

TEST(MemToken, FreeDropsOneReferenceAtATime) {
    HeapOwner heap(1000);
    void* token = MemAllocToken(heap.get(), nullptr, 16);
    void* slot = token;
    MemIncrefToken(&slot, &slot, nullptr);
    // The count goes from 2 to 1 here, so the slot keeps its pointer; the next call takes it to 0
    // and nulls the slot.
    EXPECT_EQ(MemFreeToken(&slot, &slot, nullptr), REC_SUCCESS);
    EXPECT_EQ(slot, token);
    EXPECT_EQ(MemTokenHeaderOf(token)->refCount, 1);
    EXPECT_EQ(MemFreeToken(&slot, &slot, nullptr), REC_SUCCESS);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(MemFreeToken(&slot, &slot, nullptr), REC_SUCCESS);  // null slot
}

TEST(MemToken, SubAllocationsAreZeroedAndResizable) {
    HeapOwner heap(50000);
    EXPECT_EQ(MemSubAlloc(heap.get(), 0), nullptr);
    auto* block = static_cast<char*>(MemSubAlloc(heap.get(), 10));
    ASSERT_NE(block, nullptr);
    std::copy_n("0123456789", 10, block);
    auto* moved = static_cast<char*>(MemSubRealloc(heap.get(), block, 10, 20));
    EXPECT_EQ(std::memcmp(moved, "0123456789", 10), 0);
    EXPECT_TRUE(allZero(moved + 10, 10));
    EXPECT_EQ(MemSubRealloc(heap.get(), moved, 20, 20), moved);
    EXPECT_EQ(MemSubFree(heap.get(), moved, 20), REC_SUCCESS);
}

TEST(MemToken, ContigBlockHandsOutClearedPiecesInOrder) {
    unsigned char block[16];
    // A fill of 0xFF makes clearing visible: pieces of 6 and 4 bytes clear bytes 0 to 9, and byte
    // 10 must keep its fill.
    std::memset(block, 0xFF, sizeof block);
    void* cursor = block;
    void* a = MemAllocFromContigBlock(&cursor, 6);
    void* b = MemAllocFromContigBlock(&cursor, 4);
    EXPECT_EQ(a, block);
    EXPECT_EQ(b, block + 6);
    EXPECT_EQ(cursor, block + 10);
    EXPECT_TRUE(allZero(block, 10));
    EXPECT_EQ(block[10], 0xFF);
}

}  // namespace
}  // namespace zoq::rec::test
