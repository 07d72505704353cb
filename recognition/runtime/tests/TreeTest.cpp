/*
 * Builds small trees of tokens whose traversal routines lead the library to the child pointers,
 * then frees, copies, dumps and restores them. buildTree and expectSameTree serve the tests that
 * need a whole tree, while u16, u32, head, name and token spell out the file format byte by byte,
 * both for checking a dump and for making damaged input. A file holds a head, a list of routine
 * names and then the tokens, parent before child. A token refers to its routine by its place in
 * that list, counted from 1, with 0 for a leaf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "recognition/runtime/tests/MemFixture.h"

namespace zoq::rec::test {
namespace {

// A record of another library: a tag, one child and a trailing value.
struct Pair {
    int32_t tag;
    void* child;
    int32_t other;
};

// Sets the name before looking at the slots, so a call with null slots reports just the name.
// Otherwise it passes on the child, the one pointer in the record; tag and other need no visit.
int32_t TravPair(void** destination, void** source, MemTravContext* context) {
    context->name = "TravPair";
    if (destination == nullptr || source == nullptr) {
        return 0;
    }
    auto* from = static_cast<Pair*>(*source);
    auto* to = static_cast<Pair*>(*destination);
    if (from->child != nullptr) {
        MemTraverse(&to->child, &from->child, context);
    }
    return 0;
}

void* leaf(MemHeap* heap, const char* text) {
    auto* data =
        static_cast<char*>(MemAllocToken(heap, nullptr, static_cast<uint32_t>(std::strlen(text))));
    std::copy_n(text, std::strlen(text), data);  // a token holds no terminator
    return data;
}

// root (pointer array) -> [directory record + 8 bytes, leaf "A", pair]
// directory -> slot array -> [leaf "B", leaf "C"];  pair -> leaf "D"
void* buildTree(MemHeap* heap) {
    auto** root = static_cast<void**>(MemAllocToken(heap, MemTravPtrArray, 4 * sizeof(void*)));
    auto* dir = static_cast<MemDirectory*>(
        MemAllocToken(heap, MemTravGenericDir, sizeof(MemDirectory) + 8));
    MemInsStructInDir(heap, dir, 0, leaf(heap, "leaf B"), 4, 4);
    MemInsStructInDir(heap, dir, 1, leaf(heap, "leaf C"), 4, 4);
    // The eight letters fill exactly the 8 bytes asked for beyond the record; a terminator would
    // not fit.
    std::memcpy(dir + 1, "trailing", 8);
    auto* pair = static_cast<Pair*>(MemAllocToken(heap, TravPair, sizeof(Pair)));
    pair->tag = 0x1234;
    pair->child = leaf(heap, "leaf D");
    pair->other = -7;
    root[0] = dir;
    root[1] = leaf(heap, "leaf A");
    root[3] = pair;  // slot 2 stays null
    return root;
}

// Structure and data equal, at different addresses.
void expectSameTree(void* a, void* b) {
    // A failed ASSERT leaves only this call, not the test, so the comparison goes on with the
    // siblings.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) {
        return;
    }
    ASSERT_NE(a, b);
    MemTokenHeader* ha = MemTokenHeaderOf(a);
    MemTokenHeader* hb = MemTokenHeaderOf(b);
    ASSERT_EQ(ha->routine, hb->routine);
    ASSERT_EQ(ha->size, hb->size);
    // The routine tells the layout. Pointers differ between equal trees, so they are followed,
    // while plain fields and bytes are compared directly.
    if (ha->routine == MemTravPtrArray) {
        for (uint32_t i = 0; i < ha->size / sizeof(void*); ++i) {
            expectSameTree(static_cast<void**>(a)[i], static_cast<void**>(b)[i]);
        }
    } else if (ha->routine == MemTravGenericDir) {
        auto* da = static_cast<MemDirectory*>(a);
        auto* db = static_cast<MemDirectory*>(b);
        EXPECT_EQ(da->count, db->count);
        EXPECT_EQ(da->capacity, db->capacity);
        EXPECT_EQ(std::memcmp(da + 1, db + 1, ha->size - sizeof(MemDirectory)), 0);
        expectSameTree(da->items, db->items);
    } else if (ha->routine == TravPair) {
        auto* pa = static_cast<Pair*>(a);
        auto* pb = static_cast<Pair*>(b);
        EXPECT_EQ(pa->tag, pb->tag);
        EXPECT_EQ(pa->other, pb->other);
        expectSameTree(pa->child, pb->child);
    } else {
        EXPECT_EQ(std::memcmp(a, b, ha->size), 0);
    }
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File fileWith(const std::string& bytes) {
    File file(std::tmpfile());
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    std::rewind(file.get());
    return file;
}

// Rewinds before reading, since a dump leaves the position at the end, and again afterwards, so
// that a restore can read the same file from its start.
std::string contents(FILE* file) {
    std::rewind(file);
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, n);
    }
    std::rewind(file);
    return bytes;
}

// Low byte first: 0x0102 becomes the bytes 02 01.
std::string u16(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
}
std::string u32(uint32_t v) {
    return u16(v & 0xFFFF) + u16(v >> 16);
}
std::string head() {
    return std::string("=B") + u16(4) + u16(0);
}
// The length counts the terminator: "TravPair" has 8 letters, is stored as 9 and takes 11 bytes
// with its length.
std::string name(const std::string& text) {
    return u16(static_cast<uint32_t>(text.size() + 1)) + text + '\0';
}
// A header of 14 bytes, 4 + 4 + 2 + 4, stands before the data. For a pointer array the data has 4
// bytes a slot, 1 for a child that follows and 0 for null, whatever the size of a pointer in
// memory.
std::string token(uint32_t routine, const std::string& data) {
    return u32(routine) + u32(static_cast<uint32_t>(data.size())) + u16(1) + u32(0) + data;
}

// Filled anew at each call, as a restore writes names and numbers into the table and sorts it. The
// order here differs from the order of first use in the dump, so the sorting shows; the null row
// marks the end.
MemRoutineEntry* standardTable() {
    static MemRoutineEntry table[4];
    table[0] = {MemTravGenericDir, nullptr, 0};
    table[1] = {TravPair, nullptr, 0};
    table[2] = {MemTravPtrArray, nullptr, 0};
    table[3] = {nullptr, nullptr, 0};
    return table;
}

TEST(MemTree, FreeTreeDropsOneReferenceEverywhere) {
    HeapOwner heap(1000);
    auto** root = static_cast<void**>(MemAllocToken(heap.get(), MemTravPtrArray, sizeof(void*)));
    root[0] = leaf(heap.get(), "child");
    // With a count of 2 the root outlives the free, so its cleared slot can still be read; the
    // child has a count of 1 and goes.
    MemTokenHeaderOf(root)->refCount = 2;
    EXPECT_EQ(MemFreeTree(root), REC_SUCCESS);
    EXPECT_EQ(MemTokenHeaderOf(root)->refCount, 1);
    EXPECT_EQ(root[0], nullptr);  // the child went back to the heap
}

TEST(MemTree, IncrefThenFreeLeavesEveryCountAsItWas) {
    HeapOwner heap(1000);
    void* tree = buildTree(heap.get());
    EXPECT_EQ(MemIncrefTree(tree), REC_SUCCESS);
    // The pair's child is reached only through TravPair, so a count of 2 on it shows that the walk
    // followed that routine too.
    auto* pair = static_cast<Pair*>(static_cast<void**>(tree)[3]);
    EXPECT_EQ(MemTokenHeaderOf(pair->child)->refCount, 2);
    MemFreeTree(tree);
    EXPECT_EQ(MemTokenHeaderOf(tree)->refCount, 1);
    EXPECT_EQ(MemTokenHeaderOf(pair->child)->refCount, 1);
}

TEST(MemTree, CopyIsIndependentOfTheSource) {
    HeapOwner from(1000);
    HeapOwner to(100000);
    void* tree = buildTree(from.get());
    void* copy = nullptr;
    ASSERT_EQ(MemCopyTree(to.get(), &copy, tree), REC_SUCCESS);
    expectSameTree(tree, copy);
    auto** copyRoot = static_cast<void**>(copy);
    EXPECT_EQ(MemTokenHeaderOf(copyRoot[1])->heap, to.get());
    EXPECT_EQ(MemTokenHeaderOf(copyRoot[1])->refCount, 1);
    // Freeing the source before reading the copy would expose a pointer still shared between the
    // two.
    MemFreeTree(tree);
    auto* dir = static_cast<MemDirectory*>(copyRoot[0]);
    EXPECT_EQ(std::memcmp(dir->items[1], "leaf C", 6), 0);

    EXPECT_EQ(MemCopyTree(to.get(), &copy, nullptr), REC_SUCCESS);
    EXPECT_EQ(copy, nullptr);
}

TEST(MemTree, DumpThenRestoreReproducesTheTree) {
    HeapOwner heap(1000);
    void* tree = buildTree(heap.get());
    File file(std::tmpfile());
    ASSERT_EQ(MemBinDumpTree(tree, file.get()), REC_SUCCESS);
    const std::string bytes = contents(file.get());
    // Head, then the names in order of first use, then the root: four 4-byte slots.
    const std::string expectedStart = head() + u16(3) + name("MemTravPtrArray") +
                                      name("MemTravGenericDir") + name("TravPair") +
                                      token(1, u32(1) + u32(1) + u32(0) + u32(1));
    EXPECT_EQ(bytes.substr(0, expectedStart.size()), expectedStart);

    MemRoutineEntry* table = standardTable();
    HeapOwner into(1000);
    void* restored = nullptr;
    ASSERT_EQ(MemBinRestoreTree(into.get(), &restored, file.get(), table), REC_SUCCESS);
    expectSameTree(tree, restored);
    // The table is sorted by the numbers the file gave.
    EXPECT_EQ(table[0].routine, MemTravPtrArray);
    EXPECT_EQ(table[0].number, 1);
    EXPECT_STREQ(table[1].name, "MemTravGenericDir");
    EXPECT_EQ(table[2].number, 3);
}

TEST(MemTree, DumpAndRestoreOfNothing) {
    File file(std::tmpfile());
    EXPECT_EQ(MemBinDumpTree(nullptr, file.get()), REC_SUCCESS);
    EXPECT_EQ(contents(file.get()), "");
    HeapOwner heap(1000);
    void* root = reinterpret_cast<void*>(1);
    EXPECT_EQ(MemBinRestoreTree(heap.get(), &root, nullptr, standardTable()), REC_SUCCESS);
    EXPECT_EQ(root, nullptr);
}

// Nests depth pointer arrays of one slot around a 3-byte leaf, so deepChain(2) holds three tokens.
// It tries the depth limit from both sides: 1000 is accepted and 5000 refused.
std::string deepChain(int depth) {
    std::string bytes = head() + u16(1) + name("MemTravPtrArray");
    for (int i = 0; i < depth; ++i) {
        bytes += token(1, u32(1));
    }
    return bytes + token(0, "end");
}

struct BadFile {
    const char* what;
    std::string bytes;
    int32_t status;
};

TEST(MemTree, RestoreRefusesBadFilesCleanly) {
    // Routine 1 is the pointer array and 2 the directory in the cases below, which makes 3 the
    // first number out of range.
    const std::string names = u16(2) + name("MemTravPtrArray") + name("MemTravGenericDir");
    // A directory record here is count, capacity, a 32-bit zero and the flag for its slot array.
    // In "capacity above slots" the count 1 fits the capacity 4, but the array that follows is 4
    // bytes long and so has a single slot.
    const BadFile cases[] = {
        {"short head", "=B", REC_FILE_ERROR},
        {"bad version", std::string("=B") + u16(5) + u16(0), MEM_FAILURE},
        {"bad letters", std::string("=A") + u16(4) + u16(0), MEM_FAILURE},
        {"unknown name", head() + u16(1) + name("Unknown"), REC_INVALID_ARGUMENT},
        {"name too long", head() + u16(1) + u16(81) + std::string(81, 'x'), REC_INVALID_ARGUMENT},
        {"more names than table", head() + u16(4), REC_INVALID_ARGUMENT},
        {"truncated name", head() + u16(1) + u16(16) + "MemTrav", REC_FILE_ERROR},
        {"routine number above N", head() + names + token(3, ""), REC_INVALID_ARGUMENT},
        {"truncated data", head() + names + u32(0) + u32(100) + u16(1) + u32(0) + "short",
         REC_FILE_ERROR},
        {"huge declared size", head() + names + u32(0) + u32(0xFFFFFFF0) + u16(1) + u32(0),
         REC_FILE_ERROR},
        {"truncated header", head() + names + u32(0), REC_FILE_ERROR},
        {"missing child", head() + names + token(1, u32(1)), REC_FILE_ERROR},
        {"slot array of odd size", head() + names + token(1, "abc"), REC_INVALID_ARGUMENT},
        {"directory record too short", head() + names + token(2, "abcd"), REC_INVALID_ARGUMENT},
        {"count above capacity",
         head() + names + token(2, u16(3) + u16(2) + u32(0) + u32(1)) + token(1, u32(0) + u32(0)),
         REC_INVALID_ARGUMENT},
        {"capacity above slots",
         head() + names + token(2, u16(1) + u16(4) + u32(0) + u32(1)) + token(1, u32(0)),
         REC_INVALID_ARGUMENT},
        {"directory slots not an array",
         head() + names + token(2, u16(0) + u16(0) + u32(0) + u32(1)) + token(0, "leaf"),
         REC_INVALID_ARGUMENT},
        {"too deep", deepChain(5000), REC_INVALID_ARGUMENT},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedBudget budget(1 << 20);  // a big allocation would fail the test
        HeapOwner heap(100000);
        // Rebuilt for each case, so names or numbers written by one restore cannot affect the
        // next.
        MemRoutineEntry table[] = {{MemTravPtrArray, nullptr, 0},
                                   {MemTravGenericDir, nullptr, 0},
                                   {TravPair, nullptr, 0},
                                   {nullptr, nullptr, 0}};
        File file = fileWith(c.bytes);
        void* root = reinterpret_cast<void*>(1);
        testing::internal::CaptureStdout();
        const int32_t status = MemBinRestoreTree(heap.get(), &root, file.get(), table);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        // A failed restore must also overwrite the caller's pointer with null, so no partly built
        // tree gets out.
        EXPECT_EQ(root, nullptr);
        if (std::string(c.what) == "unknown name") {
            EXPECT_EQ(printed, "\nMemBinRestore() TravFunc Unknown not found\n");
        }
    }
}

TEST(MemTree, RestoreAcceptsADeepButBoundedChain) {
    HeapOwner heap(100000);
    File file = fileWith(deepChain(1000));
    void* root = nullptr;
    // Names are looked up among the first N entries only: N is 1 here.
    MemRoutineEntry table[] = {{MemTravPtrArray, nullptr, 0}, {nullptr, nullptr, 0}};
    ASSERT_EQ(MemBinRestoreTree(heap.get(), &root, file.get(), table), REC_SUCCESS);
    void* node = root;
    for (int i = 0; i < 1000; ++i) {
        // Checked before the cast below, because reading slot 0 of a leaf would take its bytes for
        // a pointer.
        ASSERT_EQ(MemTokenHeaderOf(node)->routine, MemTravPtrArray);
        node = static_cast<void**>(node)[0];
    }
    EXPECT_EQ(std::memcmp(node, "end", 3), 0);
}

}  // namespace
}  // namespace zoq::rec::test
