/*
 * Joins the first-pass lines into larger pieces, judging pairs by nearness, shared rows and the
 * order in which their strokes were written. ClBuildLineList makes one list entry per line and
 * stores the totals of the piece in its head record; Merger then runs its passes over that list,
 * and ClPieces::merge folds each chosen pair. ClPieces keeps a lookup from writing index to piece,
 * which has to be rebuilt whenever records or list entries move. Records, handles and list entries
 * keep one common order, with the strokes of a piece side by side. At the end ClMergeLines writes
 * the piece numbers into the records.
 */
#include "recognition/cluster/Merge.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "recognition/cluster/Features.h"
#include "recognition/cluster/Lines.h"
#include "recognition/engine/common/Log.h"

namespace zoq::rec::cluster {

namespace {

bool marked(const ClStroke& s) {
    return s.m1 != 0 || s.m2 != 0 || s.m3 > 0;
}

// Right edges and top rows are inclusive here: left 10 with width 5 ends at 14.
int32_t right(const ClStroke& head) {
    return head.pieceLeft + head.pieceWidth - 1;
}
int32_t rawRight(const ClStroke& head) {
    return head.rawLeft + head.rawWidth - 1;
}
int32_t rawTop(const ClStroke& head) {
    return head.rawProfile.first + head.rawProfile.rows - 1;
}
int32_t lastRow(const ClProfile& p) {
    return p.first + p.rows - 1;
}

// Without any weight the first value stands. Otherwise the division truncates: 10 with weight 3
// and 20 with weight 1 give 50 / 4 = 12.
int32_t weighted(int64_t va, int64_t wa, int64_t vb, int64_t wb) {
    const int64_t w = wa + wb;
    return w == 0 ? static_cast<int32_t>(va) : static_cast<int32_t>((va * wa + vb * wb) / w);
}

// A weighted mean of two rows, taken relative to `first` as the folds do.
int32_t weightedRow(int32_t a, int64_t wa, int32_t b, int64_t wb, int32_t first) {
    // The shift makes truncation go towards `first` even for negative rows: -5 and -2 with equal
    // weights and first -5 give 3 / 2 = 1, so row -4, where the plain mean would truncate to -3.
    return weighted(int64_t{a} - first, wa, int64_t{b} - first, wb) + first;
}

// A new zeroed profile over `first` .. `first + rows - 1` holding the sum of
// the given ones.
bool unionProfile(MemDirectory& heap, const ClProfile& a, const ClProfile& b, ClProfile& out) {
    const int32_t first = std::min(a.first, b.first);
    const int32_t last = std::max(lastRow(a), lastRow(b));
    // The span also covers a gap between the two profiles; those rows get no contribution.
    const int32_t rows = last - first + 1;
    auto* values = static_cast<int32_t*>(
        MemAllocFromHeapIdDir(&heap, nullptr, static_cast<uint32_t>(rows) * 4));
    if (values == nullptr) {
        LogWarning("Allocating a merged profile");
        return false;
    }
    for (const ClProfile* p : {&a, &b}) {
        for (int32_t k = 0; k < p->rows && p->values != nullptr; ++k) {
            values[p->first - first + k] += p->values[k];
        }
    }
    out = {rows, first, values};
    return true;
}

}  // namespace

// Widens a by w on both sides and measures how much of it meets b: a at 100 to 149 with w 20 is
// taken as 80 to 169. Callers test the result for being above 0.
int32_t ClNear(const ClStroke& a, const ClStroke& b, int32_t w) {
    const int32_t lo = a.pieceLeft - w;
    const int32_t hi = right(a) + w;
    return ClOverlapPercent(lo, hi, hi - lo + 1, b.pieceLeft, right(b), b.pieceWidth);
}

// Compares only the row spans, not the ink in them, so it stays usable after merges, which widen
// the raw span without summing its values.
int32_t ClVerticalOverlap(const ClStroke& a, const ClStroke& b) {
    return ClOverlapPercent(a.rawProfile.first, rawTop(a), a.rawProfile.rows, b.rawProfile.first,
                            rawTop(b), b.rawProfile.rows);
}

// The shared ink is the sum of the smaller value in each common row. p is its percentage of a and
// q of b: 40 shared between sums of 200 and 50 gives p 20 and q 80, and the larger, 80, is
// returned.
int32_t ClProfileOverlap(const ClProfile& a, const ClProfile& b, int32_t* p, int32_t* q) {
    const int32_t from = std::max(a.first, b.first);
    const int32_t to = std::min(lastRow(a), lastRow(b));
    if (from > to) {
        // Rows that do not meet share nothing: no need to sum the profiles.
        if (p != nullptr) {
            *p = 0;
        }
        if (q != nullptr) {
            *q = 0;
        }
        return 0;
    }
    int64_t shared = 0;
    int64_t sumA = 0;
    int64_t sumB = 0;
    for (int32_t k = 0; k < a.rows && a.values != nullptr; ++k) {
        sumA += a.values[k];
    }
    for (int32_t k = 0; k < b.rows && b.values != nullptr; ++k) {
        sumB += b.values[k];
    }
    for (int32_t row = from; row <= to && a.values != nullptr && b.values != nullptr; ++row) {
        shared += std::min(a.values[row - a.first], b.values[row - b.first]);
    }
    const auto pa = static_cast<int32_t>(sumA == 0 ? 0 : shared * 100 / sumA);
    const auto pb = static_cast<int32_t>(sumB == 0 ? 0 : shared * 100 / sumB);
    if (p != nullptr) {
        *p = pa;
    }
    if (q != nullptr) {
        *q = pb;
    }
    return std::max(pa, pb);
}

// The list has room for n entries, since each record may be a line of its own. The heads must
// already hold their smoothed profile and core centre.
int32_t ClBuildLineList(ClRun& run) {
    run.lines = static_cast<ClLine*>(MemAllocFromHeapIdDir(
        &run.passHeap, nullptr, static_cast<uint32_t>(run.n) * sizeof(ClLine)));
    if (run.lines == nullptr) {
        LogWarning("Allocating the line list");
        return REC_OUT_OF_MEMORY;
    }
    int32_t status = REC_SUCCESS;
    int32_t count = 0;
    ClForEachLine(run.records, run.n, [&](int32_t first, int32_t strokes) {
        ClStroke& head = run.records[first];
        // The entry is added even after a failure, so the list still covers all records, but the
        // piece fields of the heads from there on are not filled.
        run.lines[count++] = ClLine{&head, strokes, 0, 0};
        if (status != REC_SUCCESS) {
            return;
        }
        const ClProfile& smooth = head.smoothProfile;
        // The piece gets its own copy of the smoothed rows. At least one element is requested, so
        // an empty profile does not ask for a block of size 0.
        auto* values = static_cast<int32_t*>(MemAllocFromHeapIdDir(
            &run.passHeap, nullptr, static_cast<uint32_t>(std::max(smooth.rows, 1)) * 4));
        if (values == nullptr) {
            LogWarning("Allocating a profile copy");
            status = REC_OUT_OF_MEMORY;
            return;
        }
        std::copy_n(smooth.values, smooth.rows, values);
        head.pieceProfile = {smooth.rows, smooth.first, values};
        head.pieceCoreCentre = head.coreCentre;
        int32_t lo = CL_MAX_INT;
        int32_t hi = CL_MIN_INT;
        int64_t points = 0;
        int64_t sx = 0;
        int64_t sy = 0;
        for (int32_t i = first; i < first + strokes; ++i) {
            const ClStroke& r = run.records[i];
            lo = std::min(lo, r.left);
            hi = std::max(hi, r.right);
            points += r.points;
            sx += int64_t{r.centroidX} * r.points;
            sy += int64_t{r.centroidY} * r.points;
        }
        head.pieceLeft = lo;
        head.pieceWidth = hi - lo + 1;
        head.pointTotal = static_cast<int32_t>(std::min<int64_t>(points, CL_MAX_INT));
        // The piece mean is the centroid mean weighted by point count; with no points the head's
        // own centroid stands in.
        head.meanx = points == 0 ? head.centroidX : static_cast<int32_t>(sx / points);
        head.meany = points == 0 ? head.centroidY : static_cast<int32_t>(sy / points);
    });
    run.lineCount = count;
    return status;
}

// Works from the list and the head pointers, so both must be up to date when it is called. The
// writing index of a stroke is separate from its position in the records, which is why the lookup
// is needed at all.
void ClPieces::index() {
    const ClRun& run = run_;
    owner_.assign(static_cast<size_t>(run.n), -1);
    lowest_.assign(static_cast<size_t>(run.lineCount), CL_MAX_INT);
    highest_.assign(static_cast<size_t>(run.lineCount), -1);
    for (int32_t k = 0; k < run.lineCount; ++k) {
        const ClLine& line = run.lines[k];
        for (int32_t s = 0; s < line.strokeCount; ++s) {
            const int32_t index = line.head[s].index;
            // An index outside the run gets no owner, yet still counts for the lowest and highest
            // index of its piece.
            if (index >= 0 && index < run.n) {
                owner_[static_cast<size_t>(index)] = k;
            }
            lowest_[static_cast<size_t>(k)] = std::min(lowest_[static_cast<size_t>(k)], index);
            highest_[static_cast<size_t>(k)] = std::max(highest_[static_cast<size_t>(k)], index);
        }
    }
}

// Answering -1 outside the range lets callers ask for the stroke before the first or after the
// last one.
int32_t ClPieces::owner(int32_t strokeIndex) const {
    if (strokeIndex < 0 || strokeIndex >= static_cast<int32_t>(owner_.size())) {
        return -1;
    }
    return owner_[static_cast<size_t>(strokeIndex)];
}

int32_t ClPieces::lowest(int32_t k) const {
    return lowest_[static_cast<size_t>(k)];
}
int32_t ClPieces::highest(int32_t k) const {
    return highest_[static_cast<size_t>(k)];
}

// An empty range counts as owned, and an index without an owner fails the test.
bool ClPieces::allOwnedBy(int32_t from, int32_t to, int32_t i, int32_t j) const {
    for (int32_t index = from; index <= to; ++index) {
        const int32_t o = owner(index);
        if (o != i && o != j) {
            return false;
        }
    }
    return true;
}

// Describes how i was written relative to j. 1: i owns the stroke just before j's first; 4: the
// one just after j's last; 2: i has a stroke strictly inside j's range. 8 and 16 say that foreign
// strokes lie between i's first stroke and j's start, or between j's end and i's last. With i
// holding strokes 0 and 1 and j holding 2 and 3 the result is exactly 1. Callers comparing with 1
// or 4 thereby demand an unbroken sequence.
int32_t ClPieces::writingRelation(int32_t i, int32_t j) const {
    const int32_t lo = lowest(j);
    const int32_t hi = highest(j);
    int32_t bits = 0;
    if (owner(lo - 1) == i) {
        bits |= 1;
    }
    const ClLine& line = run_.lines[i];
    for (int32_t s = 0; s < line.strokeCount; ++s) {
        if (line.head[s].index > lo && line.head[s].index < hi) {
            bits |= 2;
            break;
        }
    }
    if (owner(hi + 1) == i) {
        bits |= 4;
    }
    if (lowest(i) < lo && !allOwnedBy(lowest(i), lo - 1, i, i)) {
        bits |= 8;
    }
    if (highest(i) > hi && !allOwnedBy(hi + 1, highest(i), i, i)) {
        bits |= 16;
    }
    // Bit 32 comes only on top of a bare 2, when no third piece wrote inside j's range. With i
    // holding stroke 2 and j holding 0, 1 and 3 the result is 34.
    if (bits == 2 && allOwnedBy(lo, hi, i, j)) {
        bits |= 32;
    }
    return bits;
}

// True when the span of i, plus one stroke on each side, holds strokes of i and j alone. If i is
// stroke 5 and j owns 4 and 6, it holds.
bool ClPieces::writtenAround(int32_t i, int32_t j) const {
    // Indices before the first stroke or after the last one do not exist and
    // so cannot belong to a third piece.
    const int32_t from = std::max(lowest(i) - 1, 0);
    const int32_t to = std::min(highest(i) + 1, run_.n - 1);
    return allOwnedBy(from, to, i, j);
}

// Asks that only i and j wrote between i's first and last stroke, and that j owns a stroke
// directly before or after i. That stroke must not be the last in j's record order, so a j of one
// stroke never encloses.
bool ClPieces::enclosed(int32_t i, int32_t j) const {
    if (!allOwnedBy(lowest(i) + 1, highest(i) - 1, i, j)) {
        return false;
    }
    const ClLine& line = run_.lines[j];
    if (line.strokeCount < 2) {
        return false;
    }
    for (int32_t s = 0; s + 1 < line.strokeCount; ++s) {
        const int32_t index = line.head[s].index;
        if (index == lowest(i) - 1 || index == highest(i) + 1) {
            return true;
        }
    }
    return false;
}

// Folds two pieces into one and drops a list entry. The result stands at the smaller of the two
// list positions, whichever piece absorbs the other, and later positions move down by one, so
// piece numbers held by a caller have to be adjusted.
int32_t ClPieces::merge(int32_t i, int32_t j) {
    ClRun& run = run_;
    if (i == j) {
        DebugPrint("food == swallow\n");
        return REC_INVALID_ARGUMENT;
    }
    // The piece whose head was written first absorbs the other; on a tie it is i.
    int32_t a = run.lines[i].head->index <= run.lines[j].head->index ? i : j;
    int32_t b = a == i ? j : i;
    const int32_t first = std::min(i, j);
    const int32_t second = std::max(i, j);
    int32_t position = 0;
    for (int32_t k = 0; k < first; ++k) {
        position += run.lines[k].strokeCount;
    }
    int32_t secondPosition = position;
    for (int32_t k = first; k < second; ++k) {
        secondPosition += run.lines[k].strokeCount;
    }
    // Positions are counted in strokes, so they are equal when no stroke lies between the two
    // places.
    if (secondPosition == position) {
        DebugPrint("food == swallow\n");
        return REC_INVALID_ARGUMENT;
    }
    ClStroke& headA = *run.lines[a].head;
    const ClStroke& headB = *run.lines[b].head;
    ClProfile folded{};
    // Allocating before any field is changed means that a failure leaves both pieces as they were.
    if (!unionProfile(run.passHeap, headA.pieceProfile, headB.pieceProfile, folded)) {
        return REC_OUT_OF_MEMORY;
    }
    // The right end has to be taken before pieceLeft changes, because right() is computed from it.
    // The raw edge below follows the same order.
    const int32_t rightEnd = std::max(right(headA), right(headB));
    headA.pieceLeft = std::min(headA.pieceLeft, headB.pieceLeft);
    headA.pieceWidth = rightEnd - headA.pieceLeft + 1;
    const int32_t rawRightEnd = std::max(rawRight(headA), rawRight(headB));
    headA.rawLeft = std::min(headA.rawLeft, headB.rawLeft);
    headA.rawWidth = rawRightEnd - headA.rawLeft + 1;
    const int32_t rawFirst = std::min(headA.rawProfile.first, headB.rawProfile.first);
    const int32_t rawLast = std::max(rawTop(headA), rawTop(headB));
    // Only the start and the row count of the raw profile are widened; its values are not summed.
    // After a merge they no longer match the row count, so only the span may be used.
    headA.rawProfile.first = rawFirst;
    headA.rawProfile.rows = rawLast - rawFirst + 1;
    // Both means need the old point totals, so the total is raised only afterwards. The same holds
    // for the two centres and the mass.
    headA.meanx = weighted(headA.meanx, headA.pointTotal, headB.meanx, headB.pointTotal);
    headA.meany = weighted(headA.meany, headA.pointTotal, headB.meany, headB.pointTotal);
    headA.pointTotal = static_cast<int32_t>(
        std::min<int64_t>(int64_t{headA.pointTotal} + headB.pointTotal, CL_MAX_INT));
    headA.centre = weightedRow(headA.centre, headA.mass, headB.centre, headB.mass, folded.first);
    headA.pieceCoreCentre = weightedRow(headA.pieceCoreCentre, headA.mass, headB.pieceCoreCentre,
                                        headB.mass, folded.first);
    headA.mass =
        static_cast<int32_t>(std::min<int64_t>(int64_t{headA.mass} + headB.mass, CL_MAX_INT));
    headA.pieceProfile = folded;

    // A's block, then B's, at the first of the two places; what lay between
    // follows them.
    const int32_t countA = run.lines[a].strokeCount;
    const int32_t countB = run.lines[b].strokeCount;
    // All totals are folded by now, which matters because the head references point into the
    // records that are about to be overwritten.
    const int64_t fromA = run.lines[a].head - run.records;
    const int64_t fromB = run.lines[b].head - run.records;
    const int32_t between = secondPosition - position - run.lines[first].strokeCount;
    int32_t out = 0;
    auto take = [&](int64_t from, int32_t count) {
        std::copy_n(run.handles + from, count, run.scratchHandles + out);
        std::copy_n(run.records + from, count, run.scratchRecords + out);
        out += count;
    };
    // A goes first so that its head, which carries the folded totals, becomes the first record of
    // the piece. With pieces X, Y and Z where Z absorbs X, the new order is Z, X, Y.
    take(fromA, countA);
    take(fromB, countB);
    take(position + run.lines[first].strokeCount, between);
    std::copy_n(run.scratchHandles, out, run.handles + position);
    std::copy_n(run.scratchRecords, out, run.records + position);

    // Changed only now, because the copy of the strokes in between still needed the old count.
    run.lines[first].strokeCount = countA + countB;
    std::copy(run.lines + second + 1, run.lines + run.lineCount, run.lines + second);
    --run.lineCount;
    // The strokes have moved, so each head pointer is worked out again from the stroke counts.
    int32_t at = 0;
    for (int32_t k = 0; k < run.lineCount; ++k) {
        run.lines[k].head = run.records + at;
        at += run.lines[k].strokeCount;
    }
    index();
    return REC_SUCCESS;
}

namespace {

// The state of the passes: the pieces, the nearness factor t and the cycle r.
class Merger {
public:
    explicit Merger(ClRun& run)
        : run_(run), pieces_(run), h_(run.coreHeight), lambda_(run.spacing.lower) {}

