/*
 * Ranks ways through a segment's lattice of answer arcs, then ranks ways to pick one such path per
 * segment. bestPaths walks the nodes in the order forwardOrder gives, extending the hypotheses
 * that stand at a node along its arcs, and reads finished paths back from the end node. Hypotheses
 * live in one pool and link to their predecessors by index, so a record stays in place until the
 * search ends. combineSegments takes those lists, best first, and builds joint choices lazily from
 * the top one. Paths hold pointers to the segment's arcs, so the segment must outlive them.
 */
#include "recognition/controller/PathSearch.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <queue>
#include <set>
#include <tuple>

#include "recognition/engine/common/Log.h"

namespace braska {

namespace {

// Shared by every placeholder path. The cast only fits the constant text to the field's type;
// nothing here writes through it.
SegWordAnswer placeholderAnswer{
    0, 0,       kPlaceholderScore, kPlaceholderScore,
    0, nullptr, nullptr,           const_cast<char*>(SEG_UNIDENTIFIED_TEXT)};
const SegArc kPlaceholderArc{SEG_ARC_MAY_BE_UNIDENTIFIED, 1,      0, nullptr, 0, 0,
                             &placeholderAnswer,          nullptr};

// One hypothesis: where it stands, how it got there, and its grammar state.
struct Hypothesis {
    int64_t total;
    const SegArc* arc;  // null for the start
    // An index, not a pointer, because the pool may move its records when it grows.
    int32_t previous;   // index in the pool, -1 for the start
    const void* constraint;
    uint16_t state;
};

bool isUnidentified(const SegArc& arc) {
    return arc.kind == SEG_ARC_MAY_BE_UNIDENTIFIED && arc.answer != nullptr &&
           arc.answer->text != nullptr && std::strcmp(arc.answer->text, SEG_UNIDENTIFIED_TEXT) == 0;
}

// Tells whether an arc may extend a hypothesis. The first arc and unidentified arcs are always
// allowed. Otherwise both sides must be free of a constraint, or share the same constraint object,
// compared by address, with the arc entering in the state where the hypothesis left off.
bool mayFollow(const Hypothesis& h, const SegArc& arc, bool fromStart) {
    if (fromStart || isUnidentified(arc)) {
        return true;
    }
    if (h.constraint == nullptr && arc.constraint == nullptr) {
        return true;
    }
    return h.constraint != nullptr && h.constraint == arc.constraint && h.state == arc.entryState;
}

// The arcs leaving `node`. The arc array holds only the first arc of each
// node's chain, so a chain may be far longer than the arc count. A chain that
// loops back on itself ends where the walk would step onto a second walk that
// follows it at half the speed, which it reaches only on a loop.
template <typename Visit>
void forEachArc(const SegAnswer& segment, uint32_t node, Visit visit) {
    // Entry 0 of nodeIndex is the node count, so a node's first arc sits one place further on. A
    // negative or too large index means the node has no arcs.
    const int32_t first = segment.nodeIndex[node + 1];
    if (first < 0 || static_cast<uint32_t>(first) >= segment.arcCount) {
        return;
    }
    const SegArc* slow = &segment.arcs[first];
    bool slowSteps = false;
    for (const SegArc* arc = slow; arc != nullptr; arc = arc->next) {
        // Callers index by target and read the answer without checks of their own, and rely on
        // this filter.
        if (arc->answer != nullptr && arc->target < static_cast<uint32_t>(segment.nodeIndex[0])) {
            visit(*arc);
        }
        if (slowSteps) {
            slow = slow->next;
        }
        slowSteps = !slowSteps;
        // In a two-arc loop A, B the visits are A, B, A before the walk stops, so a looped chain
        // can show an arc more than once.
        if (arc->next == slow) {
            return;
        }
    }
}

// Nodes reachable from `start` in an order where every arc goes forward;
// nodes on a cycle are left out.
std::vector<uint32_t> forwardOrder(const SegAnswer& segment, uint32_t start) {
    const auto nodes = static_cast<uint32_t>(segment.nodeIndex[0]);
    std::vector<uint8_t> reached(nodes, 0);
    std::vector<uint32_t> stack{start};
    reached[start] = 1;
    while (!stack.empty()) {
        const uint32_t node = stack.back();
        stack.pop_back();
        forEachArc(segment, node, [&](const SegArc& arc) {
            if (reached[arc.target] == 0) {
                reached[arc.target] = 1;
                stack.push_back(arc.target);
            }
        });
    }
    // Only arcs of reached nodes are counted. An arc from an unreachable node would never be taken
    // off again and would hold its target back for good.
    std::vector<uint32_t> incoming(nodes, 0);
    for (uint32_t node = 0; node < nodes; ++node) {
        if (reached[node] != 0) {
            forEachArc(segment, node, [&](const SegArc& arc) { ++incoming[arc.target]; });
        }
    }
    std::vector<uint32_t> order;
    std::vector<uint32_t> ready;
    // A start that lies on a cycle gives an empty order. Nodes behind a cycle are missing too,
    // since their count never falls to zero.
    if (incoming[start] == 0) {
        ready.push_back(start);
    }
    while (!ready.empty()) {
        const uint32_t node = ready.back();
        ready.pop_back();
        order.push_back(node);
        forEachArc(segment, node, [&](const SegArc& arc) {
            if (--incoming[arc.target] == 0) {
                ready.push_back(arc.target);
            }
        });
    }
    return order;
}

}  // namespace

const SegArc* placeholderArc() {
    return &kPlaceholderArc;
}

Path placeholderPath() {
    return Path{kPlaceholderScore, {&kPlaceholderArc}};
}

std::vector<Path> bestPaths(const SegAnswer& segment, const PathQuery& query,
                            PathSearchStats* stats) {
    PathSearchStats local;
    PathSearchStats& s = stats != nullptr ? *stats : local;
    s = PathSearchStats{};
    if (segment.nodeIndex == nullptr || segment.arcs == nullptr || segment.nodeIndex[0] <= 0 ||
        query.wanted == 0) {
        return {};
    }
    const auto nodes = static_cast<uint32_t>(segment.nodeIndex[0]);
    if (query.startNode >= nodes || query.endNode >= nodes) {
        return {};
    }
    constexpr uint32_t kMaxRecords = kPoolBlockRecords * kPoolMaxBlocks;
    std::vector<Hypothesis> pool;
    std::vector<std::vector<int32_t>> standing(nodes);
    // Adds a record and returns its index, or -1 once the limit of 200 blocks of 1000 records is
    // reached or memory runs out. Space is reserved a block at a time, when the size is a multiple
    // of 1000.
    const auto take = [&](const Hypothesis& h) -> int32_t {
        if (pool.size() >= kMaxRecords) {
            if (!s.poolExhausted) {
                LogPrint(LOG_INFO, "Reached self-imposed memory limit.\n");
            }
            s.poolExhausted = true;
            return -1;
        }
        if (pool.size() % kPoolBlockRecords == 0) {
            try {
                pool.reserve(pool.size() + kPoolBlockRecords);
            } catch (const std::bad_alloc&) {
                // Out of memory is no error here: the paths found so far stand.
                LogPrint(LOG_INFO, "Can't allocate any more memory.\n");
                s.poolExhausted = true;
                return -1;
            }
            ++s.blocksUsed;
        }
        pool.push_back(h);
        s.recordsUsed = static_cast<uint32_t>(pool.size());
        return static_cast<int32_t>(pool.size() - 1);
    };
    const int32_t start = take(Hypothesis{0, nullptr, -1, nullptr, 0});
    if (start < 0) {
        return {};
    }
    standing[query.startNode].push_back(start);

    // In forward order, every hypothesis that can reach a node stands there before the node is
    // expanded, so the merge sees them together. The end node is never expanded, and so need not
    // appear in the order.
    for (const uint32_t node : forwardOrder(segment, query.startNode)) {
        if (node == query.endNode || s.poolExhausted) {
            continue;
        }
        // Hypotheses that stand at the same node with the same constraint and
        // state are merged: only the best `wanted` of them go on.
        std::vector<int32_t>& here = standing[node];
        std::stable_sort(here.begin(), here.end(), [&](int32_t a, int32_t b) {
            const Hypothesis& x = pool[a];
            const Hypothesis& y = pool[b];
            return std::tie(x.constraint, x.state) < std::tie(y.constraint, y.state) ||
                   (std::tie(x.constraint, x.state) == std::tie(y.constraint, y.state) &&
                    x.total > y.total);
        });
        std::vector<int32_t> kept;
        // Counts the place within a run of equal keys. With wanted 2 and totals -50, -60 and -70
        // under one key, the third is dropped. It could not catch up, because later arcs depend
        // only on the key and add the same to each.
        for (std::size_t i = 0, run = 0; i < here.size(); ++i) {
            const bool sameKey = i > 0 &&
                                 pool[here[i]].constraint == pool[here[i - 1]].constraint &&
                                 pool[here[i]].state == pool[here[i - 1]].state;
            run = sameKey ? run + 1 : 0;
            if (run < query.wanted) {
                kept.push_back(here[i]);
            }
        }
        const bool fromStart = node == query.startNode;
        for (const int32_t index : kept) {
            forEachArc(segment, node, [&](const SegArc& arc) {
                if (s.poolExhausted || (query.singleArc && arc.target != query.endNode)) {
                    return;
                }
                const Hypothesis h = pool[index];
                if (!mayFollow(h, arc, fromStart)) {
                    return;
                }
                // A path of n arcs pays the penalty n - 1 times. At 1000, two words of -4000 and
                // -4500 come to -9500 and lose to a single word of -9000.
                const int64_t split = fromStart ? 0 : query.splitPenalty;
                const int32_t made = take(Hypothesis{h.total + arc.answer->pathScore - split, &arc,
                                                     index, arc.constraint, arc.exitState});
                if (made >= 0) {
                    standing[arc.target].push_back(made);
                }
            });
        }
        // Only the index list is freed; the pool records stay, as later hypotheses trace back
        // through them.
        here.clear();
        here.shrink_to_fit();
    }

    // Runs after an exhausted pool as well, so paths that had already reached the end are still
    // returned.
    std::vector<int32_t> done = standing[query.endNode];
    std::stable_sort(done.begin(), done.end(),
                     [&](int32_t a, int32_t b) { return pool[a].total > pool[b].total; });
    std::vector<Path> paths;
    for (std::size_t i = 0; i < done.size() && paths.size() < query.wanted; ++i) {
        Path path;
        path.total = pool[done[i]].total;
        for (int32_t at = done[i]; at >= 0 && pool[at].arc != nullptr; at = pool[at].previous) {
            path.arcs.push_back(pool[at].arc);
        }
        if (path.arcs.empty()) {
            continue;  // the start itself is no path
        }
        std::reverse(path.arcs.begin(), path.arcs.end());
        paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<Combination> combineSegments(const std::vector<std::vector<Path>>& segments,
                                         uint32_t wanted) {
    std::vector<Combination> taken;
    if (segments.empty() || wanted == 0) {
        return taken;
    }
    // One segment without paths leaves nothing to combine. A placeholder path in its list keeps
    // the other segments' results usable.
    for (const auto& paths : segments) {
        if (paths.empty()) {
            return taken;
        }
    }
    if (segments.size() > kManySegments) {
        wanted = 1;
    }
    const auto totalOf = [&](const std::vector<uint32_t>& choice) {
        int64_t total = 0;
        for (std::size_t i = 0; i < choice.size(); ++i) {
            total += segments[i][choice[i]].total;
        }
        return total;
    };
    // On equal totals the lexicographically smaller choice comes first, which makes the ranking
    // repeatable.
    const auto worse = [](const Combination& a, const Combination& b) {
        return a.total < b.total || (a.total == b.total && a.choice > b.choice);
    };
    std::priority_queue<Combination, std::vector<Combination>, decltype(worse)> candidates(worse);
    std::set<std::vector<uint32_t>> seen;
    std::vector<uint32_t> best(segments.size(), 0);
    candidates.push(Combination{totalOf(best), best});
    seen.insert(best);
    while (!candidates.empty() && taken.size() < wanted) {
        Combination next = candidates.top();
        candidates.pop();
        // Moves one segment at a time to its next path. As the lists are best first, a derived
        // total never exceeds its parent's, so the queue yields totals in falling order. With
        // totals -10, -30 and -20, -25 the order is [0,0] at -30, [0,1] at -35, [1,0] at -50 and
        // [1,1] at -55.
        for (std::size_t i = 0; i < next.choice.size(); ++i) {
            if (next.choice[i] + 1 >= segments[i].size()) {
                continue;
            }
            std::vector<uint32_t> derived = next.choice;
            ++derived[i];
            // The same choice can come from several parents, as [1,1] does from [0,1] and [1,0];
            // the set lets it in once.
            if (seen.insert(derived).second) {
                candidates.push(Combination{totalOf(derived), derived});
            }
        }
        taken.push_back(std::move(next));
    }
    return taken;
}

}  // namespace braska
