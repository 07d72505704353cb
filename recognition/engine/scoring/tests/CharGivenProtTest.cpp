/*
 * Checks how character models and their tables are loaded, how weak candidates are pruned and
 * mixed records made, and how two training stages refuse to work. The loading test writes a small
 * model folder into a temporary directory, points the engine fixture at it and opens it again
 * after each change to the files or settings. The pruning test skips the earlier stages and hangs
 * hand-made scores into the word slot. Failures are judged by both the returned status and the
 * captured log text.
 */
#include "recognition/engine/scoring/CharGivenProt.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/common/ModelFiles.h"
#include "recognition/engine/testsupport/EngineFixture.h"
#include "recognition/engine/testsupport/LogCapture.h"
#include "recognition/engine/testsupport/ScoringModels.h"

namespace {

using zoq::test::Bytes;

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete when the caller opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A symbol set of "ab" with three character models (a: 2; b: 0 and 1), and
// a pgc table of `s` rows and `n` columns in version 3.
void writeModels(const zoq::test::TempDir& dir, uint16_t s, uint16_t n) {
    writeFile(dir / "words.mmf", {0, 0, 0, 1, 0, 2, 'a', 'b'});
    writeFile(dir / "algrph.mmf", {0, 0, 0, 1, 0, 3, 0, 1, 0, 2, 0, 2, 0, 0, 0, 1});
    const std::string path = (dir / "pgc0.int").string();
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(WriteModelFileHeader(file, "PGC ", 1, 3, 0, nullptr), REC_SUCCESS);
    Bytes body;
    zoq::test::putBe(body, s, 2);
    zoq::test::putBe(body, n, 2);
    // Each entry holds its own position in the table, so a wrong stride shows up as a wrong value:
    // row r, column c holds r x n + c.
    for (uint32_t i = 0; i < uint32_t{s} * n; ++i) {
        zoq::test::putBe(body, i, 2);
    }
    std::fwrite(body.data(), 1, body.size(), file);
    std::fclose(file);
}

TEST(CharGivenProtOpenTest, ReadsTheSymbolSetAndTheTables) {
    zoq::test::TempDir dir;
    const std::string folder = dir.path().string();
    writeModels(dir, 3, 4);
    zoq::test::EngineFixture engine;
    engine.setModelFolder(folder.c_str());
    engine.setCodebooks({0});
    // The prototype count has to match the four columns of the table; the last part of the test
    // sets it to 0 to provoke an error.
    engine.settings().endClus[0] = 4;
    FrameModels model{};
    ASSERT_EQ(PrFrameGivCharOpen(&model, &engine.settings()), REC_SUCCESS);
    EXPECT_EQ(model.charCount, 2);
    EXPECT_EQ(model.modelCount, 3);
    EXPECT_EQ(model.codeToIndex[uint8_t{'b'}], 1);
    // 0xFFFF marks a code that the symbol set does not contain.
    EXPECT_EQ(model.codeToIndex[uint8_t{'c'}], 0xFFFF);
    EXPECT_EQ(model.modelToChar[2], 0);
    EXPECT_EQ(model.ppPrGaussGivChar[0][2][1], 9);  // row 2 starts at 2 x 4
    EXPECT_EQ(model.pgcProtCount[0], 4);
    EXPECT_EQ(PrFrameGivCharClose(&model, &engine.settings()), REC_SUCCESS);

    // The file's character count wins over the symbol set's.
    writeModels(dir, 2, 4);
    zoq::test::LogCapture log;
    ASSERT_EQ(PrFrameGivCharOpen(&model, &engine.settings()), REC_SUCCESS);
    EXPECT_TRUE(log.contains(
        "ReadPrGaussGivChar: NumSpell mismatch! Passed 3, Read from MMF - 2, Continuing w/ 2.\n"));
    EXPECT_EQ(model.modelCount, 2);
    EXPECT_EQ(PrFrameGivCharClose(&model, &engine.settings()), REC_SUCCESS);

    // Without prototypes the open stops with status 5. The null heap checked below shows that a
    // failed open keeps nothing, so no Close follows it.
    engine.settings().endClus[0] = 0;
    EXPECT_EQ(PrFrameGivCharOpen(&model, &engine.settings()), 5);
    EXPECT_TRUE(log.contains("No Prototypes Available for Codebook"));
    EXPECT_EQ(model.heap, nullptr);

    // The count is made valid again so that the missing table is the one reason left for the next
    // open to fail.
    engine.settings().endClus[0] = 4;
    std::remove((dir / "pgc0.int").c_str());
    EXPECT_EQ(PrFrameGivCharOpen(&model, &engine.settings()), REC_FILE_ERROR);
    EXPECT_TRUE(log.contains("Reading Prototype Info for Codebook"));
}

TEST(CharGivenProtTest, PrunesCandidatesAndMakesZeroedMixedRecords) {
    zoq::test::EngineFixture engine;
    engine.setCodebooks({0, 1});
    ASSERT_EQ(PrFrameGivCharNew(nullptr, &engine.instance()), REC_SUCCESS);
    // The stroke gets no window centres from the fixture; the counts and records are put into the
    // slot by hand below.
    engine.addStroke({0, 0}, {});

    // Two window centres; the second loses every candidate.
    std::vector<int32_t> probs0 = {-2999, -3000, 0, -5};
    std::vector<int32_t> probs1 = {-4000, -3000, 0, 0};
    // Candidates are looked up by prototype number: 1 scores -3000 and goes, 0 and 3 stay and
    // close the gap, leaving {0, 3}. Prototype 2 scores 0 but was not on the list and is not
    // added.
    std::vector<uint16_t> list0 = {1, 0, 3};
    std::vector<uint16_t> list1 = {0, 1};
    MixedFrameProb frames[2] = {{7, 4, probs0.data(), 1, 2, 3, 4},
                                {8, 4, probs1.data(), 5, 6, 7, 8}};
    uint16_t candCounts[2] = {3, 2};
    uint16_t* candLists[2] = {list0.data(), list1.data()};
    int32_t frameScores[2] = {};
    // Codebook 1 is switched on, but its entry stays null, so the stage also has to cope with a
    // codebook that has no candidate lists.
    std::array<StrokeScores, MAX_CODEBOOKS> scores{};
    scores[0] = StrokeScores{frames, candCounts, candLists, frameScores};
    uint16_t winCenCounts[1] = {2};
    WordSlot& slot = engine.slot();
    // The slot expects one row of MAX_CODEBOOKS entries per stroke. The array is a single such
    // row, hence a capacity of 1.
    slot.scores = reinterpret_cast<StrokeScores(*)[MAX_CODEBOOKS]>(&scores);
    slot.gaussCapacity = 1;
    slot.winCenCounts = winCenCounts;

    FrameModels model{};
    // Sets the length of each mixed record; it is independent of the four prototypes scored above.
    model.modelCount = 5;
    ASSERT_EQ(PrFrameGivCharOperate(&model, &engine.settings(), nullptr, &engine.instance()),
              REC_SUCCESS);
    EXPECT_EQ(candCounts[0], 2);
    EXPECT_EQ(list0[0], 0);  // -2999 kept
    EXPECT_EQ(list0[1], 3);  // -3000 dropped
    EXPECT_EQ(candCounts[1], 0);

    const MixedFrameProb* mixed = slot.mixedFrameProbs[0];
    ASSERT_NE(mixed, nullptr);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(mixed[j].probCount, 5);
        EXPECT_EQ(std::vector<int32_t>(mixed[j].pProbVec, mixed[j].pProbVec + 5),
                  std::vector<int32_t>(5, 0));
    }
    // Label, position and time come from the codebook 0 record of the same window centre, here {8,
    // ..., 5, 6, 7, 8}.
    EXPECT_EQ(mixed[1].labelNumber, 8);
    EXPECT_EQ(mixed[1].x, 5);
    EXPECT_EQ(mixed[1].strokeTime, 8);

