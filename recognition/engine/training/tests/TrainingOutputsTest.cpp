/*
 * Checks the helpers that read and write training files, each on small inputs made by hand so that
 * the expected numbers can be worked out on paper. The symbol set and the sample cards are written
 * to temporary folders and read back through the engine's calls. The lexeme dump goes the other
 * way: the test fills the engine's tables in memory and compares the file written from them byte
 * for byte.
 */
#include "recognition/engine/training/TrainingOutputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/testsupport/EngineFixture.h"

namespace {

TEST(CalcRatioTest, Values) {
    EXPECT_EQ(CalcRatio(3, 4), -56.0);
    EXPECT_EQ(CalcRatio(0, 0), 0.0);
    // A zero second argument must still give a finite number, here and for the pair of zeros
    // above.
    EXPECT_EQ(CalcRatio(5, 0), 200.0);
}

TEST(PossibleCharactersTest, PositionsOfTheSecondFolderSymbolSet) {
    zoq::test::TempDir first;
    zoq::test::TempDir second;
    // The length is passed because the data starts with a zero byte, at which a plain string write
    // would stop. Six bytes precede the three symbols.
    std::ofstream(second / "words.mmf", std::ios::binary).write("\0\0\0\1\0\3xa!", 9);
    MemDirectory heaps{};
    ASSERT_EQ(MemCreateHeapIdDir(&heaps), REC_SUCCESS);
    char* symbols = nullptr;
    uint16_t count = 0;
    uint16_t table[CM_TABLE_SIZE];
    ASSERT_EQ(CMGetPossibleCharacters(&heaps, first.path().c_str(), second.path().c_str(), &symbols,
                                      &count, table),
              REC_SUCCESS);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(table[0], 256);
    // A character's position sits at 1 plus its code, because entry 0 is taken. 'x' is the first
    // symbol in the file, so table[121] is 0.
    EXPECT_EQ(table[1 + 'x'], 0);
    EXPECT_EQ(table[1 + 'a'], 1);
    EXPECT_EQ(table[1 + '!'], 2);
    EXPECT_EQ(table[1 + 'b'], CM_NO_POSITION);
    EXPECT_EQ(CMGetPossibleCharacters(&heaps, first.path().c_str(), "", &symbols, &count, table),
              REC_FILE_ERROR);
    MemDestroyHeapIdDir(&heaps);
}

TEST(RCardStatsTest, CountsWordsCharactersAndTheRatio) {
    zoq::test::TempDir dir;
    std::ofstream(dir / "cards") << "* a comment\n"
                                    "=R 2 0 0 0 0\n=T 3 a b\n=S 1\n 1 1\n=S 1\n 2 2\n"
                                    "* between\n* records\n"
                                    "=R 2 0 0 0 0\n=T 3 abc\n=S 1\n 1 1\n=S 1\n 2 2\n"
                                    "=R 1 0 0 0 0\n=T 2 de\n=S 1\n 1 1\n";
    uint32_t words = 0;
    uint32_t characters = 0;
    double ratio = 0;
    ASSERT_EQ(GetRCardStats(dir.path().c_str(), "cards", &words, &characters, &ratio), REC_SUCCESS);
    // "a b" counts as two words, "abc" and "de" as one each.
    EXPECT_EQ(words, 4u);
    // The space is left out: 2 + 3 + 2.
    EXPECT_EQ(characters, 7u);
    EXPECT_DOUBLE_EQ(ratio, 5.0 / 3);  // "abc" and "de": 5 characters over 3 strokes

    std::ofstream(dir / "empty") << "* nothing\n";
    // A file without records is answered just like a missing one.
    EXPECT_EQ(GetRCardStats(dir.path().c_str(), "empty", &words, &characters, &ratio),
              RCARD_STATS_NONE);
    EXPECT_EQ(GetRCardStats(dir.path().c_str(), "missing", &words, &characters, &ratio),
              RCARD_STATS_NONE);
}

TEST(LexemeDumpTest, WritesTheBestLexemeAndTheProjectedValues) {
    zoq::test::TempDir dir;
    const std::string folder = dir.path().string();
    zoq::test::EngineFixture engine;
    CVOpenStruct& settings = engine.settings();
    settings.userFolder = const_cast<char*>(folder.c_str());
    FrameModels& models = settings.charModel;
    // 0xFFFF marks a character outside the symbol set. Only 'q' gets an index below, so the 'x' of
    // the label "qx" stays unknown.
    std::fill(std::begin(models.codeToIndex), std::end(models.codeToIndex), uint16_t{0xFFFF});
    models.charCount = 1;
    models.codeToIndex[static_cast<unsigned char>('q')] = 0;
    uint16_t variants[1] = {2};
    uint16_t list[2] = {0, 1};
    uint16_t* lists[1] = {list};
    models.variantCounts = variants;
    models.variantLists = lists;
    std::snprintf(engine.instance().label, 8, "qx");

    // One stroke of two centres: lexeme 1 scores better on average.
    int32_t probs0[2] = {-10, -5};
    // Lexeme 0 averages -10 and lexeme 1 averages (-5 - 12) / 2 = -8.5. Lexeme 0 wins at the
    // second centre alone, so the choice has to be made over the whole stroke.
    int32_t probs1[2] = {-10, -12};
    MixedFrameProb mixed[2] = {{0, 2, probs0, 0, 0, 0, 0}, {0, 2, probs1, 0, 0, 0, 0}};
    MixedFrameProb* mixedPerStroke[1] = {mixed};
    int32_t vec0[2] = {1, -1};
    int32_t vec1[2] = {0x10000, 7};
    ProjectRecord projected[2] = {{0, 2, -1, vec0, 0, 0, 0, 0}, {0, 2, -1, vec1, 0, 0, 0, 0}};
    ProjectRecord* perCodebook[1][MAX_CODEBOOKS] = {{projected}};
    uint16_t centres[1] = {2};
    WordSlot& slot = engine.slot();
    slot.strokeInfo.newestStroke = 0;
    slot.winCenCounts = centres;
    slot.mixedFrameProbs = mixedPerStroke;
    slot.projects = perCodebook;

    ASSERT_EQ(LexIdMarrinClose(nullptr, &settings, nullptr, &engine.instance()), REC_SUCCESS);
    std::ifstream in(dir / "project0", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // Two records of 14 bytes, one for each centre. Each ends in its projected values as 32-bit
    // words, low byte first: 1 and -1, then 0x10000 and 7. The length is given because the text
    // holds zero bytes.
    const std::string expected(
        "\1\0\2\0\0\0\1\0\0\0\xff\xff\xff\xff"
        "\1\0\2\0\0\0\0\0\1\0\7\0\0\0",
        28);
    EXPECT_EQ(bytes, expected);

    // A label character outside the symbol set writes nothing more.
    std::snprintf(engine.instance().label, 8, "zz");
    ASSERT_EQ(LexIdMarrinClose(nullptr, &settings, nullptr, &engine.instance()), REC_SUCCESS);
    EXPECT_EQ(std::filesystem::file_size(dir / "project0"), 28u);
}

}  // namespace
