// Constraints are compiled from symbol arrays that callers build from their
// own input: any array must compile or give a status, and the result must
// match, list next symbols and traverse without fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "recognition/runtime/Constraint.h"

namespace {

int32_t count(const RecSymbol*, uint32_t, void* argument) {
    return ++*static_cast<int*>(argument) > 10000 ? 1 : 0;
}

}  // namespace

// Input: a mode selector, the flags, then 4-byte symbols; the last third of
// the symbols is the string that is tested.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    static constexpr uint32_t kModes[] = {CC_MODE_WORD_LIST, CC_MODE_PATTERN, CC_MODE_SYMBOL_SET};
    const uint32_t mode = kModes[data[0] % 3];
    const uint32_t flags = data[1] & 3;
    std::vector<RecSymbol> symbols((size - 2) / sizeof(RecSymbol));
    if (!symbols.empty()) {
        std::memcpy(symbols.data(), data + 2, symbols.size() * sizeof(RecSymbol));
    }
    const size_t compiled = symbols.size() - symbols.size() / 3;
    CCConstraint* c = nullptr;
    if (CCConstraintCompile(mode, flags, static_cast<uint32_t>(compiled), symbols.data(), &c) !=
        REC_SUCCESS) {
        return 0;
    }
    CCConstraintSymbolStringTest(c, static_cast<uint32_t>(symbols.size() - compiled),
                                 symbols.data() + compiled);
    MemHeap* heap = nullptr;
    if (MemCreateHeap(&heap, 1 << 20) == REC_SUCCESS) {
        for (uint32_t node = 0; node < c->used && node < 64; ++node) {
            const CCNextPossibility context{{}, node};
            MemDirectory* dir = nullptr;
            if (CCFastAccessToNextPossibilities(heap, c, &context, &dir) == REC_SUCCESS) {
                MemFreeDirTree(dir);
            }
        }
        MemDestroyHeap(heap);
    }
    int words = 0;
    CCTrieTraverse(c, count, &words);
    CCConstraintRelease(c);
    return 0;
}
