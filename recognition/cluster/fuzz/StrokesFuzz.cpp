// Strokes come from ink files and the device: any points must be judged on
// line, measured and profiled with bounded time and memory, or refused.
//
// Input: a flags byte (bits 0-1 pick XWordGap 52, 20, 201 or 15; bit 2 spreads
// the coordinates far beyond any page), then strokes: a point count byte and
// that many points of two little-endian 16-bit values. A count of 0 makes a
// stroke without points whose box is the next two points.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "recognition/cluster/Driver.h"
#include "recognition/cluster/Veldra.h"

using namespace zoq::rec::cluster;

namespace {

constexpr size_t kMaxStrokes = 200;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool has(size_t n) const { return size - at >= n; }
    uint8_t byte() { return data[at++]; }
    int32_t coordinate(bool spread) {
        const auto raw = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        // Within 1024 units the page stays small enough to profile quickly.
        return spread ? static_cast<int16_t>(raw) * 65536 : raw & 0x3FF;
    }
};

struct Input {
    uint16_t xWordGap = 52;
    std::deque<std::vector<int32_t>> points;
    std::vector<ClDatum> datums;
};

Input parse(const uint8_t* data, size_t size) {
    Input input;
    Reader in{data, size};
    if (!in.has(1)) {
        return input;
    }
    const uint8_t flags = in.byte();
    const uint16_t gaps[] = {52, 20, 201, 15};
    input.xWordGap = gaps[flags & 3];
    const bool spread = (flags & 4) != 0;
    input.datums.reserve(kMaxStrokes);
    while (in.has(1) && input.datums.size() < kMaxStrokes) {
        const uint8_t count = in.byte();
        ClDatum datum{};
        datum.size = sizeof(ClDatum);
        if (count == 0) {
            if (!in.has(8)) {
                break;
            }
            datum.left = in.coordinate(spread);
            datum.bottom = in.coordinate(spread);
            datum.right = in.coordinate(spread);
            datum.top = in.coordinate(spread);
            input.datums.push_back(datum);
            continue;
        }
        std::vector<int32_t>& points = input.points.emplace_back();
        datum.left = datum.bottom = CL_MAX_INT;
        datum.right = datum.top = CL_MIN_INT;
        for (uint8_t k = 0; k < count && in.has(4); ++k) {
            const int32_t x = in.coordinate(spread);
            const int32_t y = in.coordinate(spread);
            points.push_back(x);
            points.push_back(y);
            datum.left = std::min(datum.left, x);
            datum.right = std::max(datum.right, x);
            datum.bottom = std::min(datum.bottom, y);
            datum.top = std::max(datum.top, y);
        }
        datum.pointCount = static_cast<int32_t>(points.size() / 2);
        datum.points = points.data();
        input.datums.push_back(datum);
    }
    return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input = parse(data, size);

    RequestBlock init{sizeof(RequestBlock), nullptr, nullptr};
    if (CLInit(nullptr, &init, nullptr) != REC_SUCCESS) {
        return 0;
    }
    ComponentSpec controller{sizeof(ComponentSpec),
                             "controller",
                             "",
                             "/nonexistent-fuzz-data",
                             0,
                             0,
                             nullptr,
                             0,
                             nullptr};
    ComponentSpec* list = &controller;
    SetupInfo setup{sizeof(SetupInfo), 0, nullptr, 1, &list};
    RequestBlock open{sizeof(RequestBlock), &setup, nullptr};
    ClNewParams made{sizeof(ClNewParams), nullptr, nullptr};
    if (CLOpen(init.output, &open, nullptr) == REC_SUCCESS &&
        CLNew(open.output, &made, nullptr) == REC_SUCCESS) {
        auto* instance = static_cast<ClInstance*>(made.instance);
        int32_t metrics[15] = {60, 8, 0, 0, 0, 100, 0, 0, 0, 50, 0, 0, 0, 0, 0};
        ClMetricsParams set{16, 60, 0, metrics};
        CLMetricsSet(instance, &set, nullptr);
        ClConfigParams gap{sizeof(ClConfigParams), CL_SET_XWORDGAP, input.xWordGap, nullptr};
        CLConfig(instance, &gap, nullptr);

        // On line, stroke by stroke.
        CLDataClear(instance, nullptr, nullptr);
        for (const ClDatum& datum : input.datums) {
            ClDatumParams params{};
            params.datum = &datum;
            CLDatumAdd(instance, &params, nullptr);
        }
        ClCompleteParams complete{};
        CLDataComplete(instance, &complete, nullptr);

        // The same strokes as one page.
        CLConfig(instance, &gap, nullptr);
        std::vector<void*> handles;
        for (ClDatum& datum : input.datums) {
            handles.push_back(&datum);
        }
        MemDirectory strokes{};
        strokes.count = static_cast<uint16_t>(handles.size());
        strokes.items = handles.data();
        ClRun run;
        if (ClBeginRun(run, *instance, &strokes) == REC_SUCCESS) {
            ClFirstPhases(run);
        }
        ClEndRun(run);
        CLDataClear(instance, nullptr, nullptr);
        CLFree(instance, nullptr, nullptr);
    }
    if (open.output != nullptr) {
        CLClose(open.output, nullptr, nullptr);
    }
    CLTerm(init.output, nullptr, nullptr);
    return 0;
}
