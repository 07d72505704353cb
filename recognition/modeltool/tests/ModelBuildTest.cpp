#include "recognition/modeltool/ModelBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/scoring/GaussScore.h"
#include "recognition/modeltool/EngineSession.h"
#include "recognition/modeltool/Estimation.h"
#include "recognition/modeltool/Evaluation.h"
#include "recognition/modeltool/GapModelTrainer.h"
#include "recognition/modeltool/ModelStamp.h"
#include "recognition/modeltool/ModelWriter.h"
#include "recognition/modeltool/Notice.h"
#include "recognition/modeltool/tests/PackagedData.h"

using namespace zoq::modeltool;

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file below `folder` by its relative name, with its bytes.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            out[std::filesystem::relative(entry.path(), folder).string()] = readAll(entry.path());
        }
    }
    return out;
}

Recipe tinyRecipe() {
    std::string error;
    auto recipe = Recipe::read(std::filesystem::path(MODELTOOL_RECIPES) / "tiny.recipe", &error);
    EXPECT_TRUE(recipe) << error;
    return recipe ? *recipe : Recipe{};
}

bool haveData() {
    return test::haveFonts() && test::haveWordLists();
}

// One tiny model for the whole suite: building it takes seconds.
class TinyModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!haveData()) {
            return;
        }
        folder_ = new zoq::test::TempDir;
        setBuildThreads(2);
        std::string error;
        built_ = buildModel(
            tinyRecipe(), DataPaths{}, folder_->path() / "tiny", [](std::string_view) {}, &error);
        EXPECT_TRUE(built_) << error;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        if (!haveData()) {
            GTEST_SKIP() << "the stroke fonts and word lists are not installed";
        }
        ASSERT_TRUE(built_);
    }
    static std::filesystem::path model() { return folder_->path() / "tiny"; }

    static inline zoq::test::TempDir* folder_ = nullptr;
    static inline bool built_ = false;
};

TEST_F(TinyModel, HoldsEveryFileTheRecognizerOpens) {
    for (const char* name : {"params",          "words.mmf",  "algrph.mmf", "lxlen.int",
                             "basf.mmf",        "eig0.int",   "mns0.int",   "cov0.int",
                             "tree0.int",       "pgc0.int",   "fen0.int",   "dict/vqwrdn.mmf",
                             "dict/vqwrdt.mmf", "NOTICE",     "ss593c.s2p", "ss593c.lam",
                             "ss593c.lmc",      "ss593c.lmg", "ss593c.tmc", "ngramx86.lut",
                             "gap.probs",       "STAMP"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(model() / name)) << name;
    }
    // The converter's text inputs do not stay behind.
    for (const char* name : {"words", "algrph", "lxlen", "basf"}) {
        EXPECT_FALSE(std::filesystem::exists(model() / name)) << name;
    }
}

TEST_F(TinyModel, BuildsToTheSameBytesWithTheSameSeedAndToOtherBytesWithAnother) {
    zoq::test::TempDir other;
    std::string error;
    // The fixture's build ran on two threads; this one on one.
    setBuildThreads(1);
    ASSERT_TRUE(buildModel(
        tinyRecipe(), DataPaths{}, other / "again", [](std::string_view) {}, &error))
        << error;
    setBuildThreads(2);
    const auto first = folderContents(model());
    EXPECT_EQ(folderContents(other / "again"), first);

    Recipe reseeded = tinyRecipe();
    reseeded.seed += 1;
    ASSERT_TRUE(buildModel(
        reseeded, DataPaths{}, other / "reseeded", [](std::string_view) {}, &error))
        << error;
    const auto second = folderContents(other / "reseeded");
    for (const char* name : {"eig0.int", "mns0.int", "cov0.int", "pgc0.int", "fen0.int"}) {
        EXPECT_NE(second.at(name), first.at(name)) << name;
    }
}

