#include "recognition/cluster/Driver.h"

#include <algorithm>
#include <cstring>

#include "recognition/cluster/Finish.h"
#include "recognition/cluster/Group.h"
#include "recognition/cluster/Lines.h"
#include "recognition/cluster/Merge.h"
#include "recognition/cluster/Words.h"
#include "recognition/engine/common/Log.h"

namespace zoq::rec::cluster {

int32_t ClBeginRun(ClRun& run, ClInstance& instance, MemDirectory* strokes) {
    run = ClRun{};
    run.instance = &instance;
    if (strokes == nullptr || strokes->count == 0 || strokes->items == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (const int32_t status = MemCreateHeapIdDir(&run.passHeap); status != REC_SUCCESS) {
        return status;
    }
    run.passHeapMade = true;
    run.handles = strokes->items;
    run.n = strokes->count;
    const auto n = static_cast<uint32_t>(run.n);
    run.records = static_cast<ClStroke*>(
        MemAllocFromHeapIdDir(&instance.directory, nullptr, n * sizeof(ClStroke)));
    if (run.records == nullptr) {
        LogWarning("Allocating stroke records");
        return REC_OUT_OF_MEMORY;
    }
    instance.records = run.records;
    instance.recordCount = run.n;
    run.scratchHandles =
        static_cast<void**>(MemAllocFromHeapIdDir(&run.passHeap, nullptr, n * sizeof(void*)));
    run.scratchRecords =
        static_cast<ClStroke*>(MemAllocFromHeapIdDir(&run.passHeap, nullptr, n * sizeof(ClStroke)));
    if (run.scratchHandles == nullptr || run.scratchRecords == nullptr) {
        LogWarning("Allocating scratch records");
        return REC_OUT_OF_MEMORY;
    }
    return REC_SUCCESS;
}

int32_t ClFirstPhases(ClRun& run) {
    // The page's extent bounds every per-row array: check it before any is made.
    if (const int32_t status = ClComputePageBox(run.handles, run.n, run.page);
        status != REC_SUCCESS) {
        return status;
    }
    ClStrokeFeatures(run.handles, run.records, run.n);
    if (const int32_t status = ClStrokeProfiles(run.records, run.n, run.passHeap);
        status != REC_SUCCESS) {
        return status;
    }
    const int32_t xw = run.instance->xWordGap;
    run.lineCount = ClNumberLines(run.records, run.n, xw);
    ClSplitWideLines(run.records, run.lineCount, run.n, xw);
    if (const int32_t status = ClLineProfiles(run.records, run.n, run.passHeap);
        status != REC_SUCCESS) {
        return status;
    }
    if (const int32_t status = ClSmoothProfiles(run.records, run.n, run.passHeap);
        status != REC_SUCCESS) {
        return status;
    }
    ClLineCores(run.records, run.n, run.coreHeight, run.referenceLine);
    return ClEstimateLineSpacing(run.records, run.spacing, run.n, run.lineCount, run.coreHeight,
                                 run.referenceLine, run.page, run.instance->yWordGap, run.passHeap);
}

int32_t ClEndRun(ClRun& run) {
    if (!run.passHeapMade) {
        return REC_SUCCESS;
    }
    run.passHeapMade = false;
    return MemDestroyHeapIdDir(&run.passHeap);
}

int32_t ClLinePhases(ClRun& run) {
    if (const int32_t status = ClMergeLines(run); status != REC_SUCCESS) {
        return status;
    }
    ClSplitByWritingOrder(run);
    ClSplitAtReturns(run);
    if (const int32_t status = ClRebuildPieces(run); status != REC_SUCCESS) {
        return status;
    }
    ClPieceIndex(run);
    if (const int32_t status =
            ClRelayout(run.handles, run.scratchHandles, run.records, run.scratchRecords, run.lines,
                       run.lineCount, run.n, CL_ORDER_WRITING);
        status != REC_SUCCESS) {
        return status;
    }
    run.blockCount = ClGroupLines(run);
    if (const int32_t status = ClLineFields(run); status != REC_SUCCESS) {
        return status;
    }
    ClOrderLines(run);
    return ClAbsorbLines(run, run.blockCount);
}

int32_t ClWordPhases(ClRun& run, bool singleLine, bool training) {
    ClInstance& instance = *run.instance;
    run.finalLineCount = ClFinalLineOrder(run, singleLine);
    ClSegments(run.records, run.n);
    ClGapStatistics(run.records, instance.gaps, run.n, run.coreHeight, run.finalLineCount,
                    training);
    const int16_t threshold = instance.open != nullptr ? instance.open->gapThreshold : 0;
    run.wordCount = ClWords(run.records, run.n, run.coreHeight, threshold, instance.xWordGap);
    ClWordWritingOrder(run.records, run.n);
    for (int32_t i = 0; i < run.n; ++i) {
        run.handles[i] = const_cast<ClDatum*>(run.records[i].datum);
    }
    return REC_SUCCESS;
}

int32_t ClCluster(ClInstance& instance, MemDirectory* strokes, uint8_t training) {
    ClRun run;
    int32_t status = ClBeginRun(run, instance, strokes);
    if (status == REC_SUCCESS) {
        status = ClFirstPhases(run);
    }
    const bool singleLine = run.spacing.spacingClass == CL_SPACING_UNDETERMINED;
    if (status == REC_SUCCESS && !singleLine) {
        status = ClLinePhases(run);
    }
    if (status == REC_SUCCESS) {
        status = ClWordPhases(run, singleLine, training != 0);
    }
    const int32_t ended = ClEndRun(run);
    if (status != REC_SUCCESS) {
        return status;
    }
    instance.wordCount = run.wordCount;
    return ended;
}

int32_t ClRelayout(void** handles, void** scratchHandles, ClStroke* records,
                   ClStroke* scratchRecords, ClLine* lines, int32_t lineCount, int32_t n,
                   int32_t order) {
    if (order == CL_ORDER_WRITING) {
        std::sort(lines, lines + lineCount,
                  [](const ClLine& a, const ClLine& b) { return a.head->index < b.head->index; });
    } else {
        std::sort(lines, lines + lineCount, [](const ClLine& a, const ClLine& b) {
            if (a.head->centre != b.head->centre) {
                return a.head->centre > b.head->centre;
            }
            return a.head->meanx < b.head->meanx;
        });
    }
    int32_t position = 0;
    for (int32_t k = 0; k < lineCount; ++k) {
        ClLine& line = lines[k];
        const int32_t count = line.strokeCount;
        const int64_t from = line.head - records;
        int32_t handle = 0;
        while (handle < n && handles[handle] != line.head->datum) {
            ++handle;
        }
        if (count < 0 || from < 0 || from + count > n || handle + count > n ||
            position + count > n) {
            return REC_INVALID_ARGUMENT;
        }
        std::copy_n(handles + handle, count, scratchHandles + position);
        std::copy_n(records + from, count, scratchRecords + position);
        line.head = records + position;
        position += count;
    }
    std::copy_n(scratchHandles, position, handles);
    std::copy_n(scratchRecords, position, records);
    for (int32_t i = 0; i < n; ++i) {
        records[i].datum = static_cast<const ClDatum*>(handles[i]);
    }
    return REC_SUCCESS;
}

}  // namespace zoq::rec::cluster
