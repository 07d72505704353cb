/*
 * Builds a clustering run from plain boxes, so that a later phase can be tested without the
 * earlier ones. Strokes are collected with add, finish turns them into records, handles and
 * first-pass line heads, and pieces, where used, lists them as the merging phase would. The run
 * holds only pointers to the arrays kept here, so the object must outlive any use of it.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "recognition/cluster/Driver.h"
#include "recognition/cluster/Finish.h"

namespace zoq::rec::cluster::test {

// The core height H of the hand-made runs: letters 40 rows tall.
inline constexpr int32_t kH = 40;

// A batch run put together by hand: strokes as boxes with one unit of ink per
// row, grouped into first-pass lines, with a chosen H and line spacing. The
// phases after the spacing estimate can be run on it directly.
class HandRun {
public:
    // The defaults describe ordinary writing: no marks, and a curliness of twice the 100 of a
    // straight stroke.
    struct Box {
        int32_t left, bottom, width, height;
        int32_t curliness = 200;
        int32_t m1 = 0, m2 = 0, m3 = 0;
    };

    HandRun(int32_t h, int32_t lower, int32_t upper) {
        // ClBeginRun is not used here, so the heap and its flag are set by hand for ClEndRun in
        // the destructor. EXPECT is used because a googletest ASSERT cannot stand in a
        // constructor.
        EXPECT_EQ(MemCreateHeapIdDir(&run.passHeap), REC_SUCCESS);
        run.passHeapMade = true;
        run.coreHeight = h;
        run.spacing = {lower, upper, CL_SPACING_ONE_PITCH, nullptr};
    }
    // The run is ended in the destructor's body, while the arrays it points to still exist.
    ~HandRun() { EXPECT_EQ(ClEndRun(run), REC_SUCCESS); }
    // A copy would point into the other object's arrays and end the same heap a second time.
    HandRun(const HandRun&) = delete;
    HandRun& operator=(const HandRun&) = delete;

    // A stroke of first-pass line `line`, written next; returns its position.
    int32_t add(int32_t line, const Box& box) {
        boxes_.push_back(box);
        lines_.push_back(line);
        return static_cast<int32_t>(boxes_.size()) - 1;
    }

    // Fills the records, handles and first-pass line heads.
    void finish() {
        const auto n = static_cast<int32_t>(boxes_.size());
        // The arrays get their full size before any address is taken; growing them later would
        // leave the run's pointers behind.
        records_.assign(static_cast<size_t>(n), ClStroke{});
        scratchRecords_.assign(static_cast<size_t>(n), ClStroke{});
        handles_.assign(static_cast<size_t>(n), nullptr);
        scratch_.assign(static_cast<size_t>(n), nullptr);
        for (int32_t i = 0; i < n; ++i) {
            const Box& b = boxes_[static_cast<size_t>(i)];
            ClDatum& datum = datums_.emplace_back();
            datum.left = b.left;
            datum.bottom = b.bottom;
            // Edges are inclusive: a box at 100 with width 30 ends at 129.
            datum.right = b.left + b.width - 1;
            datum.top = b.bottom + b.height - 1;
            handles_[static_cast<size_t>(i)] = &datum;
            ClStroke& r = records_[static_cast<size_t>(i)];
            r.datum = &datum;
            r.index = i;
            r.left = datum.left;
            r.right = datum.right;
            r.bottom = datum.bottom;
            r.top = datum.top;
            r.width = b.width;
            r.height = b.height;
            r.curliness = b.curliness;
            r.m1 = b.m1;
            r.m2 = b.m2;
            r.m3 = b.m3;
            r.points = 10;
            r.centroidX = b.left + b.width / 2;
            r.centroidY = b.bottom + b.height / 2;
            r.line = static_cast<uint16_t>(lines_[static_cast<size_t>(i)]);
            // Each stroke owns its row counts in values_, and the profile only points to them.
            std::vector<int32_t>& ink = values_.emplace_back(static_cast<size_t>(b.height), 1);
            r.profile = {b.height, b.bottom, ink.data()};
        }
        run.n = n;
        run.records = records_.data();
        run.scratchRecords = scratchRecords_.data();
        run.handles = handles_.data();
        run.scratchHandles = scratch_.data();
        // Each stretch of equal line numbers gets one head, so strokes of a line must be added one
        // after another. Line numbers 0, 0, 1 give heads at positions 0 and 2.
        for (int32_t first = 0; first < n;) {
            int32_t end = first + 1;
            while (end < n && records_[static_cast<size_t>(end)].line ==
                                  records_[static_cast<size_t>(first)].line) {
                ++end;
            }
            head(first, end);
            first = end;
        }
    }

    // Instead of merging: list elements of the given stroke counts, with
    // fresh piece fields.
    void pieces(const std::vector<int32_t>& counts) {
        // There is room for one element per stroke, because a splitting phase can add elements to
        // the list.
        lineList_.assign(static_cast<size_t>(run.n), ClLine{});
        run.lines = lineList_.data();
        run.lineCount = 0;
        int32_t at = 0;
        for (const int32_t count : counts) {
            run.lines[run.lineCount++] = ClLine{run.records + at, count, 0, 0};
            // The fresh mark on each head has ClRebuildPieces compute the piece fields;
            // ClPieceIndex then sets the list positions that pieceOf returns.
            run.records[at].piece = CL_FRESH_PIECE;
            at += count;
        }
        EXPECT_EQ(ClRebuildPieces(run), REC_SUCCESS);
        ClPieceIndex(run);
    }

    ClStroke& record(int32_t i) { return run.records[i]; }
    // The list position of the piece holding stroke `index`.
    int32_t pieceOf(int32_t index) const {
        // Searches by index because phases move records about. The result holds as of the last
        // ClPieceIndex, and -1 means no such stroke.
        for (int32_t i = 0; i < run.n; ++i) {
            if (run.records[i].index == index) {
                return run.records[i].piece;
            }
        }
        return -1;
    }

    ClRun run;

private:
    void head(int32_t first, int32_t end) {
        ClStroke& h = records_[static_cast<size_t>(first)];
        // The limits start at the opposite extremes, so the first stroke sets all four.
        int32_t lo = CL_MAX_INT, hi = CL_MIN_INT, bottom = CL_MAX_INT, top = CL_MIN_INT;
        for (int32_t i = first; i < end; ++i) {
            const ClStroke& r = records_[static_cast<size_t>(i)];
            lo = std::min(lo, r.left);
            hi = std::max(hi, r.right);
            bottom = std::min(bottom, r.bottom);
            top = std::max(top, r.top);
        }
        std::vector<int32_t>& ink = values_.emplace_back(static_cast<size_t>(top - bottom + 1), 0);
        for (int32_t i = first; i < end; ++i) {
            const ClStroke& r = records_[static_cast<size_t>(i)];
            for (int32_t k = 0; k < r.height; ++k) {
                // Rows count from the line's bottom: a stroke starting at 150 in a line whose
                // bottom is 100 adds its ink from row 50 on.
                const int32_t row = r.bottom - bottom + k;
                ++ink[static_cast<size_t>(row)];
            }
        }
        int64_t mass = 0, moment = 0;
        for (size_t k = 0; k < ink.size(); ++k) {
            mass += ink[k];
            moment += ink[k] * static_cast<int64_t>(k);
        }
        h.rawLeft = lo;
        h.rawWidth = hi - lo + 1;
        h.rawProfile = {top - bottom + 1, bottom, ink.data()};
        // No smoothing is done: both profiles share the same array, so a change to one shows in
        // the other.
        h.smoothProfile = h.rawProfile;
        h.mass = static_cast<int32_t>(mass);
        // The mean row weighted by ink, rounded down. A 40-row letter at 100 has moment 780 and
        // mass 40, giving 19 + 100 = 119. The division needs at least one row of ink, so boxes
        // must have a height of 1 or more.
        h.centre = static_cast<int32_t>(moment / mass) + bottom;
        h.coreCentre = h.centre;
    }

    std::vector<Box> boxes_;
    std::vector<int32_t> lines_;
    // Deques, because records and handles keep the addresses of earlier elements, which adding to
    // the end leaves in place.
    std::deque<ClDatum> datums_;
    std::deque<std::vector<int32_t>> values_;
    std::vector<ClStroke> records_, scratchRecords_;
    std::vector<void*> handles_, scratch_;
    std::vector<ClLine> lineList_;
};

}  // namespace zoq::rec::cluster::test
