// Token trees: the generic walk through each token's traversal routine, and
// the operations built on it (release, add a reference, copy, dump to a tree
// file and restore from one).

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "recognition/runtime/FileOps.h"
#include "recognition/runtime/HeapInternal.h"

using namespace zoq::rec::detail;

namespace {

// What a dump or restore keeps beside the public context.
struct TreeState {
    bool probing = false;             // MemTraverse only records the slots it is given
    std::vector<void**> probed;       // those slots
    // Number 0 in a file means a token without a routine. Restore keeps a null at index 0 for it,
    // so a number from the file can be used as an index directly.
    std::vector<MemTravFn> routines;  // dump: routine k at k - 1; restore: at k
};

// Gives null for plain walks such as release and copy, which set no internal state.
TreeState* stateOf(const MemTravContext* context) {
    return context != nullptr ? static_cast<TreeState*>(context->internal) : nullptr;
}

// A restored tree deeper than this is refused rather than risk the stack.
constexpr uint32_t kMaxRestoreDepth = 2048;

// Fixed at 4 bytes whatever the pointer size of the process.
constexpr uint32_t kFileSlot = 4;        // a pointer slot in a tree file
// 2 + 2 + 4 + 4 bytes.
constexpr uint32_t kFileDirRecord = 12;  // count, capacity, heap, items
// Routine number (4), data size (4), reference count (2) and heap (4).
constexpr uint32_t kFileHeader = 14;
// Counts the terminating null as well.
constexpr uint16_t kMaxNameLength = 80;
// Marks a slot whose token is still to be read from the file. It is not null, so traversal
// routines visit the slot, but it is no address: restoreVisit must replace it before anything
// follows it.
void* const kChildFollows = reinterpret_cast<void*>(1);

// The low byte goes first whatever the host's byte order: 0x1234 is written as 34 12.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
uint32_t get16(const uint8_t* in) {
    return in[0] | (uint32_t{in[1]} << 8);
}
uint32_t get32(const uint8_t* in) {
    return get16(in) | (get16(in + 2) << 16);
}

// Asks a routine for its name by calling it with null slots. This relies on the routine setting
// context->name before it looks at its slots, as the two routines below do; any other routine used
// in a dump must do the same.
const char* routineName(MemTravFn routine) {
    MemTravContext scratch{};
    routine(nullptr, nullptr, &scratch);
    return scratch.name;
}

// Visits every token below `root` once per path, root included.
int32_t walk(void* root, MemTravFn post) {
    MemTravContext context{};
    // The visitor runs after a token's children, so MemFreeToken can release a parent whose slots
    // are no longer needed.
    context.postVisit = post;
    // The root slot is a local copy: releasing the root clears this copy, and the caller's own
    // pointer keeps the old address.
    void* slot = root;
    return MemTraverse(&slot, &slot, &context);
}

}  // namespace

// Handles one slot: the pre-visit may fill or replace it, then the token's routine calls back here
// for each child, then the post-visit runs. The results of visitors and routines are not looked
// at, so a visitor that must report an error puts it in context->status.
int32_t MemTraverse(void** destination, void** source, MemTravContext* context) {
    if (source == nullptr) {
        return REC_SUCCESS;
    }
    // Stands in for a missing context, so the code below and the routines always have one to work
    // with.
    MemTravContext none{};
    if (context == nullptr) {
        context = &none;
    }
    // Must come before the visits and the routine call: encodeData only wants to learn which slots
    // a routine hands over, and the children must not be entered.
    if (TreeState* state = stateOf(context); state != nullptr && state->probing) {
        state->probed.push_back(source);
        return REC_SUCCESS;
    }
    ++context->depth;
    if (context->preVisit != nullptr) {
        context->preVisit(destination, source, context);
    }
    // Tested after the pre-visit because that may have changed the slots. A copy or restore that
    // failed left null here, which ends this branch of the walk.
    if (destination != nullptr && *destination != nullptr && *source != nullptr) {
        // A token without a routine is a leaf.
        if (MemTravFn routine = headerOf(*source)->routine) {
            routine(destination, source, context);
        }
        if (context->postVisit != nullptr) {
            context->postVisit(destination, source, context);
        }
    }
    --context->depth;
    return REC_SUCCESS;
}

