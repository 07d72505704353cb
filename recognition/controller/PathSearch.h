#pragma once

// The controller's path search over the answer lattice of a segment, and the
// combination of the segments' best paths into ranked whole-text
// alternatives.

#include <cstdint>
#include <vector>

#include "recognition/runtime/ControllerRecords.h"

namespace braska {

// Hypotheses come from a pool of blocks of this many records, at most this
// many blocks; once it is used up the search returns what it has found.
constexpr uint32_t kPoolBlockRecords = 1000;
constexpr uint32_t kPoolMaxBlocks = 200;
// A segment with more arcs than this gets only its best path (and so do all
// later segments and their combination).
constexpr uint32_t kManyArcs = 20;
// With more segments than this only the best alternative is built.
constexpr uint32_t kManySegments = 15;
constexpr int32_t kPlaceholderScore = -1000000;
// What reading a segment's ink as one more word costs. The word scores of a
// split are summed, and two short words can sum to a little more than the
// one word the ink holds (a word scores some -5,000 to -30,000); the
// clustering has already divided the ink at its word gaps, so a split inside
// a segment must win clearly.
constexpr int64_t kSplitPenalty = 1000;

// One path through a segment's lattice: its arcs in order and its total.
struct Path {
    int64_t total = 0;
    std::vector<const SegArc*> arcs;
};

struct PathQuery {
    uint32_t startNode = 0;
    uint32_t endNode = 0;
    uint32_t wanted = 1;
    bool singleArc = false;                // only arcs from the start straight to the end
    int64_t splitPenalty = kSplitPenalty;  // taken from the total per arc after the first
};

struct PathSearchStats {
    uint32_t recordsUsed = 0;  // hypothesis records taken from the pool
    uint32_t blocksUsed = 0;
    bool poolExhausted = false;
};

// The best paths from the start to the end node, best first, at most
// `wanted`. Paths that only differ after reaching the same node, grammar
// constraint and state compete there for the same places.
std::vector<Path> bestPaths(const SegAnswer& segment, const PathQuery& query,
                            PathSearchStats* stats = nullptr);

// The arc of the placeholder path ("?UNIDENTIFIED?", scores -1000000, no
// strokes) that a whole-result search yields when no path reaches the end.
const SegArc* placeholderArc();
Path placeholderPath();

// One alternative: a path index per segment and the sum of their totals.
struct Combination {
    int64_t total = 0;
    std::vector<uint32_t> choice;
};

// The `wanted` best combinations of one path per segment, best first; each
// segment's paths are given best first.
std::vector<Combination> combineSegments(const std::vector<std::vector<Path>>& segments,
                                         uint32_t wanted);

}  // namespace braska
