// Weight files are read with counts their caller takes from the model: any
// bytes must give a status, never a crash or an allocation the file cannot
// fill. The first four bytes give the prototype count and the dimension.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "recognition/engine/scoring/GaussScore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    FILE* file = std::tmpfile();
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data + 4, 1, size - 4, file);
    std::rewind(file);
    MemDirectory heaps{};
    if (MemCreateHeapIdDir(&heaps) == REC_SUCCESS) {
        int32_t** weights = nullptr;
        int32_t* biases = nullptr;
        PFGReadWeights(&heaps, static_cast<uint16_t>(data[0] | data[1] << 8),
                       static_cast<uint16_t>(data[2] | data[3] << 8), &weights, &biases, file);
        MemDestroyHeapIdDir(&heaps);
    }
    std::fclose(file);
    return 0;
}