// The name is set before the null tests because routineName calls with null slots.
int32_t MemTravPtrArray(void** destination, void** source, MemTravContext* context) {
    if (context != nullptr) {
        context->name = "MemTravPtrArray";
    }
    if (destination == nullptr || source == nullptr || *destination == nullptr ||
        *source == nullptr) {
        return REC_SUCCESS;
    }
    auto** from = static_cast<void**>(*source);
    auto** to = static_cast<void**>(*destination);
    // The token's size gives the slot count: with 8-byte pointers, 24 bytes are 3 slots. The
    // destination array must be at least as long, which holds for a copy made by copyVisit.
    const uint32_t slots = MemSizeToken(from) / sizeof(void*);
    for (uint32_t i = 0; i < slots; ++i) {
        // Empty slots must be skipped, since copyVisit, collectVisit and dumpVisit read the
        // token's header without a null test.
        if (from[i] != nullptr) {
            MemTraverse(&to[i], &from[i], context);
        }
    }
    return REC_SUCCESS;
}

// Descends only into the slot array. That array is a token with its own routine, which goes on to
// the entries, so each nested directory adds two levels of depth.
int32_t MemTravGenericDir(void** destination, void** source, MemTravContext* context) {
    if (context != nullptr) {
        context->name = "MemTravGenericDir";
    }
    if (destination == nullptr || source == nullptr || *destination == nullptr ||
        *source == nullptr) {
        return REC_SUCCESS;
    }
    auto* from = static_cast<MemDirectory*>(*source);
    auto* to = static_cast<MemDirectory*>(*destination);
    if (from->items != nullptr) {
        MemTraverse(reinterpret_cast<void**>(&to->items), reinterpret_cast<void**>(&from->items),
                    context);
    }
    return REC_SUCCESS;
}

// Takes one reference from every token, children first, even where a parent stays alive because
// others hold it. A token reached by two paths is visited twice and so needs a count of at least
// 2.
int32_t MemFreeTree(void* root) {
    return walk(root, MemFreeToken);
}
int32_t MemFreeDirTree(void* root) {
    return walk(root, MemFreeToken);
}
// The counterpart of MemFreeTree: each token gains one reference per path, which one later release
// of the tree takes away again.
int32_t MemIncrefTree(void* root) {
    return walk(root, MemIncrefToken);
}

namespace {

// Replaces the destination slot by a copy of the source token in the context's
// heap; the walk then copies the children into the copy's slots.
int32_t copyVisit(void** destination, void** source, MemTravContext* context) {
    *destination = nullptr;
    // The slot held the source child's address, copied along with the parent. It was cleared first
    // so that a failed allocation leaves null and not a link into the source tree. Source and
    // destination must therefore be different slots.
    MemTokenHeader* from = headerOf(*source);
    auto* copy =
        static_cast<MemTokenHeader*>(heapAlloc(context->heap, sizeof(MemTokenHeader) + from->size));
    if (copy == nullptr) {
        return REC_OUT_OF_MEMORY;  // the slot stays null and its subtree is skipped
    }
    // Brings the routine and size over with the data; heap and reference count belong to the new
    // block and are set afresh.
    std::memcpy(copy, from, sizeof(MemTokenHeader) + from->size);
    copy->heap = context->heap;
    copy->refCount = 1;
    *destination = dataOf(copy);
    return REC_SUCCESS;
}

}  // namespace