    ASSERT_EQ(PrFrameGivCharDataClear(&engine.settings(), &engine.instance()), REC_SUCCESS);
    EXPECT_EQ(slot.mixedFrameProbs, nullptr);
    EXPECT_EQ(PrFrameGivCharFree(nullptr, &engine.settings(), nullptr, &engine.instance()),
              REC_SUCCESS);
}

TEST(TrainingStagesTest, BothRefuseWithTheirMessages) {
    zoq::test::TempDir dir;
    const std::string folder = dir.path().string();
    std::ofstream(dir / "params") << "set MIXCUTA = 0.01\nset MIXCUTB = 0.002\n";
    {
        // The enclosing block closes the stream, so the record is on disk before PrGaussGivCharNew
        // counts the vectors.
        std::ofstream vectors(dir / "proj0", std::ios::binary);
        const uint8_t record[] = {1, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
        vectors.write(reinterpret_cast<const char*>(record), sizeof record);
    }
    zoq::test::EngineFixture engine;
    engine.setModelFolder(folder.c_str());
    engine.settings().userFolder = const_cast<char*>(folder.c_str());
    engine.setCodebooks({0}, {2});
    engine.settings().endClus[0] = 3;

    zoq::test::LogCapture log;
    PrGaussGivCharState gauss{};
    ASSERT_EQ(PrGaussGivCharOpen(&gauss, &engine.settings(), 4), REC_SUCCESS);
    EXPECT_EQ(gauss.active, 1);
    EXPECT_EQ(gauss.offset, 16u);
    EXPECT_EQ(gauss.mixCutA, -512);  // trunc(log10 0.01) x 256
    EXPECT_EQ(gauss.mixCutB, -512);  // trunc(-2.69) x 256
    // The refusal comes after the file was read, as the vector count of 1 shows; Terminate still
    // has to succeed afterwards.
    EXPECT_EQ(PrGaussGivCharNew(&gauss, &engine.settings()), 1);
    EXPECT_EQ(gauss.vectorCount, 1u);
    EXPECT_TRUE(
        log.contains("It is unlikely that this code can work - PRGIVCHFILE ha no extention"));
    EXPECT_EQ(PrGaussGivCharTerminate(&gauss), REC_SUCCESS);

    UpdateCountsState counts{};
    ASSERT_EQ(UpdateCountsOpen(&counts, &engine.settings()), REC_SUCCESS);
    EXPECT_EQ(counts.bufferSize, 512u);
    EXPECT_EQ(counts.mixCutA, -512);
    // Here the product is truncated, not the logarithm: -2.699 x 256 = -690.9 becomes -690, where
    // the other stage got -512. Cut A agrees in both because log10 0.01 is exactly -2.
    EXPECT_EQ(counts.mixCutB, -690);  // trunc(log10 0.002 x 256)
    ASSERT_EQ(UpdateCountsNew(&counts, &engine.settings()), REC_SUCCESS);
    EXPECT_EQ(UpdateCountsOperate(&counts, &engine.settings()), 1);
    EXPECT_TRUE(log.contains("This code looks broken - Do we use it any more?"));
    EXPECT_EQ(UpdateCountsTerminate(&counts), REC_SUCCESS);

    std::remove((dir / "proj0").c_str());
    PrGaussGivCharState missing{};
    // Without the vector file the status is a file error and not the refusal's 1, and Terminate
    // has to accept a state whose New failed.
    EXPECT_EQ(PrGaussGivCharNew(&missing, &engine.settings()), REC_FILE_ERROR);
    EXPECT_EQ(PrGaussGivCharTerminate(&missing), REC_SUCCESS);
    // Zero has no logarithm, so the cut becomes the lowest integer.
    EXPECT_EQ(MixCutScore(0, true), INT32_MIN);
}

}  // namespace