TEST_F(TinyModel, ViterbiPassesMoveOnlyTheStatesPrototypeListsAndTransitions) {
    zoq::test::TempDir other;
    Recipe realigned = tinyRecipe();
    realigned.viterbiPasses = 2;
    std::string error;
    ASSERT_TRUE(buildModel(
        realigned, DataPaths{}, other / "realigned", [](std::string_view) {}, &error))
        << error;
    const auto first = folderContents(model());
    const auto second = folderContents(other / "realigned");
    EXPECT_NE(second.at("fen0.int"), first.at("fen0.int"));
    for (const char* name : {"eig0.int", "mns0.int", "cov0.int", "pgc0.int", "lxlen.int"}) {
        EXPECT_EQ(second.at(name), first.at(name)) << name;
    }
    EngineSession session(other / "realigned");
    EXPECT_EQ(session.status(), 0);
}

// A pen stroke along a wave from x0 to x1 (thousandths of an inch),
// `count` points, each drawn by the character at `charIndex`.
InkStroke waveStroke(int32_t x0, int32_t x1, int count, uint32_t charIndex) {
    InkStroke stroke;
    for (int i = 0; i < count; ++i) {
        const double x = x0 + (x1 - x0) * double(i) / double(count - 1);
        stroke.points.push_back(
            InkPoint{static_cast<int32_t>(std::lround(x)),
                     static_cast<int32_t>(std::lround(300 + 100 * std::sin(x / 30))), charIndex});
    }
    return stroke;
}

// One stroke drawn through the points of `first`, then of `more`.
InkStroke throughBoth(InkStroke first, const InkStroke& more) {
    first.points.insert(first.points.end(), more.points.begin(), more.points.end());
    return first;
}

TEST_F(TinyModel, FramesCarryTheCharacterThatDrewTheirPartOfTheStroke) {
    // Strokes that start where the last one ended and go the same way are
    // joined into one before their frames are made; each part of the joined
    // stroke keeps the label of the character that drew it, where along the
    // path it drew.
    struct Case {
        const char* what;
        Ink ink;
        std::vector<double> shares;  // of the path, per character
    };
    std::vector<Case> cases(4);
    cases[0].what = "two characters, a stroke each";
    cases[0].ink = Ink{"ab", {waveStroke(0, 400, 80, 0), waveStroke(410, 810, 80, 1)}};
    cases[0].shares = {0.5, 0.5};
    cases[1].what = "a stroke of two characters, a third joined to it";
    cases[1].ink = Ink{"abc",
                       {throughBoth(waveStroke(0, 200, 40, 0), waveStroke(205, 400, 40, 1)),
                        waveStroke(410, 810, 80, 2)}};
    cases[1].shares = {0.25, 0.25, 0.5};
    cases[2].what = "three characters, a stroke each";
    cases[2].ink =
        Ink{"abc",
            {waveStroke(0, 260, 52, 0), waveStroke(270, 530, 52, 1), waveStroke(540, 800, 52, 2)}};
    cases[2].shares = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    // A pen slowing through the first letter crowds its points there; the
    // frames follow the path, not the count of points.
    cases[3].what = "one stroke, its points crowded in the first character";
    cases[3].ink =
        Ink{"ab", {throughBoth(waveStroke(0, 400, 160, 0), waveStroke(405, 800, 20, 1))}};
    cases[3].shares = {0.5, 0.5};

    EngineSession session(model());
    ASSERT_EQ(session.status(), 0);
    for (const Case& c : cases) {
        WordFrames frames;
        ASSERT_TRUE(session.frames(c.ink, &frames)) << c.what;
        ASSERT_GE(frames.frameCount(), 8U) << c.what;
        EXPECT_TRUE(std::is_sorted(frames.charIndex.begin(), frames.charIndex.end())) << c.what;
        for (std::size_t ch = 0; ch < c.shares.size(); ++ch) {
            const auto count = std::count(frames.charIndex.begin(), frames.charIndex.end(), ch);
            EXPECT_NEAR(double(count) / double(frames.frameCount()), c.shares[ch], 0.12)
                << c.what << ", character " << ch;
        }
    }
}

