/*
 * Checks splicing on strokes added to the engine fixture: window contents at the stroke's ends,
 * growth of the slot's arrays, refusals, and clearing with the label look-up. SpliceNew runs
 * before each test and SpliceFree after it, and the tests read the spliced records straight from
 * the word slot.
 */
#include "recognition/engine/projection/Splice.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/engine/testsupport/EngineFixture.h"

namespace {

using Values = std::vector<int32_t>;

class SpliceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SpliceNew(nullptr, &engine_.instance()), REC_SUCCESS); }
    void TearDown() override { EXPECT_EQ(SpliceFree(nullptr, &engine_.instance()), REC_SUCCESS); }

    // Copies one centre's vector out, using the size stored in the record, so a wrong size fails
    // the comparison too.
    Values vector(int32_t stroke, uint16_t codebook, uint16_t centre) {
        const SpliceRecord& record = engine_.slot().splices[stroke][codebook][centre];
        return Values(record.splvec, record.splvec + record.splsiz);
    }

    zoq::test::EngineFixture engine_;
};

// Five frames of two curve values make 10. Around centre 0 the two frames before the stroke are
// the null vector 128, 0; around centre 2 the two after it are. The height codebook has one value
// a frame, hence five.
TEST_F(SpliceTest, WindowsRunIntoTheNullVectorsAtBothEnds) {
    engine_.settings().halfWin = 2;
    engine_.setCodebooks({4, 2});  // curve, height
    engine_.instance().completedCount = 3;
    engine_.addStroke({0, 0, 10, 0, 10, 10}, {0, 2}, 77, {0, 1}, {5, 6, 7});
    ASSERT_EQ(SpliceOperate(&engine_.settings(), 9, &engine_.instance()), REC_SUCCESS);

    EXPECT_EQ(engine_.slot().winCenCounts[0], 2);
    EXPECT_EQ(vector(0, 0, 0), (Values{128, 0, 128, 0, 127, 0, 90, 90, 0, 127}));
    EXPECT_EQ(vector(0, 0, 1), (Values{127, 0, 90, 90, 0, 127, 128, 0, 128, 0}));
    EXPECT_EQ(vector(0, 1, 1), (Values{0, 0, 0, 0, 0}));

    const SpliceRecord& record = engine_.slot().splices[0][0][1];
    EXPECT_EQ(record.splnum, 3);
    EXPECT_EQ(record.spllex, 9);
    EXPECT_EQ(record.splstk, 0);
    EXPECT_EQ(record.splsiz, 10);
    EXPECT_EQ(record.x, 10);
    EXPECT_EQ(record.y, 10);
    EXPECT_EQ(record.frameTime, 7);
    EXPECT_EQ(record.strokeTime, 77);
}

// expectedStrokes is 2 but 15 strokes arrive, so the arrays must grow and keep the earlier rows
// and counts.
TEST_F(SpliceTest, LaterStrokesGrowTheArrays) {
    engine_.setCodebooks({0});
    engine_.settings().halfWin = 1;
    engine_.slot().expectedStrokes = 2;
    for (int32_t s = 0; s < 15; ++s) {
        engine_.addStroke({s, 100, s + 1, 200}, {0, 1});
        ASSERT_EQ(SpliceOperate(&engine_.settings(), 0, &engine_.instance()), REC_SUCCESS) << s;
    }
    EXPECT_EQ(engine_.slot().splices[14][0][0].splstk, 14);
    EXPECT_EQ(engine_.slot().splices[0][0][0].x, 0);
    EXPECT_EQ(engine_.slot().winCenCounts[3], 2);

    ASSERT_EQ(SpliceDataClear(&engine_.instance(), nullptr), REC_SUCCESS);
    EXPECT_EQ(engine_.slot().splices, nullptr);
}

TEST_F(SpliceTest, RefusesWhatItCannotSplice) {
    engine_.addStroke({0, 0, 1, 1}, {0, 1});
    engine_.setCodebooks({8});
    EXPECT_EQ(SpliceOperate(&engine_.settings(), 0, &engine_.instance()), REC_INVALID_ARGUMENT);
    EXPECT_EQ(SpliceSetSizes(&engine_.settings()), REC_INVALID_ARGUMENT);

    engine_.setCodebooks({0, 1});
    engine_.settings().halfWin = 6553;  // 5 x 13107 = 65535 fits
    ASSERT_EQ(SpliceSetSizes(&engine_.settings()), REC_SUCCESS);
    EXPECT_EQ(engine_.settings().spliceSize[0], 65535);
    EXPECT_EQ(engine_.settings().spliceSize[1], 52428);
    // 2 x 6554 + 1 = 13109 frames of 5 values make 65545, above SPLICE_MAX_SIZE.
    engine_.settings().halfWin = 6554;
    EXPECT_EQ(SpliceSetSizes(&engine_.settings()), REC_INVALID_ARGUMENT);

    engine_.settings().halfWin = 1;
    engine_.addStroke({0, 0, 1, 1}, {2});  // a centre past the last frame
    EXPECT_EQ(SpliceOperate(&engine_.settings(), 0, &engine_.instance()), REC_INVALID_ARGUMENT);
}

// The c of "cat" stands at index 2 of "abc"; the d of "dog" is not in the set, so the set's size 3
// comes back.
TEST_F(SpliceTest, TrainingClearFindsTheLabelsFirstCharacter) {
    char characters[] = "abc";
    engine_.settings().charModel.characters = characters;
    engine_.settings().charModel.charCount = 3;
    engine_.settings().marrinMode = 't';
    std::snprintf(engine_.instance().label, 200, "cat");
    // A preset that neither outcome gives, so a missing write shows.
    uint16_t position = 99;
    ASSERT_EQ(SpliceDataClear(&engine_.instance(), &position), REC_SUCCESS);
    EXPECT_EQ(position, 2);
    std::snprintf(engine_.instance().label, 200, "dog");
    ASSERT_EQ(SpliceDataClear(&engine_.instance(), &position), REC_SUCCESS);
    EXPECT_EQ(position, 3);
}

}  // namespace
