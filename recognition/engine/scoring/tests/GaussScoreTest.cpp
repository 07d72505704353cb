/*
 * Checks the scoring of projected vectors against a codebook's prototypes: the distance and its
 * overflow rule, the choice of candidates through the tree, the relative log scores, and the
 * reading of the model files. The fixture's score() adds a stroke, hangs its vectors into the slot
 * and runs the stage, and scores() then reads the result of the newest stroke. Small models with
 * known distances pin down rounding and limits, while random ones are compared with a 64-bit
 * recomputation. The file tests feed good, damaged and mismatched files and look at status and
 * log.
 */
#include "recognition/engine/scoring/GaussScore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/testsupport/EngineFixture.h"
#include "recognition/engine/testsupport/LogCapture.h"
#include "recognition/engine/testsupport/ScoringModels.h"

namespace {

using zoq::test::PrototypeModel;

// A model whose distances are its biases: zero weights make every term 0.
PrototypeModel biasModel(const std::vector<int32_t>& biases, uint16_t d = 2) {
    PrototypeModel m;
    m.n = static_cast<uint16_t>(biases.size());
    m.d = d;
    m.centres.assign(size_t(m.n) * d, 0);
    m.weights.assign(size_t(m.n) * d, 0);
    m.biases = biases;
    m.counts.assign(m.n, 1);
    // One tree node at distance 0 from any vector, whose leaf lists each prototype. A considerTop
    // of 1 therefore already reaches the whole model.
    m.treeCentres.assign(d, 0);
    m.treeWeights.assign(d, 0);
    m.treeBiases = {0};
    m.leaves.emplace_back();
    for (uint16_t p = 0; p < m.n; ++p) {
        m.leaves[0].push_back(p);
    }
    return m;
}

// An instance whose newest stroke has the given projected vectors for
// codebook 0, scored with `model`.
class GaussScoreTest : public ::testing::Test {
protected:
    // The instance data has to exist before score() runs the stage; TearDown frees it once per
    // test, including tests in which scoring was refused.
    void SetUp() override {
        engine_.setCodebooks({0});
        ASSERT_EQ(PrFrameGivGaussNew(&engine_.settings(), nullptr, &engine_.instance()),
                  REC_SUCCESS);
    }
    void TearDown() override {
        EXPECT_EQ(PrFrameGivGaussFree(nullptr, nullptr, &engine_.instance()), REC_SUCCESS);
    }

    // May be called several times in a test: each call adds a stroke and a row, and the earlier
    // strokes' vectors stay alive in the deques.
    int32_t score(PrototypeModel& prototypes, const std::vector<std::vector<int32_t>>& vectors,
                  uint16_t considerTop = 1) {
        engine_.addStroke({0, 0}, {});
        auto& records = projected_.emplace_back();
        for (const auto& v : vectors) {
            // The record below keeps a bare pointer to these values. A deque does not move its
            // elements when it grows at the end, so the pointer stays good.
            auto& stored = values_.emplace_back(v);
            // The size of the vector becomes the dimension of the record, which lets a test pass
            // vectors that do not fit the codebook.
            records.push_back(ProjectRecord{3, static_cast<uint16_t>(v.size()), -1, stored.data(),
                                            10, 20, 30, 40});
        }
        // Only codebook 0 gets records; the rest of the row is filled with null.
        rows_.push_back({records.data()});
        counts_.push_back(static_cast<uint16_t>(vectors.size()));
        WordSlot& slot = engine_.slot();
        // Set again on each call, because the new stroke has brought a new row and a new count.
        slot.projects = reinterpret_cast<ProjectRecord*(*)[MAX_CODEBOOKS]>(rows_.data());
        slot.winCenCounts = counts_.data();
        slot.projectCapacity = static_cast<int32_t>(rows_.size());
        // Starts from an empty model so that nothing of an earlier call remains. The codebook is a
        // view of the caller's prototypes, which have to outlive the scoring.
        model_ = GaussModel{};
        model_.codebooks[0] = prototypes.view();
        model_.considerTop = considerTop;
        return PrFrameGivGaussOperate(&model_, &engine_.settings(), &engine_.instance());
    }
    const StrokeScores& scores() {
        return engine_.slot().scores[engine_.slot().strokeInfo.newestStroke][0];
    }

