/*
 * Cuts lines into pieces, rebuilds their sums and profiles, gathers the pieces into line fields
 * and puts the records into line and word order. A line or piece is a head pointer and a count
 * over neighbouring records, and the head record carries the fields of the whole. Cutting marks
 * both halves with CL_FRESH_PIECE; ClRebuildPieces must see that mark before ClPieceIndex
 * overwrites it with list positions. ClLineFields then finds the pieces by those positions and
 * sets the ranks and means by which ClOrderLines sorts. Whatever moves records must keep
 * run.handles in step.
 */
#include "recognition/cluster/Finish.h"

#include <algorithm>
#include <vector>

#include "recognition/cluster/Lines.h"
#include "recognition/engine/common/Log.h"

namespace zoq::rec::cluster {

namespace {

// Leading strokes, whose m3 is negative, pass as well; only a positive m3 marks added ink.
bool unmarked(const ClStroke& s) {
    return s.m1 == 0 && s.m2 == 0 && s.m3 <= 0;
}

// Tall, fairly wide and clearly curved, so straight slashes and bars do not qualify. With h = 20
// the stroke must be over 30 high and over 13 wide.
bool plainTall(const ClStroke& s, int32_t h) {
    return s.curliness > 150 && s.height > 3 * h / 2 && s.width > 2 * h / 3 && unmarked(s);
}

void syncHandles(ClRun& run, int64_t from, int64_t count) {
    for (int64_t i = from; i < from + count; ++i) {
        run.handles[i] = const_cast<ClDatum*>(run.records[i].datum);
    }
}

int32_t* takeValues(MemDirectory& heap, int32_t rows) {
    // At least one value is asked for, so a request is never for zero bytes.
    return static_cast<int32_t*>(
        MemAllocFromHeapIdDir(&heap, nullptr, static_cast<uint32_t>(std::max(rows, 1)) * 4));
}

// Centre of gravity of the rows, truncated: values 1, 0, 3 from row 10 give 6 / 4 = 1, so 11. A
// profile without ink gives its first row. Only the reported mass is clamped, not the sum used to
// divide.
int32_t weightedCentre(const int32_t* values, int32_t rows, int32_t first, int32_t& mass) {
    int64_t sum = 0;
    int64_t moment = 0;
    for (int32_t r = 0; r < rows; ++r) {
        sum += values[r];
        moment += int64_t{values[r]} * r;
    }
    mass = static_cast<int32_t>(std::min<int64_t>(sum, CL_MAX_INT));
    return static_cast<int32_t>((sum == 0 ? 0 : moment / sum) + first);
}

// Lays the lines whose heads `isHead` picks out in order of falling `key`
// (the later record first on ties), each of `count` records.
template <typename IsHead, typename Key, typename Count>
int32_t orderBy(ClRun& run, IsHead isHead, Key key, Count count) {
    // CL_UNPLACED shows below which records no line has taken.
    for (int32_t i = 0; i < run.n; ++i) {
        run.records[i].lineOrder = CL_UNPLACED;
    }
    std::vector<int32_t> heads;
    for (int32_t i = 0; i < run.n; ++i) {
        if (isHead(run.records[i])) {
            heads.push_back(i);
        }
    }
    std::stable_sort(heads.begin(), heads.end(), [&](int32_t a, int32_t b) {
        const int32_t ka = key(run.records[a]);
        const int32_t kb = key(run.records[b]);
        // Comparing positions on ties leaves no two heads equal, so the order is the same on every
        // run.
        return ka != kb ? ka > kb : a > b;
    });
    int32_t out = 0;
    int32_t order = 0;
    for (const int32_t h : heads) {
        // A head's count may reach past the last record; it is cut there, and a line that would
        // overfill the scratch arrays is passed over.
        const int32_t c = std::min(count(run.records[h]), run.n - h);
        if (c <= 0 || out + c > run.n) {
            continue;
        }
        for (int32_t i = h; i < h + c; ++i) {
            run.records[i].lineOrder = static_cast<uint16_t>(order);
        }
        std::copy_n(run.handles + h, c, run.scratchHandles + out);
        std::copy_n(run.records + h, c, run.scratchRecords + out);
        out += c;
        ++order;
    }
    // Records no head claimed keep their place at the end rather than vanish.
    for (int32_t i = 0; i < run.n; ++i) {
        if (run.records[i].lineOrder == CL_UNPLACED && out < run.n) {
            run.records[i].lineOrder = static_cast<uint16_t>(std::max(order - 1, 0));
            run.scratchHandles[out] = run.handles[i];
            run.scratchRecords[out++] = run.records[i];
        }
    }
    std::copy_n(run.scratchHandles, out, run.handles);
    std::copy_n(run.scratchRecords, out, run.records);
    // Here the handles are the source and the records follow, the reverse of syncHandles. The head
    // pointers in run.lines are not adjusted, so after a move they may point at other lines'
    // records.
    for (int32_t i = 0; i < run.n; ++i) {
        run.records[i].datum = static_cast<const ClDatum*>(run.handles[i]);
    }
    return order;
}

}  // namespace

// Cuts the last `count` strokes off line p - 1 and lists them as line p, so p must be at least 1
// and the array must have room for one more line. Cutting 3 from a line of 7 leaves 4. Both heads
// are marked because the fields of both halves are out of date.
void ClInsertPiece(ClRun& run, int32_t p, ClStroke* head, int32_t count) {
    std::copy_backward(run.lines + p, run.lines + run.lineCount, run.lines + run.lineCount + 1);
    run.lines[p].head = head;
    run.lines[p].strokeCount = count;
    head->piece = CL_FRESH_PIECE;
    run.lines[p - 1].head->piece = CL_FRESH_PIECE;
    run.lines[p - 1].strokeCount -= count;
    ++run.lineCount;
}

void ClSplitByWritingOrder(ClRun& run) {
    for (int32_t k = 0; k < run.lineCount; ++k) {
        ClLine& line = run.lines[k];
        if (line.strokeCount > 2) {
            // The head stays in place because its record holds the fields of the whole line; only
            // the strokes behind it are sorted, which takes at least two of them.
            std::sort(line.head + 1, line.head + line.strokeCount,
                      [](const ClStroke& a, const ClStroke& b) { return a.index < b.index; });
            syncHandles(run, line.head - run.records, line.strokeCount);
        }
    }
    for (int32_t k = 0; k < run.lineCount; ++k) {
        // A copy, because ClInsertPiece shortens the entry in the list while the old count is
        // still in use.
        const ClLine line = run.lines[k];
        for (int32_t s = 1; s < line.strokeCount; ++s) {
            // Cuts at the first jump in the writing order. The tail becomes line k + 1 and is
            // examined next, so 3, 4, 7, 8, 12 ends as three pieces: 3, 4 and 7, 8 and 12.
            if (line.head[s].index != line.head[s - 1].index + 1) {
                ClInsertPiece(run, k + 1, line.head + s, line.strokeCount - s);
                break;
            }
        }
    }
}

// Finds where the pen went back to the left for a new line: a tall stroke that follows the
// rightmost tall one but lies well to its left. The strokes of each line must already be in
// writing order for this to hold.
void ClSplitAtReturns(ClRun& run) {
    const int32_t h = run.coreHeight;
    for (int32_t k = 0; k < run.lineCount; ++k) {
        const ClLine line = run.lines[k];
        int32_t rightmost = -1;
        for (int32_t s = 0; s < line.strokeCount; ++s) {
            if (plainTall(line.head[s], h) &&
                (rightmost < 0 || line.head[s].left >= line.head[rightmost].left)) {
                rightmost = s;
            }
        }
        if (rightmost < 0) {
            continue;
        }
        // With h = 20 and the rightmost stroke starting at 500, a later tall stroke must end
        // before 460 to begin a new piece.
        const int32_t bound = line.head[rightmost].left - 2 * h;
        for (int32_t s = std::max(rightmost + 1, 1); s < line.strokeCount; ++s) {
            if (plainTall(line.head[s], h) && line.head[s].right < bound) {
                ClInsertPiece(run, k + 1, line.head + s, line.strokeCount - s);
                break;
            }
        }
    }
}

int32_t ClRebuildPieces(ClRun& run) {
    std::vector<int32_t> w;
    for (int32_t k = 0; k < run.lineCount; ++k) {
        const ClLine& line = run.lines[k];
        ClStroke& head = *line.head;
        // Pieces that no cut touched still have valid fields and are skipped.
        if (head.piece != CL_FRESH_PIECE) {
            continue;
        }
        int32_t lo = CL_MAX_INT;
        int32_t hi = CL_MIN_INT;
        int32_t bottom = CL_MAX_INT;
        int32_t top = CL_MIN_INT;
        int64_t points = 0;
        int64_t sx = 0;
        int64_t sy = 0;
        for (int32_t s = 0; s < line.strokeCount; ++s) {
            const ClStroke& r = line.head[s];
            lo = std::min(lo, r.left);
            hi = std::max(hi, r.right);
            bottom = std::min(bottom, r.bottom);
            top = std::max(top, r.top);
            points += r.points;
            // Weighting by points makes the mean that of the whole ink, not of the strokes; a
            // piece without points falls back to its head's centroid.
            sx += int64_t{r.centroidX} * r.points;
            sy += int64_t{r.centroidY} * r.points;
        }
        head.pieceLeft = lo;
        head.pieceWidth = hi - lo + 1;
        head.pointTotal = static_cast<int32_t>(std::min<int64_t>(points, CL_MAX_INT));
        head.meanx = points == 0 ? head.centroidX : static_cast<int32_t>(sx / points);
        head.meany = points == 0 ? head.centroidY : static_cast<int32_t>(sy / points);
        const int32_t rows = top - bottom + 1;
        w.assign(static_cast<size_t>(rows), 0);
        for (int32_t s = 0; s < line.strokeCount; ++s) {
            const ClProfile& p = line.head[s].profile;
            for (int32_t r = 0; r < p.rows && p.values != nullptr; ++r) {
                // The offset cannot be negative, since bottom is the lowest of the strokes'
                // bottoms and each profile starts at its own stroke's bottom.
                w[static_cast<size_t>(p.first - bottom) + static_cast<size_t>(r)] += p.values[r];
            }
        }
        // Centre and mass come from the raw rows, before smoothing.
        head.centre = weightedCentre(w.data(), rows, bottom, head.mass);
        int32_t* smooth = takeValues(run.passHeap, rows);
        int32_t* copy = takeValues(run.passHeap, rows);
        if (smooth == nullptr || copy == nullptr) {
            LogWarning("Allocating a rebuilt piece");
            return REC_OUT_OF_MEMORY;
        }
        ClSmoothZero29(smooth, w.data(), rows);
        head.smoothProfile = {rows, bottom, smooth};
        ClCore(head);
        // The piece profile gets its own storage, so values changed later through smoothProfile do
        // not reach it.
        std::copy_n(smooth, rows, copy);
        head.pieceProfile = {rows, bottom, copy};
        head.pieceCoreCentre = head.coreCentre;
    }
    return REC_SUCCESS;
}

void ClPieceIndex(ClRun& run) {
    for (int32_t k = 0; k < run.lineCount; ++k) {
        for (int32_t s = 0; s < run.lines[k].strokeCount; ++s) {
            // All strokes of a piece share one number, and neighbouring pieces differ, which is
            // how ClLineFields sees where one ends.
            run.lines[k].head[s].piece = static_cast<uint16_t>(k);
        }
    }
}

// The left edge of the leftmost unmarked stroke, moved inwards by h: lefts of 100 and 140 with h =
// 20 give 120. Dots and added strokes are ignored because they may stick out; if nothing else is
// there, the mean x takes the edge's place.
int32_t ClLeftLimit(const ClStroke* head, int32_t h, int32_t count, int32_t set) {
    int32_t best = CL_MAX_INT;
    for (int32_t s = 0; s < count; ++s) {
        if (unmarked(head[s])) {
            best = std::min(best, head[s].left);
        }
    }
    const int32_t meanx = set == 1 ? head->lineFields.meanx : head->working.meanx;
    return best == CL_MAX_INT ? meanx + h : best + h;
}

// Mirror of ClLeftLimit. On a line narrower than about 2 * h the two limits cross: ink from 100 to
// 130 with h = 20 gives 120 on the left and 110 on the right.
int32_t ClRightLimit(const ClStroke* head, int32_t h, int32_t count, int32_t set) {
    int32_t best = CL_MIN_INT;
    for (int32_t s = 0; s < count; ++s) {
        if (unmarked(head[s])) {
            best = std::max(best, head[s].right);
        }
    }
    const int32_t meanx = set == 1 ? head->lineFields.meanx : head->working.meanx;
    return best == CL_MIN_INT ? meanx - h : best - h;
}

int32_t ClLineFields(ClRun& run) {
    for (int32_t first = 0; first < run.n;) {
        ClStroke& head = run.records[first];
        // The clamp to at least 1 keeps the loop moving when a head holds no count, and the upper
        // bound keeps it inside the records.
        const int32_t count = std::clamp(head.lineStrokes, 1, run.n - first);
        int32_t lo = CL_MAX_INT;
        int32_t hi = CL_MIN_INT;
        int32_t bottom = CL_MAX_INT;
        int32_t top = CL_MIN_INT;
        int64_t points = 0;
        int64_t sx = 0;
        int64_t sy = 0;
        for (int32_t s = 0; s < count; ++s) {
            ClStroke& r = run.records[first + s];
            r.rank = s;
            // Piece fields are read only from the first record of each piece; reading them for
            // every stroke would add the same piece repeatedly. This needs the strokes of a piece
            // to lie next to each other.
            if (s > 0 && r.piece == run.records[first + s - 1].piece) {
                continue;
            }
            lo = std::min(lo, r.pieceLeft);
            hi = std::max(hi, r.pieceLeft + r.pieceWidth - 1);
            bottom = std::min(bottom, r.pieceProfile.first);
            top = std::max(top, r.pieceProfile.first + r.pieceProfile.rows - 1);
            points += r.pointTotal;
            // Means combine by points: 100 with 30 points and 200 with 10 give 5000 / 40 = 125.
            sx += int64_t{r.meanx} * r.pointTotal;
            sy += int64_t{r.meany} * r.pointTotal;
        }
        ClLineRecord& f = head.lineFields;
        f.left = lo;
        f.width = hi - lo + 1;
        f.pointTotal = static_cast<int32_t>(std::min<int64_t>(points, CL_MAX_INT));
        f.meanx = points == 0 ? head.meanx : static_cast<int32_t>(sx / points);
        f.meany = points == 0 ? head.meany : static_cast<int32_t>(sy / points);
        const int32_t rows = top - bottom + 1;
        int32_t* values = takeValues(run.passHeap, rows);
        if (values == nullptr) {
            LogWarning("Allocating a line profile");
            return REC_OUT_OF_MEMORY;
        }
        // A second pass is needed because the number of rows is known only after the first. The
        // rows are summed into the new array without clearing it, so it must come zeroed from the
        // heap.
        for (int32_t s = 0; s < count; ++s) {
            const ClStroke& r = run.records[first + s];
            if (s > 0 && r.piece == run.records[first + s - 1].piece) {
                continue;
            }
            const ClProfile& p = r.pieceProfile;
            for (int32_t k = 0; k < p.rows && p.values != nullptr; ++k) {
                values[p.first - bottom + k] += p.values[k];
            }
        }
        f.profile = {rows, bottom, values};
        f.centre = weightedCentre(values, rows, bottom, f.mass);
        // Both limits may fall back on lineFields.meanx, so they come after it is set.
        f.leftLimit = ClLeftLimit(&head, run.coreHeight, count, 1);
        f.rightLimit = ClRightLimit(&head, run.coreHeight, count, 1);
        head.working = f;
        head.working.profile.values = nullptr;  // the line's own profile serves until it absorbs
        head.workStrokes = count;
        // The working fields start as a copy of the line's own, with each line merged only with
        // itself; ClFinalLineOrder later sorts by them.
        for (int32_t s = 0; s < count; ++s) {
            ClStroke& r = run.records[first + s];
            r.workRank = r.rank;
            r.workBlock = r.block;
            r.mergeCount = 1;
        }
        first += count;
    }
    return REC_SUCCESS;
}

// Sorts by falling mean y, highest line first. Heads are known by rank 0 and the key is
// lineFields.meany, both set by ClLineFields, which must therefore have run.
void ClOrderLines(ClRun& run) {
    orderBy(
        run, [](const ClStroke& r) { return r.rank == 0; },
        [](const ClStroke& r) { return r.lineFields.meany; },
        [](const ClStroke& r) { return r.lineStrokes; });
}

int32_t ClFinalLineOrder(ClRun& run, bool singleLine) {
    // Nothing moves here, so handles and records stay in step without copying. Record 0 must
    // exist.
    if (singleLine) {
        for (int32_t i = 0; i < run.n; ++i) {
            ClStroke& r = run.records[i];
            r.lineOrder = 0;
            r.block = r.workBlock = 0;
            r.piece = 0;
            r.line = 0;
            r.workRank = i;
        }
        run.records[0].workStrokes = 0;  // the whole page is one line
        return 1;
    }
    // Same sort as ClOrderLines but on the working fields, so lines that were absorbed move with
    // the line that took them in.
    return orderBy(
        run, [](const ClStroke& r) { return r.workRank == 0; },
        [](const ClStroke& r) { return r.working.meany; },
        [](const ClStroke& r) { return r.workStrokes; });
}

// Expects the records of a word side by side; a word number that turns up again further on counts
// as another word. Only the records are sorted, so the caller has to bring the handles back in
// step.
void ClWordWritingOrder(ClStroke* records, int32_t n) {
    for (int32_t first = 0; first < n;) {
        int32_t end = first + 1;
        while (end < n && records[end].word == records[first].word) {
            ++end;
        }
        std::sort(records + first, records + end,
                  [](const ClStroke& a, const ClStroke& b) { return a.index < b.index; });
        // Written after the sort, since the count belongs on whichever record ends up first.
        records[first].wordStrokes = end - first;
        first = end;
    }
}

}  // namespace zoq::rec::cluster
