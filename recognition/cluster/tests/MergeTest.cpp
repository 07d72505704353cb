#include <gtest/gtest.h>

#include "recognition/cluster/Merge.h"
#include "recognition/cluster/tests/HandRun.h"

namespace zoq::rec::cluster::test {
namespace {

constexpr int32_t kLambda = 200;

// Four letters from x = left on rows bottom .. bottom + 39.
void letters(HandRun& r, int32_t line, int32_t left, int32_t bottom, int32_t height = 40) {
    for (int32_t k = 0; k < 4; ++k) {
        r.add(line, {left + 40 * k, bottom, 30, height});
    }
}

void expectHandlesFollowRecords(const ClRun& run) {
    for (int32_t i = 0; i < run.n; ++i) {
        EXPECT_EQ(run.handles[i], run.records[i].datum) << i;
    }
}

TEST(ClusterMerge, ASingleLineStaysOnePiece) {
    HandRun r(kH, kLambda, kLambda);
    letters(r, 0, 0, 100);
    r.finish();
    ASSERT_EQ(ClMergeLines(r.run), REC_SUCCESS);
    EXPECT_EQ(r.run.lineCount, 1);
    EXPECT_EQ(r.pieceOf(3), 0);
}

TEST(ClusterMerge, AMarkWrittenAfterAPieceJoinsIt) {
    struct Case {
        int32_t bottom;
        int32_t m1;
    };
    // Above the core within 4 lambda / 5, or below it by less than H when
    // the mark is a probable dot.
    for (const Case c : {Case{150, 1}, Case{86, 2}}) {
        HandRun r(kH, kLambda, kLambda);
        letters(r, 0, 0, 100);
        r.add(0, {40, 70, 30, 110});  // a letter with ascender and descender
        const int32_t dot = r.add(1, {60, c.bottom, 4, 4, 100, c.m1});
        letters(r, 2, 0, -300);
        r.finish();
        ASSERT_EQ(ClMergeLines(r.run), REC_SUCCESS);
        EXPECT_EQ(r.run.lineCount, 2) << c.bottom;
        EXPECT_EQ(r.pieceOf(dot), r.pieceOf(0)) << c.bottom;
        expectHandlesFollowRecords(r.run);
    }
}

TEST(ClusterMerge, ALoneFirstOrLastStrokeJoinsItsNeighbourInWriting) {
    {
        HandRun r(kH, kLambda, kLambda);
        const int32_t lone = r.add(0, {0, 170, 20, 30, 100});
        letters(r, 1, 0, 100);
        letters(r, 2, 0, -300);
        r.finish();
        ASSERT_EQ(ClMergeLines(r.run), REC_SUCCESS);
        EXPECT_EQ(r.run.lineCount, 2);
        EXPECT_EQ(r.pieceOf(lone), r.pieceOf(1));
    }
    {
        HandRun r(kH, kLambda, kLambda);
        letters(r, 0, 0, 100);
        letters(r, 1, 0, -300);
        const int32_t lone = r.add(2, {170, -250, 20, 30, 100});
        r.finish();
        ASSERT_EQ(ClMergeLines(r.run), REC_SUCCESS);
        EXPECT_EQ(r.run.lineCount, 2);
        EXPECT_EQ(r.pieceOf(lone), r.pieceOf(4));
        expectHandlesFollowRecords(r.run);
    }
}

TEST(ClusterMerge, PiecesWhoseCentresDifferByMoreThanHalfHStayApart) {
    HandRun r(kH, kLambda, kLambda);
    letters(r, 0, 0, 100);
    // Rows overlapping the first piece's by 35 of 40, but most of the ink
    // higher up: the centre lies 45 higher and the profiles barely meet.
    r.add(1, {170, 105, 30, 80});
    for (int32_t k = 1; k < 4; ++k) {
        r.add(1, {170 + 40 * k, 150, 30, 40});
    }
    letters(r, 2, 0, -300);
    r.finish();
    ASSERT_EQ(ClMergeLines(r.run), REC_SUCCESS);
    EXPECT_EQ(r.run.lineCount, 3);
    EXPECT_NE(r.pieceOf(0), r.pieceOf(4));
}

TEST(ClusterMerge, PiecesOfOneLineWrittenInTwoSittingsJoin) {
    HandRun r(kH, kLambda, kLambda);
    letters(r, 0, 0, 100);
    letters(r, 1, 0, -300);
    letters(r, 2, 170, 102);  // the rest of the top line, after the second
    r.finish();
    ASSERT_EQ(ClMergeLines(r.run), REC_SUCCESS);
    EXPECT_EQ(r.run.lineCount, 2);
    EXPECT_EQ(r.pieceOf(8), r.pieceOf(0));
    // The top line first, its strokes together.
    EXPECT_EQ(r.run.lines[0].strokeCount, 8);
    EXPECT_EQ(r.pieceOf(4), 1);
    expectHandlesFollowRecords(r.run);
}

TEST(ClusterMerge, APieceMergedWithItselfIsRefused) {
    HandRun r(kH, kLambda, kLambda);
    letters(r, 0, 0, 100);
    letters(r, 1, 0, -300);
    r.finish();
    ASSERT_EQ(ClBuildLineList(r.run), REC_SUCCESS);
    ClPieces pieces(r.run);
    pieces.index();
    EXPECT_EQ(pieces.merge(1, 1), REC_INVALID_ARGUMENT);
    EXPECT_EQ(pieces.writingRelation(0, 1), 1);
    EXPECT_EQ(pieces.writingRelation(1, 0), 4);
    EXPECT_EQ(pieces.merge(1, 0), REC_SUCCESS);
    EXPECT_EQ(r.run.lineCount, 1);
    EXPECT_EQ(r.run.lines[0].strokeCount, 8);
}

}  // namespace
}  // namespace zoq::rec::cluster::test
