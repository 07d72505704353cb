// Token tree files are read back from disk: any bytes must give a status,
// never a crash, a hang or an allocation beyond the file's size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "recognition/runtime/Mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);  // fmemopen refuses an empty buffer
    FILE* stream = fmemopen(bytes.data(), size == 0 ? 1 : size, "rb");
    if (stream == nullptr) {
        return 0;
    }
    MemHeap* heap = nullptr;
    MemCreateHeap(&heap, 1000);
    MemRoutineEntry routines[] = {
        {MemTravPtrArray, nullptr, 0}, {MemTravGenericDir, nullptr, 0}, {nullptr, nullptr, 0}};
    void* root = nullptr;
    if (MemBinRestoreTree(heap, &root, stream, routines) == REC_SUCCESS) {
        void* copy = nullptr;
        MemCopyTree(heap, &copy, root);
        MemFreeTree(copy);
        MemFreeTree(root);
    }
    MemDestroyHeap(heap);
    std::fclose(stream);
    return 0;
}
