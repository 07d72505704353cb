#pragma once

// Words of a batch run: each line's segments (strokes whose x ranges chain),
// the gap histograms and their training update, the word split with the
// merging of small words, and page-wide word numbers.

#include <cstdint>

#include "recognition/cluster/ClusterTypes.h"

namespace zoq::rec::cluster {

constexpr int32_t CL_SMALL_WORD_POINTS = 60;

// Calls visit(first, count) for each line; a line's first record carries its
// stroke count, 0 for a page that is one line.
template <typename Visit>
void ClForEachFinalLine(ClStroke* records, int32_t n, Visit visit) {
    for (int32_t first = 0; first < n;) {
        int32_t count = records[first].workStrokes;
        if (count <= 0 || count > n - first) {
            count = n - first;
        }
        visit(first, count);
        first += count;
    }
}

void ClSegments(ClStroke* records, int32_t n);
// The page's gaps; with the training flag and a reference text, the split of
// its smallest gaps into intra-word and its largest into inter-word ones.
void ClGapStatistics(const ClStroke* records, ClGapCounts& stats, int32_t n, int32_t h,
                     int32_t lineCount, bool training);
// The split threshold: 1.2 X normalised bins, or 1.35 H without a model.
int32_t ClWordThreshold(int32_t h, int16_t gapThreshold);
// Splits the lines into words; returns the word count.
int32_t ClWords(ClStroke* records, int32_t n, int32_t h, int16_t gapThreshold, uint16_t xWordGap);
void ClMergeSmallWords(ClStroke* line, int32_t threshold, int32_t count);
// The number of words of a reference text.
int32_t ClReferenceWordCount(const char* text);

}  // namespace zoq::rec::cluster
