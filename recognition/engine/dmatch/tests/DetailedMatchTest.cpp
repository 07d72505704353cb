/*
 * Checks the detailed match on models small enough to work out by hand. The fixture turns fenone
 * and baseform lists into images, builds the model and work tables from them, and each test then
 * calls ComputeProbDM and compares the results or the score cache with traced numbers. Cache row r
 * holds the scores of frame r - 1, so frame 0 is row 1. A separate table-driven test damages one
 * image at a time and expects the set-up to refuse it.
 */
#include "recognition/engine/dmatch/DetailedMatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/engine/testsupport/DetailedMatchModels.h"

namespace {

using zoq::test::TestFenone;

// Fenone 0 is reserved; fenone 1 lists prototype 1 with a weight per codebook
// that makes its prototype score -100, -200 and -300 against a frame score of 0.
class DetailedMatchTest : public ::testing::Test {
protected:
    // The heap directory has to exist before build runs, as both set-up calls take it.
    DetailedMatchTest() { MemCreateHeapIdDir(&heaps_); }
    ~DetailedMatchTest() override { MemDestroyHeapIdDir(&heaps_); }

    // Must return void, because the ASSERT macros leave the function with a plain return. Call it
    // once per test, before ComputeProbDM: images_ and blocks_ are appended to, not cleared.
    void build(uint16_t codebooks, const std::vector<std::vector<uint16_t>>& forms) {
        // The shift in the score formula rounds down: 589 x -173 = -101897, and >> 10 gives -100.
        // In the same way -347 gives -200 and -521 gives -300.
        const int32_t weights[] = {-173, -347, -521};
        for (uint16_t k = 0; k < codebooks; ++k) {
            // The last list of each fenone holds its transition scores in the order stay with a
            // frame, move with a frame, move without a frame. Codebooks differ only in the weight
            // of fenone 1, so a mixed score shows how much each codebook contributed.
            images_.push_back(zoq::test::fenoneImage({
                TestFenone{{0}, {0}, {-1, -1, -1}},
                TestFenone{{1}, {weights[k]}, {-10, -20, -30}},
                TestFenone{{0, 1}, {-5, -5}, {-40, -50, -60}},
            }));
        }
        for (auto& image : images_) {
            blocks_.push_back(zoq::test::block(image));
        }
        basf_ = zoq::test::baseformImage(forms);
        const ModelBlock basf = zoq::test::block(basf_);
        const uint16_t prots[] = {2, 2, 2};
        ASSERT_EQ(DMInitialize(&heaps_, &model_, blocks_.data(), prots, codebooks, &basf),
                  REC_SUCCESS);
        ASSERT_EQ(AllocateVarsDmatch(&heaps_, &work_, 2, model_.fenoneCount, model_.maxLength),
                  REC_SUCCESS);
    }

