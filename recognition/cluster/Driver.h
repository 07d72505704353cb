#pragma once

// The batch clustering run: the strokes of a page in writing order become
// lines from the top of the page and words from the left, one ClStroke record
// per stroke, kept in the instance.

#include <cstdint>

#include "recognition/cluster/ClusterTypes.h"
#include "recognition/cluster/Features.h"
#include "recognition/cluster/Spacing.h"

namespace zoq::rec::cluster {

// The working state of one run. Everything but the records lives in the pass
// heap and dies with it.
struct ClRun {
    ClInstance* instance = nullptr;
    void** handles = nullptr;  // the stroke set's datums, kept in step with the records
    int32_t n = 0;
    MemDirectory passHeap{};
    bool passHeapMade = false;
    void** scratchHandles = nullptr;
    ClStroke* records = nullptr;
    ClStroke* scratchRecords = nullptr;
    ClLine* lines = nullptr;
    int32_t lineCount = 0;  // L
    ClPageBox page{};
    int32_t coreHeight = 0;     // H
    int32_t referenceLine = 0;  // R
    ClSpacing spacing{};
    int32_t mergeCycles = 0;  // cycles of the merging passes
    int32_t blockCount = 0;
    int32_t finalLineCount = 0;
    int32_t wordCount = 0;
};

// Makes the pass heap and takes the records (kept in the instance) and the
// scratch arrays. 87 for an empty or malformed stroke set, 8 without memory.
int32_t ClBeginRun(ClRun& run, ClInstance& instance, MemDirectory* strokes);

// Stroke features and profiles, first-pass lines with their profiles and
// cores, and the spacing estimate. 87 for a page too large to profile.
int32_t ClFirstPhases(ClRun& run);

// Merging, splits, grouping, line fields and absorption; for pages of more
// than one line. 8 without memory, 87 for a merge of a line with itself.
int32_t ClLinePhases(ClRun& run);

// Final line order, segments, gap statistics, words and their writing order;
// handle i is then record i's datum.
int32_t ClWordPhases(ClRun& run, bool singleLine, bool training);

// Destroys the pass heap; its status.
int32_t ClEndRun(ClRun& run);

// The whole run over the stroke set; on success the instance holds the
// records and the word count.
int32_t ClCluster(ClInstance& instance, MemDirectory* strokes, uint8_t training);

enum ClLineOrder : int32_t {
    CL_ORDER_WRITING = 0,   // by the head's index
    CL_ORDER_TOP_DOWN = 1,  // by the head's centre, highest first, then by meanx
};

// Lays the records (and the handles with them) out in line-list order. 87
// when an element does not fit the arrays.
int32_t ClRelayout(void** handles, void** scratchHandles, ClStroke* records,
                   ClStroke* scratchRecords, ClLine* lines, int32_t lineCount, int32_t n,
                   int32_t order);

}  // namespace zoq::rec::cluster
