#include "recognition/engine/lm/LanguageModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/testsupport/LanguageModelFiles.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

class LanguageModelTest : public ::testing::Test {
protected:
    ~LanguageModelTest() override { LMFree(&model_); }
    int32_t init() { return LMInit(dir_.path().c_str(), &model_); }

    zoq::test::TempDir dir_;
    LanguageModel model_{};
};

TEST(LanguageModelScoresTest, CategoryScores) {
    EXPECT_EQ(LMCategoryScore(1, 1), 0);
    EXPECT_EQ(LMCategoryScore(1, 3), -122);
    EXPECT_EQ(LMCategoryScore(0, 1), -434);
    EXPECT_EQ(LMCategoryScore(0, 1000), -434);
    EXPECT_EQ(LMCategoryScore(5, 0), -434);
    // Positions count from 0: the first byte is not shifted.
    EXPECT_EQ(LMWordHash("the", 3), uint32_t{'t'} + ('h' << 1) + ('e' << 1));
    EXPECT_EQ(LMWordHash("abcdefghijklmn", 14) & 0xFF, [] {
        uint32_t h = 0;
        const char* w = "abcdefghijklmn";
        for (uint32_t j = 0; j < 14; ++j) {
            h += uint32_t{static_cast<unsigned char>(w[j])} << std::min({j, 14 - j, 5U});
        }
        return h & 0xFF;
    }());
}

TEST_F(LanguageModelTest, LoadsAClassModelAndLooksWordsUp) {
    zoq::test::writeLanguageModel(dir_.path());
    ASSERT_EQ(init(), REC_SUCCESS);
    EXPECT_EQ(model_.form, 3u);
    EXPECT_EQ(model_.unigramCount, 2u);
    ASSERT_EQ(model_.categoryCount, 4u);
    EXPECT_EQ(std::vector<int16_t>(model_.categoryScores, model_.categoryScores + 4),
              (std::vector<int16_t>{-434, 0, -122, -434}));

    const struct {
        const char* word;
        int32_t lower;
        int32_t status;
        int32_t value;
    } cases[] = {{"the", 0, 0, 9}, {"THE", 1, 0, 9},    {"THE", 0, 1000, 0},  {"to", 0, 0, 7},
                 {"a", 0, 0, 5},   {"tha", 0, 1000, 0}, {"them", 0, 1000, 0}, {"", 0, 1000, 0}};
    for (const auto& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(LMWordValue(&model_, c.word, &value, c.lower), c.status) << c.word;
        if (c.status == 0) {
            EXPECT_EQ(value, c.value) << c.word;
        }
    }
}

TEST_F(LanguageModelTest, ReadsBigramAndTrigramLists) {
    zoq::test::writeLanguageModel(dir_.path());
    ASSERT_EQ(init(), REC_SUCCESS);
    LMList bigrams{};
    ASSERT_NE(LMStartContext(&model_, &bigrams, 0), 0);
    ASSERT_EQ(bigrams.count, 2u);
    EXPECT_EQ(bigrams.backoff, -5);
    EXPECT_EQ(LMListWord(&bigrams, 1), 6);
    EXPECT_EQ(LMListScore(&bigrams, 1), -20);
    EXPECT_EQ(LMListWord(&bigrams, 2), LM_LIST_END);

    LMList trigrams{};
    ASSERT_NE(LMTrigramRow(&model_, &bigrams, 3, &trigrams), 0);
    ASSERT_EQ(trigrams.count, 2u);
    EXPECT_EQ(LMListWord(&trigrams, 1), 11);
    EXPECT_EQ(LMListScore(&trigrams, 1), -2);
    ASSERT_NE(LMTrigramRow(&model_, &bigrams, 6, &trigrams), 0);
    EXPECT_EQ(LMListWord(&trigrams, 0), 12);
    EXPECT_EQ(LMTrigramRow(&model_, &bigrams, 4, &trigrams), 0);
    EXPECT_EQ(LMRelease(trigrams.address != nullptr ? trigrams.address : bigrams.address, &model_),
              REC_SUCCESS);

    // An unreadable block and an unknown word give the empty list.
    zoq::test::LogCapture log;
    const uint32_t fill = model_.stacks.current->fill;
    for (const uint32_t word : {1u, 7u}) {
        LMList empty{};
        EXPECT_EQ(LMStartContext(&model_, &empty, word), 0);
        EXPECT_EQ(empty.count, 0u);
        EXPECT_EQ(reinterpret_cast<const uint16_t*>(empty.entries)[0], LM_LIST_END);
        EXPECT_EQ(reinterpret_cast<const uint16_t*>(empty.entries)[1], LM_EMPTY_SCORE);
    }
    EXPECT_TRUE(log.contains(">> LM 2-g read error for )1("));
    EXPECT_EQ(model_.stacks.current->fill, fill);
}

