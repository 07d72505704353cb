#pragma once

// Line merging: the first-pass lines become pieces of a line list, and a fixed
// sequence of greedy passes joins pieces that belong to one line (a line
// written in two sittings, a word added later, dots and bars that stood
// alone). A merge never splits anything.

#include <cstdint>
#include <vector>

#include "recognition/cluster/ClusterTypes.h"
#include "recognition/cluster/Driver.h"

namespace zoq::rec::cluster {

// Builds the list and runs the passes; on return the pieces are the lines,
// the records lie in list order, each record holds its piece index and
// run.lineCount is the piece count. 0, 8 without memory, 87 for a merge of a
// piece with itself.
int32_t ClMergeLines(ClRun& run);

// One list element per first-pass line, with its head's profile copy, extent
// and point-weighted means. 8 without memory.
int32_t ClBuildLineList(ClRun& run);

// The overlap percentage of a's extent widened by w on both sides with b's.
int32_t ClNear(const ClStroke& a, const ClStroke& b, int32_t w);
// The overlap percentage of the raw row ranges.
int32_t ClVerticalOverlap(const ClStroke& a, const ClStroke& b);
// The shared ink of two profiles as percentages of each; returns the larger.
int32_t ClProfileOverlap(const ClProfile& a, const ClProfile& b, int32_t* p = nullptr,
                         int32_t* q = nullptr);

// The pieces of a run with the owner of every stroke index, for the tests on
// writing order.
class ClPieces {
public:
    explicit ClPieces(ClRun& run) : run_(run) {}

    // Rebuilds the owner table after the list or the layout changed.
    void index();
    int32_t owner(int32_t strokeIndex) const;
    int32_t lowest(int32_t k) const;
    int32_t highest(int32_t k) const;

    int32_t writingRelation(int32_t i, int32_t j) const;
    bool writtenAround(int32_t i, int32_t j) const;
    bool enclosed(int32_t i, int32_t j) const;

    // Joins pieces i and j; 87 for a piece with itself, 8 without memory.
    int32_t merge(int32_t i, int32_t j);

    ClRun& run() { return run_; }

private:
    bool allOwnedBy(int32_t from, int32_t to, int32_t i, int32_t j) const;

    ClRun& run_;
    std::vector<int32_t> owner_;             // by stroke index
    std::vector<int32_t> lowest_, highest_;  // by list position
};

}  // namespace zoq::rec::cluster
