// Any "fsng.int" gives a status and a model whose every table the scorer can
// index; allocations never exceed what the file's bytes describe.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "recognition/engine/fsng/FrameShapeNgram.h"

// The scratch file is made once per process and overwritten by each input, because the reader
// takes a path and not a buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char pattern[] = "/tmp/fsng-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) {
            close(fd);
        }
        return std::string(pattern);
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    MemDirectory heaps{};
    if (MemCreateHeapIdDir(&heaps) != REC_SUCCESS) {
        return 0;
    }
    FSNgramModel* model = nullptr;
    if (FSReadNGrams(path.c_str(), &heaps, &model) == REC_SUCCESS) {
        // Scoring starts at the third element, so two earlier shapes lie before each of the four
        // positions. Position 2 scores shape 70, and the characters run up to 2, which takes a
        // small model past its own dimensions.
        const uint16_t shapes[] = {0, 1, 2, 3, 70, 1};
        const uint32_t types[] = {16, 32, 36, 64};
        for (const uint32_t type : types) {
            int32_t running = 0;
            for (uint32_t p = 0; p < 4; ++p) {
                FSDistanceNGramOK(type, model, &running, p % 3, p, shapes + 2 + p);
            }
        }
    }
    // The model was allocated from these heaps, so it goes with them.
    MemDestroyHeapIdDir(&heaps);
    return 0;
}