TEST_F(TinyModel, RecognisesGeneratedWordsWithRankedAnswers) {
    std::vector<SetFigures> figures;
    std::string error;
    ASSERT_TRUE(evaluateModel(tinyRecipe(), DataPaths{}, model(), 20, &figures, &error)) << error;
    ASSERT_FALSE(figures.empty());
    const SetFigures& words = figures.front();
    EXPECT_EQ(words.words, 20U);
    EXPECT_EQ(words.unidentified, 0U);
    // Far above chance over a dictionary of a hundred thousand words, far
    // enough below what the tiny model reaches not to be brittle.
    EXPECT_GE(words.top1Rate(), 0.5) << figuresTable(figures);
    EXPECT_GE(words.top5, words.top1);
}

TEST_F(TinyModel, DictionaryImagesHoldTheWordListAndTheDigitPatterns) {
    WDDictionary* d = nullptr;
    ASSERT_EQ(WDReadDictionary((model() / "dict").c_str(), &d, 0, nullptr, nullptr), 0);
    ASSERT_NE(d, nullptr);
    // A word no training font draws is still in the dictionary.
    for (const char* word : {"house", "Ångström", "12/05/2024", "10:30", "(12)"}) {
        std::string latin1;
        EXPECT_TRUE(utf8ToLatin1(word).has_value());
        latin1 = utf8ToLatin1(word).value_or("");
        EXPECT_NE(WDGetWordDictionary(d, latin1.c_str(), nullptr, nullptr, nullptr), WD_NOT_FOUND)
            << word;
    }
    EXPECT_EQ(WDGetWordDictionary(d, "qqqzzz", nullptr, nullptr, nullptr), WD_NOT_FOUND);
    WDDestroyDictionary(d);
}

// The images list, word for word, the packaged list less the words Latin-1
// cannot hold, and the digit patterns.
TEST_F(TinyModel, DictionaryImagesPrintBackTheWholeWordList) {
    std::set<std::string> expected;
    std::ifstream list(test::DICT_DIR / "american-english");
    for (std::string line; std::getline(list, line);) {
        if (const auto latin1 = utf8ToLatin1(line); latin1 && !latin1->empty()) {
            expected.insert(*latin1);
        }
    }
    for (const std::string& pattern : digitPatterns()) {
        expected.insert(pattern);
    }
    ASSERT_GT(expected.size(), 100000U);
    WDDictionary* d = nullptr;
    ASSERT_EQ(WDReadDictionary((model() / "dict").c_str(), &d, 0, nullptr, nullptr), 0);
    ASSERT_NE(d, nullptr);
    zoq::test::TempDir temp;
    const std::filesystem::path printed = temp.path() / "words";
    FILE* out = std::fopen(printed.c_str(), "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(WDPrintDictionary(d, out), 0);
    std::fclose(out);
    WDDestroyDictionary(d);
    std::multiset<std::string> read;
    std::ifstream in(printed);
    for (std::string line; std::getline(in, line);) {
        read.insert(line);
    }
    EXPECT_EQ(read.size(), expected.size());  // and no word twice
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.begin(), read.end()));
}

namespace {

int32_t leftEdge(const Ink& ink) {
    int32_t left = INT32_MAX;
    for (const InkStroke& s : ink.strokes) {
        for (const InkPoint& p : s.points) {
            left = std::min(left, p.x);
        }
    }
    return left;
}

}  // namespace

