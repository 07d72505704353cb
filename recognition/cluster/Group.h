#pragma once

// Line and block grouping of the merged pieces, and the absorption of lines
// across blocks that share their rows.

#include <cstdint>

#include "recognition/cluster/ClusterTypes.h"
#include "recognition/cluster/Driver.h"

namespace zoq::rec::cluster {

enum ClVerdictOfGroup : int32_t { CL_SAME_LINE = 0, CL_OPEN_LINE = 1, CL_OPEN_BLOCK = 2 };

// Walks the list in writing order of its heads and gives each element a line
// and a block number; records get them too, and each line's first record its
// stroke count. Returns the block count.
int32_t ClGroupLines(ClRun& run);

// Absorbs lines of other blocks that share their rows. 0, 8 without memory,
// 87 for a line merged with itself.
int32_t ClAbsorbLines(ClRun& run, int32_t blockCount);

// Folds the line at record position `food` and the one at `swallow`: the one
// first in the records absorbs the other.
int32_t ClMergeWholeLines(ClRun& run, int32_t food, int32_t swallow);

}  // namespace zoq::rec::cluster
