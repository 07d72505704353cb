// The training state file is read on every ability request: any contents
// must give a status or an ability, never a fault.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "recognition/engine/training/Training.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A scratch folder for the whole run, removed at exit.
    static const struct Scratch {
        Scratch() {
            char pattern[] = "/tmp/train-state-XXXXXX";
            if (const char* made = mkdtemp(pattern)) {
                path = made;
            }
        }
        ~Scratch() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        std::string path;
    } scratch;
    const std::string& folder = scratch.path;
    if (folder.empty()) {
        return 0;
    }
    std::ofstream(fs::path(folder) / TRAIN_STATE_FILE, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    RETrainAbilityRequest request{sizeof request, {}};
    if (marrin::computeAbility(folder, &request) == REC_SUCCESS) {
        TrainState state;
        if (marrin::readTrainState(folder, &state) != REC_SUCCESS) {
            std::abort();  // what the ability wrote back must read again
        }
    }
    return 0;
}