TEST(TestSets, HabitSetsShareTheNeatWritersAndHeldOutDesignsOnlyTheTestFonts) {
    if (!haveData()) {
        GTEST_SKIP();
    }
    Recipe recipe = tinyRecipe();
    recipe.testFonts = {"timesi-single"};
    BuildInputs inputs;
    std::string error;
    ASSERT_TRUE(loadInputs(recipe, DataPaths{}, &inputs, &error)) << error;
    const std::size_t trained = inputs.fonts.size();
    addThickenedFonts(DataPaths{}, &inputs);
    ASSERT_TRUE(addTestFonts(recipe, DataPaths{}, &inputs, &error)) << error;
    const std::vector<TestSet> sets = testSets(recipe, inputs, 10);
    const auto named = [&sets](std::string_view name) {
        return std::find_if(sets.begin(), sets.end(),
                            [name](const TestSet& s) { return s.name == name; });
    };
    const auto neat = named(NEAT_SET);
    ASSERT_NE(neat, sets.end());
    const std::vector<std::optional<Ink>> neatInk = testInks(recipe, inputs, *neat);
    for (const HabitProbe& probe : habitProbes()) {
        const auto set = named(std::string(HABIT_SET_PREFIX) + std::string(probe.name));
        ASSERT_NE(set, sets.end()) << probe.name;
        ASSERT_EQ(set->items.size(), neat->items.size());
        const std::vector<std::optional<Ink>> ink = testInks(recipe, inputs, *set);
        for (std::size_t i = 0; i < set->items.size(); ++i) {
            EXPECT_EQ(set->items[i].text, neat->items[i].text);
            EXPECT_EQ(set->items[i].font, neat->items[i].font);
            EXPECT_LT(set->items[i].font, trained);
            EXPECT_EQ(writerName(set->items[i]), probe.name);
            ASSERT_TRUE(ink[i] && neatInk[i]);
            // The same writer: the ink's left edge is where the neat ink's is.
            EXPECT_NEAR(leftEdge(*ink[i]), leftEdge(*neatInk[i]), 40) << probe.name << " " << i;
        }
    }
    for (const char* name : {"held-out designs, neat", "held-out designs, writer habits",
                             "held-out designs, numbers and dates, writer habits"}) {
        const auto set = named(name);
        ASSERT_NE(set, sets.end()) << name;
        EXPECT_EQ(set->items.size(), 10U);
        for (const TestItem& item : set->items) {
            EXPECT_EQ(inputs.fontNames[item.font], "timesi-single") << name;
        }
    }
}

// The phrase set holds labels of several words in the training designs:
// phrases, numbers with a unit, dates with a time.
TEST(TestSets, ThePhraseSetHoldsSeveralWords) {
    if (!haveData()) {
        GTEST_SKIP();
    }
    const Recipe recipe = tinyRecipe();
    BuildInputs inputs;
    std::string error;
    ASSERT_TRUE(loadInputs(recipe, DataPaths{}, &inputs, &error)) << error;
    const std::vector<TestSet> sets = testSets(recipe, inputs, 10);
    const auto phrases = std::find_if(sets.begin(), sets.end(),
                                      [](const TestSet& s) { return s.name == PHRASE_SET; });
    ASSERT_NE(phrases, sets.end());
    ASSERT_EQ(phrases->items.size(), 10U);
    std::size_t numbers = 0;
    std::size_t dates = 0;
    for (const TestItem& item : phrases->items) {
        EXPECT_NE(item.text.find(' '), std::string::npos) << item.text;
        EXPECT_LT(item.font, inputs.fonts.size());
        numbers += std::isdigit(static_cast<unsigned char>(item.text[0])) != 0 ? 1 : 0;
        dates +=
            item.text.find('/') != std::string::npos && item.text.find(':') != std::string::npos
                ? 1
                : 0;
    }
    EXPECT_EQ(numbers, 4U);  // two numbers with a unit, two dates with a time
    EXPECT_EQ(dates, 2U);
}

TEST_F(TinyModel, TheClusteringReadsBackTheLearnedGapThreshold) {
    const auto x = readGapThreshold(model());
    ASSERT_TRUE(x);
    // Inside the model's 200 bins, and learned rather than a table's edge.
    EXPECT_GT(*x, 1);
    EXPECT_LT(*x, 199);
}