    MemDirectory heaps_{};
    // The image bytes are members, not locals of build, so that they last as long as the model
    // made from them.
    std::vector<std::vector<uint8_t>> images_;
    std::vector<ModelBlock> blocks_;
    std::vector<uint8_t> basf_;
    DMModel model_{};
    DMWork work_{};
};

TEST_F(DetailedMatchTest, CodebookScoresAreMixedByTheirWeights) {
    build(3, {{1, 1}});
    zoq::test::DMFrames frames(1, 3, {1}, {0, 0});
    // The weights add up to 64, the scale of the mixture: (16 x -100 + 16 x -200 + 32 x -300) / 64
    // = -14400 / 64 = -225.
    const int32_t weights[] = {16, 16, 32};
    int32_t result = 0;
    ASSERT_EQ(ComputeProbDM(&model_, weights, frames.data(), 0, 0, 0, 0, &result, &work_, 3),
              REC_SUCCESS);
    EXPECT_EQ(work_.cache[1][1], -225);
    EXPECT_EQ(work_.cache[1][2], DM_NOT_COMPUTED);  // not in the baseform
}

TEST_F(DetailedMatchTest, NoSharedPrototypeScoresTheFixedPenalty) {
    build(1, {{1, 1}});
    // The only candidate is prototype 0, while fenone 1 lists only prototype 1, so the two have
    // nothing in common.
    zoq::test::DMFrames frames(1, 1, {0}, {0, 0});
    const int32_t weights[] = {64};
    int32_t result = 0;
    ASSERT_EQ(ComputeProbDM(&model_, weights, frames.data(), 0, 0, 0, 0, &result, &work_, 1),
              REC_SUCCESS);
    EXPECT_EQ(work_.cache[1][1], DM_NO_SHARED_PROTOTYPE);
}

TEST_F(DetailedMatchTest, ALengthTwoBaseformScoresEveryEndFrame) {
    build(1, {{1, 2}});
    // The list leaves out fenone 2, the last of the baseform: the last state is where a path ends,
    // and no frame is scored against it. A 0 closes the list, which works because fenone 0 is
    // reserved.
    EXPECT_EQ(model_.uniqueFenones[0][0], 1);
    EXPECT_EQ(model_.uniqueFenones[0][1], 0);
    zoq::test::DMFrames frames(2, 1, {1}, {0, 0});
    const int32_t weights[] = {64};
    int32_t results[2] = {};
    ASSERT_EQ(ComputeProbDM(&model_, weights, frames.data(), 0, 0, 1, 0, results, &work_, 1),
              REC_SUCCESS);
    // E = -100 per frame. One frame: the move with a frame (-100 + 0 - 20)
    // beats staying then moving without one (-10 - 100 - 30). Two frames:
    // stay, then move (-110 - 100 - 20) beats staying twice and jumping.
    EXPECT_EQ(results[0], -120);
    EXPECT_EQ(results[1], -230);
}

TEST_F(DetailedMatchTest, AThreeStateBaseformTakesTheBestPath) {
    build(1, {{1, 2, 1}});
    zoq::test::DMFrames frames(3, 1, {1}, {0, 0});
    const int32_t weights[] = {64};
    int32_t results[3] = {};
    // Results are indexed from a, not from s, so end frames 1 and 2 land in results[1] and
    // results[2] and results[0] is not part of the range.
    ASSERT_EQ(ComputeProbDM(&model_, weights, frames.data(), 0, 1, 2, 0, results, &work_, 1),
              REC_SUCCESS);
    // E(1) = -100; fenone 2 shares prototype 1 too: s = -5, E(2) = (589 x -5) >> 10 = -3.
    EXPECT_EQ(work_.cache[1][2], -3);
    // Before any frame, state 1 is reachable by skipping fenone 1 (-30).
    // Two frames: skip (-30), stay in fenone 2 for frame 1 (-43), then move
    // out of it with frame 2 (-3 - 50): -126.
    EXPECT_EQ(results[1], -126);
    // Three frames: skip, stay in 2 for frames 1 and 2, move with frame 3: -169.
    EXPECT_EQ(results[2], -169);
}

TEST_F(DetailedMatchTest, GrowingTheCacheKeepsComputedScores) {
    build(1, {{1, 1}});
    zoq::test::DMFrames frames(70, 1, {1}, {0, 0});
    const int32_t weights[] = {64};
    std::vector<int32_t> results(70);
    ASSERT_EQ(ComputeProbDM(&model_, weights, frames.data(), 0, 0, 0, 0, results.data(), &work_, 1),
              REC_SUCCESS);
    work_.cache[2][1] = -7;  // frame 1, as if computed
    // End frame 65 needs row 66, more than the 50 frames held at first, so this call has to grow
    // the cache. It starts at frame 1, so row 1 can only hold -100 if the growth copied it.
    ASSERT_EQ(
        ComputeProbDM(&model_, weights, frames.data(), 1, 60, 65, 0, results.data(), &work_, 1),
        REC_SUCCESS);
    EXPECT_EQ(work_.cacheCapacity, 76u);
    EXPECT_EQ(work_.cache[1][1], -100);
    // A recomputed score would be -100 again; the planted -7 shows that the stored value was kept
    // and used.
    EXPECT_EQ(work_.cache[2][1], -7);
    EXPECT_EQ(work_.cache[66][1], -100);
    // Row 70 lies within the new capacity but past the last frame asked for, so growth must have
    // marked it as not computed.
    EXPECT_EQ(work_.cache[70][1], DM_NOT_COMPUTED);

    EXPECT_EQ(
        ComputeProbDM(&model_, weights, frames.data(), 0, 0, 70, 0, results.data(), &work_, 1),
        REC_INVALID_ARGUMENT);  // past the frames
}

TEST(DetailedMatchImageTest, DamagedImagesAreRefused) {
    // With two prototypes and two fenones, number 1 is the highest valid one for both. The cases
    // below that go out of range use 2, the first value to be refused.
    const std::vector<TestFenone> good = {TestFenone{{0}, {0}, {0, 0, 0}},
                                          TestFenone{{1}, {0}, {0, 0, 0}}};
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> fenones;
        std::vector<uint8_t> basf;
    } cases[] = {
        {"a fenone record past the end",
         {[&] {
             auto image = zoq::test::fenoneImage(good);
             // The image keeps its size, but this byte now makes the record claim more data than
             // follows it.
             image[2 + 18] = 200;  // m of fenone 0
             return image;
         }()},
         zoq::test::baseformImage({{1, 1}})},
        {"transitions past the end",
         {[&] {
             auto image = zoq::test::fenoneImage(good);
             // One byte less cuts only the end of the last record; everything before it still
             // reads correctly.
             image.resize(image.size() - 1);
             return image;
         }()},
         zoq::test::baseformImage({{1, 1}})},
        {"a fenone naming a prototype past N",
         {zoq::test::fenoneImage(
             {TestFenone{{0}, {0}, {0, 0, 0}}, TestFenone{{2}, {0}, {0, 0, 0}}})},
         zoq::test::baseformImage({{1, 1}})},
        {"a baseform naming a fenone past F",
         {zoq::test::fenoneImage(good)},
         zoq::test::baseformImage({{1, 2}})},
        {"a baseform shorter than 2",
         {zoq::test::fenoneImage(good)},
         zoq::test::baseformImage({{1}})},
        {"baseform fenones past the end",
         {zoq::test::fenoneImage(good)},
         [] {
             auto image = zoq::test::baseformImage({{1, 1}});
             image.pop_back();
             return image;
         }()},
        {"codebooks with different fenone counts",
         {zoq::test::fenoneImage(good), zoq::test::fenoneImage({TestFenone{{0}, {0}, {0, 0, 0}}})},
         zoq::test::baseformImage({{1, 1}})},
    };
    for (auto c : cases) {
        // Each case gets a heap directory of its own, so what a refused set-up has already
        // allocated cannot reach the next case.
        MemDirectory heaps{};
        MemCreateHeapIdDir(&heaps);
        std::vector<ModelBlock> blocks;
        for (auto& image : c.fenones) {
            blocks.push_back(zoq::test::block(image));
        }
        const ModelBlock basf = zoq::test::block(c.basf);
        const uint16_t prots[] = {2, 2};
        DMModel model{};
        EXPECT_EQ(DMInitialize(&heaps, &model, blocks.data(), prots,
                               static_cast<uint16_t>(blocks.size()), &basf),
                  REC_FILE_ERROR)
            << c.what;
        MemDestroyHeapIdDir(&heaps);
    }
}

}  // namespace
