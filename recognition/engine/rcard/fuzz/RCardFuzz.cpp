// Rcard files come from training folders and other tools: any bytes must give
// a status, never a crash or an allocation beyond the input's size. The first
// byte picks the reader mode; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "recognition/engine/rcard/RCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    FILE* file = std::tmpfile();
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data + 1, 1, size - 1, file);
    MemDirectory heaps{};
    if (MemCreateHeapIdDir(&heaps) == REC_SUCCESS) {
        std::rewind(file);
        RCardRecord record{};
        RCardRead(file, &record, &heaps, nullptr, data[0] % 4);
        RCardFree(&record);
        std::rewind(file);
        StrokeInfo info{};
        GSReadStrokeInfo(&info, file, 0);
        MemDestroyHeapIdDir(&heaps);
    }
    std::fclose(file);
    return 0;
}
