// Training archives are files the user hands in: any bytes must restore
// whole entries or give a status, and nothing may land outside the folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "recognition/engine/training/Training.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder for the whole run, removed at exit.
struct Scratch {
    Scratch() {
        char pattern[] = "/tmp/train-restore-XXXXXX";
        if (const char* made = mkdtemp(pattern)) {
            path = made;
        }
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

const fs::path& scratch() {
    static const Scratch root;
    return root.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& root = scratch();
    if (root.empty()) {
        return 0;
    }
    const fs::path user = root / "box" / "user";
    const fs::path archive = root / "box" / "archive";
    fs::remove_all(root / "box");
    fs::create_directories(user);
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::string userText = user.string();
    const std::string archiveText = archive.string();
    RETrainFileRequest request{sizeof request, userText.c_str(), archiveText.c_str()};
    CVTrainRestore(nullptr, &request, nullptr);
    for (const auto& entry : fs::directory_iterator(root / "box")) {
        if (entry.path() != user && entry.path() != archive) {
            std::abort();  // an entry escaped the user folder
        }
    }
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().filename() != "box") {
            std::abort();
        }
    }
    return 0;
}
