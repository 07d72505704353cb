// Strokes come from ink files and the device: any points must be judged on
// line, measured and profiled with bounded time and memory, or refused.
//
// Every page must end with its words or a status, with every stroke in
// exactly one word and the stroke set in record order.
//
// Input: a flags byte (bits 0-1 pick XWordGap 52, 20, 201 or 15; bit 2 spreads
// the coordinates far beyond any page; bit 3 makes the batch run a training
// run with a reference text), then strokes: a point count byte and
// that many points of two little-endian 16-bit values. A count of 0 makes a
// stroke without points whose box is the next two points.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "recognition/cluster/Driver.h"
#include "recognition/cluster/GapModel.h"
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
    bool training = false;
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
    input.training = (flags & 8) != 0;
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

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Reads every word out and checks that the words cover the records in order.
void checkPage(const ClInstance& instance, ClCompleteParams& batch,
               const std::vector<void*>& handles) {
    require(instance.recordCount == static_cast<int32_t>(handles.size()));
    for (int32_t i = 0; i < instance.recordCount; ++i) {
        require(handles[static_cast<size_t>(i)] == instance.records[i].datum);
    }
    uint32_t next = 0;
    for (uint32_t w = 0; w < batch.wordCount; ++w) {
        require(CLDataComplete(const_cast<ClInstance*>(&instance), &batch, nullptr) == REC_SUCCESS);
        require(batch.firstRecord == next && batch.lastRecord >= batch.firstRecord);
        require(batch.status == CL_NEW_WORD || batch.status == CL_NEW_LINE);
        next = batch.lastRecord + 1;
    }
    require(next == static_cast<uint32_t>(instance.recordCount));
    require(batch.more == 0);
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

        // The same strokes as one page, through the batch entry.
        CLConfig(instance, &gap, nullptr);
        std::vector<void*> handles;
        for (ClDatum& datum : input.datums) {
            handles.push_back(&datum);
        }
        MemDirectory strokes{};
        strokes.count = static_cast<uint16_t>(handles.size());
        strokes.items = handles.data();
        instance->temporalFlag = 1;
        instance->gaps.referenceText = "a page of words";
        ClCompleteParams batch{};
        batch.strokes = &strokes;
        batch.training = input.training ? 1 : 0;
        if (CLDataComplete(instance, &batch, nullptr) == REC_SUCCESS) {
            checkPage(*instance, batch, handles);
        }
        // The model is learned but not written: the fuzzer leaves no files.
        std::string model;
        int16_t threshold = 0;
        ClGapModelBytes(instance->gaps, model, threshold);
        instance->trainingFlag = 0;
        CLDataClear(instance, nullptr, nullptr);
        CLFree(instance, nullptr, nullptr);
    }
    if (open.output != nullptr) {
        CLClose(open.output, nullptr, nullptr);
    }
    CLTerm(init.output, nullptr, nullptr);
    return 0;
}
