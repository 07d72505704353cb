// The whole word search on frames the tests score: expansion, word
// hypotheses, the detailed pass and the results.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/decoder/WordDecoder.h"
#include "recognition/engine/search/SearchResults.h"
#include "recognition/engine/search/tests/SearchFixture.h"
#include "recognition/engine/testsupport/DetailedMatchModels.h"

namespace fs = std::filesystem;

namespace {

class WordEndToEndTest : public zoq::test::SearchFixture {
protected:
    ~WordEndToEndTest() override {
        for (MemDirectory* d : {&decoder_.answerHeaps, &engine_.slot().searchHeaps}) {
            if (d->items != nullptr || d->heap != nullptr) {
                MemDestroyHeapIdDir(d);
            }
        }
        BSHistoryFree(&decoder_.history);
        if (dmHeaps_.heap != nullptr || dmHeaps_.items != nullptr) {
            MemDestroyHeapIdDir(&dmHeaps_);
        }
    }

    // Six frames in one stroke: two for c, two for a, two for t.
    void catFrames() {
        layout({6});
        prepare();
        favour(0, 1, 'c');
        favour(2, 3, 'a');
        favour(4, 5, 't');
    }
    int32_t search() {
        EXPECT_EQ(MemCreateHeapIdDir(&decoder_.answerHeaps), REC_SUCCESS);
        EXPECT_EQ(MemCreateHeapIdDir(&engine_.slot().searchHeaps), REC_SUCCESS);
        engine_.slot().searchHeapsMade = 1;
        if (const int32_t status = BSFastPass(&search_); status != REC_SUCCESS) {
            return status;
        }
        return BSEmitResults(&search_, 0, search_.frames);
    }
    // The answer over the whole word (start index 1, end N).
    const BSAnswer* wholeWord() {
        const WordSlot& slot = engine_.slot();
        if (slot.chainOfStart == nullptr || slot.chainOfStart[1] < 0) {
            return nullptr;
        }
        const auto* a = static_cast<const BSAnswer*>(slot.answers.items[slot.chainOfStart[1]]);
        while (a != nullptr && a->endPosition != search_.frames) {
            a = a->next;
        }
        return a;
    }
    // A detailed-match model of one codebook over the frames of stroke 0:
    // every frame offers prototype 1, which every character's baseform
    // lists, except the baseform of `unmatched`, which lists only prototype
    // 2, never a candidate.
    void detailedModel(char unmatched, uint16_t frames) {
        ASSERT_EQ(MemCreateHeapIdDir(&dmHeaps_), REC_SUCCESS);
        dmImages_.push_back(zoq::test::fenoneImage({
            zoq::test::TestFenone{{0}, {0}, {-1, -1, -1}},
            zoq::test::TestFenone{{1}, {-173}, {-10, -20, -30}},
            zoq::test::TestFenone{{2}, {-173}, {-10, -20, -30}},
        }));
        std::vector<std::vector<uint16_t>> forms(models_.modelCount, {1, 1});
        forms[index(unmatched)] = {2, 2};
        dmImages_.push_back(zoq::test::baseformImage(forms));
        const ModelBlock fenones = zoq::test::block(dmImages_[0]);
        const ModelBlock baseforms = zoq::test::block(dmImages_[1]);
        const uint16_t prototypes[] = {3};
        ASSERT_EQ(DMInitialize(&dmHeaps_, &settings_.dm, &fenones, prototypes, 1, &baseforms),
                  REC_SUCCESS);
        ASSERT_EQ(AllocateVarsDmatch(&dmHeaps_, &decoder_.dm, 3, settings_.dm.fenoneCount,
                                     settings_.dm.maxLength),
                  REC_SUCCESS);
        dmCandidates_.assign(frames, 1);
        dmCounts_.assign(frames, 1);
        dmLists_.assign(frames, &dmCandidates_[0]);
        dmPrototypeScores_.assign(3, 0);
        dmProbs_.assign(frames, MixedFrameProb{0, 3, dmPrototypeScores_.data(), 0, 0, 0, 0});
        dmScores_[0][0] = StrokeScores{dmProbs_.data(), dmCounts_.data(), dmLists_.data(), nullptr};
        engine_.slot().scores = dmScores_;
        engine_.settings().cbActiveNum = 1;
        engine_.settings().cbMixCoeff[0] = 64;
        settings_.params.dmDictSize = 10;
        settings_.params.fmWeight = 1;
        settings_.params.dmWeight = 1;
    }
    void expectCatFirst() {
        const BSAnswer* answer = wholeWord();
        ASSERT_NE(answer, nullptr);
        ASSERT_GE(answer->alternateCount, 1U);
        EXPECT_STREQ(answer->alternates[0]->text, "cat");
        for (uint32_t i = 1; i < answer->alternateCount; ++i) {
            EXPECT_LT(answer->alternates[i]->confidence, answer->alternates[0]->confidence);
        }
    }

