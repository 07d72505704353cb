// The frame reference takes stroke boxes and window centres as the earlier
// stages leave them; any values, boxes inverted or far apart included, must
// give a status without a crash or a read outside the word.
//
// Input: a flags byte (bit 0 one word, bit 1 break at strokes, bit 2 scaled
// gaps), then strokes: a box of four 32-bit values, a centre count byte and
// the centres' x, y (32-bit); missing bytes repeat the last centre.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "recognition/engine/frameref/FrameRef.h"
#include "recognition/engine/preproc/PreProc.h"
#include "recognition/engine/testsupport/EngineFixture.h"

namespace {

int32_t read32(const uint8_t* data, size_t size, size_t& at, int32_t last) {
    if (at + 4 > size) {
        return last;
    }
    uint32_t v = 0;
    std::memcpy(&v, data + at, 4);
    at += 4;
    return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint8_t flags = data[0];
    size_t at = 1;
    std::vector<StrokeRecord> strokes;
    std::vector<uint16_t> counts;
    std::deque<std::vector<MixedFrameProb>> probs;
    std::deque<std::vector<int32_t>> points;
    std::vector<MixedFrameProb*> rows;
    while (at < size && strokes.size() < 64) {
        StrokeRecord stroke{};
        stroke.minX = read32(data, size, at, 0);
        stroke.minY = read32(data, size, at, 0);
        stroke.maxX = read32(data, size, at, 0);
        stroke.maxY = read32(data, size, at, 0);
        auto& p = points.emplace_back(std::vector<int32_t>{stroke.minX, stroke.minY});
        stroke.points = p.data();
        stroke.pointCount = 1;
        const uint8_t count = at < size ? data[at++] : 0;
        auto& row = probs.emplace_back(count);
        int32_t x = 0;
        int32_t y = 0;
        for (uint8_t j = 0; j < count; ++j) {
            x = read32(data, size, at, x);
            y = read32(data, size, at, y);
            row[j].x = x;
            row[j].y = y;
            row[j].frameTime = j;
        }
        strokes.push_back(stroke);
        counts.push_back(count);
        rows.push_back(row.data());
    }
    zoq::test::EngineFixture engine;
    CVOpenStruct& settings = engine.settings();
    PreProcOpen(nullptr, &settings);
    settings.preProc.gapScaling = flags & 4 ? 1 : 0;
    settings.searchDeascendLength = 1;
    WordSlot& slot = engine.slot();
    slot.strokeInfo.strokes = strokes.data();
    slot.strokeInfo.strokeCount = static_cast<int32_t>(strokes.size());
    slot.strokeInfo.newestStroke = slot.strokeInfo.strokeCount - 1;
    slot.winCenCounts = counts.data();
    slot.mixedFrameProbs = rows.data();
    FrameRefBlock frameFlags{};
    FrameRefNew(&frameFlags, &engine.instance(), flags & 1, flags & 2 ? 1 : 0);
    FrameRefDataComplete(&settings, &frameFlags, &engine.instance());
    FrameRefFree(nullptr, &engine.instance());
    return 0;
}
