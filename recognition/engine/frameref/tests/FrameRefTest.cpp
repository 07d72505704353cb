/*
 * Checks the frame reference on small made-up words whose frame positions can be worked out by
 * hand. Each test adds strokes in writing order, calls complete() to build the maps in the word
 * slot, and reads the results back through frame() and pod(). The fixture owns the points, scoring
 * records and counts, and the slot only points at them, so they must outlive each build. A test
 * that builds twice purges the first result in between, and one that changes the word mode resets
 * the flags before the build they should affect.
 */
#include "recognition/engine/frameref/FrameRef.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "recognition/engine/preproc/PreProc.h"
#include "recognition/engine/testsupport/EngineFixture.h"

namespace {

// A word as the frame stages leave it: strokes with their boxes, and per
// stroke its window centres (in the x128 scale) with their scoring records.
class FrameRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PreProcOpen(nullptr, &engine_.settings()), REC_SUCCESS);  // built-in gaps
        ASSERT_EQ(FrameRefNew(&flags_, &engine_.instance(), 0, 0), REC_SUCCESS);
        strokes_.reserve(64);
    }
    void TearDown() override { EXPECT_EQ(FrameRefFree(nullptr, &engine_.instance()), REC_SUCCESS); }

    // A stroke of `frames` centres from x0 to x1 (normalised units) at height y.
    void addStroke(int32_t x0, int32_t x1, uint16_t frames, int32_t y = 50, int32_t height = 100) {
        StrokeRecord stroke{};
        stroke.minX = x0;
        stroke.maxX = x1;
        stroke.minY = y - height / 2;
        stroke.maxY = y + height / 2;
        // The slot and the stroke records keep raw pointers into these buffers. A deque leaves its
        // earlier elements in place as it grows.
        auto& points = points_.emplace_back(std::vector<int32_t>{x0, y, x1, y});
        stroke.points = points.data();
        stroke.pointCount = 2;
        strokes_.push_back(stroke);
        auto& probs = probs_.emplace_back(frames);
        for (uint16_t j = 0; j < frames; ++j) {
            // Evenly spaced with both ends included: 0 to 40 in five frames gives 0, 10, 20, 30,
            // 40. A single frame sits at x0, which also avoids dividing by zero.
            const int32_t x = frames > 1 ? x0 + (x1 - x0) * j / (frames - 1) : x0;
            probs[j].x = x * 128;
            probs[j].y = y * 128;
            probs[j].frameTime = j;
        }
        probRows_.push_back(probs.data());
        counts_.push_back(frames);
        // Set again after every stroke, since the vectors may move their storage as they grow.
        WordSlot& slot = engine_.slot();
        slot.strokeInfo.strokes = strokes_.data();
        slot.strokeInfo.strokeCount = static_cast<int32_t>(strokes_.size());
        slot.strokeInfo.newestStroke = slot.strokeInfo.strokeCount - 1;
        slot.winCenCounts = counts_.data();
        slot.mixedFrameProbs = probRows_.data();
    }

    int32_t complete() {
        return FrameRefDataComplete(&engine_.settings(), &flags_, &engine_.instance());
    }
    // The argument is a frame's place in the left-to-right pod order, not a pod number; frame()
    // takes the place in writing order instead.
    const FrameMapEntry& pod(int i) { return engine_.slot().pFMSortedIndexMap[i]; }
    const FrameMapEntry& frame(int i) { return engine_.slot().pUnsortedIndexMap[i]; }

    zoq::test::EngineFixture engine_;
    FrameRefBlock flags_{};
    std::vector<StrokeRecord> strokes_;
    std::deque<std::vector<int32_t>> points_;
    std::deque<std::vector<MixedFrameProb>> probs_;
    std::vector<MixedFrameProb*> probRows_;
    std::vector<uint16_t> counts_;
};

// 200 + 150 = 350 frames fit under 399, but the third stroke would make 450. The fourth, with 10
// frames, would still fit by itself, yet it goes too, because the word is cut at the first stroke
// that does not fit.
TEST_F(FrameRefTest, WordLosesTheStrokeThatCrosses399FramesAndAllLater) {
    addStroke(0, 100, 200);
    addStroke(200, 300, 150);
    addStroke(400, 500, 100);
    addStroke(600, 700, 10);
    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_EQ(engine_.slot().strokeInfo.newestStroke, 1);
    EXPECT_EQ(engine_.slot().frameCount, 350);
    EXPECT_EQ(frame(349).stroke, 1);
    EXPECT_EQ(frame(349).frameInStroke, 149);
    EXPECT_EQ(frame(200).measure, 0);
    EXPECT_EQ(frame(199).nextMeasure, 0);    // the first of the next stroke
    EXPECT_EQ(frame(349).nextMeasure, 149);  // the last is its own next
}

TEST_F(FrameRefTest, OverlappingStrokesChainIntoOnePod) {
    addStroke(0, 10, 2);
    addStroke(8, 20, 2);
    addStroke(18, 30, 2);  // overlaps only the second
    addStroke(100, 120, 2);
    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_EQ(engine_.slot().podCount, 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pod(i).pod, 0) << i;
    }
    EXPECT_EQ(pod(6).pod, 1);
    // The pod reaches x = 30 through its third stroke and the next starts at 100, so the gap is
    // 70. It is stored on the last frame of the pod.
    EXPECT_EQ(pod(5).gapWidth, 70);
    EXPECT_EQ(pod(7).betweenWordScore, -1);
    // These entries are one past the last frame: the pods hold sorted frames 0 to 5 and 6 to 7.
    EXPECT_EQ(engine_.slot().pawFRLastFrameInPod[0], 6);
    EXPECT_EQ(engine_.slot().pawFRLastFrameInPod[1], 8);
    // The later strokes lie over earlier ink: class 1.
    EXPECT_EQ(frame(0).positionClass, 0);
    EXPECT_EQ(frame(2).positionClass, 1);
    EXPECT_EQ(frame(6).positionClass, 0);
}

