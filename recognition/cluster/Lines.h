#pragma once

// First-pass lines: a greedy cut of the page into lines in writing order,
// each line's row profile, its smoothed profile and its core (the band of
// dense rows), and from the cores the page core height H and reference line R.

#include <cstdint>

#include "recognition/cluster/ClusterTypes.h"

namespace zoq::rec::cluster {

// Calls visit(first, count) for each run of records with one line index.
template <typename Visit>
void ClForEachLine(ClStroke* records, int32_t n, Visit visit) {
    for (int32_t first = 0; first < n;) {
        int32_t end = first + 1;
        while (end < n && records[end].line == records[first].line) {
            ++end;
        }
        visit(first, end - first);
        first = end;
    }
}

// Gives every record its first-pass line; returns the line count.
int32_t ClNumberLines(ClStroke* records, int32_t n, int32_t xWordGap);
void ClSplitWideLines(ClStroke* records, int32_t& lineCount, int32_t n, int32_t xWordGap);
// Where a line of `count` records from `first` splits into two words; 0 for nowhere.
int32_t ClFindSplit(const ClStroke* first, int32_t count);
// 8 when the pass heap has no room.
int32_t ClLineProfiles(ClStroke* records, int32_t n, MemDirectory& passHeap);
int32_t ClSmoothProfiles(ClStroke* records, int32_t n, MemDirectory& passHeap);
// The 29-tap quadratic smoothing with zeros beyond both ends; outputs at least 1.
void ClSmoothZero29(int32_t* out, const int32_t* in, int32_t count);
void ClCore(ClStroke& head);
void ClLineCores(ClStroke* records, int32_t n, int32_t& coreHeight, int32_t& referenceLine);

}  // namespace zoq::rec::cluster
