// Any rcard file gives statistics or a status.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "recognition/engine/training/TrainingOutputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Set up on the first call and shared by all later inputs; when no scratch folder can be made,
    // /tmp itself is used.
    static const std::string folder = [] {
        char pattern[] = "/tmp/rcardstats-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir != nullptr ? dir : "/tmp");
    }();
    // "wb" truncates, so no bytes of a longer earlier input remain behind a shorter one.
    FILE* file = std::fopen((folder + "/cards").c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    uint32_t words = 0;
    uint32_t characters = 0;
    double ratio = 0;
    GetRCardStats(folder.c_str(), "cards", &words, &characters, &ratio);
    return 0;
}
