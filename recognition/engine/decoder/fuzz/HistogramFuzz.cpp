// Any "hist.int" image is refused or read within its size, with allocations no
// larger than the counts the image can hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/engine/decoder/WordDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two characters over three lexemes.
    uint16_t variantCounts[2] = {2, 1};
    uint16_t listA[2] = {0, 1};
    uint16_t listB[1] = {2};
    uint16_t* variantLists[2] = {listA, listB};
    FrameModels models{};
    models.charCount = 2;
    models.modelCount = 3;
    models.variantCounts = variantCounts;
    models.variantLists = variantLists;
    std::vector<uint8_t> copy(data, data + size);
    const ModelBlock block{copy.data(), static_cast<uint32_t>(copy.size())};
    WDSettings settings{};
    settings.charModel = &models;
    settings.charCount = 2;
    if (MemCreateHeapIdDir(&settings.heaps) != REC_SUCCESS) {
        return 0;
    }
    WDReadHistogram(&settings, &block, "/nonexistent");
    MemDestroyHeapIdDir(&settings.heaps);
    return 0;
}