TEST_F(FrameRefTest, WideGapsScoreAsTheLastTableEntry) {
    addStroke(0, 10, 2);
    addStroke(260, 270, 2);
    ASSERT_EQ(complete(), REC_SUCCESS);
    const PreProcModel& gaps = engine_.settings().preProc;
    // The gap is 260 - 10 = 250, beyond index 199, so the scores come from entry 199 while
    // gapWidth keeps the true distance.
    EXPECT_EQ(pod(1).gapWidth, 250);
    EXPECT_EQ(pod(1).betweenWordScore, gaps.gapBetweenWords[199]);
    EXPECT_EQ(pod(1).withinWordScore, gaps.gapInWord[199]);

    // Scaled gaps: 16 units count as 20.
    engine_.settings().preProc.gapScaling = 1;
    // Only the box moves; the window centres stay near 260. The expected gap of 26 - 10 = 16
    // therefore shows that gaps are measured between stroke boxes.
    strokes_[1].minX = 26;
    strokes_[1].maxX = 30;
    ASSERT_EQ(FrameRefPurge(nullptr, &engine_.instance()), REC_SUCCESS);
    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_EQ(pod(1).gapWidth, 16);
    EXPECT_EQ(pod(1).betweenWordScore, gaps.gapBetweenWords[20]);
}

TEST_F(FrameRefTest, OnlyOneWordGivesNoGapScoresAndOneLastFrame) {
    ASSERT_EQ(FrameRefReset(&flags_, nullptr, 1, 0), REC_SUCCESS);
    addStroke(0, 10, 3);
    addStroke(100, 110, 3);
    ASSERT_EQ(complete(), REC_SUCCESS);
    // This range includes sorted frame 2, the end of the first pod, where a gap score would
    // otherwise stand. Only the last frame of the word keeps its -1.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pod(i).betweenWordScore, 0);
        EXPECT_EQ(pod(i).withinWordScore, 0);
    }
    EXPECT_EQ(pod(5).betweenWordScore, -1);
    EXPECT_EQ(engine_.slot().pawFRLastFrameInPod[0], 6);
    EXPECT_EQ(engine_.slot().pawFRLastFrameInPod[1], 0);
}

TEST_F(FrameRefTest, MustBreakAtStrokeLeavesBreaksOnlyAtStrokeEnds) {
    addStroke(0, 40, 5);
    addStroke(60, 100, 5);
    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_EQ(frame(1).breakFlag, 1);  // a flat run to the right may break

    // The reset changes the flags alone, so the maps of the first build must be purged and built
    // again before the new mode shows.
    ASSERT_EQ(FrameRefReset(&flags_, nullptr, 0, 1), REC_SUCCESS);
    ASSERT_EQ(FrameRefPurge(nullptr, &engine_.instance()), REC_SUCCESS);
    ASSERT_EQ(complete(), REC_SUCCESS);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(frame(i).breakFlag, i == 4 || i == 9 ? 1 : 0) << i;
    }
}

TEST_F(FrameRefTest, StrokesBackOverEarlierInkAreClassedAndCounted) {
    addStroke(0, 150, 7);           // frames at 0, 25, ... 150
    addStroke(300, 400, 2);         // the next word
    addStroke(45, 60, 2, 120, 10);  // a mark far back over the first word
    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_EQ(frame(0).positionClass, 0);
    EXPECT_EQ(frame(7).positionClass, 0);
    // The next word was written between the first word and the mark, which gives class 2. In the
    // test below the mark follows directly and gets class 1.
    EXPECT_EQ(frame(9).positionClass, 2);
    // The mark lies over the first word's frame at 50 only.
    int counted = 0;
    for (int i = 0; i < 11; ++i) {
        counted += frame(i).overlapCount;
    }
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(frame(2).overlapCount, 1);
}

TEST_F(FrameRefTest, SmallStrokeOverEarlierInkRaisesTheCountOfFramesUnderIt) {
    addStroke(0, 100, 5);           // frames at 0, 25, 50, 75, 100
    // The mark spans 40 to 60, so of the five earlier frames only the one at 50, frame 2, lies
    // under it. Its own frames are 5 and 6.
    addStroke(40, 60, 2, 120, 10);  // a small mark over the middle
    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_EQ(frame(6).positionClass, 1);
    EXPECT_EQ(frame(1).overlapCount, 0);
    EXPECT_EQ(frame(2).overlapCount, 1);
    EXPECT_EQ(frame(3).overlapCount, 0);
}

TEST_F(FrameRefTest, AscenderAndDescenderBits) {
    engine_.settings().searchDeascendLength = 1;
    // In the x128 scale the centres are 10240, 3840 and -3840. The upper line would be 7680 and is
    // capped at 7040, which only the first passes; the lower line is about -883, and only the
    // third lies below it.
    addStroke(0, 10, 1, 80);
    addStroke(20, 30, 1, 30);
    addStroke(40, 50, 1, -30);
    ASSERT_EQ(complete(), REC_SUCCESS);
    // The upper line is 75 % of the highest centre, at most 7040; the lower
    // line 23 % of the lowest.
    EXPECT_EQ(frame(0).ascDesc, 1);
    EXPECT_EQ(frame(1).ascDesc, 0);
    EXPECT_EQ(frame(2).ascDesc, 2);
}

}  // namespace
