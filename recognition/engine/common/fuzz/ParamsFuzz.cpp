// A params file comes from a data folder: any bytes must give a status and
// values, never a crash or an allocation beyond the line limit.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/engine/common/Params.h"

namespace {

// One folder per process for the files under test, removed at exit.
const std::string& folder() {
    static const zoq::test::TempDir dir;
    static const std::string path = dir.path().string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder() + "/params";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const std::string& dir = folder();
    std::array<uint16_t, 8> words{};
    std::array<double, 8> doubles{};
    std::array<int32_t, 8> weights{};
    std::array<char, PARAM_TEXT_SIZE> text{};
    uint16_t count = 0;
    GetParam(dir.c_str(), "CB_ACTIVE_NUM", &count, 0);
    GetParam(dir.c_str(), "CB_ACTIVE", words.data(), static_cast<uint16_t>(words.size()));
    GetParam(dir.c_str(), "CB_MIXCOEFF", weights.data(), 3);
    GetParam(dir.c_str(), "FRACEUCL", doubles.data(), static_cast<uint16_t>(doubles.size()));
    GetParam(dir.c_str(), "SEARCH_DELTA", &weights[0], 0);
    GetParam(dir.c_str(), "SEARCH_WIDTH", &words[0], 0);
    GetParam(dir.c_str(), "AREA", &weights[0], 0);
    GetParam(dir.c_str(), "RADIUS1", &doubles[0], 0);
    GetParam(dir.c_str(), "SPLICEMETHOD", text.data(), 0);
    GetParam(dir.c_str(), "FSNGRAM", text.data(), 4);
    return 0;
}