    int32_t run();
    int32_t cycles() const { return r_; }

private:
    ClStroke& head(int32_t k) { return *run_.lines[k].head; }
    int32_t count(int32_t k) const { return run_.lines[k].strokeCount; }
    bool single(int32_t k) const { return count(k) == 1; }
    bool singleMarked(int32_t k) { return single(k) && marked(head(k)); }
    // Positive when b's centre lies on a higher row than a's.
    int32_t d(int32_t a, int32_t b) { return head(b).centre - head(a).centre; }
    // The rule for a mark that sits above or a little below its line.
    bool markFits(int32_t dy, const ClStroke& mark) const {
        // With lambda_ 50 and h_ 20, a mark up to 40 rows above the line's centre fits. Below the
        // centre it fits only with m1 equal to 2, and then by 20 rows at most.
        return dy <= 4 * lambda_ / 5 && (dy >= 0 || (mark.m1 == 2 && dy >= -h_));
    }
    bool near(int32_t a, int32_t b, int32_t w) { return ClNear(head(a), head(b), w) > 0; }
    int32_t overlap(int32_t a, int32_t b) { return ClVerticalOverlap(head(a), head(b)); }

    int32_t merge(int32_t i, int32_t j) {
        const int32_t status = pieces_.merge(i, j);
        merged_ = merged_ || status == REC_SUCCESS;
        return status;
    }
    int32_t resort();

