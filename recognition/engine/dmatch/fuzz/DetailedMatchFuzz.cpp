// "fen" and "basf" images come from model files: whatever they hold, the
// detailed match's set-up refuses them or builds tables that every baseform
// can be matched with, without reading past the images.
// Input: a codebook count byte, a 16-bit fenone image length, the fenone
// image (used for every codebook), then the baseform image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/engine/testsupport/DetailedMatchModels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const auto codebooks = static_cast<uint16_t>(data[0] % 3 + 1);
    const size_t fenLength = data[1] | data[2] << 8;
    if (size - 3 < fenLength) {
        return 0;
    }
    // Copies, so that a read past either image is a read past its allocation.
    std::vector<uint8_t> fen(data + 3, data + 3 + fenLength);
    std::vector<uint8_t> basf(data + 3 + fenLength, data + size);
    std::vector<ModelBlock> blocks(codebooks, zoq::test::block(fen));
    const ModelBlock basfBlock = zoq::test::block(basf);
    const uint16_t prots[] = {64, 64, 64};
    MemDirectory heaps{};
    if (MemCreateHeapIdDir(&heaps) != REC_SUCCESS) {
        return 0;
    }
    DMModel model{};
    DMWork work{};
    if (DMInitialize(&heaps, &model, blocks.data(), prots, codebooks, &basfBlock) == REC_SUCCESS &&
        AllocateVarsDmatch(&heaps, &work, 64, model.fenoneCount, model.maxLength) == REC_SUCCESS) {
        zoq::test::DMFrames frames(4, codebooks, {0, 1, 63}, std::vector<int32_t>(64, -50));
        const int32_t weights[] = {32, 16, 16};
        int32_t results[4];
        for (uint16_t b = 0; b < model.baseformCount && b < 64; ++b) {
            ComputeProbDM(&model, weights, frames.data(), 0, 1, 3, b, results, &work, codebooks);
        }
    }
    MemDestroyHeapIdDir(&heaps);
    return 0;
}
