// Pen data buffers come from other programs: any bytes, read whole or in
// pieces, must give a status, and what is read must be safe to query and edit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/penapi/PenData.h"

using namespace zoq::rec::vorn;

namespace {

void exercise(HPENDATA h) {
    PENDATAHEADER header{};
    PENINFO info{};
    GetPenDataInfo(h, &header, &info, 0);
    int32_t box[4] = {};
    GetPenDataAttributes(h, box, 5);
    std::vector<Lumora::vorn::POINT> points(64);
    for (uint32_t stroke = 0; stroke < 4; ++stroke) {
        GetPointsFromPenData(h, stroke, 0, 64, points.data());
        GetStrokeAttributes(h, stroke, box, 9);
        ExtractPenDataPoints(h, stroke, 0, 64, points.data(), nullptr, 0);
    }
    std::vector<uint8_t> out(kPdHandleBlockBytes + 1 + 4096);
    PenDataToBuffer(h, out.data(), static_cast<uint32_t>(out.size()), nullptr);
    const HPENDATA copy = DuplicatePenData(h, 0);
    OffsetPenData(copy, 3, -3);
    const Lumora::vorn::POINT point{1, 2};
    InsertPenDataPoints(copy, kPdLast, kPdLast, 1, &point, nullptr);
    InsertPenData(copy, h, 0);
    ExtractPenDataPoints(copy, 0, 0, 2, nullptr, nullptr, 1);
    RemovePenDataStrokes(copy, 0, 1);
    DestroyPenData(copy);
}

}  // namespace

// The first byte picks the piece size (0: the whole buffer at once).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint32_t piece = data[0];
    std::vector<uint8_t> buffer(data + 1, data + size);
    const auto length = static_cast<uint32_t>(buffer.size());
    HPENDATA h = 0;
    if (piece == 0) {
        PenDataFromBuffer(&h, 0, buffer.data(), length, nullptr);
    } else {
        uint32_t state = 0;
        const uint32_t first = std::min(length, kPdHandleBlockBytes + piece);
        uint32_t at = first;
        if (PenDataFromBuffer(&h, 0, buffer.data(), first, &state) > 0) {
            while (at < length) {
                const uint32_t n = std::min(piece, length - at);
                if (PenDataFromBuffer(&h, 0, buffer.data() + at, n, &state) <= 0) {
                    break;
                }
                at += n;
            }
        }
    }
    if (h != 0) {
        exercise(h);
        DestroyPenData(h);
    }
    return 0;
}
