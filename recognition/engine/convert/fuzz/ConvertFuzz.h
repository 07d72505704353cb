#pragma once

// The conversion steps read files of a training folder: each target writes its
// input as one of them into a scratch folder and runs the step that reads it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zoq::fuzz {

inline const std::string& scratchFolder() {
    static const std::string made = [] {
        char pattern[] = "/tmp/convert-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir != nullptr ? dir : "/tmp");
    }();
    return made;
}

inline bool placeInput(const char* name, const uint8_t* data, size_t size) {
    const std::string path = scratchFolder() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace zoq::fuzz