    // Two strokes of two frames under free digit patterns: every frame
    // scores `four` for a 4, the first stroke's `split` for a 1 and the
    // second's for a 7. The best reading over the whole ink.
    std::string digitsRead(int32_t four, int32_t split) {
        layout({2, 2});
        EXPECT_EQ(prepare(), REC_SUCCESS);
        favour(0, 3, '4', four);
        favour(0, 1, '1', split);
        favour(2, 3, '7', split);
        dictionary({"_", "__", "___"});
        EXPECT_EQ(search(), REC_SUCCESS);
        const BSAnswer* answer = wholeWord();
        return answer != nullptr && answer->alternateCount > 0 ? answer->alternates[0]->text : "";
    }

    MemDirectory dmHeaps_{};
    std::vector<std::vector<uint8_t>> dmImages_;
    std::vector<uint16_t> dmCandidates_;
    std::vector<uint16_t> dmCounts_;
    std::vector<uint16_t*> dmLists_;
    std::vector<int32_t> dmPrototypeScores_;
    std::vector<MixedFrameProb> dmProbs_;
    StrokeScores dmScores_[1][MAX_CODEBOOKS]{};
};

TEST_F(WordEndToEndTest, FramesFavouringCatReturnCatFirst) {
    catFrames();
    dictionary({"cat", "cot", "act"});
    ASSERT_EQ(search(), REC_SUCCESS);
    expectCatFirst();
}

TEST_F(WordEndToEndTest, ACompressedDictionaryGivesTheSameFirstAnswer) {
    zoq::test::TempDir dir;
    const fs::path folder = dir / "dict";
    fs::create_directories(folder);
    const uint32_t header[3] = {WD_TYPE_COMPRESSED, 0, 0};
    {
        std::ofstream out(folder / "vqwrdt.mmf", std::ios::binary);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    fs::copy_file(TEST_DCOMPR_MODULE, folder / "libvqwrdc.so");
    catFrames();
    WDDictionary* compressed = nullptr;
    ASSERT_EQ(WDReadDictionary(folder.c_str(), &compressed, 0, nullptr, &decoder_.dictionaries),
              REC_SUCCESS);
    ASSERT_NE(compressed->module, nullptr);
    WDActivateDictionary(compressed);
    ASSERT_EQ(search(), REC_SUCCESS);
    expectCatFirst();
    EXPECT_EQ(WDDestroyDictionary(compressed), REC_SUCCESS);
}

TEST_F(WordEndToEndTest, TheWordDecoderRunsTheRealSearch) {
    layout({3, 3});
    dictionary({"cat", "cot", "act"});
    ASSERT_EQ(WDDataComplete(&settings_, &models_, &decoder_, &engine_.instance()), REC_SUCCESS);
    const WordSlot& slot = engine_.slot();
    ASSERT_GT(slot.answers.count, 0);
    EXPECT_EQ(slot.wordLists.count, slot.answers.count);
    EXPECT_EQ(slot.scoreLists.count, slot.answers.count);
    EXPECT_EQ(slot.chainOfStartLast, 6);
    // A word start may also take the capital.
    const std::set<std::string> known = {"cat", "cot", "act", "Cat", "Cot", "Act", WD_UNIDENTIFIED};
    for (uint16_t i = 0; i < slot.wordLists.count; ++i) {
        for (auto* node = static_cast<const WDWordListNode*>(slot.wordLists.items[i]);
             node != nullptr; node = node->next) {
            for (uint32_t j = 0; j < node->answerCount; ++j) {
                EXPECT_TRUE(known.count(node->answers[j].text) == 1) << node->answers[j].text;
            }
        }
    }
    EXPECT_EQ(WDPurge(&decoder_, &engine_.instance()), REC_SUCCESS);
    EXPECT_EQ(BSFree(&decoder_, &engine_.instance()), REC_SUCCESS);
}

// The sharper models of simple digits fit parts of a digit a little better
// than the digit's own model fits it whole; a run of free digits must not
// grow by a digit for that small gain, yet two digits that clearly fit read
// as two.
TEST_F(WordEndToEndTest, ADigitIsNotSplitForASmallGainPerFrame) {
    EXPECT_EQ(digitsRead(-60, -40), "4");
}

TEST_F(WordEndToEndTest, TwoDigitsThatFitClearlyReadAsTwo) {
    EXPECT_EQ(digitsRead(-300, -10), "17");
}

// The frames fit "0.3.99" best, but no date has a day or month 0: the best
// reading that is a date leads.
TEST_F(WordEndToEndTest, ADateReadingHoldsADaysAndAMonthsValues) {
    layout({1, 1, 1, 1, 1, 1});
    ASSERT_EQ(prepare(), REC_SUCCESS);
    favour(0, 0, '0');
    favour(0, 0, '5', kGood - 20);
    favour(1, 1, '.');
    favour(2, 2, '3');
    favour(3, 3, '.');
    favour(4, 5, '9');
    dictionary({"_._.__"});
    ASSERT_EQ(search(), REC_SUCCESS);
    const BSAnswer* answer = wholeWord();
    ASSERT_NE(answer, nullptr);
    ASSERT_GE(answer->alternateCount, 1U);
    EXPECT_STREQ(answer->alternates[0]->text, "5.3.99");
}

TEST_F(WordEndToEndTest, DetailedScoresOverturnTheFastRanking) {
    // The fast frames prefer "cot" by a little; the detailed model finds no
    // "o" in them, so with the detailed pass "cat" leads.
    layout({6});
    dictionary({"cat", "cot"});
    for (const uint8_t matchType : {0, 1}) {
        SCOPED_TRACE(int{matchType});
        if (matchType == 1) {
            detailedModel('o', 6);
        }
        decoder_.matchType = matchType;
        ASSERT_EQ(prepare(), REC_SUCCESS);
        favour(0, 1, 'c');
        favour(2, 3, 'o');
        favour(2, 3, 'a', kGood - 20);
        favour(4, 5, 't');
        ASSERT_EQ(search(), REC_SUCCESS);
        const BSAnswer* answer = wholeWord();
        ASSERT_NE(answer, nullptr);
        ASSERT_GE(answer->alternateCount, 1U);
        EXPECT_STREQ(answer->alternates[0]->text, matchType == 1 ? "cat" : "cot");
        if (matchType == 0) {
            for (MemDirectory* d : {&decoder_.answerHeaps, &engine_.slot().searchHeaps}) {
                MemDestroyHeapIdDir(d);
                *d = MemDirectory{};
            }
            engine_.slot().answers = MemDirectory{};
            decoder_.wordPool = BSWordPool{};
        }
    }
}

}  // namespace