TEST_F(TinyModel, StampNamesTheFormatRecipeSeedAndPackages) {
    const std::string stamp = readAll(model() / "STAMP");
    EXPECT_EQ(stamp, modelStamp(tinyRecipe(), DataPaths{}));
    EXPECT_EQ(stamp.rfind("model-format " + std::to_string(MODEL_FORMAT_VERSION) + "\n", 0), 0U);
    EXPECT_NE(stamp.find("\nseed 1\n"), std::string::npos);
    EXPECT_NE(stamp.find("\npackage wamerican "), std::string::npos);
    // Another seed or recipe value is another stamp; the recipe file's
    // comments are not part of it.
    Recipe other = tinyRecipe();
    other.seed = 2;
    EXPECT_NE(modelStamp(other, DataPaths{}), stamp);
    other = tinyRecipe();
    other.endClusters += 1;
    EXPECT_NE(modelStamp(other, DataPaths{}), stamp);
    other = tinyRecipe();
    other.fontWeights.assign(other.fonts.size(), 1);
    EXPECT_EQ(modelStamp(other, DataPaths{}), stamp);
    other.fontWeights[0] = 2;
    EXPECT_NE(modelStamp(other, DataPaths{}), stamp);
    const auto weighted = Recipe::parse(canonicalRecipe(other), nullptr);
    ASSERT_TRUE(weighted);
    EXPECT_EQ(weighted->fontWeights, other.fontWeights);
    other = tinyRecipe();
    other.tokens = 700;
    EXPECT_NE(modelStamp(other, DataPaths{}), stamp);
    const auto tokened = Recipe::parse(canonicalRecipe(other), nullptr);
    ASSERT_TRUE(tokened);
    EXPECT_EQ(tokened->tokens, 700U);
    const auto reparsed =
        Recipe::parse("# another comment\n" + canonicalRecipe(tinyRecipe()), nullptr);
    ASSERT_TRUE(reparsed);
    EXPECT_EQ(modelStamp(*reparsed, DataPaths{}), stamp);
}

TEST_F(TinyModel, NoticeHoldsTheLicenceTextsVerbatim) {
    const std::string notice = readAll(model() / "NOTICE");
    const std::string fonts = readAll("/usr/share/doc/hershey-fonts-data/copyright");
    const auto paragraph = licenseParagraph(fonts, "hershey-license");
    ASSERT_TRUE(paragraph);
    EXPECT_NE(paragraph->find("1. The following acknowledgements"), std::string::npos);
    EXPECT_NE(paragraph->find("*EXCEPT*"), std::string::npos);  // item 2 too
    EXPECT_NE(notice.find(*paragraph), std::string::npos);
    EXPECT_NE(notice.find(readAll("/usr/share/doc/wamerican/copyright")), std::string::npos);
    EXPECT_NE(notice.find("Seed: 1\n"), std::string::npos);
    EXPECT_NE(notice.find("wamerican "), std::string::npos);
}

TEST(LicenseParagraph, EndsAtTheBlankLineAndNeedsTheWholeName) {
    const std::string text =
        "Files: *\nLicense: other\n\nLicense: hershey-license-2\n x\n\n"
        "License: hershey-license\n line one\n line two\n\nLicense: GPL-2+\n";
    EXPECT_EQ(licenseParagraph(text, "hershey-license"),
              "License: hershey-license\n line one\n line two\n");
    EXPECT_FALSE(licenseParagraph(text, "missing"));
}