TEST_F(LanguageModelTest, ControlFileChecks) {
    const uint32_t size = static_cast<uint32_t>(zoq::test::ngramFile().size());
    const struct {
        const char* what;
        std::string control;
        int32_t status;
    } cases[] = {
        {"form 3, right size", zoq::test::controlFile(-3, size), 0},
        {"form 3, wrong size", zoq::test::controlFile(-3, size + 1), 88},
        {"form 2, wrong size", zoq::test::controlFile(5, size - 1), 88},
        {"form 1, bad check value",
         [] {
             std::string c;
             zoq::test::appendLe(c, 0, 4);
             zoq::test::appendLe(c, 4, 4);
             zoq::test::appendLe(c, 4, 4);
             c.resize(8 + 48, '\0');
             c[8 + 40] = 4;  // position 4 of the n-gram file holds 0
             c[8 + 44] = 1;  // expects 1 + 8
             return c;
         }(),
         88},
        {"form 1, good check value",
         [] {
             std::string c;
             zoq::test::appendLe(c, 0, 4);
             zoq::test::appendLe(c, 4, 4);
             zoq::test::appendLe(c, 4, 4);
             c.resize(8 + 48, '\0');
             c[8 + 40] = 8;  // position 8 holds K = 2 and the back-off
             const uint32_t check = 0xFFFB0002 - 8;
             std::memcpy(c.data() + 8 + 44, &check, 4);
             return c;
         }(),
         0},
        {"a unigram table past the end",
         [&] {
             std::string c = zoq::test::controlFile(-3, 0);
             c[12] = 100;
             return c;
         }(),
         2},
    };
    for (const auto& c : cases) {
        zoq::test::writeLanguageModel(dir_.path(), c.control);
        EXPECT_EQ(init(), c.status) << c.what;
        LMFree(&model_);
    }
    zoq::test::writeLanguageModel(dir_.path());
    zoq::test::writeFile(dir_ / "ss593c.s2p", "NOTAHEADER-------------------");
    EXPECT_EQ(init(), REC_FILE_ERROR);
}

TEST(LanguageModelStackTest, BlocksGrowAndAreReused) {
    LMStacks stacks{};
    ASSERT_EQ(LMStacksInit(&stacks), REC_SUCCESS);
    zoq::test::LogCapture log;
    const uint32_t fill = LM_FIRST_BLOCK_SIZE - LM_BLOCK_HEADER;
    std::vector<void*> blocks;
    for (int i = 0; i < 13; ++i) {
        blocks.push_back(LMStackAlloc(&stacks, fill));
        ASSERT_NE(blocks.back(), nullptr);
    }
    EXPECT_EQ(stacks.blockCount, 13u);
    EXPECT_TRUE(log.contains("WARNING: Tried to exceed the LM stack limit of 12\n"));
    EXPECT_EQ(stacks.highWater, LM_FIRST_BLOCK_SIZE);

    // A larger request gets a block of its size rounded up to 4096.
    ASSERT_NE(LMStackAlloc(&stacks, 300000), nullptr);
    EXPECT_EQ(stacks.current->size, 303104u);
    EXPECT_TRUE(log.contains("WARNING: Changed LM stack size to 303104\n"));

    // Releasing the first block's start makes it current again and reuses it.
    ASSERT_EQ(LMStackRelease(&stacks, blocks[0]), REC_SUCCESS);
    EXPECT_EQ(LMStackAlloc(&stacks, 64), blocks[0]);
    EXPECT_EQ(LMStackRelease(&stacks, static_cast<uint8_t*>(blocks[0]) + 4096), 1);
    EXPECT_TRUE(log.contains("ERROR: freeing unused LM address"));
    int outside = 0;
    EXPECT_EQ(LMStackRelease(&stacks, &outside), 1);
    EXPECT_TRUE(log.contains("ERROR: bad LM stacks (current not on list?)\n"));
    LMStacksFree(&stacks);
}

}  // namespace
