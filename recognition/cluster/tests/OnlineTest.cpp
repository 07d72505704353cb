#include <gtest/gtest.h>

#include "recognition/cluster/Online.h"
#include "recognition/cluster/tests/ClusterFixture.h"

namespace zoq::rec::cluster::test {
namespace {

// Letters 30 wide and 40 high on the baseline y = 0.
std::vector<std::pair<int32_t, int32_t>> letterAt(int32_t left, int32_t bottom = 0) {
    return zigzag(left, bottom, 30, 40);
}

class Online : public ::testing::Test {
protected:
    int32_t write(const std::vector<std::pair<int32_t, int32_t>>& points) {
        return c_.add(page_.add(points)).status;
    }
    // Two letters 10 apart, as one word.
    void word() {
        ASSERT_EQ(write(letterAt(0)), CL_FIRST_STROKE);
        ASSERT_EQ(write(letterAt(40)), CL_SAME_WORD);
    }

    Component c_;
    Page page_;
};

TEST_F(Online, LettersCloseTogetherMakeOneWord) {
    word();
    EXPECT_EQ(write(letterAt(80)), CL_SAME_WORD);
    EXPECT_EQ(c_.instance()->group.n, 3);
}

TEST_F(Online, AGapOfTwoWordGapsStartsAWord) {
    ASSERT_EQ(write(letterAt(0)), CL_FIRST_STROKE);
    EXPECT_EQ(write(letterAt(30 + 2 * 52)), CL_NEW_WORD);
    EXPECT_EQ(c_.instance()->group.n, 1);  // the new word holds the stroke alone
    EXPECT_EQ(c_.instance()->group.gx0, 30 + 2 * 52);
}

TEST_F(Online, AStrokeHighAboveStartsALine) {
    word();
    // Mean more than YW above the top, lowest point above it, highest more
    // than 2 YW above it.
    EXPECT_EQ(write(zigzag(0, 240, 30, 40)), CL_NEW_LINE);
}

TEST_F(Online, AStrokeLowAndLeftStartsALine) {
    word();
    EXPECT_EQ(write(zigzag(-50, -200, 30, 40)), CL_NEW_LINE);
}

TEST_F(Online, AHighDotInTheGapJoinsWhereALetterWouldNot) {
    word();
    // 40 past the word: a letter there starts a word, a dot in the upper third joins.
    EXPECT_EQ(write(segment(110, 36, 113, 37, 3)), CL_SAME_WORD);
    Component other;
    Page page;
    ASSERT_EQ(other.add(page.add(letterAt(0))).status, CL_FIRST_STROKE);
    ASSERT_EQ(other.add(page.add(letterAt(40))).status, CL_SAME_WORD);
    EXPECT_EQ(other.add(page.add(letterAt(110))).status, CL_NEW_WORD);
}

TEST_F(Online, AWordGapAbove200TurnsBreakingOff) {
    c_.set(CL_SET_XWORDGAP, 201);
    EXPECT_EQ(write(letterAt(0)), CL_FIRST_STROKE);
    for (const int32_t left : {5000, -3000, 0}) {
        EXPECT_EQ(write(zigzag(left, 4000, 30, 40)), CL_SAME_WORD);
        EXPECT_EQ(write(zigzag(left, -4000, 30, 40)), CL_SAME_WORD);
    }
}

TEST_F(Online, TheFiftyFirstStrokeStartsAWordAndLongGroupsShrinkTheGaps) {
    ASSERT_EQ(write(letterAt(0)), CL_FIRST_STROKE);
    for (int32_t i = 1; i < 50; ++i) {
        ASSERT_EQ(write(letterAt(35 * i)), CL_SAME_WORD) << i;
        if (i == 41) {
            EXPECT_EQ(c_.get(CL_GET_XWORDGAP), 52 * 19 / 20);  // the 42nd stroke shrank it
        }
    }
    EXPECT_EQ(write(letterAt(35 * 50)), CL_NEW_WORD);
    EXPECT_LT(c_.get(CL_GET_YWORDGAP), 110);
}

TEST_F(Online, ShrinkingStopsAtFifteen) {
    c_.set(CL_SET_XWORDGAP, 20);
    ASSERT_EQ(write(letterAt(0)), CL_FIRST_STROKE);
    for (int32_t i = 1; i < 50; ++i) {
        ASSERT_EQ(write(letterAt(35 * i)), CL_SAME_WORD) << i;
    }
    EXPECT_EQ(c_.get(CL_GET_XWORDGAP), 15);
    c_.set(CL_SET_XWORDGAP, 52);  // until the configuration sets it again
    EXPECT_EQ(c_.get(CL_GET_XWORDGAP), 52);
}

TEST_F(Online, AStrokeWithoutPointsJoinsAndChangesNothing) {
    ClDatum empty{};
    empty.pointCount = 5;  // a count without points counts as none
    EXPECT_EQ(c_.add(&empty).status, CL_FIRST_STROKE);
    word();
    const ClGroupState before = c_.instance()->group;
    EXPECT_EQ(c_.add(&empty).status, CL_SAME_WORD);
    EXPECT_EQ(c_.add(nullptr).status, CL_SAME_WORD);
    EXPECT_EQ(c_.instance()->group.n, before.n);
    EXPECT_EQ(c_.instance()->group.pointCount, before.pointCount);
}

TEST_F(Online, ClosingAGroupReportsTheLineOfItsMean) {
    int32_t metrics[15] = {60, 4, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0};
    ClMetricsParams set{16, 60, 0, metrics};
    ASSERT_EQ(CLMetricsSet(c_.instance(), &set, nullptr), REC_SUCCESS);
    ASSERT_EQ(write(zigzag(0, 120, 30, 40)), CL_FIRST_STROKE);
    ClDatumParams params = c_.add(page_.add(zigzag(0, 400, 30, 40)));
    EXPECT_EQ(params.status, CL_NEW_LINE);
    EXPECT_EQ(params.line, 2);  // mean y 140 on lines 100 apart from 0
}

TEST(ClusterGuideLine, RuledFormsOnly) {
    struct Case {
        int32_t form;
        int32_t pitch;
        int64_t y;
        int64_t line;
    };
    // Origin T = 10 + 20 + 30; pitch from words 9 and 11.
    const Case cases[] = {{8, 50, 61, 1},  {4, 50, 160, 3}, {8, 50, 60, 0},
                          {1, 50, 500, 0}, {8, 0, 500, 0},  {4, 50, 59, 0}};
    for (const Case& c : cases) {
        int32_t metrics[15] = {60, c.form, 0, 0, 0, 10, 0, 20, 0, c.pitch - 5, 0, 5, 30, 0, 0};
        EXPECT_EQ(ClGuideLine(metrics, c.y), c.line) << c.form << " " << c.pitch << " " << c.y;
    }
    EXPECT_EQ(ClGuideLine(nullptr, 500), 0);
}

TEST(ClusterSmallMark, FlatNarrowOrPointLikeMarksInTheUpperThird) {
    ClGroupState group{};
    group.n = 2;
    group.gy0 = 0;
    group.gy1 = 60;
    auto mark = [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
        ClStrokeMeasures s{};
        s.sx0 = x0;
        s.sx1 = x1;
        s.sy0 = y0;
        s.sy1 = y1;
        return ClSmallMark(group, s);
    };
    EXPECT_EQ(mark(0, 30, 45, 45), 1);  // flat
    EXPECT_EQ(mark(0, 30, 45, 65), 1);  // 1.5 times as wide as high
    EXPECT_EQ(mark(0, 9, 45, 75), 1);   // under 10 wide
    EXPECT_EQ(mark(0, 20, 45, 75), 0);
    EXPECT_EQ(mark(0, 30, 40, 40), 0);  // not above the upper third
}

}  // namespace
}  // namespace zoq::rec::cluster::test
