// Eigen files come from model folders: any bytes must give a status, never a
// crash or an allocation beyond the file's size. The first byte picks the
// spliced size the file must match (its low bit the layout is kept as given).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "recognition/engine/projection/Project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    char path[] = "/tmp/zoq-eigen-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    close(fd);
    if (FILE* file = std::fopen(path, "wb")) {
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    MemHeap* heap = nullptr;
    if (MemCreateHeap(&heap, MEM_GROWABLE_SIZE) == REC_SUCCESS) {
        int16_t* matrix = nullptr;
        uint16_t rows = 0;
        uint16_t cols = 0;
        ReadEigenFile(heap, path, data[0], &matrix, &rows, &cols);
        MemDestroyHeap(heap);
    }
    std::remove(path);
    return 0;
}
