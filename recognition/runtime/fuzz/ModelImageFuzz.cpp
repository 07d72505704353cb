// Model image files come from data folders: loading any bytes must give a
// status, never a crash or an allocation beyond the file's size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "recognition/runtime/ModelImage.h"
#include "recognition/runtime/SetupHelpers.h"

namespace {

// One in-memory file per process, reached by path as the readers need.
const std::string& imagePath() {
    static const std::string path = [] {
        const int fd = memfd_create("model-image", 0);
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void exercise(MmfHandle& image) {
    const uint32_t unitSize = image.header[28] | (image.header[29] << 8) |
                              (image.header[30] << 16) | (uint32_t{image.header[31]} << 24);
    const uint32_t growth = image.header[40] | (image.header[41] << 8) | (image.header[42] << 16) |
                            (uint32_t{image.header[43]} << 24);
    if (uint64_t{unitSize} * growth > (1u << 20)) {
        return;  // growth this large is the caller's choice, not worth a gigabyte here
    }
    uint32_t first = 0;
    if (MMFAlloc(&image, 3 * unitSize, &first) == REC_SUCCESS) {
        MMFRealloc(&image, 3 * unitSize, 5 * unitSize, &first);
        MMFFree(&image, 5 * unitSize, first);
    }
    MMFModifyBegin(&image);
    MMFModifyEnd(&image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = imagePath();
    const int fd = std::stoi(path.substr(path.rfind('/') + 1));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    MmfHandle image{};
    if (MMFLoad(nullptr, path.c_str(), &image, 0) == REC_SUCCESS) {
        exercise(image);
        MMFDrop(nullptr, nullptr, &image);
    }
    if (SUOpenMMF(path.c_str(), &image, 4, 1) == REC_SUCCESS) {
        MMFDrop(nullptr, nullptr, &image);
    }
    void* whole = nullptr;
    if (SUOpenMMFS(&whole, path.c_str(), nullptr) == REC_SUCCESS) {
        MMFSDrop(whole);
    }
    return 0;
}
