#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/modeltool/Evaluation.h"
#include "recognition/modeltool/PageEvaluation.h"
#include "recognition/modeltool/ZinniaReference.h"
#include "recognition/modeltool/tests/PackagedData.h"

using namespace zoq::modeltool;

namespace {

// Ink whose strokes carry the given characters' indices, one point each.
Ink inkOf(const std::string& text, const std::vector<std::vector<uint32_t>>& strokes) {
    Ink ink;
    ink.text = text;
    int32_t x = 0;
    for (const auto& indices : strokes) {
        InkStroke stroke;
        for (const uint32_t i : indices) {
            stroke.points.push_back({x += 10, 100, i});
        }
        ink.strokes.push_back(std::move(stroke));
    }
    return ink;
}

TEST(ClusteringScore, CountsExactWordsAndStrokesOnTheirLine) {
    // "ab cd\nef": words 0 and 1 on line 0, word 2 on line 1; one stroke
    // per character.
    const Ink page = inkOf("ab cd\nef", {{0}, {1}, {3}, {4}, {6}, {7}});
    struct Case {
        const char* what;
        PageParts parts;
        std::size_t found, right, onLine;
    };
    const std::vector<Case> cases = {
        {"all right", {{0, 0, 1, 1, 2, 2}, {0, 0, 0, 0, 1, 1}}, 3, 3, 6},
        {"two words merged", {{0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1}}, 2, 1, 6},
        {"a word split", {{0, 1, 2, 2, 3, 3}, {0, 0, 0, 0, 1, 1}}, 4, 2, 6},
        {"last line joined to the first", {{0, 0, 1, 1, 2, 2}, {0, 0, 0, 0, 0, 0}}, 3, 3, 4},
        {"a stroke left out", {{0, 0, 1, -1, 2, 2}, {0, 0, 0, -1, 1, 1}}, 3, 2, 5},
    };
    for (const Case& c : cases) {
        ClusteringFigures f;
        scorePage(page, c.parts, &f);
        EXPECT_EQ(f.trueWords, 3u) << c.what;
        EXPECT_EQ(f.foundWords, c.found) << c.what;
        EXPECT_EQ(f.rightWords, c.right) << c.what;
        EXPECT_EQ(f.strokesOnTheirLine, c.onLine) << c.what;
        EXPECT_EQ(f.strokes, 6u) << c.what;
    }
    ClusteringFigures f;
    scorePage(page, cases[1].parts, &f);
    EXPECT_DOUBLE_EQ(f.precision(), 0.5);
    EXPECT_DOUBLE_EQ(f.recall(), 1.0 / 3.0);
    EXPECT_NEAR(f.f1(), 0.4, 1e-12);
}

TEST(ClusteringScore, AWidelySpacedPageComesBackInItsLinesAndWords) {
    if (!test::haveFonts()) {
        GTEST_SKIP();
    }
    std::string error;
    const auto font = HersheyFont::read(test::FONT_DIR / "futural.jhf", &error);
    ASSERT_TRUE(font) << error;
    WriterStyle style;
    style.speedVariation = 0.0;
    PageLayout layout;
    layout.wordGap = 2.0;
    layout.wordGapVariation = 0.0;
    layout.indent = 0.0;
    Random random(3);
    const auto page = renderPage({{"Call", "home"}, {"buy", "milk", "today"}, {"at", "12:30"}},
                                 *font, style, layout, random);
    ASSERT_TRUE(page);
    PageParts parts;
    ASSERT_TRUE(clusterPage(*page, "/nonexistent-model", &parts, &error)) << error;
    ClusteringFigures f;
    scorePage(*page, parts, &f);
    EXPECT_EQ(f.trueWords, 7u);
    EXPECT_EQ(f.strokesOnTheirLine, f.strokes);
    EXPECT_GE(f.rightWords, 6u);
}

TEST(ZinniaReference, CutsCharactersAtTheirBoundariesAcrossJoinedStrokes) {
    // A joined stroke over "a" and "b", then a separate dot for "b", and a
    // stroke of "d" after a blank.
    const Ink ink = inkOf("ab d", {{0, 0, 1, 1}, {1}, {3, 3}});
    const std::vector<CutCharacter> cut = cutCharacters(ink);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].text, 'a');
    EXPECT_EQ(cut[0].strokes.size(), 1u);
    EXPECT_EQ(cut[1].text, 'b');
    ASSERT_EQ(cut[1].strokes.size(), 2u);
    EXPECT_EQ(cut[1].strokes[0].size(), 2u);
    EXPECT_EQ(cut[1].strokes[1].size(), 1u);
    EXPECT_EQ(cut[2].text, 'd');
}

TEST(ZinniaReference, LexiconLookupPicksTheBestScoringWordOfTheLengthAndFillsDigits) {
    const Lexicon lexicon({"cat", "cot", "dog", "ca", "__:__", "_:__"});
    const auto guess = [](const std::vector<std::pair<char, double>>& list) {
        CharacterGuesses g;
        for (const auto& [c, s] : list) {
            g.push_back({c, s});
        }
        return g;
    };
    // 'o' read as 'a' a little more likely: "cat" wins, "cot" is second.
    const std::vector<CharacterGuesses> word = {
        guess({{'c', 2.0}, {'e', 1.0}}), guess({{'a', 1.5}, {'o', 1.4}}), guess({{'t', 2.0}})};
    const auto answers = lexicon.decode(word, 5);
    ASSERT_GE(answers.size(), 2u);
    EXPECT_EQ(answers[0], "cat");
    EXPECT_EQ(answers[1], "cot");
    EXPECT_EQ(bestCharacters(word), "cat");
    // A time: the pattern takes each position's best digit.
    const std::vector<CharacterGuesses> time = {
        guess({{'7', 1.0}, {'1', 0.9}}), guess({{'2', 1.0}}), guess({{':', 1.0}, {'.', 0.5}}),
        guess({{'O', 1.2}, {'3', 1.0}}), guess({{'0', 1.0}})};
    const auto read = lexicon.decode(time, 1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], "72:30");
    EXPECT_TRUE(lexicon.decode({}, 3).empty());
    EXPECT_TRUE(lexicon.decode(std::vector<CharacterGuesses>(9), 3).empty());
}

TEST(TrivialReader, GuessesTheCommonestWordsOfTheTrueLength) {
    const std::vector<TieredWord> dictionary = {
        {"bee", WordTier::Standard}, {"cat", WordTier::Common}, {"cot", WordTier::Common},
        {"dog", WordTier::Common},   {"elk", WordTier::Common}, {"fox", WordTier::Common},
        {"gnu", WordTier::Common},   {"ox", WordTier::Common}};
    // "cat" leads its length; "fox" is fifth; "gnu" sixth and "bee", a
    // standard word, after every common one; nothing has five letters.
    const std::vector<TestSet> sets = {
        {"words", {{"cat"}, {"fox"}, {"gnu"}, {"bee"}, {"ox"}, {"horse"}}}};
    const std::vector<SetFigures> figures = trivialFigures(dictionary, sets);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].words, 6u);
    EXPECT_EQ(figures[0].top1, 2u);  // cat, ox
    EXPECT_EQ(figures[0].top5, 3u);  // and fox
    EXPECT_EQ(figures[0].unidentified, 1u);
}

}  // namespace
