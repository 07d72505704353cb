// Any network file is read or refused with a status, with allocations no
// larger than the file can describe; a network that passes the shape checks
// scores a small glyph without reading outside its vectors.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognition/engine/neural/NeuralNet.h"

namespace {

const std::string& path() {
    static const std::string made = [] {
        char pattern[] = "/tmp/network-fuzz-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir != nullptr ? dir : "/tmp") + "/net.nn";
    }();
    return made;
}

// One stroke of three window centres along a diagonal.
void scoreGlyph(NNetwork* network, MemDirectory* dir) {
    std::vector<int32_t> points;
    for (int32_t i = 0; i < 6; ++i) {
        points.push_back(i * 512);
        points.push_back(i * 256);
    }
    int16_t centres[3] = {0, 2, 5};
    StrokeRecord stroke{};
    stroke.pointCount = 6;
    stroke.points = points.data();
    CutFrames cut{};
    cut.count = 3;
    cut.pCut = centres;
    WordSlot slot{};
    slot.equiStroke = &stroke;
    slot.cutFrames = &cut;
    slot.preProcCapacity = 1;
    FrameMapEntry frames[3] = {};
    for (uint16_t k = 0; k < 3; ++k) {
        frames[k].frameInStroke = k;
    }
    CVOpenStruct settings{};
    settings.network = network;
    for (void*& entry : settings.cacheEntries) {
        entry = MemAllocFromHeapIdDir(dir, nullptr,
                                      network->net->outputs * uint32_t{sizeof(NNCacheEntry)});
        if (entry == nullptr) {
            return;
        }
    }
    NIClearCache(&settings);
    const NIFrameData data{frames, 3, &slot};
    uint16_t position = 0;
    for (const uint16_t code : {uint16_t{'a'}, uint16_t{'O'}, uint16_t{265}}) {
        NIOutputForChar(0, 2, &position, &data, &settings, dir, code);
        NIOutputForChar(1, 1, &position, &data, &settings, dir, code);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path().c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    MemDirectory dir{};
    if (MemCreateHeapIdDir(&dir) != REC_SUCCESS) {
        return 0;
    }
    NNetwork network{};
    if (NNIOReadNNFile(path().c_str(), &network, &dir) == REC_SUCCESS && network.net != nullptr) {
        scoreGlyph(&network, &dir);
    }
    MemDestroyHeapIdDir(&dir);
    return 0;
}