    zoq::test::EngineFixture engine_;
    GaussModel model_{};
    std::deque<std::vector<ProjectRecord>> projected_;
    std::deque<std::vector<int32_t>> values_;
    std::vector<std::array<ProjectRecord*, MAX_CODEBOOKS>> rows_ = [] {
        std::vector<std::array<ProjectRecord*, MAX_CODEBOOKS>> rows;
        // Room for 64 strokes up front, so that adding a row does not move the ones the slot
        // already points at.
        rows.reserve(64);
        return rows;
    }();
    std::vector<uint16_t> counts_ = [] {
        std::vector<uint16_t> counts;
        counts.reserve(64);
        return counts;
    }();
};

TEST_F(GaussScoreTest, RelativeLogScoresTruncateTwice) {
    // A distance is halved, taken from half the smallest and divided by 9, with truncation in both
    // divisions. 101 halves to 50 just as 100 does, so prototype 3 loses nothing against the best.
    PrototypeModel m = biasModel({100, 119, 117, 101});
    ASSERT_EQ(score(m, {{5, 5}}), REC_SUCCESS);
    const MixedFrameProb& frame = scores().frameProbs[0];
    EXPECT_EQ(frame.probCount, 4);
    EXPECT_EQ(frame.pProbVec[0], 0);
    EXPECT_EQ(frame.pProbVec[1], -1);  // r = 50 - 59 = -9
    EXPECT_EQ(frame.pProbVec[2], 0);   // r = 50 - 58 = -8
    // The frame score is the smallest distance itself, neither halved nor divided.
    EXPECT_EQ(scores().frameScores[0], 100);
    EXPECT_EQ(scores().candCounts[0], 4);
    // gaussDists keeps the difference before the division by 9, hence -9 here where pProbVec has
    // -1.
    EXPECT_EQ(engine_.slot().gaussDists[0][1], -9);
    EXPECT_EQ(frame.labelNumber, 3);
    EXPECT_EQ(frame.x, 10);
    EXPECT_EQ(frame.y, 20);
    EXPECT_EQ(frame.frameTime, 30);
    EXPECT_EQ(frame.strokeTime, 40);
}

TEST_F(GaussScoreTest, AWrappingSumGivesTheLargestDistance) {
    PrototypeModel m = biasModel({0, 0});
    // A weight of 16384 leaves a difference as it is, since (46341 x 16384 + 8192) >> 14 = 46341.
    // Its square, 2147488281, is just above INT32_MAX, while that of 46340 would still fit.
    m.weights = {16384, 16384, 0, 0};  // prototype 0 weighs both components
    const int32_t x[] = {0, 46341};    // 46341^2 leaves 31 bits
    EXPECT_EQ(GaussDistance(x, m.centres.data(), m.weights.data(), 0, 2), INT32_MAX);
    ASSERT_EQ(score(m, {{0, 46341}}), REC_SUCCESS);
    // Prototype 1 has zero weights and so distance 0, the smallest; prototype 0 carries INT32_MAX
    // and gets the lowest score that value can give.
    EXPECT_EQ(scores().frameProbs[0].pProbVec[0], (0 - INT32_MAX / 2) / 9);
    EXPECT_EQ(scores().frameProbs[0].pProbVec[1], 0);

    // A wrap in the first component is not noticed.
    const int32_t first[] = {46341, 0};
    // In 32 bits the square turns into -2147479015, and the second component adds 0, so the
    // distance stays negative.
    EXPECT_LT(GaussDistance(first, m.centres.data(), m.weights.data(), 0, 2), 0);
}

TEST_F(GaussScoreTest, TreeSlotsPickTheNearestNodes) {
    // Four nodes on a line with two prototypes each.
    PrototypeModel m;
    m.n = 8;
    m.d = 1;
    for (int32_t p = 0; p < 8; ++p) {
        // Prototypes 0 and 1 lie at 0, 2 and 3 at 100, and so on, each pair exactly on the tree
        // node whose leaf lists it.
        m.centres.push_back((p / 2) * 100);
        m.weights.push_back(16384);
        m.biases.push_back(0);
        m.counts.push_back(1);
    }
    m.treeCentres = {0, 100, 200, 300};
    m.treeWeights = {16384, 16384, 16384, 16384};
    m.treeBiases = {0, 0, 0, 0};
    m.leaves = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
    const CodebookPrototypes view = m.view();
    std::vector<uint16_t> list(8);
    std::vector<uint8_t> seen(8);
    uint16_t count = 0;
    const int32_t x[] = {190};
    // The nodes lie 190, 90, 10 and 110 away from 190. The two slots take node 2 and then node 1,
    // and the list follows that order, nearest leaf first.
    ASSERT_EQ(ComputeProtList(&view, 2, x, list.data(), &count, seen.data()), REC_SUCCESS);
    EXPECT_EQ(std::vector<uint16_t>(list.begin(), list.begin() + count),
              (std::vector<uint16_t>{4, 5, 2, 3}));

    // Fewer nodes than slots: every leaf, the empty slots adding node 0 again.
    ASSERT_EQ(ComputeProtList(&view, 6, x, list.data(), &count, seen.data()), REC_SUCCESS);
    // The leaf of node 0 comes up more than once, but prototypes 0 and 1 are listed once. Without
    // that the count would pass 8 and run over the end of list.
    EXPECT_EQ(count, 8);
    // 100 slots is the largest number accepted; 101 is refused below.
    ASSERT_EQ(ComputeProtList(&view, 100, x, list.data(), &count, seen.data()), REC_SUCCESS);
    EXPECT_EQ(count, 8);

    zoq::test::LogCapture log;
    EXPECT_EQ(ComputeProtList(&view, 101, x, list.data(), &count, seen.data()), 1);
    EXPECT_TRUE(log.contains("ComputeProtList: CONSIDERTOP exceeds MAX_CONSIDERTOP"));
    // The stage passes on the refusal of ComputeProtList as its own status.
    ASSERT_EQ(score(m, {{190}}, 101), 1);
}

TEST_F(GaussScoreTest, EqualsABruteForceScorerOnRandomModels) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        PrototypeModel m = zoq::test::randomModel(seed, 120, 6, 12);
        // Vectors get another seed than the model, so that they do not repeat its random sequence.
        std::mt19937 random(std::mt19937::result_type{seed} * 77);
        std::uniform_int_distribution<int32_t> spot(-2300, 2300);
        std::vector<std::vector<int32_t>> vectors(20, std::vector<int32_t>(6));
        for (auto& v : vectors) {
            for (int32_t& x : v) {
                x = spot(random);
            }
        }
        ASSERT_EQ(score(m, vectors, 3), REC_SUCCESS);
        const CodebookPrototypes view = m.view();
        for (size_t j = 0; j < vectors.size(); ++j) {
            const uint16_t count = scores().candCounts[j];
            // The recomputation takes the stage's own candidate list, so this test checks
            // distances and scores but not which leaves the tree picked.
            const uint16_t* list = scores().candLists[j];
            ASSERT_GT(count, 0);
            std::vector<int64_t> d(count);
            int64_t smallest = INT64_MAX;
            for (uint16_t i = 0; i < count; ++i) {
                int64_t s = m.biases[list[i]];
                for (uint16_t k = 0; k < 6; ++k) {
                    // The weighted difference is rounded at 14 bits and its square at 4. A
                    // difference of 100 with weight 16384 gives 100, then (10000 + 8) >> 4 = 625.
                    // With 64-bit values nothing can wrap here, so a wrap in the stage would show
                    // as a mismatch.
                    const int64_t t =
                        (std::llabs(int64_t{vectors[j][k]} - view.ppCenters[list[i]][k]) *
                             view.ppWeights[list[i]][k] +
                         8192) >>
                        14;
                    s += (t * t + 8) >> 4;
                }
                d[i] = s;
                smallest = std::min(smallest, s);
            }
            EXPECT_EQ(scores().frameScores[j], smallest);
            for (uint16_t i = 0; i < count; ++i) {
                const int64_t r = smallest / 2 - d[i] / 2;
                // Scores are stored under the prototype's number and not under its place in the
                // candidate list.
                EXPECT_EQ(scores().frameProbs[j].pProbVec[list[i]], r / 9);
            }
        }
    }
}

