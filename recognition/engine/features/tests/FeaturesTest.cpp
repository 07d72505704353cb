/*
 * Pins the frame features to exact small integers, so that a change in rounding, scaling or the
 * choice of neighbouring frames shows up as a changed number. Points go through the extractor
 * table by feature code under fixed scales, and the arrays filled that way then feed the
 * null-vector builders. The direction quantiser and the square root are also called directly. The
 * mismatch cases check the return code, the logged warning and that the output buffer keeps its
 * old contents.
 */
#include "recognition/engine/features/Features.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/engine/testsupport/LogCapture.h"

namespace {

using Values = std::vector<int32_t>;

CVOpenStruct scales() {
    CVOpenStruct settings{};
    settings.scaleX = 10;
    settings.scaleY = 100;
    return settings;
}

// The buffer starts out as -999, which no expectation contains, so an entry the extractor leaves
// unwritten fails the comparison.
Values extract(uint16_t code, const Values& points) {
    const CVOpenStruct settings = scales();
    const auto n = static_cast<uint16_t>(points.size() / 2);
    Values out(size_t(n) * FeatureDimension(code), -999);
    FeatureArray features{n, FeatureDimension(code), out.data()};
    EXPECT_EQ(FeatureExtractors[code](n, points.data(), &features, code, &settings), REC_SUCCESS);
    return out;
}

TEST(FeaturesTest, EveryCodeOnOneTwoAndThreeFrames) {
    const Values one = {7, 250};
    const Values two = {0, 100, -30, -100};
    const Values three = {0, 100, 30, 100, 20, 300};
    struct Case {
        uint16_t code;
        Values one;
        Values two;
        Values three;
    };
    // Code 0 is codes 3, 4 and 2 side by side, and code 6 is codes 2 and 5. In the three-frame
    // rows the middle direction 12, 126 belongs to the chord between its neighbours, (20, 300) -
    // (0, 100) = (20, 200), while the end frames use their single step. A lone frame has no step
    // and gets 128, 0.
    const Case cases[] = {
        {0,
         {0, 0, 128, 0, 2},
         {0, 0, -19, -126, 1, -30, -200, -19, -126, -1},
         {0, 0, 127, 0, 1, 30, 0, 12, 126, 1, -10, 200, -6, 127, 3}},
        {1,
         {0, 0, 128, 0},
         {0, 0, -19, -126, -30, -200, -19, -126},
         {0, 0, 127, 0, 30, 0, 12, 126, -10, 200, -6, 127}},
        {2, {2}, {1, -1}, {1, 1, 3}},
        {3, {0, 0}, {0, 0, -30, -200}, {0, 0, 30, 0, -10, 200}},
        {4, {128, 0}, {-19, -126, -19, -126}, {127, 0, 12, 126, -6, 127}},
        {5, {1}, {1, -1}, {1, 1, -1}},
        {6, {2, 1}, {1, 1, -1, -1}, {1, 1, 1, 1, 3, -1}},
        {7, {0, 2}, {0, 1, -3, -1}, {0, 1, 3, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(extract(c.code, one), c.one);
        EXPECT_EQ(extract(c.code, two), c.two);
        EXPECT_EQ(extract(c.code, three), c.three);
    }
}

TEST(FeaturesTest, RunningMaximumOfXTurnsBackAfterTheRightmostPoint) {
    // The values 15 and 5 lie below the maximum of 20 and give -1; coming back to exactly 20 gives
    // 1, so equality counts as reaching the maximum.
    const Values points = {0, 0, 10, 0, 20, 0, 15, 0, 5, 0, 20, 0, 25, 0};
    EXPECT_EQ(extract(5, points), (Values{1, 1, 1, -1, -1, 1, 1}));
}

TEST(FeaturesTest, QuantiserAngles) {
    struct Case {
        int32_t dx, dy, cx, cy;
    };
    // k counts steps of 45/32 degrees from the nearer axis: 420 over 1000 is about 22.8 degrees,
    // so k = 16 (22.5 degrees), which gives 49 and 117. A zero step yields 0, 127, and INT32_MIN,
    // whose magnitude does not fit 32 bits, must still come out diagonal.
    const Case cases[] = {
        {1000, 5, 127, 0},      // k = 0
        {1000, 20, 127, 3},     // k = 1
        {1000, 100, 126, 12},   // k = 4
        {420, 1000, 49, 117},   // k = 16
        {-1000, 950, -92, 88},  // k = 31
        {-7, 7, -90, 90},       // k = 32: |dx| = |dy|
        {7, -7, 90, -90},      {5, 0, 127, 0},   {-5, 0, -127, 0},
        {0, 0, 0, 127},        {0, -3, 0, -127}, {INT32_MIN, INT32_MAX, -90, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        int32_t cx = 0;
        int32_t cy = 0;
        QuantizeDirection(c.dx, c.dy, &cx, &cy);
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(cy, c.cy);
    }
}

TEST(FeaturesTest, NullVectorsOfEveryCode) {
    const Values three = {0, 100, 30, 100, 20, 300};
    // Position and running-maximum parts repeat the first or last frame; step parts are 0, 0 and
    // direction parts 128, 0.
    const Values begins[] = {
        {0, 0, 128, 0, 1}, {0, 0, 128, 0}, {1}, {0, 0}, {128, 0}, {1}, {1, 1}, {0, 1}};
    const Values ends[] = {{0, 0, 128, 0, 3}, {0, 0, 128, 0}, {3},     {0, 0},
                           {128, 0},          {-1},           {3, -1}, {2, 3}};
    for (uint16_t code = 0; code < FEATURE_TYPE_COUNT; ++code) {
        SCOPED_TRACE(code);
        Values values = extract(code, three);
        const FeatureArray features{3, FeatureDimension(code), values.data()};
        Values begin(FeatureDimension(code));
        Values end(FeatureDimension(code));
        ASSERT_EQ(NullVectorBuilders[code](begin.data(), end.data(), &features, code), REC_SUCCESS);
        EXPECT_EQ(begin, begins[code]);
        EXPECT_EQ(end, ends[code]);
    }
}

TEST(FeaturesTest, DimensionMismatchesWriteNothing) {
    const CVOpenStruct settings = scales();
    const Values points = {0, 0, 10, 10};
    Values out(10, -1);
    zoq::test::LogCapture log;
    FeatureArray wrong{2, 4, out.data()};
    EXPECT_EQ(CBExtractFeatStandard(2, points.data(), &wrong, 0, &settings), 1);
    EXPECT_TRUE(log.contains("CBExtractFeatStandard: Feature number mismatch"));
    // Dimension 5 fits code 0 but not the one-value y extractor, so this call reaches the second
    // kind of mismatch.
    FeatureArray fits{2, 5, out.data()};
    EXPECT_EQ(CBExtractFeatY(2, points.data(), &fits, 0, &settings), 1);
    EXPECT_TRUE(log.contains("CBExtractFeatY: Array mismatch"));
    EXPECT_EQ(out, Values(10, -1));

    Values begin(1);
    Values end(1);
    EXPECT_EQ(CBNullVecY(begin.data(), end.data(), &fits, 0), 1);
    EXPECT_TRUE(log.contains("CBNullVecY: Array mismatch"));

    CVOpenStruct noScale{};
    FeatureArray y{2, 1, out.data()};
    EXPECT_EQ(CBExtractFeatY(2, points.data(), &y, 2, &noScale), REC_INVALID_ARGUMENT);
    EXPECT_EQ(FeatureDimension(8), 0);
}

TEST(FeaturesTest, ApproximateSquareRoot) {
    // The root is approximate by design: 10000 starts from 128 and gives (128 + 78) / 2 = 103, so
    // an exact root would fail here.
    const std::pair<int32_t, int32_t> cases[] = {{100, 10}, {1, 1},         {2, 1},  {0, 0},
                                                 {-5, 0},   {INT32_MIN, 0}, {16, 4}, {10000, 103}};
    for (const auto& [a, root] : cases) {
        EXPECT_EQ(IntSqrt(a), root) << a;
    }
    EXPECT_GT(IntSqrt(INT32_MAX), 46000);
}

}  // namespace
