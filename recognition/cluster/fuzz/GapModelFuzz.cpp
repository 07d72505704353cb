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

// One folder per process, removed at exit.
const std::string& folder() {
    static const std::string path = [] {
        char name[] = "/tmp/gap-model-fuzz-XXXXXX";
        const char* made = mkdtemp(name);
        std::string result = made != nullptr ? made : "/tmp";
        std::atexit([] {
            std::remove((folder() + "/gap.probs").c_str());
            rmdir(folder().c_str());
        });
        return result;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder() + "/" + CL_GAP_FILE_NAME;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        return 0;
    }
    ClOpenContext open{};
    std::strncpy(open.dataDir, folder().c_str(), CL_PATH_SIZE - 1);
    const int32_t status = ClReadGapModel(open);
    if (status != REC_SUCCESS && open.gapThreshold != 0) {
        std::abort();  // a refused model leaves no threshold behind
    }
    return 0;
}
