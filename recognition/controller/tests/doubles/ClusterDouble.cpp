// A "cluster" component for the controller tests: it divides the ink as the
// test's script says.
#include "recognition/cluster/Veldra.h"
#include "recognition/controller/tests/doubles/DoubleControl.h"

using zoq::rec::test::ClusterControl;

namespace {
// One record for the whole module, shared by its entry points and the test, so calls from
// different instances count together.
ClusterControl control;
// These three integers only lend their addresses as distinct, non-null handles; their values are
// not used.
int component = 0;
int openRecord = 0;
int instance = 0;

void note(const char* event) {
    // Events are dropped until a test supplies a list.
    if (control.events != nullptr) {
        control.events->push_back(event);
    }
}
}  // namespace

extern "C" __attribute__((visibility("default"))) ClusterControl* ClusterDoubleControl() {
    return &control;
}

REC_API int32_t CLInit(void*, void* request, ComponentEntry*) {
    // Noted before the failure check, so a refused initialise still appears in the events.
    note("cluster:init");
    if (control.failInit) {
        return REC_WRONG_STATE;
    }
    static_cast<RequestBlock*>(request)->output = &component;
    return REC_SUCCESS;
}
REC_API int32_t CLTerm(void*, void*, ComponentEntry*) {
    note("cluster:term");
    return REC_SUCCESS;
}
REC_API int32_t CLOpen(void*, void* request, ComponentEntry*) {
    static_cast<RequestBlock*>(request)->output = &openRecord;
    return REC_SUCCESS;
}
REC_API int32_t CLClose(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}
REC_API int32_t CLNew(void*, void* request, ComponentEntry*) {
    static_cast<ClNewParams*>(request)->instance = &instance;
    return REC_SUCCESS;
}
REC_API int32_t CLFree(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}
REC_API int32_t CLConfig(void*, void* request, ComponentEntry*) {
    auto* item = static_cast<ClConfigParams*>(request);
    // Answering with the item's low byte lets a test see which item was asked for.
    item->value = static_cast<int32_t>(item->item & 0xFF);
    return REC_SUCCESS;
}
REC_API int32_t CLMetricsSet(void*, void*, ComponentEntry*) {
    return REC_SUCCESS;
}
REC_API int32_t CLDatumAdd(void*, void* request, ComponentEntry*) {
    auto* block = static_cast<ClDatumParams*>(request);
    if (block->datum == nullptr) {
        return REC_SUCCESS;  // batch mode: the strokes wait for the run
    }
    const std::size_t k = control.nextDatum++;
    block->status = k < control.datumCodes.size() ? control.datumCodes[k] : CL_SAME_WORD;
    block->line = k < control.datumLines.size() ? control.datumLines[k] : 0;
    return REC_SUCCESS;
}
REC_API int32_t CLDataComplete(void*, void* request, ComponentEntry*) {
    auto* block = static_cast<ClCompleteParams*>(request);
    block->line = control.completeLine;
    // A zero wordCount marks the first call, which only announces the count; later calls return
    // one segment each. With two segments, more reads 2, then 1, then 0.
    if (block->wordCount == 0) {
        block->wordCount = static_cast<uint32_t>(control.segments.size());
        block->wordIndex = 0;
        block->more = 2;
        return REC_SUCCESS;
    }
    if (block->wordIndex >= control.segments.size()) {
        return REC_INVALID_ARGUMENT;
    }
    // The position lives in the caller's block, not in the control record.
    const auto& segment = control.segments[block->wordIndex++];
    block->firstRecord = segment.first;
    block->lastRecord = segment.last;
    block->status = segment.code;
    block->more = block->wordIndex < block->wordCount ? 1 : 0;
    return REC_SUCCESS;
}
REC_API int32_t CLDataClear(void*, void*, ComponentEntry*) {
    // Restarts the stroke script from its first entry; the scripts themselves stay.
    control.nextDatum = 0;
    return REC_SUCCESS;
}
REC_API int32_t CLTrainDataSet(void*, void*, ComponentEntry*) {
    ++control.trainDataSets;
    return REC_SUCCESS;
}
