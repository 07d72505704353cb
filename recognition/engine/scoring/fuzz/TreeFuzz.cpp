// Tree files come from model folders: any bytes must give a status, never a
// crash, a read outside the block or an allocation beyond its size. The first
// two bytes give the prototype count and the dimension the tree must fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "recognition/engine/scoring/GaussScore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > UINT32_MAX) {
        return 0;
    }
    // A block of exactly the file's bytes, so reads past it are caught.
    void* copy = std::malloc(size - 2 == 0 ? 1 : size - 2);
    if (copy == nullptr) {
        return 0;
    }
    std::memcpy(copy, data + 2, size - 2);
    const ModelBlock block{copy, static_cast<uint32_t>(size - 2)};
    MemDirectory heaps{};
    if (MemCreateHeapIdDir(&heaps) == REC_SUCCESS) {
        CodebookPrototypes prototypes{};
        prototypes.numProts = data[0];
        prototypes.dim = data[1] % 64;
        ReadPrototypeTree(&heaps, &block, &prototypes);
        MemDestroyHeapIdDir(&heaps);
    }
    std::free(copy);
    return 0;
}