// The copy shares nothing by reference count: a token reached by two paths in the source becomes
// two separate tokens, each with a count of 1.
int32_t MemCopyTree(MemHeap* heap, void** destination, void* sourceRoot) {
    if (destination == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *destination = nullptr;
    if (sourceRoot == nullptr) {
        return REC_SUCCESS;
    }
    if (heap == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    MemTravContext context{};
    context.preVisit = copyVisit;
    context.heap = heap;
    void* source = sourceRoot;
    return MemTraverse(destination, &source, &context);
}

// ---- dump ------------------------------------------------------------------

namespace {

// Lists each routine once, in the order the walk first meets it. That order fixes the numbers
// dumpVisit writes.
int32_t collectVisit(void**, void** source, MemTravContext* context) {
    MemTravFn routine = headerOf(*source)->routine;
    auto& routines = stateOf(context)->routines;
    if (routine != nullptr &&
        std::find(routines.begin(), routines.end(), routine) == routines.end()) {
        routines.push_back(routine);
    }
    return REC_SUCCESS;
}

// The token's data as the tree file holds it: pointer slots become markers.
bool encodeData(MemTokenHeader* header, TreeState& state, std::vector<uint8_t>& out) {
    const auto* data = static_cast<const uint8_t*>(dataOf(header));
    if (header->routine == MemTravPtrArray) {
        const auto* slots = reinterpret_cast<void* const*>(data);
        // Each slot shrinks to a 4-byte marker: with 8-byte pointers, an array of 24 bytes becomes
        // 12 bytes in the file.
        for (uint32_t i = 0; i < header->size / sizeof(void*); ++i) {
            put32(out, slots[i] != nullptr ? 1 : 0);
        }
        return true;
    }
    if (header->routine == MemTravGenericDir) {
        // A token shorter than the directory record would make the range of trailing bytes below
        // run backwards.
        if (header->size < sizeof(MemDirectory)) {
            return false;
        }
        const auto* dir = reinterpret_cast<const MemDirectory*>(data);
        put16(out, dir->count);
        put16(out, dir->capacity);
        // Holds the place of the heap; decodeData puts in the heap of the restoring call.
        put32(out, 0);
        put32(out, dir->items != nullptr ? 1 : 0);
        out.insert(out.end(), data + sizeof(MemDirectory), data + header->size);
        return true;
    }
    const size_t start = out.size();
    out.insert(out.end(), data, data + header->size);
    if (header->routine != nullptr) {
        // Other routines keep their layout; each child slot they visit holds 1.
        void* self = dataOf(header);
        // While this is set, MemTraverse records slot addresses and does not descend. It must be
        // off again before the real walk goes on to the children, or they would be missing from
        // the file.
        state.probing = true;
        state.probed.clear();
        MemTravContext probe{};
        probe.internal = &state;
        header->routine(&self, &self, &probe);
        state.probing = false;
        for (void** slot : state.probed) {
            const auto offset = reinterpret_cast<const uint8_t*>(slot) - data;
            // Only slots that lie wholly inside this token's data can be marked in its bytes.
            if (offset >= 0 && static_cast<size_t>(offset) + sizeof(void*) <= header->size) {
                std::memcpy(&out[start + offset], &kChildFollows, sizeof(void*));
            }
        }
    }
    return true;
}

// Writes one token. As a pre-visit it runs before the children are walked, so the file holds each
// parent directly ahead of its subtree, the order in which restoreVisit reads.
int32_t dumpVisit(void**, void** source, MemTravContext* context) {
    // The walk does not stop on an error, so each later visit has to return early and leave the
    // first status in place.
    if (context->status != REC_SUCCESS) {
        return context->status;
    }
    TreeState& state = *stateOf(context);
    MemTokenHeader* header = headerOf(*source);
    std::vector<uint8_t> data;
    if (!encodeData(header, state, data)) {
        context->status = REC_INVALID_ARGUMENT;
        return context->status;
    }
    // The position in the list plus 1, so that 0 stays free for tokens without a routine.
    const auto number =
        header->routine == nullptr
            ? 0
            : std::find(state.routines.begin(), state.routines.end(), header->routine) -
                  state.routines.begin() + 1;
    std::vector<uint8_t> record;
    put32(record, static_cast<uint32_t>(number));
    put32(record, static_cast<uint32_t>(data.size()));
    // Restore does not use this count. A token reached by several paths is written once for each,
    // and each copy comes back with a count of 1.
    put16(record, header->refCount);
    put32(record, 0);  // the heap means nothing outside this process
    record.insert(record.end(), data.begin(), data.end());
    if (std::fwrite(record.data(), 1, record.size(), context->stream) != record.size()) {
        context->status = REC_FILE_ERROR;
    }
    return context->status;
}

}  // namespace

// Walks the tree twice: the name table stands ahead of the tokens, so the routines must be known
// before the first token is written. A null root writes nothing and succeeds.
int32_t MemBinDumpTree(void* root, FILE* stream) {
    if (root == nullptr || stream == nullptr) {
        return REC_SUCCESS;
    }
    TreeState state;
    MemTravContext context{};
    context.internal = &state;
    context.preVisit = collectVisit;
    void* slot = root;
    MemTraverse(&slot, &slot, &context);

    std::vector<uint8_t> head = {'=', 'B'};
    put16(head, 4);
    put16(head, 0);
    put16(head, static_cast<uint32_t>(state.routines.size()));
    for (MemTravFn routine : state.routines) {
        const char* name = routineName(routine);
        // The length includes the terminating null: "MemTravPtrArray" is stored as 16, followed by
        // 16 bytes. Names are checked before the first write, so a refusal here leaves the stream
        // untouched.
        const size_t length = name != nullptr ? std::strlen(name) + 1 : 0;
        if (length == 0 || length > kMaxNameLength) {
            return REC_INVALID_ARGUMENT;  // restore could not find this routine again
        }
        put16(head, static_cast<uint32_t>(length));
        head.insert(head.end(), name, name + length);
    }
    if (std::fwrite(head.data(), 1, head.size(), stream) != head.size()) {
        return REC_FILE_ERROR;
    }
    // The context can be used again because the first walk brought its depth back to 0 and left
    // its status unset.
    context.stream = stream;
    context.preVisit = dumpVisit;
    MemTraverse(&slot, &slot, &context);
    return context.status;
}

// ---- restore ---------------------------------------------------------------

namespace {

bool readExactly(FILE* stream, void* buffer, size_t size) {
    return std::fread(buffer, 1, size, stream) == size;
}

// Bytes left in a seekable stream; SIZE_MAX when it cannot tell.
size_t bytesLeft(FILE* stream) {
    const long here = std::ftell(stream);
    const std::optional<uint64_t> size = streamSize(stream);
    if (here < 0 || !size) {
        // Lets the size check in restoreVisit pass for such streams; readBounded then limits the
        // memory used.
        return SIZE_MAX;
    }
    // A position beyond the end counts as nothing left instead of wrapping.
    return *size >= static_cast<uint64_t>(here) ? *size - here : 0;
}

// Reads `size` bytes in pieces, so that a declared size never allocates more
// than the stream really holds.
bool readBounded(FILE* stream, uint32_t size, std::vector<uint8_t>& out) {
    constexpr size_t kPiece = size_t{64} * 1024;
    out.clear();
    // A size of 153,600 is read as 65,536, 65,536 and 22,528 bytes. A stream that ends early fails
    // with at most one piece allocated too much.
    while (out.size() < size) {
        const size_t have = out.size();
        const size_t piece = std::min<size_t>(kPiece, size - have);
        out.resize(have + piece);
        if (!readExactly(stream, out.data() + have, piece)) {
            return false;
        }
    }
    return true;
}

// The in-memory size of a token whose file data is `fileSize` bytes, or
// nullopt when the file data cannot be such a token.
std::optional<uint64_t> memorySize(MemTravFn routine, uint32_t fileSize) {
    // 12 bytes in the file are 3 slots, which take 24 bytes with 8-byte pointers. The result can
    // exceed 32 bits, so the caller checks it before allocating.
    if (routine == MemTravPtrArray) {
        if (fileSize % kFileSlot != 0) {
            return std::nullopt;
        }
        return uint64_t{fileSize} / kFileSlot * sizeof(void*);
    }
    if (routine == MemTravGenericDir) {
        if (fileSize < kFileDirRecord) {
            return std::nullopt;
        }
        return sizeof(MemDirectory) + (fileSize - kFileDirRecord);
    }
    return fileSize;
}

// Expects a size that memorySize accepted, so the fixed directory fields are present and the token
// has room. Children are only marked here; the walk that follows reads them.
void decodeData(MemTravFn routine, const std::vector<uint8_t>& in, void* data, MemHeap* heap) {
    if (routine == MemTravPtrArray) {
        auto** slots = static_cast<void**>(data);
        for (size_t i = 0; i < in.size() / kFileSlot; ++i) {
            slots[i] = get32(&in[i * kFileSlot]) != 0 ? kChildFollows : nullptr;
        }
        return;
    }
    if (routine == MemTravGenericDir) {
        auto* dir = static_cast<MemDirectory*>(data);
        dir->count = static_cast<uint16_t>(get16(&in[0]));
        dir->capacity = static_cast<uint16_t>(get16(&in[2]));
        // The new tree belongs to the restoring heap, whatever heap the dumped directory had.
        dir->heap = heap;
        dir->items = get32(&in[8]) != 0 ? static_cast<void**>(kChildFollows) : nullptr;
        std::memcpy(dir + 1, in.data() + kFileDirRecord, in.size() - kFileDirRecord);
        return;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!in.empty()) {
        std::memcpy(data, in.data(), in.size());
    }
}

// The status in the context is what counts: later visits test it, and MemBinRestoreTree returns
// it.
int32_t fail(MemTravContext* context, int32_t status) {
    context->status = static_cast<int16_t>(status);
    return status;
}

// Fills a slot marked present with the next token of the file.
int32_t restoreVisit(void**, void** slot, MemTravContext* context) {
    if (*slot == nullptr) {
        return REC_SUCCESS;
    }
    *slot = nullptr;
    // The slot is emptied before this test. After a failure the walk still passes the remaining
    // marked slots, and each must end up null so that MemFreeTree meets only real tokens.
    if (context->status != REC_SUCCESS) {
        return context->status;
    }
    // MemTraverse counts the root as depth 1, so 2048 levels are accepted and the next one is
    // refused.
    if (context->depth > kMaxRestoreDepth) {
        return fail(context, REC_INVALID_ARGUMENT);
    }
    uint8_t header[kFileHeader];
    if (!readExactly(context->stream, header, sizeof header)) {
        return fail(context, REC_FILE_ERROR);
    }
    const TreeState& state = *stateOf(context);
    // Only the low 16 bits of the stored number are used.
    const uint32_t number = get32(header) & 0xFFFF;
    const uint32_t fileSize = get32(header + 4);
    // The list has one element more than there are names: with 2 names, 0, 1 and 2 are valid.
    if (number >= state.routines.size()) {
        return fail(context, REC_INVALID_ARGUMENT);
    }
    const MemTravFn routine = state.routines[number];
    const std::optional<uint64_t> size = memorySize(routine, fileSize);
    if (!size || *size > UINT32_MAX) {
        return fail(context, REC_INVALID_ARGUMENT);
    }
    std::vector<uint8_t> bytes;
    // The first test turns away an impossible size before any of it is read.
    if (fileSize > bytesLeft(context->stream) || !readBounded(context->stream, fileSize, bytes)) {
        return fail(context, REC_FILE_ERROR);
    }
    void* data = MemAllocToken(context->heap, routine, static_cast<uint32_t>(*size));
    if (data == nullptr) {
        return fail(context, REC_OUT_OF_MEMORY);
    }
    // Once the slot holds this token, MemTraverse calls its routine, which visits the marked slots
    // and so reads the children in file order.
    decodeData(routine, bytes, data, context->heap);
    *slot = data;
    return REC_SUCCESS;
}

// A restored directory must fit its slot array, or later insertions would
// write past it.
int32_t restoreCheck(void**, void** slot, MemTravContext* context) {
    // Runs as a post-visit because the slot array must already be restored before its size can be
    // compared.
    if (context->status != REC_SUCCESS) {
        return context->status;
    }
    MemTokenHeader* header = headerOf(*slot);
    if (header->routine != MemTravGenericDir) {
        return REC_SUCCESS;
    }
    const auto* dir = static_cast<const MemDirectory*>(*slot);
    if (dir->items != nullptr && headerOf(dir->items)->routine != MemTravPtrArray) {
        return fail(context, REC_INVALID_ARGUMENT);
    }
    const uint32_t slots = dir->items == nullptr ? 0 : MemSizeToken(dir->items) / sizeof(void*);
    // Keeps count <= capacity <= slots. With 8 slots, capacity 8 and count 5 pass, while capacity
    // 10 is refused. Without a slot array both must be 0.
    if (dir->count > dir->capacity || dir->capacity > slots) {
        return fail(context, REC_INVALID_ARGUMENT);
    }
    return REC_SUCCESS;
}

// Reads the name table and numbers the caller's routines after it.
int32_t readNames(FILE* stream, MemRoutineEntry* routines, TreeState& state) {
    uint32_t tableSize = 0;
    // The caller's table must end with an entry whose routine is null. Its names are asked from
    // the routines themselves, and 0xFFFF marks an entry the file has not named.
    for (; routines[tableSize].routine != nullptr; ++tableSize) {
        routines[tableSize].name = routineName(routines[tableSize].routine);
        routines[tableSize].number = 0xFFFF;
    }
    uint8_t word[2];
    if (!readExactly(stream, word, sizeof word)) {
        return REC_FILE_ERROR;
    }
    const uint32_t names = get16(word);
    if (names > tableSize) {
        return REC_INVALID_ARGUMENT;
    }
    // Index 0 stays null for tokens without a routine.
    state.routines.assign(names + 1, nullptr);
    for (uint32_t k = 1; k <= names; ++k) {
        // One byte longer than the longest name and zeroed, so strcmp finds an end even when the
        // stored name lacks its null.
        char name[kMaxNameLength + 1] = {};
        if (!readExactly(stream, word, sizeof word)) {
            return REC_FILE_ERROR;
        }
        const uint32_t length = get16(word);
        if (length == 0 || length > kMaxNameLength) {
            return REC_INVALID_ARGUMENT;
        }
        if (!readExactly(stream, name, length)) {
            return REC_FILE_ERROR;
        }
        MemRoutineEntry* end = routines + names;
        MemRoutineEntry* entry = std::find_if(routines, end, [&](const MemRoutineEntry& e) {
            return e.name != nullptr && std::strcmp(e.name, name) == 0;
        });
        if (entry == end) {
            printMessage("\nMemBinRestore() TravFunc %s not found\n", name);
            return REC_INVALID_ARGUMENT;
        }
        entry->number = static_cast<uint16_t>(k);
        state.routines[k] = entry->routine;
    }
    // Reorders the caller's own table, by number in the file.
    std::stable_sort(
        routines, routines + names,
        [](const MemRoutineEntry& a, const MemRoutineEntry& b) { return a.number < b.number; });
    return REC_SUCCESS;
}

}  // namespace

// The root is cleared before anything else can fail, so the caller finds null after every error
// past the first test. A null stream counts as an empty tree and succeeds.
int32_t MemBinRestoreTree(MemHeap* heap, void** root, FILE* stream, MemRoutineEntry* routines) {
    if (root == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *root = nullptr;
    if (stream == nullptr) {
        return REC_SUCCESS;
    }
    if (heap == nullptr || routines == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    uint8_t head[6];
    if (!readExactly(stream, head, sizeof head)) {
        return REC_FILE_ERROR;
    }
    // The last two of the six bytes are read but not compared.
    if (head[0] != '=' || head[1] != 'B' || get16(head + 2) != 4) {
        return MEM_FAILURE;
    }
    TreeState state;
    if (const int32_t status = readNames(stream, routines, state); status != REC_SUCCESS) {
        return status;
    }
    MemTravContext context{};
    context.stream = stream;
    context.preVisit = restoreVisit;
    context.postVisit = restoreCheck;
    context.heap = heap;
    context.internal = &state;
    *root = kChildFollows;
    // The root slot was marked like any child slot, so restoreVisit reads the first token by the
    // same path as the rest.
    MemTraverse(root, root, &context);
    // Restored tokens have a count of 1 each, so one release of the partial tree gives all of them
    // back.
    if (context.status != REC_SUCCESS) {
        MemFreeTree(*root);  // every slot not yet filled was emptied on the way
        *root = nullptr;
    }
    return context.status;
}