    // Passes 1 to 3: the best pair of a sweep, or a pair at 100 at once.
    template <typename Candidate>
    int32_t pairPass(Candidate candidate, bool& any);
    bool pass1(int32_t i);
    bool pass2(int32_t i, int32_t& a);
    bool pass3(int32_t i);
    int32_t pass4(bool& any);
    int32_t pass5(bool& any);
    int32_t partner8(int32_t a);
    int32_t fallback8(int32_t a);
    bool hasPlain(int32_t k, bool ignoreDelayed);
    int32_t uniquePartner(int32_t a, bool secondForm);
    int32_t partner7(int32_t a);
    int32_t partner9(int32_t a);
    template <typename Partner>
    int32_t sweep(Partner partner, bool& any);

    ClRun& run_;
    ClPieces pieces_;
    int32_t h_;
    int32_t lambda_;
    int32_t t_ = 1;
    int32_t r_ = 0;
    bool merged_ = false;
};

// Puts the pieces in top-down order. This renumbers them, so the lookup is rebuilt at once and a
// piece number taken before the call must not be used after it.
int32_t Merger::resort() {
    const int32_t status =
        ClRelayout(run_.handles, run_.scratchHandles, run_.records, run_.scratchRecords, run_.lines,
                   run_.lineCount, run_.n, CL_ORDER_TOP_DOWN);
    pieces_.index();
    return status;
}

// Each round tests every piece i with a partner a, which starts as the piece before it and which
// the candidate may move further back. The pair sharing the most rows is merged if it reaches 50.
// The sweep then starts over, since the merge has shifted the numbers; it ends because every round
// costs one piece.
template <typename Candidate>
int32_t Merger::pairPass(Candidate candidate, bool& any) {
    while (run_.lineCount > 1) {
        int32_t best = 0;
        int32_t bi = -1;
        int32_t bj = -1;
        for (int32_t i = 1; i < run_.lineCount; ++i) {
            int32_t a = i - 1;
            if (!candidate(i, a)) {
                continue;
            }
            const int32_t score = overlap(a, i);
            if (score > best) {
                best = score;
                bi = a;
                bj = i;
            }
            if (score >= 100) {
                break;
            }
        }
        if (best < 50) {
            return REC_SUCCESS;
        }
        if (const int32_t status = merge(bi, bj); status != REC_SUCCESS) {
            return status;
        }
        any = true;
    }
    return REC_SUCCESS;
}

// Joins a piece to the one just before it in the list when it carries on to the right, was written
// directly after it and lies at about the same height.
bool Merger::pass1(int32_t i) {
    const int32_t a = i - 1;
    const ClStroke& ha = head(a);
    const ClStroke& hb = head(i);
    // A small horizontal overrun is allowed: with h_ 20 and b starting at 100, a may end at 104
    // but not at 105. If they do overlap, the next test asks that b still reaches beyond a.
    if (right(ha) >= hb.pieceLeft + h_ / 4) {
        return false;
    }
    if (right(ha) >= hb.pieceLeft && rawRight(hb) <= right(ha)) {
        return false;
    }
    // The result 1 means that a was written straight before i with nothing foreign in between. A
    // lone marked stroke cannot act as the left part.
    if (!near(a, i, t_ * h_) || pieces_.writingRelation(a, i) != 1 || singleMarked(a)) {
        return false;
    }
    const int32_t dy = d(a, i);
    if (singleMarked(i)) {
        return markFits(dy, hb);
    }
    return std::abs(dy) <= h_ / 2;
}

// Looks back over lone marked strokes to the first ordinary piece, so that marks sorted between
// two parts of a line do not keep them apart. Each mark stepped over must pass the same overrun
// test that pass1 applies to its left part.
bool Merger::pass2(int32_t i, int32_t& a) {
    if (singleMarked(i)) {
        return false;
    }
    const ClStroke& hb = head(i);
    int32_t passed = 0;
    a = i - 1;
    for (; a >= 0 && singleMarked(a); --a, ++passed) {
        const ClStroke& visited = head(a);
        if (rawRight(visited) >= hb.rawLeft + h_ / 4) {
            return false;
        }
        if (rawRight(visited) >= hb.rawLeft && rawRight(hb) <= rawRight(visited)) {
            return false;
        }
    }
    // With nothing stepped over the pair is a direct neighbour and belongs to pass1. What was left
    // in a does not matter, since the caller drops it on false.
    if (a < 0 || passed == 0) {
        return false;
    }
    return std::abs(d(a, i)) <= h_ / 2 && near(a, i, t_ * h_);
}

// Attaches a lone stroke that is marked or has low curliness to the piece before it in the list,
// provided it was written directly after that piece.
bool Merger::pass3(int32_t i) {
    const int32_t a = i - 1;
    const ClStroke& hb = head(i);
    if (!single(i) || !(marked(hb) || hb.curliness < 150)) {
        return false;
    }
    // The stroke may end up to h_ / 4 to the left of the piece, but no further.
    if (pieces_.writingRelation(i, a) != 4 || right(hb) + h_ / 4 < head(a).pieceLeft) {
        return false;
    }
    if (!near(a, i, t_ * h_) || !markFits(d(a, i), hb)) {
        return false;
    }
    // The receiving piece must be more than a lone mark or a lone stroke of low curliness, so two
    // such strokes do not form a line by themselves.
    return !single(a) || (head(a).curliness >= 150 && !marked(head(a)));
}

// Lets every substantial piece look for the partner sharing the most rows anywhere in the list,
// not just beside it. Lone marks and lone strokes of low curliness do not search.
int32_t Merger::pass4(bool& any) {
    for (int32_t a = 0; a < run_.lineCount && run_.lineCount > 1; ++a) {
        if (single(a) && (head(a).curliness < 150 || marked(head(a)))) {
            continue;
        }
        int32_t best = 0;
        int32_t partner = -1;
        for (int32_t b = 0; b < run_.lineCount; ++b) {
            if (b == a || !near(a, b, t_ * h_)) {
                continue;
            }
            const ClStroke& hb = head(b);
            const int64_t ma = head(a).mass;
            const int64_t mb = hb.mass;
            // 1 when a has more than twice the mass of b, -1 for the reverse, 0 in between: masses
            // of 210 and 100 give 1, 200 and 100 give 0.
            const int32_t size = ma > 2 * mb ? 1 : (mb > 2 * ma ? -1 : 0);
            const bool markedB = hb.m1 != 0 || hb.m2 != 0 || hb.m3 != 0;
            if (single(b) && !markedB && hb.curliness < 150) {
                continue;
            }
            const int32_t dy = d(a, b);
            if (single(b) && markedB) {
                // A lone mark needs more evidence: a far heavier a, a fitting height, nearness
                // within h_ whatever t_ is, and a place in the writing order directly after a,
                // inside a's range, or with no third piece next to it.
                const int32_t relation = pieces_.writingRelation(b, a);
                if (size != 1 || !markFits(dy, hb) || !near(a, b, h_) ||
                    ((relation & (4 | 32)) == 0 && !pieces_.writtenAround(b, a))) {
                    continue;
                }
            } else if (std::abs(dy) > h_ / 2) {
                continue;
            }
            const int32_t score = overlap(a, b);
            if (score > best) {
                best = score;
                partner = b;
            }
            if (score >= 100) {
                break;
            }
        }
        if (best < 50) {
            continue;
        }
        if (const int32_t status = merge(a, partner); status != REC_SUCCESS) {
            return status;
        }
        any = true;
        // The grown piece stands at the smaller position. For a at 5 and partner 4 the two steps
        // back and the loop's own step lead to 4; for partner 7 one step back leads to 5 again.
        // Starting from 0, a is -1 for a moment.
        if (partner < a) {
            --a;
        }
        --a;  // look at the grown piece again
    }
    if (run_.lineCount == 1) {
        return resort();
    }
    return REC_SUCCESS;
}

// Takes in a piece whose row span lies within that of exactly one nearby piece, although the two
// share little ink. Two possible containers are ambiguous, so then nothing is merged.
int32_t Merger::pass5(bool& any) {
    bool sweepMerged = true;
    while (sweepMerged && run_.lineCount > 1) {
        sweepMerged = false;
        for (int32_t a = 0; a < run_.lineCount; ++a) {
            const ClStroke& ha = head(a);
            int32_t container = -1;
            int32_t containers = 0;
            bool vetoed = false;
            for (int32_t b = 0; b < run_.lineCount && !vetoed && containers < 2; ++b) {
                if (b == a || !near(b, a, t_ * h_) ||
                    (single(b) && (head(b).curliness < 150 || marked(head(b))))) {
                    continue;
                }
                const ClStroke& hb = head(b);
                int32_t p = 0;
                int32_t q = 0;
                ClProfileOverlap(hb.pieceProfile, ha.pieceProfile, &p, &q);
                // Sharing more than half of either one's ink with any nearby piece seen so far
                // rules out this kind of merge, even if another piece contains it.
                if (p > 50 || q > 50) {
                    vetoed = true;
                    break;
                }
                // The spans may agree at one end but not at both, so two pieces with equal rows do
                // not contain each other.
                const bool contains =
                    hb.rawProfile.first <= ha.rawProfile.first && rawTop(hb) >= rawTop(ha) &&
                    (hb.rawProfile.first < ha.rawProfile.first || rawTop(hb) > rawTop(ha));
                if (contains) {
                    container = b;
                    ++containers;
                }
            }
            if (vetoed || containers != 1) {
                continue;
            }
            const ClStroke& hc = head(container);
            // A piece whose mean row is at or above the container's joins at once, as does one
            // written with no third piece next to it. A lower one has to pass the writing order
            // test that follows.
            bool join = ha.meany >= hc.meany || pieces_.writtenAround(a, container);
            if (!join) {
                const int32_t relation = pieces_.writingRelation(a, container);
                // If it reaches at least as far right, it must own the stroke right after the
                // container; otherwise it must start further left and have been written just
                // before it.
                join = right(ha) >= right(hc) ? (relation & 4) != 0
                                              : ha.pieceLeft < hc.pieceLeft && relation == 1;
            }
            if (!join) {
                continue;
            }
            if (const int32_t status = merge(a, container); status != REC_SUCCESS) {
                return status;
            }
            any = sweepMerged = true;
            if (container < a) {
                --a;
            }
            --a;
        }
        if (sweepMerged) {
            // The order is restored only after the full sweep, because doing it earlier would
            // renumber the pieces while a is walking over them.
            if (const int32_t status = resort(); status != REC_SUCCESS) {
                return status;
            }
        }
    }
    return REC_SUCCESS;
}

// The piece holding the nearest stroke written before (step -1) or after
// (step 1) the single stroke of piece a, skipping small or marked singles.
int32_t neighbourInWriting(const ClPieces& pieces, ClRun& run, int32_t a, int32_t step, int32_t h) {
    // Walks outwards in writing order, not in list order, and ends with -1 when it runs off either
    // end.
    for (int32_t index = run.lines[a].head->index + step; index >= 0 && index < run.n;
         index += step) {
        const int32_t k = pieces.owner(index);
        if (k < 0 || k == a) {
            continue;
        }
        const ClLine& line = run.lines[k];
        // A lone stroke that is marked or no higher than h is stepped over, so the search ends at
        // something fit to be a line.
        if (line.strokeCount == 1 && (marked(*line.head) || line.head->height <= h)) {
            continue;
        }
        return k;
    }
    return -1;
}

// Finds a line for a lone stroke that is marked or has low curliness, starting from the pieces
// written before it (p) and after it (n). Three cases name a target directly: the last stroke of
// the page, a stroke between two different pieces, and the first stroke of the page. If none of
// them does, fallback8 searches by position.
int32_t Merger::partner8(int32_t a) {
    const ClStroke& ha = head(a);
    if (!single(a) || (ha.curliness > 150 && ha.m1 == 0 && ha.m2 == 0)) {
        return -1;
    }
    bool leftAlone = false;
    const int32_t p = neighbourInWriting(pieces_, run_, a, -1, h_);
    const int32_t n = neighbourInWriting(pieces_, run_, a, 1, h_);
    // Comparing with exactly 4 and 1 demands that the stroke stands directly after p or directly
    // before n, with nothing foreign in between.
    const bool follows = p >= 0 && pieces_.writingRelation(a, p) == 4;
    const bool precedes = n >= 0 && pieces_.writingRelation(a, n) == 1;
    const int32_t lastIndex = ha.index;
    int32_t target = -1;
    if (follows && !precedes) {
        const ClStroke& hp = head(p);
        const bool isLast = lastIndex == run_.n - 1;
        const bool below = ha.meany < hp.centre - h_;
        const bool reaches = lastRow(ha.pieceProfile) >= hp.pieceProfile.first;
        // A last stroke further than 2 * h_ from the piece before it stays by itself; this flag
        // also keeps it out of the fallback.
        leftAlone = isLast && !near(p, a, 2 * h_);
        if (isLast && near(p, a, 2 * h_) && ha.meany <= hp.centre - h_ / 2 + lambda_ &&
            (!below || reaches)) {
            target = p;
        }
    } else if (follows && precedes && p != n) {
        const ClStroke& hp = head(p);
        const ClStroke& hn = head(n);
        const int32_t spread = std::abs(hp.meany - hn.meany);
        const int32_t lo = std::min(hp.centre, hn.centre) - h_ / 2;
        const int32_t hi = std::max(hp.centre, hn.centre) - h_ / 2 + lambda_;
        // Holds when p and n look like two lines, with n starting back to the left of p's end.
        // With h_ 20 and lambda_ 40 their mean rows must be 21 to 70 apart, and the stroke has to
        // lie in the band spanned by both.
        const bool separate = spread <= 7 * lambda_ / 4 && ha.meany >= lo && ha.meany <= hi &&
                              spread > h_ && right(hp) - hn.pieceLeft > h_ &&
                              ClProfileOverlap(hp.pieceProfile, hn.pieceProfile) <= 50;
        if (separate) {
            const int32_t toP = std::abs(ha.meanx - right(hp));
            const int32_t toN = std::abs(ha.meanx - hn.pieceLeft);
            const bool underP =
                ha.meany < hp.centre - h_ && lastRow(ha.pieceProfile) < hp.pieceProfile.first;
            // Unless it lies above p's centre, the stroke has to be nearer to p's end than to n's
            // start by more than h_. With h_ 20, distances of 15 and 40 choose p, while 15 and 30
            // do not. The choice of n mirrors this.
            if (!underP && (ha.meany > hp.centre || (toP < 2 * h_ && toP + h_ < toN))) {
                target = p;
            } else if (ha.meany <= hn.centre + lambda_ && toN < 2 * h_ && toP > toN + h_) {
                target = n;
            }
            // A mark may float apart from its line, but an unmarked stroke has to share rows with
            // the target.
            if (target >= 0 && !marked(ha)) {
                const ClStroke& ht = head(target);
                if (ClOverlapPercent(ha.pieceProfile.first, lastRow(ha.pieceProfile),
                                     ha.pieceProfile.rows, ht.pieceProfile.first,
                                     lastRow(ht.pieceProfile), ht.pieceProfile.rows) == 0) {
                    target = -1;
                }
            }
        }
    } else if (!follows && precedes && lastIndex == 0) {
        // Only the very first stroke of the page can be assigned to the piece after it in this
        // way.
        const ClStroke& hn = head(n);
        const bool underN =
            ha.meany < hn.centre - h_ && lastRow(ha.pieceProfile) < hn.pieceProfile.first;
        if (std::abs(ha.meanx - hn.pieceLeft) <= 2 * h_ &&
            ha.meany <= hn.centre - h_ / 2 + lambda_ && !underN) {
            target = n;
        }
    }
    if (target >= 0) {
        // A target found above is final: if it is not near enough, the stroke stays alone and the
        // fallback is not asked.
        return near(target, a, t_ * h_) ? target : -1;
    }
    if (leftAlone || ha.height > h_) {
        return -1;
    }
    return fallback8(a);
}

// Picks the closest line by height for a small stroke that the writing order could not place. All
// pieces within 2 * h_ sideways compete, but the winner must also be within 2 * h_ / 3.
int32_t Merger::fallback8(int32_t a) {
    const ClStroke& ha = head(a);
    // In the first cycle the accepted band lies h_ / 2 lower. With centre 100, h_ 20 and lambda_
    // 50 it runs from 70 to 140 at first, and from 80 to 150 in later cycles.
    const int32_t low = r_ == 0 ? h_ / 2 : 0;
    int32_t candidates = 0;
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (int32_t b = 0; b < run_.lineCount; ++b) {
        const ClStroke& hb = head(b);
        // Leaves out pieces that the stroke precedes with foreign strokes in between, and lone
        // pieces that are marked or too small to be a line.
        if (b == a || (pieces_.writingRelation(a, b) & 8) != 0 ||
            (single(b) && (marked(hb) || hb.height <= h_))) {
            continue;
        }
        // A stroke written before the whole piece does not belong to it if the piece starts more
        // than h_ to its right.
        if (ha.index < pieces_.lowest(b) && hb.pieceLeft > right(ha) + h_) {
            continue;
        }
        const int32_t from = hb.centre - h_ - low;
        const int32_t to = hb.centre + lambda_ - low;
        if (!near(b, a, 2 * h_) || lastRow(ha.pieceProfile) < from || ha.pieceProfile.first > to) {
            continue;
        }
        ++candidates;
        // Heights are compared on a bent scale: below the centre rows count as they are, the first
        // lambda_ - h_ rows above it are scaled to h_, and beyond that they count fully again.
        // With h_ 20 and lambda_ 50, offsets of -10, 15 and 40 give 10, 10 and 30.
        const int64_t e = int64_t{ha.meany} - hb.centre;
        const int64_t span = int64_t{lambda_} - h_;
        int64_t distance = 0;
        if (e <= 0) {
            distance = -e;
        } else if (e < span) {
            distance = span == 0 ? e : e * h_ / span;
        } else {
            distance = e - span + h_;
        }
        if (best < 0 || distance < bestDistance) {
            best = b;
            bestDistance = distance;
        }
    }
    // The count must be tested first, because best is still -1 without candidates. More than 8 of
    // them are taken as too unclear to choose from.
    if (candidates < 1 || candidates > 8 || !near(best, a, 2 * h_ / 3)) {
        return -1;
    }
    return best;
}

// Pieces holding a stroke that is plain (with m3 considered or not).
bool Merger::hasPlain(int32_t k, bool ignoreDelayed) {
    const ClLine& line = run_.lines[k];
    for (int32_t s = 0; s < line.strokeCount; ++s) {
        const ClStroke& r = line.head[s];
        if (r.curliness >= 151 && r.m1 == 0 && r.m2 == 0 && (ignoreDelayed || r.m3 < 1)) {
            return true;
        }
    }
    return false;
}

// Pairs a with the one nearby piece sharing more than half of either one's ink, and gives up when
// there are two. The second form lets a be without a plain stroke and accepts plain strokes in the
// others whatever their m3.
int32_t Merger::uniquePartner(int32_t a, bool secondForm) {
    if (!secondForm && !hasPlain(a, false)) {
        return -1;
    }
    // Either share above the limit is enough, so a short piece covered by a long one counts.
    auto over = [this](int32_t x, int32_t y, int32_t limit) {
        const ClProfile& px = head(x).pieceProfile;
        const ClProfile& py = head(y).pieceProfile;
        if (lastRow(px) < py.first || lastRow(py) < px.first) {
            return false;  // no shared rows: skip the sums
        }
        int32_t p = 0;
        int32_t q = 0;
        ClProfileOverlap(head(x).pieceProfile, head(y).pieceProfile, &p, &q);
        return p > limit || q > limit;
    };
    int32_t c = -1;
    for (int32_t b = 0; b < run_.lineCount; ++b) {
        if (b == a || !hasPlain(b, secondForm) || !near(b, a, t_ * h_) || !over(a, b, 50)) {
            continue;
        }
        if (c >= 0) {
            return -1;  // not unique
        }
        c = b;
    }
    if (c < 0) {
        return -1;
    }
    for (int32_t k = 0; k < run_.lineCount; ++k) {
        // If a further piece overlaps the partner but not a, the partner may belong to that one
        // instead, so nothing is merged.
        if (k != a && k != c && hasPlain(k, secondForm) && over(k, c, 50) && !over(k, a, 50)) {
            return -1;  // a third line claims the partner
        }
    }
    int32_t x = a;
    int32_t y = c;
    int32_t relation = pieces_.writingRelation(a, c);
    // When a was written directly before c the two are swapped, so that x is the later one for the
    // height test.
    if (relation == 1) {
        std::swap(x, y);
        relation = pieces_.writingRelation(x, y);
    }
    const ClStroke& hx = head(x);
    const ClStroke& hy = head(y);
    const int32_t dy = hx.centre - hy.centre;
    // x may lie at most h_ / 2 below y: with h_ 20 a difference of -10 passes and -11 does not.
    if (dy < -h_ / 2) {
        return -1;
    }
    if (relation == 4 && hx.meany - hy.meany < -h_ / 2 && dy < -h_ / 2 &&
        hx.meanx < rawRight(hy) - h_ && rawRight(hx) < rawRight(hy)) {
        return -1;
    }
    return c;
}

// Returns a lone stroke to the piece during which it was written. The first piece that meets all
// conditions is taken, with no comparison between several.
int32_t Merger::partner7(int32_t a) {
    const ClStroke& ha = head(a);
    if (!single(a) || (ha.curliness > 150 && ha.m1 == 0 && ha.m2 == 0)) {
        return -1;
    }
    int32_t aFrom = ha.pieceProfile.first;
    int32_t aTo = lastRow(ha.pieceProfile);
    // A flat stroke is treated as h_ rows high around its mean: mean 100 and h_ 20 give rows 90 to
    // 109. Otherwise it could miss the row range of its line merely by being thin.
    if (ha.pieceProfile.rows < h_) {
        aFrom = ha.meany - h_ / 2;
        aTo = aFrom + h_ - 1;
    }
    for (int32_t b = 0; b < run_.lineCount; ++b) {
        if (b == a) {
            continue;
        }
        const ClStroke& hb = head(b);
        const int32_t relation = pieces_.writingRelation(a, b);
        // Only 2 and 34 pass: the stroke lies inside b's writing range, with no other tie to it.
        if (relation == 0 || (relation & ~(2 | 32)) != 0) {
            continue;
        }
        // When third pieces also wrote inside b's range, the stroke's direct neighbours in writing
        // must at least belong to b.
        if ((relation & 32) == 0 && !pieces_.writtenAround(a, b)) {
            continue;
        }
        // b's rows are stretched to cover h_ below and lambda_ above its centre, so a low b still
        // catches strokes at usual distances.
        const int32_t from = std::min(hb.pieceProfile.first, hb.centre - h_);
        const int32_t to = std::max(lastRow(hb.pieceProfile), hb.centre + lambda_);
        if (near(b, a, h_) && aTo >= from && aFrom <= to) {
            return b;
        }
    }
    return -1;
}

// Does for pieces of up to three strokes what partner7 does for one, whatever their marks or
// curliness. Here too the first match is returned.
int32_t Merger::partner9(int32_t a) {
    if (count(a) > 3) {
        return -1;
    }
    const ClStroke& ha = head(a);
    for (int32_t b = 0; b < run_.lineCount; ++b) {
        if (b == a || (pieces_.writingRelation(a, b) & 2) == 0 || !pieces_.enclosed(a, b) ||
            !near(b, a, h_)) {
            continue;
        }
        const ClStroke& hb = head(b);
        const bool within =
            ha.meany >= hb.centre - h_ / 2 && ha.meany <= hb.centre + lambda_ - h_ / 2;
        // A piece of full height has to share ink with b and have its mean inside the band around
        // b's centre. A flatter one is judged by its rows alone, as its ink says little.
        if (ha.pieceProfile.rows >= h_) {
            int32_t p = 0;
            int32_t q = 0;
            ClProfileOverlap(hb.pieceProfile, ha.pieceProfile, &p, &q);
            if ((p > 50 || q > 50) && within) {
                return b;
            }
            continue;
        }
        const int32_t aFrom = ha.meany - h_ / 2;
        const int32_t aTo = aFrom + h_ - 1;
        const int32_t from = std::min(hb.pieceProfile.first, hb.centre - h_ / 2);
        const int32_t to = std::max(lastRow(hb.pieceProfile), hb.centre + lambda_ - h_ / 2);
        // 35 percent is enough by itself; a smaller overlap counts only together with a mean row
        // inside the band.
        const int32_t overlap = ClOverlapPercent(aFrom, aTo, h_, from, to, to - from + 1);
        if (overlap >= 35 || (overlap > 0 && within)) {
            return b;
        }
    }
    return -1;
}

// Asks the given rule for a partner of each piece and merges at once. After a merge a steps back
// as in pass4, and the list is sorted only when the walk is over, so positions stay valid during
// it.
template <typename Partner>
int32_t Merger::sweep(Partner partner, bool& any) {
    bool merged = false;
    for (int32_t a = 0; a < run_.lineCount && run_.lineCount > 1; ++a) {
        const int32_t b = partner(a);
        if (b < 0) {
            continue;
        }
        if (const int32_t status = merge(a, b); status != REC_SUCCESS) {
            return status;
        }
        any = merged = true;
        if (b < a) {
            --a;
        }
        --a;
    }
    return merged ? resort() : REC_SUCCESS;
}

// The passes are nested from strict to loose: 1 to 3 repeat until they find nothing, a merge in
// pass 4 sends the work back to them, and a merge in pass 5 restarts all of these. Only then do
// the sweeps run, so they see lines that are already as complete as possible.
int32_t Merger::run() {
    pieces_.index();
    for (;;) {
        bool cycle = false;
        bool any15 = true;
        while (any15 && run_.lineCount > 1) {
            bool any14 = true;
            any15 = false;
            while (any14 && run_.lineCount > 1) {
                any14 = false;
                bool any13 = true;
                while (any13 && run_.lineCount > 1) {
                    any13 = false;
                    // The passes only ever set the flag to true, so one flag can collect the
                    // outcome of all three.
                    int32_t status =
                        pairPass([this](int32_t i, int32_t&) { return pass1(i); }, any13);
                    if (status == REC_SUCCESS) {
                        status =
                            pairPass([this](int32_t i, int32_t& a) { return pass2(i, a); }, any13);
                    }
                    if (status == REC_SUCCESS) {
                        status = pairPass([this](int32_t i, int32_t&) { return pass3(i); }, any13);
                    }
                    if (status != REC_SUCCESS) {
                        return status;
                    }
                    any14 = any14 || any13;
                }
                bool merged4 = false;
                if (const int32_t status = pass4(merged4); status != REC_SUCCESS) {
                    return status;
                }
                any14 = any14 || merged4;
            }
            if (run_.lineCount > 1) {
                if (const int32_t status = pass5(any15); status != REC_SUCCESS) {
                    return status;
                }
            }
        }
        // Passes 6 to 10, each re-sorting the list after a sweep that merged.
        int32_t status = sweep([this](int32_t a) { return uniquePartner(a, false); }, cycle);
        if (status == REC_SUCCESS) {
            status = sweep([this](int32_t a) { return partner7(a); }, cycle);
        }
        if (status == REC_SUCCESS) {
            status = sweep([this](int32_t a) { return partner8(a); }, cycle);
        }
        if (status == REC_SUCCESS) {
            status = sweep([this](int32_t a) { return partner9(a); }, cycle);
        }
        if (status == REC_SUCCESS) {
            status = sweep([this](int32_t a) { return uniquePartner(a, true); }, cycle);
        }
        if (status != REC_SUCCESS) {
            return status;
        }
        // From the second cycle on the reach t_ * h_ is doubled, and fallback8 uses its higher
        // band because r_ is no longer 0.
        t_ = 2;
        ++r_;
        // Only merges of the sweeps call for another cycle. Each cycle after the first has
        // therefore been paid for with at least one piece, which bounds the loop.
        if (!cycle || run_.lineCount <= 1) {
            break;
        }
    }
    return REC_SUCCESS;
}

}  // namespace

// Runs the whole merge, from building the list to numbering the pieces. On any error it returns
// before the piece numbers are written.
int32_t ClMergeLines(ClRun& run) {
    if (const int32_t status = ClBuildLineList(run); status != REC_SUCCESS) {
        return status;
    }
    if (run.lineCount > 1) {
        Merger merger(run);
        const int32_t status = merger.run();
        // Stored before the status is checked, so the cycle count is there after a failure too.
        run.mergeCycles = merger.cycles();
        if (status != REC_SUCCESS) {
            return status;
        }
        // Passes 1 to 4 can merge without sorting afterwards, so the order is settled here once
        // more before the list position becomes the piece number.
        if (const int32_t status =
                ClRelayout(run.handles, run.scratchHandles, run.records, run.scratchRecords,
                           run.lines, run.lineCount, run.n, CL_ORDER_TOP_DOWN);
            status != REC_SUCCESS) {
            return status;
        }
    }
    // Also runs for a single line, which skips the merging and gets number 0.
    for (int32_t k = 0; k < run.lineCount; ++k) {
        for (int32_t s = 0; s < run.lines[k].strokeCount; ++s) {
            run.lines[k].head[s].piece = static_cast<uint16_t>(k);
        }
    }
    return REC_SUCCESS;
}

}  // namespace zoq::rec::cluster
