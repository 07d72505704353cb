#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/lm/CharNgram.h"
#include "recognition/engine/lm/LanguageModel.h"
#include "recognition/modeltool/CharNgramTable.h"
#include "recognition/modeltool/ClassLanguageModel.h"
#include "recognition/modeltool/tests/PackagedData.h"

using namespace zoq::modeltool;

namespace {

// Letters spelling n in base 26, so that many distinct words are cheap.
std::string spelled(std::size_t n) {
    std::string out;
    do {
        out += static_cast<char>('a' + n % 26);
        n /= 26;
    } while (n > 0);
    return out;
}

// Loads the written files through the decoder's own reader.
struct LoadedModel {
    LanguageModel lm{};
    int32_t status = -1;
    explicit LoadedModel(const std::filesystem::path& dir) { status = LMInit(dir.c_str(), &lm); }
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;
    ~LoadedModel() { LMFree(&lm); }

    // The decoder's unigram score of a class: table entry plus category.
    int32_t score(int32_t wordClass) const {
        return static_cast<int16_t>(lm.unigrams[wordClass]) + lm.categoryScores[wordClass];
    }
};

TEST(ClassLanguageModel, TheDecoderFindsEveryWordsClassAndScoresItsProbability) {
    // A common tier, a standard one and a rare tier too large for one
    // class's 16-bit count.
    std::vector<TieredWord> words = {{"the", WordTier::Common},
                                     {"The", WordTier::Common},
                                     {"house", WordTier::Common},
                                     {"ångström", WordTier::Standard},
                                     {"zymurgy", WordTier::Standard}};
    for (std::size_t i = 0; i < 70000; ++i) {
        words.push_back({"x" + spelled(i), WordTier::Rare});
    }
    const double ratio = 0.5;
    const ClassModel model = classModel(words, ratio);
    ASSERT_EQ(model.classCounts.size(), 5U);  // class 0 is the decoder's own
    EXPECT_EQ(model.classCounts[3] + model.classCounts[4], 70000);

    zoq::test::TempDir dir;
    ClassModelFiles files;
    std::string error;
    ASSERT_TRUE(encodeClassModel(model, &files, &error)) << error;
    ASSERT_TRUE(writeClassModel(files, dir.path(), &error)) << error;
    const LoadedModel loaded(dir.path());
    ASSERT_EQ(loaded.status, 0);
    EXPECT_EQ(loaded.lm.isClass, 1);

    // P(word) = mass of its tier / words of the tier, the masses 3, 1 and
    // 70000 / 4 words' worth.
    const double total = 3.0 + 2.0 * ratio + 70000.0 * ratio * ratio;
    const double tierWord[] = {1.0 / total, ratio / total, ratio * ratio / total};
    for (const TieredWord& w : {words[0], words[1], words[3], words[4], words[5], words.back()}) {
        int32_t value = 0;
        ASSERT_EQ(LMWordValue(&loaded.lm, w.word.c_str(), &value, 0), 0) << w.word;
        ASSERT_GT(value, 0);
        // The unigram rounds by 1/2 and the category truncates by up to 1.
        const double expected = 256.0 * std::log10(tierWord[static_cast<int>(w.tier)]);
        EXPECT_NEAR(loaded.score(value), expected, 1.5) << w.word;
    }
    int32_t value = 0;
    EXPECT_EQ(LMWordValue(&loaded.lm, "houses", &value, 0), LM_NOT_FOUND);
    EXPECT_EQ(LMWordValue(&loaded.lm, "averyveryverylongword", &value, 0), LM_NOT_FOUND);
}

TEST(ClassLanguageModel, RefusesMoreWordsOfOneLengthThanTheBucketCountsHold) {
    std::vector<TieredWord> words;
    for (std::size_t i = 0; i < 70000; ++i) {
        std::string w = spelled(i);
        w.resize(5, 'a');
        words.push_back({w, WordTier::Common});
    }
    ClassModelFiles files;
    std::string error;
    EXPECT_FALSE(encodeClassModel(classModel(words, 0.5), &files, &error));
    EXPECT_NE(error.find("65535"), std::string::npos) << error;
}

class CharNgrams : public ::testing::Test {
protected:
    void load(const std::vector<std::string>& words) {
        bytes_ = charNgramTable(words).bytes;
        std::ofstream(dir_ / "ngramx86.lut", std::ios::binary)
            .write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
        ASSERT_EQ(NgramLUTLoad(dir_.path().c_str(), &table_), 0);
    }
    void TearDown() override { NgramLUTFree(&table_); }

    // The score the search gives the last character of `text`.
    int32_t score(const std::string& text) const {
        int32_t s = 0;
        int32_t found = 0;
        uint32_t used = 0;
        NgramLUTScore(text.data(), static_cast<uint32_t>(text.size()), &table_, &s, &found, &used);
        return s;
    }

    zoq::test::TempDir dir_;
    std::string bytes_;
    NgramTable table_{};
};

TEST_F(CharNgrams, ScoreWhatTheWordsHoldAboveWhatTheyDoNot) {
    load({"the", "then", "this", "that", "queen", "quick", "quiet", "it's", "12:30"});
    EXPECT_GT(score(" th"), score(" ti"));
    EXPECT_GT(score(" qu"), score(" qi"));
    EXPECT_EQ(score(" qz"), NGRAM_ABSENT_SCORE);
    EXPECT_GT(score(" the "), score(" thi "));  // "the" ends a word, "thi" does not
    EXPECT_EQ(score(" The"), score(" the"));    // letters are counted without their case
    EXPECT_GT(score(" it's"), NGRAM_ABSENT_SCORE);
    EXPECT_GT(score(" 12:3"), NGRAM_ABSENT_SCORE);
    int32_t e = 0;
    int32_t z = 0;
    ASSERT_EQ(NgramLUTSingle('e', &table_, &e), 0);
    EXPECT_EQ(NgramLUTSingle('z', &table_, &z), 1);  // never seen
    char characters[NGRAM_MAX_CANDIDATES];
    int32_t scores[NGRAM_MAX_CANDIDATES];
    uint32_t count = 0;
    ASSERT_EQ(NgramLUTNext(" q", 2, &table_, characters, scores, &count, nullptr), 0);
    ASSERT_EQ(count, 2U);  // u in both cases
    EXPECT_EQ(std::string(characters, count), "uU");
}

TEST_F(CharNgrams, TheDictionaryFitsTheSixteenBitTables) {
    if (!test::haveWordLists()) {
        GTEST_SKIP() << "the word lists are not installed";
    }
    std::string error;
    const auto words = readWordList(test::DICT_DIR / "american-english", &error);
    ASSERT_TRUE(words) << error;
    const CharNgramTable table = charNgramTable(*words);
    ASSERT_EQ(table.kept.size(), 4U);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_LE(table.kept[k], 65535U) << k;
        EXPECT_GT(table.kept[k], 0U) << k;
    }
    load(*words);
    EXPECT_GT(score(" qu"), score(" qa"));
    EXPECT_GT(score(" tion "), score(" tiox "));
}

}  // namespace