TEST_F(GaussScoreTest, ADimensionOtherThanTheCodebooksIsRefused) {
    // The codebook has dimension 2 and the vector three components.
    PrototypeModel m = biasModel({1, 2});
    EXPECT_EQ(score(m, {{1, 2, 3}}), REC_INVALID_ARGUMENT);
    // Clearing has to work after a refused run too, and must leave no scores behind.
    ASSERT_EQ(PrFrameGivGaussDataClear(&engine_.settings(), nullptr, &engine_.instance()),
              REC_SUCCESS);
    EXPECT_EQ(engine_.slot().scores, nullptr);
}

void writeFile(const std::filesystem::path& path, const zoq::test::Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(GaussOpenTest, ReadsTheModelFilesAndRefusesBadTrees) {
    zoq::test::TempDir dir;
    const std::string folder = dir.path().string();
    PrototypeModel m = zoq::test::randomModel(5, 40, 3, 4);
    writeFile(dir / "mns0.int", zoq::test::meansFile(m));
    writeFile(dir / "cov0.int", zoq::test::covarianceFile(m));
    std::ofstream(dir / "params") << "set CONSIDERTOP = 3\nset PROTSPERLEVEL = 7\n";

    zoq::test::EngineFixture engine;
    engine.setModelFolder(folder.c_str());
    engine.setCodebooks({0}, {3});
    struct Case {
        const char* name;
        zoq::test::Bytes tree;
        int32_t status;
    };
    zoq::test::Bytes badLeaf = zoq::test::treeFile(m);
    // Prototype numbers take two bytes with the low one first, so this is the low byte of the
    // last; the valid numbers end at 39.
    badLeaf[badLeaf.size() - 2] = 40;  // the last leaf names prototype 40 of 40
    zoq::test::Bytes noNodes = {0, 0, 0, 1, 0, 0};
    const zoq::test::Bytes whole = zoq::test::treeFile(m);
    const Case cases[] = {
        {"little-endian", zoq::test::treeFile(m), REC_SUCCESS},
        {"versioned", zoq::test::treeFile(m, true), REC_SUCCESS},
        {"leaf out of range", badLeaf, REC_FILE_ERROR},
        {"no nodes", noNodes, REC_FILE_ERROR},
        {"short", zoq::test::Bytes(whole.begin(), whole.end() - 1), REC_FILE_ERROR},
        {"huge count", {0xFF, 0xFF, 1, 2, 3}, REC_FILE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ModelBlock holds a bare pointer, so the bytes need a home that lives through this pass
        // of the loop.
        zoq::test::Bytes tree = c.tree;
        engine.settings().protTrees[0] =
            ModelBlock{tree.data(), static_cast<uint32_t>(tree.size())};
        GaussModel model{};
        ASSERT_EQ(PrFrameGivGaussOpen(&model, &engine.settings()), c.status);
        if (c.status == REC_SUCCESS) {
            EXPECT_EQ(model.considerTop, 3);
            EXPECT_EQ(model.protsPerLevel, 7);
            // Opening also publishes the prototype count in the settings, where the character
            // tables take their column count from.
            EXPECT_EQ(engine.settings().endClus[0], 40);
            const CodebookPrototypes& read = model.codebooks[0];
            EXPECT_EQ(read.treeNodes, 4);
            EXPECT_EQ(read.pppTreeLeaves[3][1], m.leaves[3][1]);
            // Node 2, component 1 of a three-dimensional model lies at 2 x 3 + 1 = 7 in the flat
            // array.
            EXPECT_EQ(read.pppCenters[2][1], m.treeCentres[7]);
            EXPECT_EQ(read.ppWeights[39][2], m.weights[39 * 3 + 2]);
            EXPECT_EQ(read.biases[5], m.biases[5]);
            EXPECT_EQ(PrFrameGivGaussClose(&model), REC_SUCCESS);
        }
        // Holds on both paths: a closed model and a refused one have no heap left.
        EXPECT_EQ(model.heap, nullptr);
    }

    zoq::test::LogCapture log;
    // Weights for 39 prototypes against means for 40. The tree is intact again, so the mismatch
    // between the two files is what stops the open.
    PrototypeModel other = m;
    other.n = 39;
    other.biases.pop_back();
    other.weights.resize(std::size_t{39} * 3);
    writeFile(dir / "cov0.int", zoq::test::covarianceFile(other));
    zoq::test::Bytes tree = zoq::test::treeFile(m);
    engine.settings().protTrees[0] = ModelBlock{tree.data(), static_cast<uint32_t>(tree.size())};
    GaussModel model{};
    EXPECT_EQ(PrFrameGivGaussOpen(&model, &engine.settings()), 1);
    EXPECT_TRUE(log.contains("Number of means mismatch between means0 and covar0 file"));
}

TEST(PFGReadWeightsTest, ReadsWeightsAndBiasesAndReportsShortFiles) {
    MemDirectory heaps{};
    ASSERT_EQ(MemCreateHeapIdDir(&heaps), REC_SUCCESS);
    FILE* file = std::tmpfile();
    // Each prototype's weights are followed by its bias, so the file reads {1, 2 | -3} and {4, 5 |
    // 6}.
    const int32_t values[] = {1, 2, -3, 4, 5, 6};  // two prototypes of D = 2 and their biases
    std::fwrite(values, 4, 6, file);
    std::rewind(file);
    int32_t** weights = nullptr;
    int32_t* biases = nullptr;
    ASSERT_EQ(PFGReadWeights(&heaps, 2, 2, &weights, &biases, file), REC_SUCCESS);
    EXPECT_EQ(weights[1][0], 4);
    EXPECT_EQ(biases[0], -3);
    EXPECT_EQ(biases[1], 6);

    zoq::test::LogCapture log;
    std::rewind(file);
    // Three prototypes of D = 2 need nine values and the file has six, so the weights of the third
    // are missing.
    EXPECT_EQ(PFGReadWeights(&heaps, 3, 2, &weights, &biases, file), 1);
    EXPECT_TRUE(log.contains("Reading Covariances"));
    std::rewind(file);
    // Three prototypes of D = 1 need 3 x 2 = 6 values and use up the file exactly.
    EXPECT_EQ(PFGReadWeights(&heaps, 3, 1, &weights, &biases, file), REC_SUCCESS);
    std::rewind(file);
    // The six weights take the whole file and leave nothing for the bias, which has its own
    // message.
    EXPECT_EQ(PFGReadWeights(&heaps, 1, 6, &weights, &biases, file), 1);
    EXPECT_TRUE(log.contains("Reading Biasses"));
    std::rewind(file);
    // Over four thousand million weights are asked of a file of 24 bytes; the call has to come
    // back with a status.
    EXPECT_EQ(PFGReadWeights(&heaps, 65535, 65535, &weights, &biases, file), 1);
    std::fclose(file);
    MemDestroyHeapIdDir(&heaps);
}

}  // namespace