// The engine's integer distance against the double log density it stands
// for. Per dimension, t = |x - c| w / 2^14 is off by at most 1/2 from its
// rounding plus |x - c| / 2^15 from the weight's; its square then by
// 2 |t| dt + dt^2, shifted by 4 with up to 1 more; the sum is halved and
// divided by 9 with truncation (1 more each) and the bias rounds by 1/2.
TEST(Quantisation, GaussianScoresAgreeWithTheDoubleDensitiesWithinTheRoundingBound) {
    Random random(11);
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t dim = 12;
        DiagonalGaussian g;
        std::vector<int32_t> centre, weights, x;
        double bound = 0.0;
        for (std::size_t j = 0; j < dim; ++j) {
            g.mean.push_back(std::round(random.uniform(-300, 300)));
            g.deviation.push_back(random.uniform(5, 150));
            centre.push_back(static_cast<int32_t>(g.mean[j]));
            weights.push_back(quantise::gaussWeight(g.deviation[j]));
            x.push_back(
                static_cast<int32_t>(std::lround(random.normal(g.mean[j], 2 * g.deviation[j]))));
        }
        std::vector<double> xd(x.begin(), x.end());
        for (std::size_t j = 0; j < dim; ++j) {
            const double difference = std::fabs(xd[j] - g.mean[j]);
            const double t = difference * weights[j] / 16384.0;
            const double dt = 0.5 + difference / 32768.0;
            bound += ((2 * t * dt + dt * dt) / 16.0 + 1.0) / 18.0;
        }
        bound += 2.0 + 0.5 / 18.0;
        const double normaliser = [&] {
            double s = 0.0;
            for (const double d : g.deviation) {
                s += std::log(d);
            }
            return s;
        }();
        const int32_t bias = static_cast<int32_t>(std::lround(quantise::gaussBias(normaliser)));
        const int32_t distance = GaussDistance(x.data(), centre.data(), weights.data(), bias,
                                               static_cast<uint16_t>(dim));
        // The engine's score relative to a perfect match (distance 0).
        const double engine = -double(distance) / 18.0;
        const double expected = quantise::log10Units(g.logDensity(xd.data()));
        EXPECT_NEAR(engine, expected, bound) << "trial " << trial;
    }
}

}  // namespace

namespace {

SetFigures measured(const char* name, std::size_t top1, std::size_t characterErrors) {
    SetFigures f;
    f.name = name;
    f.words = 100;
    f.top1 = top1;
    f.characters = 1000;
    f.characterErrors = characterErrors;
    return f;
}

TEST(Baseline, FailsASetBehindByMoreThanFivePointsOrAQuarterWhicheverIsSmaller) {
    const auto baseline =
        parseBaseline("# comment\nwords\t80.0\t4.0\nrare\t8.0\t40.0\nnone\t0.0\t0.0\n", nullptr);
    ASSERT_TRUE(baseline);
    struct Case {
        std::size_t wordsTop1, wordsErrors, rareTop1, rareErrors, noneErrors;
        std::size_t behind;
    };
    const Case cases[] = {
        {75, 50, 6, 450, 0, 0},  // 5 points, a quarter of 4 %, a quarter of 8 and 5 points
        {74, 40, 8, 400, 0, 1},  // 6 points behind
        {80, 51, 8, 400, 0, 1},  // CER 5.1 % against 4 % (1.0 allowed)
        {80, 40, 5, 400, 0, 1},  // 3 behind where a quarter of 8 % is 2
        {80, 40, 8, 451, 0, 1},  // CER 45.1 % against 40 %: 5 points allowed
        {80, 40, 8, 400, 1, 1},  // a baseline of 0 allows nothing
    };
    for (const Case& c : cases) {
        const std::vector<SetFigures> figures = {measured("words", c.wordsTop1, c.wordsErrors),
                                                 measured("rare", c.rareTop1, c.rareErrors),
                                                 measured("none", 0, c.noneErrors)};
        EXPECT_EQ(compareWithBaseline(figures, *baseline).size(), c.behind)
            << c.wordsTop1 << " " << c.wordsErrors << " " << c.rareTop1 << " " << c.rareErrors;
    }
    EXPECT_EQ(compareWithBaseline({}, *baseline).size(), 3U);  // nothing measured
}

TEST(Baseline, RefusesMalformedLinesWithTheirNumber) {
    std::string error;
    for (const char* text :
         {"words 80 4\n", "words\t80\n", "words\t80\tx\n", "\t1\t2\n", "words\t101\t2\n"}) {
        EXPECT_FALSE(parseBaseline(std::string("# c\n") + text, &error)) << text;
        EXPECT_EQ(error.rfind("line 2:", 0), 0U) << error;
    }
    const auto round = parseBaseline(formatBaseline({measured("a b", 97, 9)}), &error);
    ASSERT_TRUE(round) << error;
    EXPECT_EQ(round->at(0).set, "a b");
    EXPECT_DOUBLE_EQ(round->at(0).top1, 97.0);
    EXPECT_DOUBLE_EQ(round->at(0).characterErrorRate, 0.9);
}

}  // namespace
