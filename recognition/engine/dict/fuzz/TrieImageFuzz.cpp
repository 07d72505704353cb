// Trie images come from files: whatever indices they hold, opening, walking,
// looking up, adding and deleting must stay inside the images and end.
// Input: word root and deleted root (32-bit each), the node count (16-bit),
// then the node units and the link units, also used for the deleted trie.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recognition/engine/dict/Dictionary.h"

namespace {

const std::string& folder() {
    static const std::string made = [] {
        char pattern[] = "/tmp/trie-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir != nullptr ? dir : "/tmp");
    }();
    return made;
}

bool saveImage(const char* name, uint32_t unitSize, const uint8_t* data, uint32_t units) {
    MmfHandle image{};
    if (MMFCreate(nullptr, nullptr, &image, unitSize, units == 0 ? 1 : units, 16) != REC_SUCCESS) {
        return false;
    }
    std::memcpy(image.data, data, size_t{unitSize} * units);
    const bool saved = MMFSave(folder().c_str(), name, &image) == REC_SUCCESS;
    MMFDrop(nullptr, nullptr, &image);
    return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) {
        return 0;
    }
    uint32_t header[3] = {0, 0, 0};
    std::memcpy(&header[1], data, 8);
    const uint32_t nodes = (data[8] | data[9] << 8) % 512;
    const uint8_t* rest = data + 10;
    const size_t left = size - 10;
    if (left < size_t{nodes} * 12) {
        return 0;
    }
    const auto links = static_cast<uint32_t>((left - size_t{nodes} * 12) / 8);
    const std::string head = folder() + "/vqwrdt.mmf";
    FILE* file = std::fopen(head.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(header, 4, 3, file);
    std::fclose(file);
    if (!saveImage("vqwrdn.mmf", 12, rest, nodes) || !saveImage("vqwrddn.mmf", 12, rest, nodes) ||
        !saveImage("vqwrdl.mmf", 8, rest + size_t{nodes} * 12, links) ||
        !saveImage("vqwrddl.mmf", 8, rest + size_t{nodes} * 12, links)) {
        return 0;
    }
    WDDictionary* d = nullptr;
    if (WDReadDictionary(folder().c_str(), &d, 0, nullptr, nullptr) != REC_SUCCESS) {
        return 0;
    }
    FILE* sink = std::fopen("/dev/null", "w");
    if (sink != nullptr) {
        WDPrintDictionary(d, sink);
        std::fclose(sink);
    }
    const char* words[] = {"a", "ab", "b1", "abc", "zz"};
    for (const char* word : words) {
        WDGetWordDictionary(d, word, nullptr, nullptr, nullptr);
        WDDeleteWordDictionary(d, word);
        WDAddWordDictionary(d, word);
    }
    WDDestroyDictionary(d);
    return 0;
}
