/*
 * Runs the later clustering phases one at a time on runs put together with HandRun, so each starts
 * from known pieces and a known spacing. The tests cover cutting pieces, grouping them into lines
 * and blocks, absorbing lines across blocks, and the final order. Strokes are added, finish builds
 * the records, and pieces lists them before a phase is called. Phases may move records, so several
 * tests check that the handles moved with them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "recognition/cluster/Finish.h"
#include "recognition/cluster/Group.h"
#include "recognition/cluster/tests/HandRun.h"

namespace zoq::rec::cluster::test {
namespace {

// Used as both ends of the spacing range, which makes the pitch exact: three times the core
// height.
constexpr int32_t kU = 120;

std::vector<int32_t> counts(const ClRun& run) {
    std::vector<int32_t> out;
    out.reserve(static_cast<size_t>(run.lineCount));
    for (int32_t k = 0; k < run.lineCount; ++k) {
        out.push_back(run.lines[k].strokeCount);
    }
    return out;
}

std::vector<int32_t> indices(const ClRun& run) {
    std::vector<int32_t> out;
    out.reserve(static_cast<size_t>(run.n));
    for (int32_t i = 0; i < run.n; ++i) {
        out.push_back(run.records[i].index);
    }
    return out;
}

TEST(ClusterFinish, PiecesSplitWhereWritingOrderBreaks) {
    struct Case {
        std::vector<int32_t> written;
        std::vector<int32_t> indices;
        std::vector<int32_t> counts;
    };
    const Case cases[] = {
        {{3, 4, 5, 9, 10}, {3, 4, 5, 9, 10}, {3, 2}},
        {{7, 4, 2, 3}, {7, 2, 3, 4}, {1, 3}},  // 2 does not follow the head's 7
        {{1, 2, 3}, {1, 2, 3}, {3}},
    };
    for (const Case& c : cases) {
        HandRun r(kH, kU, kU);
        for (size_t k = 0; k < c.written.size(); ++k) {
            r.add(0, {static_cast<int32_t>(k) * 40, 100, 30, 40});
        }
        r.finish();
        for (size_t k = 0; k < c.written.size(); ++k) {
            // finish numbers the strokes in the order they were added, so the chosen writing order
            // can be put in only after it.
            r.record(static_cast<int32_t>(k)).index = c.written[k];
        }
        r.pieces({static_cast<int32_t>(c.written.size())});
        ClSplitByWritingOrder(r.run);
        EXPECT_EQ(indices(r.run), c.indices);
        EXPECT_EQ(counts(r.run), c.counts);
        for (int32_t i = 0; i < r.run.n; ++i) {
            EXPECT_EQ(r.run.handles[i], r.run.records[i].datum);
        }
        if (c.counts.size() > 1) {
            // The cut leaves the new piece marked as fresh, and ClRebuildPieces then works out its
            // box and totals.
            EXPECT_EQ(r.run.lines[1].head->piece, CL_FRESH_PIECE);
            EXPECT_EQ(ClRebuildPieces(r.run), REC_SUCCESS);
            const ClLine& cut = r.run.lines[1];
            int32_t left = CL_MAX_INT;
            for (int32_t s = 0; s < cut.strokeCount; ++s) {
                left = std::min(left, cut.head[s].left);
            }
            // The piece's left edge is the minimum over its strokes, not that of its head: in the
            // second case the head, index 2, starts at 80, but index 4 starts at 40.
            EXPECT_EQ(cut.head->pieceLeft, left);
            // HandRun gives each stroke 10 points.
            EXPECT_EQ(cut.head->pointTotal, 10 * cut.strokeCount);
        }
    }
}

TEST(ClusterFinish, ATallStrokeFarLeftOfTheRightmostStartsAPiece) {
    // Plain tall strokes at 100, 300 and 600, then one returning left: a cut
    // when it ends before 600 - 2H, none when it reaches past.
    for (const int32_t left : {400, 500}) {
        HandRun r(kH, kU, kU);
        for (const int32_t x : {100, 300, 600, left}) {
            // The limit is 600 - 2 * 40 = 520. With a width of 30, the stroke from 400 ends at 429
            // and is cut off, while the one from 500 ends at 529 and stays.
            r.add(0, {x, 100, 30, 70});
        }
        r.finish();
        r.pieces({4});
        ClSplitAtReturns(r.run);
        EXPECT_EQ(counts(r.run),
                  left == 400 ? (std::vector<int32_t>{3, 1}) : (std::vector<int32_t>{4}));
    }
}

TEST(ClusterFinish, LinesRunFromTheTopAndWordsInWritingOrder) {
    HandRun r(kH, kU, kU);
    for (int32_t k = 0; k < 4; ++k) {
        r.add(0, {k * 40, 500, 30, 40});
    }
    r.finish();
    // Two lines of two strokes: mean y 500, then 800.
    for (const int32_t head : {0, 2}) {
        // Line data sits on the line's first stroke, here records 0 and 2; the stroke after it
        // gets rank 1. The lower line is listed first, so the ordering has to swap them.
        r.record(head).lineStrokes = 2;
        r.record(head).lineFields.meany = head == 0 ? 500 : 800;
        r.record(head + 1).rank = 1;
    }
    ClOrderLines(r.run);
    EXPECT_EQ(indices(r.run), (std::vector<int32_t>{2, 3, 0, 1}));
    EXPECT_EQ(r.record(0).lineOrder, 0);
    // After the swap, position 3 holds the last stroke of the lower line, which is second from the
    // top.
    EXPECT_EQ(r.record(3).lineOrder, 1);

    ClStroke word[3]{};
    const int32_t written[] = {12, 10, 11};
    for (int32_t k = 0; k < 3; ++k) {
        word[k].index = written[k];
    }
    ClWordWritingOrder(word, 3);
    EXPECT_EQ(word[0].index, 10);
    EXPECT_EQ(word[1].index, 11);
    EXPECT_EQ(word[2].index, 12);
    // The count has to be on the stroke that ends up first, index 10, although index 12 stood
    // there before the sort.
    EXPECT_EQ(word[0].wordStrokes, 3);
}

// Pieces of four letters each (wide) at the given bottoms, one pitch apart
// in x so that nothing overlaps sideways unless asked.
HandRun& wideElements(HandRun& r, const std::vector<int32_t>& bottoms, int32_t xStep = 0) {
    int32_t line = 0;
    for (const int32_t bottom : bottoms) {
        for (int32_t k = 0; k < 4; ++k) {
            // Four letters cover columns 0 to 149, so a step of 170 leaves 20 free columns between
            // pieces, and a step of 0 puts them in the same columns.
            r.add(line, {line * xStep + 40 * k, bottom, 30, 40});
        }
        ++line;
    }
    r.finish();
    r.pieces(std::vector<int32_t>(bottoms.size(), 4));
    return r;
}

TEST(ClusterGroup, CentresFarApartOpenALineBelowAndABlockAbove) {
    struct Case {
        int32_t second;
        int32_t blocks;
    };
    // The second piece lies three pitches away, at -260 or at 460. Going down the page is normal
    // progress and keeps the block; going back up starts another.
    for (const Case c : {Case{100 - 3 * kU, 1}, Case{100 + 3 * kU, 2}}) {
        HandRun r(kH, kU, kU);
        wideElements(r, {100, c.second});
        EXPECT_EQ(ClGroupLines(r.run), c.blocks) << c.second;
        EXPECT_EQ(r.run.lines[1].line, 1);
        EXPECT_EQ(r.record(0).lineStrokes, 4);
        EXPECT_EQ(r.record(4).groupLine, 1);
    }
}

// Both letters stand on the same rows, but columns 30 to 599 between them are empty and a single
// letter is not wide.
TEST(ClusterGroup, ALastElementNothingPlacesOpensABlock) {
    HandRun r(kH, kU, kU);
    r.add(0, {0, 100, 30, 40});
    r.add(1, {600, 100, 30, 40});
    r.finish();
    r.pieces({1, 1});
    EXPECT_EQ(ClGroupLines(r.run), 2);
    EXPECT_EQ(r.run.lines[1].block, 1);
}

TEST(ClusterGroup, OneLineOfTwoPiecesStaysOneLine) {
    HandRun r(kH, kU, kU);
    wideElements(r, {100, 102}, 170);
    EXPECT_EQ(ClGroupLines(r.run), 1);
    EXPECT_EQ(r.run.lines[1].line, 0);
    EXPECT_EQ(r.record(0).lineStrokes, 8);
}

// Lines given by hand, one per piece, each in a block of its own.
void ownBlocks(HandRun& r) {
    for (int32_t k = 0; k < r.run.lineCount; ++k) {
        ClLine& line = r.run.lines[k];
        line.head->lineStrokes = line.strokeCount;
        for (int32_t s = 0; s < line.strokeCount; ++s) {
            line.head[s].block = line.head[s].groupLine = static_cast<uint16_t>(k);
        }
    }
    // ClLineFields runs once the heads have their stroke counts and the strokes their numbers. A
    // failing ASSERT here leaves this helper only, and the calling test goes on.
    ASSERT_EQ(ClLineFields(r.run), REC_SUCCESS);
}

TEST(ClusterAbsorb, LinesSharingTheirRowsAcrossBlocksJoin) {
    HandRun r(kH, kU, kU);
    wideElements(r, {100, 100, -300}, 400);
    ownBlocks(r);
    EXPECT_EQ(ClAbsorbLines(r.run, 1), REC_SUCCESS);  // one block: nothing to do
    // Even with nothing to join, the work fields are filled in: the line keeps its own 4 strokes.
    EXPECT_EQ(r.record(0).workStrokes, 4);
    EXPECT_EQ(ClAbsorbLines(r.run, 3), REC_SUCCESS);
    EXPECT_EQ(r.record(0).workStrokes, 8);
    // The joined strokes are ranked through from 0 to 7, and the second line takes over the block
    // of the first.
    EXPECT_EQ(r.record(7).workRank, 7);
    EXPECT_EQ(r.record(7).workBlock, 0);
    EXPECT_EQ(r.record(8).workRank, 0);  // the low line stays apart
    EXPECT_EQ(r.record(8).workStrokes, 4);
    EXPECT_EQ(ClFinalLineOrder(r.run, false), 2);
    for (int32_t i = 0; i < r.run.n; ++i) {
        EXPECT_EQ(r.run.handles[i], r.run.records[i].datum);
    }
}

TEST(ClusterAbsorb, ADotLineJoinsInASmallLineSweep) {
    HandRun r(kH, kU, kU);
    for (int32_t k = 0; k < 4; ++k) {
        r.add(0, {40 * k, 100, 30, 40});
    }
    // The dot covers columns 60 to 63, within the letters' span, and starts at row 150 while their
    // top row is 139. Its curliness is 100 and its m1 is 1.
    r.add(1, {60, 150, 4, 4, 100, 1});
    r.finish();
    r.pieces({4, 1});
    ownBlocks(r);
    EXPECT_EQ(ClAbsorbLines(r.run, 2), REC_SUCCESS);
    EXPECT_EQ(r.record(0).workStrokes, 5);
    EXPECT_EQ(r.record(4).index, 4);
    EXPECT_EQ(r.record(4).workRank, 4);
}

TEST(ClusterAbsorb, AMergeOfALineWithItselfIsRefused) {
    HandRun r(kH, kU, kU);
    wideElements(r, {100});
    ownBlocks(r);
    EXPECT_EQ(ClMergeWholeLines(r.run, 0, 0), REC_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace zoq::rec::cluster::test
