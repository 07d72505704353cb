// "gap.probs" comes from a data folder: any bytes must give a threshold or a
// status, never a read past the file's end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recognition/cluster/GapModel.h"

using namespace zoq::rec::cluster;

namespace {

// One folder per process, removed at exit. A plain array: it must outlive
// the exit handler.
char gFolder[] = "/tmp/gap-model-fuzz-XXXXXX";

void removeFolder() {
    std::remove((std::string(gFolder) + "/" + CL_GAP_FILE_NAME).c_str());
    rmdir(gFolder);
}

const char* folder() {
    static const bool made = [] {
        if (mkdtemp(gFolder) == nullptr) {
            return false;
        }
        std::atexit(removeFolder);
        return true;
    }();
    return made ? gFolder : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (folder() == nullptr) {
        return 0;
    }
    const std::string path = std::string(folder()) + "/" + CL_GAP_FILE_NAME;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        return 0;
    }
    ClOpenContext open{};
    std::strncpy(open.dataDir, folder(), CL_PATH_SIZE - 1);
    const int32_t status = ClReadGapModel(open);
    if (status != REC_SUCCESS && open.gapThreshold != 0) {
        std::abort();  // a refused model leaves no threshold behind
    }
    return 0;
}
