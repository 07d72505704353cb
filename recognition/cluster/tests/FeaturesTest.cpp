/*
 * Checks the measurements taken of single strokes, and the page box, on shapes small enough to
 * work out by hand. The features helper computes the page box, then lets ClStrokeFeatures fill one
 * record per stroke; ClStrokeProfiles can then add row counts to those records, using a heap that
 * the test creates and destroys. The root, crossing, centroid and overlap functions need no
 * records and are called directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recognition/cluster/Features.h"
#include "recognition/cluster/tests/ClusterFixture.h"

namespace zoq::rec::cluster::test {
namespace {

// The page must outlive the returned records, because ClStrokeProfiles is later given the records
// alone and reaches the points through them. The box is checked with EXPECT, as a googletest
// ASSERT cannot be used in a function that returns a value.
std::vector<ClStroke> features(Page& page) {
    std::vector<ClStroke> records(page.size());
    ClPageBox box{};
    EXPECT_EQ(ClComputePageBox(page.handles(), page.size(), box), REC_SUCCESS);
    ClStrokeFeatures(page.handles(), records.data(), page.size());
    return records;
}

// The root is rounded to the nearest whole number, not down: 6 has root 2.45 and gives 2, while 7
// has root 2.65 and gives 3. Negative input gives 0, and 2147395600 is exactly 46340 squared.
TEST(ClusterFeatures, IsqrtRoundsAsListed) {
    const std::pair<int64_t, int64_t> cases[] = {{-4, 0},
                                                 {0, 0},
                                                 {1, 1},
                                                 {2, 1},
                                                 {3, 2},
                                                 {6, 2},
                                                 {7, 3},
                                                 {12, 3},
                                                 {13, 4},
                                                 {20, 4},
                                                 {21, 5},
                                                 {3600, 60},
                                                 {2147395600, 46340}};
    for (auto [v, root] : cases) {
        EXPECT_EQ(ClIsqrt(v), root) << v;
    }
}

TEST(ClusterFeatures, AOnePointStrokeIsATinyDot) {
    Page page;
    page.add({{100, 200}});
    // A second stroke is needed for the marks below; the same dot alone on a page gets none.
    page.add(zigzag(0, 0, 30, 40));
    const std::vector<ClStroke> r = features(page);
    const ClStroke& dot = r[0];
    EXPECT_EQ(dot.width, 1);
    EXPECT_EQ(dot.height, 1);
    EXPECT_EQ(dot.aspect, 1);
    // The distance between the ends is 0 here, but the diagonal is kept at 1.
    EXPECT_EQ(dot.diagonal, 1);
    EXPECT_EQ(dot.pathLength, 0);
    // With no path at all, the dot still reports the 100 of a straight stroke.
    EXPECT_EQ(dot.curliness, 100);
    EXPECT_EQ(dot.crossings, 0);
    EXPECT_EQ(dot.centroidX, 100);
    EXPECT_EQ(dot.centroidY, 200);
    EXPECT_EQ(dot.m1, CL_MARK_PROBABLE);
    EXPECT_EQ(dot.m3, CL_LEADING_STROKE);
}

TEST(ClusterFeatures, APageOfOneStrokeHasNoMarks) {
    Page page;
    page.add({{100, 200}});
    const ClStroke r = features(page)[0];
    EXPECT_EQ(r.m1, 0);
    EXPECT_EQ(r.m2, 0);
    EXPECT_EQ(r.m3, 0);
}

TEST(ClusterFeatures, AStraightStrokeIsAProbableDash) {
    Page page;
    page.add(zigzag(0, 0, 30, 40));
    page.add(segment(0, 50, 60, 50, 60));
    const ClStroke dash = features(page)[1];
    EXPECT_EQ(dash.pathLength, 60);
    // The diagonal is the distance from x = 0 to x = 60, one less than the 61 columns the dash
    // covers. Path and diagonal are equal, hence the curliness of 100.
    EXPECT_EQ(dash.diagonal, 60);
    EXPECT_EQ(dash.curliness, 100);
    EXPECT_EQ(dash.m2, CL_MARK_PROBABLE);
    EXPECT_EQ(dash.m1, 0);
}

TEST(ClusterFeatures, CrossingsCountEachCrossingOnce) {
    // A figure eight: down the right of the upper loop, across the middle to
    // the lower left, round the lower loop, back across the middle and round
    // the upper loop.
    Page page;
    ClDatum* eight = page.add({{20, 80}, {40, 60}, {0, 20}, {20, 0}, {40, 20}, {0, 60}, {15, 75}});
    // The two long diagonals meet at (20, 40). The last point stops at (15, 75), short of the
    // start at (20, 80), so the open end adds no crossing.
    EXPECT_EQ(ClCrossings(*eight), 1);
    ClDatum* line = page.add(segment(0, 0, 100, 0, 10));
    EXPECT_EQ(ClCrossings(*line), 0);
    // Two loops far apart cross twice.
    ClDatum* twice =
        page.add({{0, 10}, {10, 0}, {10, 20}, {0, 10}, {100, 10}, {110, 0}, {110, 20}, {95, 5}});
    // The pen returns exactly to (0, 10) and later passes through the corner (100, 10), so the
    // expected 2 also pins down how points shared by two segments are counted.
    EXPECT_EQ(ClCrossings(*twice), 2);
}

TEST(ClusterFeatures, CentroidWeighsSegmentsByLength) {
    Page page;
    ClDatum* hook = page.add({{0, 0}, {100, 0}, {100, 1}});
    int32_t x = 0;
    int32_t y = 0;
    ClCentroid(*hook, x, y);
    // (100 x 100 + 200 x 1) / 101 / 2 and (0 + 1) / 101 / 2.
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 0);
}

TEST(ClusterFeatures, LateDotsAreDelayedStrokes) {
    Page page;
    page.add(zigzag(0, 0, 30, 40));          // the first reference
    page.add(segment(10, 30, 12, 32, 2));    // inside the letter's rows, above its centre
    page.add(segment(10, 50, 12, 51, 2));    // above the letter
    page.add(segment(10, 100, 12, 101, 2));  // far above
    const std::vector<ClStroke> r = features(page);
    EXPECT_EQ(r[0].m3, CL_LEADING_STROKE);
    // The letter covers rows 0 to 40: a dot at row 30 falls in category 2, and one at row 50,
    // above the top, in category 1.
    EXPECT_EQ(r[1].m3, 2);
    EXPECT_EQ(r[2].m3, 1);
    EXPECT_EQ(r[3].m3, CL_LEADING_STROKE);  // fits no category
}

// Each letter starts 40 columns after the one before, clear of it, so the later ones are neither
// delayed nor leading.
TEST(ClusterFeatures, StrokesToTheRightAreNotDelayed) {
    Page page;
    for (int32_t i = 0; i < 4; ++i) {
        page.add(zigzag(40 * i, 0, 30, 40));
    }
    const std::vector<ClStroke> r = features(page);
    EXPECT_EQ(r[0].m3, CL_LEADING_STROKE);
    for (int32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(r[i].m3, 0) << i;
        EXPECT_EQ(r[i].m1, 0) << i;
        EXPECT_EQ(r[i].m2, 0) << i;
    }
}

TEST(ClusterFeatures, StrokeProfilesCountTheRowsThePenCrosses) {
    Page page;
    page.add({{0, 0}, {0, 4}, {1, 2}});
    page.add({{5, 7}});
    std::vector<ClStroke> r = features(page);
    MemDirectory heap{};
    ASSERT_EQ(MemCreateHeapIdDir(&heap), REC_SUCCESS);
    ASSERT_EQ(ClStrokeProfiles(r.data(), 2, heap), REC_SUCCESS);
    EXPECT_EQ(r[0].profile.first, 0);
    ASSERT_EQ(r[0].profile.rows, 5);
    // A segment counts the row it starts in and leaves its end to the next one, so the turning
    // point in row 4 counts once. The rows are copied out before the heap goes.
    const std::vector<int32_t> rows(r[0].profile.values, r[0].profile.values + 5);
    // Up from 0 to 4, down to 2, and the last point's row.
    EXPECT_EQ(rows, (std::vector<int32_t>{1, 1, 2, 2, 1}));
    ASSERT_EQ(r[1].profile.rows, 1);
    EXPECT_EQ(r[1].profile.values[0], 1);
    MemDestroyHeapIdDir(&heap);
}

TEST(ClusterFeatures, AStrokeWithoutPointsCountsWithItsBox) {
    Page page;
    page.add(zigzag(0, 0, 30, 40));
    // Without points the box is the stroke's sole extent. It has to be set before features runs,
    // as a stroke with neither is refused.
    ClDatum* empty = page.add({});
    empty->left = 50;
    empty->right = 70;
    empty->bottom = 10;
    empty->top = 30;
    std::vector<ClStroke> r = features(page);
    EXPECT_EQ(r[1].points, 0);
    // Both edges count, so 50 to 70 is 21 columns; the centroid is the middle of the box, (50 +
    // 70) / 2 = 60.
    EXPECT_EQ(r[1].width, 21);
    EXPECT_EQ(r[1].centroidX, 60);
    EXPECT_EQ(r[1].centroidY, 20);
    EXPECT_EQ(r[1].pathLength, 0);
    MemDirectory heap{};
    ASSERT_EQ(MemCreateHeapIdDir(&heap), REC_SUCCESS);
    ASSERT_EQ(ClStrokeProfiles(r.data(), 2, heap), REC_SUCCESS);
    EXPECT_EQ(r[1].profile.rows, 21);
    MemDestroyHeapIdDir(&heap);
}

TEST(ClusterFeatures, ThePageBoxRefusesWhatItCannotProfile) {
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> a;
        std::vector<std::pair<int32_t, int32_t>> b;
        int32_t status;
    };
    // The limit holds for both axes and counts both ends: 0 to 32766 makes 32,767 rows and passes,
    // 0 to 32767 makes one more and is refused. The case with the extreme values checks that their
    // difference is not taken for a small size.
    const Case cases[] = {
        {{{0, 0}}, {{0, 40000}}, REC_INVALID_ARGUMENT},
        {{{-20000, 0}}, {{20000, 0}}, REC_INVALID_ARGUMENT},
        {{{0, CL_MIN_INT}}, {{0, CL_MAX_INT}}, REC_INVALID_ARGUMENT},
        {{{0, 0}}, {{32766, 32766}}, REC_SUCCESS},
        {{{0, 0}}, {{0, 32767}}, REC_INVALID_ARGUMENT},
        {{{0, 0}}, {}, REC_INVALID_ARGUMENT},  // neither points nor a box
    };
    for (const Case& c : cases) {
        Page page;
        page.add(c.a);
        page.add(c.b);
        ClPageBox box{};
        EXPECT_EQ(ClComputePageBox(page.handles(), 2, box), c.status);
    }
    // A box that misses the stroke's own points is widened to them.
    Page page;
    ClDatum* d = page.add({{0, 0}, {10, 90}});
    d->top = 5;
    ClPageBox box{};
    ASSERT_EQ(ClComputePageBox(page.handles(), 1, box), REC_SUCCESS);
    EXPECT_EQ(box.top, 90);
}

// The arguments are low end, high end and length of each range. 0 to 9 and 5 to 24 share 5 rows,
// half of the shorter range's 10, in either argument order. Ranges that do not meet give 0, never
// a negative share.
TEST(ClusterFeatures, OverlapIsAShareOfTheShorterRange) {
    EXPECT_EQ(ClOverlapPercent(0, 9, 10, 5, 24, 20), 50);
    EXPECT_EQ(ClOverlapPercent(5, 24, 20, 0, 9, 10), 50);
    EXPECT_EQ(ClOverlapPercent(2, 4, 3, 0, 9, 10), 100);
    EXPECT_EQ(ClOverlapPercent(0, 4, 5, 10, 20, 11), 0);
}

}  // namespace
}  // namespace zoq::rec::cluster::test
