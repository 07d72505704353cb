#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lumcore/pad/IndexedDeviceFileWriter.h"
#include "lumcore/pad/tests/PadFixtures.h"

namespace notebook::test {

// Appends an upload to a pad file, making the file when it is missing, as the
// transfer program does. Answers the pad's new end time.
inline std::int64_t appendUpload(const std::filesystem::path& pad,
                                 const Lumora::test::Upload& upload) {
    if (!std::filesystem::exists(pad)) {
        std::ofstream(pad, std::ios::binary);
    }
    std::fstream stream(pad, std::ios::in | std::ios::out | std::ios::binary);
    Lumora::IndexedDeviceFileWriter writer(stream, 20.0f, 27.0f, 1, 2);
    std::istringstream in(upload.bytes());
    return writer.append(in, nullptr);
}

// A pad of `pages` pages with one stroke each, page n written at 100 * n.
inline std::int64_t writePad(const std::filesystem::path& pad, int pages) {
    Lumora::test::Upload upload = Lumora::test::standardHead();
    for (int n = 1; n <= pages; ++n) {
        upload.page(n, std::int64_t{100} * n).stroke(std::int64_t{100} * n + 1, 100 + n, 100 + n);
    }
    return appendUpload(pad, upload);
}

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace notebook::test
