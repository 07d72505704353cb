#include <gtest/gtest.h>

#include <vector>

#include "recognition/cluster/Features.h"
#include "recognition/cluster/Lines.h"
#include "recognition/cluster/tests/ClusterFixture.h"

namespace zoq::rec::cluster::test {
namespace {

// Records with features and stroke profiles, and the pass heap they use.
class Lines : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MemCreateHeapIdDir(&heap_), REC_SUCCESS); }
    void TearDown() override { MemDestroyHeapIdDir(&heap_); }

    void prepare() {
        records_.assign(page_.size(), ClStroke{});
        ClPageBox box{};
        ASSERT_EQ(ClComputePageBox(page_.handles(), page_.size(), box), REC_SUCCESS);
        ClStrokeFeatures(page_.handles(), records_.data(), page_.size());
        ASSERT_EQ(ClStrokeProfiles(records_.data(), page_.size(), heap_), REC_SUCCESS);
    }
    std::vector<int32_t> lineIndices() const {
        std::vector<int32_t> lines;
        for (const ClStroke& r : records_) {
            lines.push_back(r.line);
        }
        return lines;
    }

    Page page_;
    std::vector<ClStroke> records_;
    MemDirectory heap_{};
};

// Each letter starts 12 units (1.2 mm) from where the one before ended: too
// far for the pen to have been lifted inside one stroke.
TEST_F(Lines, ALeftToRightRunIsOneLineAfterTheLeadingStrokes) {
    for (int32_t i = 0; i < 5; ++i) {
        page_.add(zigzag(42 * i, 0, 30, 40));
    }
    prepare();
    EXPECT_EQ(ClNumberLines(records_.data(), 5, 52), 2);
    EXPECT_EQ(lineIndices(), (std::vector<int32_t>{0, 1, 1, 1, 1}));
    EXPECT_EQ(ClNumberLines(records_.data(), 5, 201), 1);  // breaking off: one line
    EXPECT_EQ(lineIndices(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
}

TEST_F(Lines, AStrokeLeftOfItsPredecessorsRightEdgeStartsALine) {
    page_.add(zigzag(0, 0, 30, 40));
    page_.add(zigzag(42, 0, 30, 40));
    page_.add(zigzag(52, 0, 30, 40));  // centroid 67, left of 72
    page_.add(zigzag(92, 0, 30, 40));
    prepare();
    EXPECT_EQ(ClNumberLines(records_.data(), 4, 52), 3);
    EXPECT_EQ(lineIndices(), (std::vector<int32_t>{0, 1, 2, 2}));
}

TEST_F(Lines, AStrokeGoingOnWhereThePenWasLiftedKeepsItsLine) {
    // A looped letter lifted on its way back left: its second half starts left
    // of the first half's right edge, which alone would start a line.
    struct Case {
        const char* what;
        int32_t shift;  // of the second half's first point, in x
        bool sameLine;
    };
    const Case cases[] = {
        {"where it was lifted", 0, true},
        {"half a millimetre off", 5, true},
        {"a millimetre and a half off", 15, false},
    };
    for (const Case& c : cases) {
        page_ = Page{};
        page_.add(zigzag(0, 0, 30, 40));
        const auto letter = loopLetter(40, 0);
        const auto cut = letter.begin() + static_cast<std::ptrdiff_t>(letter.size() * 2 / 5);
        std::vector<std::pair<int32_t, int32_t>> first(letter.begin(), cut);
        std::vector<std::pair<int32_t, int32_t>> second(cut, letter.end());
        second.front().first += c.shift;
        page_.add(first);
        page_.add(second);
        prepare();
        ClNumberLines(records_.data(), 3, 52);
        EXPECT_EQ(records_[2].line == records_[1].line, c.sameLine) << c.what;
    }
}

TEST_F(Lines, AWideLineOfTwoWordsSplits) {
    // A leading letter, then two words of two strokes each: 160 points and
    // 40 high per word, 400 wide in all, 30 apart.
    page_.add(zigzag(-300, 0, 30, 40));
    page_.add(zigzag(0, 0, 85, 40, 5));
    page_.add(zigzag(100, 0, 85, 40, 5));
    page_.add(zigzag(215, 0, 85, 40, 5));
    page_.add(zigzag(315, 0, 85, 40, 5));
    prepare();
    ASSERT_EQ(records_[1].points + records_[2].points, 162);
    int32_t lines = ClNumberLines(records_.data(), 5, 52);
    ASSERT_EQ(lineIndices(), (std::vector<int32_t>{0, 1, 1, 1, 1}));
    EXPECT_EQ(ClFindSplit(records_.data() + 1, 4), 2);
    ClSplitWideLines(records_.data(), lines, 5, 52);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(lineIndices(), (std::vector<int32_t>{0, 1, 1, 2, 2}));
    ClSplitWideLines(records_.data(), lines, 5, 201);  // not with breaking off
    EXPECT_EQ(lines, 3);
}

TEST_F(Lines, ProfilesAddUpAndSmoothIntoCores) {
    page_.add(zigzag(0, 0, 30, 40));
    page_.add(zigzag(40, 10, 30, 40));
    page_.add(zigzag(80, 100, 30, 20));
    prepare();
    for (ClStroke& r : records_) {
        r.line = 0;
    }
    ASSERT_EQ(ClLineProfiles(records_.data(), 3, heap_), REC_SUCCESS);
    const ClStroke& head = records_[0];
    EXPECT_EQ(head.rawLeft, 0);
    EXPECT_EQ(head.rawWidth, 111);
    EXPECT_EQ(head.rawProfile.first, 0);
    ASSERT_EQ(head.rawProfile.rows, 121);
    int64_t raw = 0;
    int64_t strokes = 0;
    for (int32_t i = 0; i < head.rawProfile.rows; ++i) {
        raw += head.rawProfile.values[i];
    }
    for (const ClStroke& r : records_) {
        for (int32_t i = 0; i < r.profile.rows; ++i) {
            strokes += r.profile.values[i];
        }
    }
    EXPECT_EQ(raw, strokes);
    EXPECT_EQ(head.rawProfile.values[70], 0);  // between the ink

    ASSERT_EQ(ClSmoothProfiles(records_.data(), 3, heap_), REC_SUCCESS);
    EXPECT_EQ(head.smoothProfile.rows, 121);
    for (int32_t i = 0; i < head.smoothProfile.rows; ++i) {
        EXPECT_GE(head.smoothProfile.values[i], 1) << i;
    }
    int32_t h = 0;
    int32_t reference = -1;
    ClLineCores(records_.data(), 3, h, reference);
    EXPECT_EQ(reference, 0);
    EXPECT_GT(head.coreHeight, 20);
    EXPECT_LT(head.coreHeight, 70);
    EXPECT_EQ(h, head.coreHeight);
}

TEST(ClusterSmoothing, TwentyNineTapsWithZerosBeyondTheEnds) {
    std::vector<int32_t> flat(60, 100);
    std::vector<int32_t> out(60);
    ClSmoothZero29(out.data(), flat.data(), 60);
    EXPECT_EQ(out[30], 100);  // the weights sum to 8091
    EXPECT_LT(out[0], 100);   // zeros beyond the ends pull the edges down
    std::vector<int32_t> zeros(5, 0);
    ClSmoothZero29(out.data(), zeros.data(), 5);
    EXPECT_EQ(out[0], 1);  // never below 1
    std::vector<int32_t> spike(29, 0);
    spike[14] = 8091;
    ClSmoothZero29(out.data(), spike.data(), 29);
    EXPECT_EQ(out[14], 629);
    EXPECT_EQ(out[0], 1);  // 629 - 5 x 196 is negative: raised to 1
}

TEST(ClusterCore, OneRowAndEqualDensities) {
    int32_t one[] = {7};
    ClStroke head{};
    head.smoothProfile = {1, 250, one};
    ClCore(head);
    EXPECT_EQ(head.coreHeight, 0);
    EXPECT_EQ(head.coreCentre, 250);
    EXPECT_EQ(head.peakDensity, 7);

    // Two lines of equal peak density: H is the plain mean of their cores.
    int32_t a[] = {1, 10, 10, 10, 1, 1};
    int32_t b[] = {1, 1, 10, 10, 10, 10, 10, 1};
    ClStroke records[2]{};
    records[0].smoothProfile = {6, 0, a};
    records[1].smoothProfile = {8, 100, b};
    records[1].line = 1;
    int32_t h = 0;
    int32_t reference = -1;
    ClLineCores(records, 2, h, reference);
    EXPECT_EQ(records[0].coreHeight, 4);  // rows 0 to 4
    EXPECT_EQ(records[1].coreHeight, 6);  // rows 1 to 7
    EXPECT_EQ(h, 5);
    EXPECT_EQ(reference, 0);  // the first of the densest
    EXPECT_EQ(records[1].coreCentre, 104);
}

}  // namespace
}  // namespace zoq::rec::cluster::test
