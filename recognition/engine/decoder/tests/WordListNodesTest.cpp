#include "recognition/engine/decoder/WordListNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "recognition/engine/decoder/WordDecoder.h"
#include "recognition/engine/decoder/WordDecoderTesting.h"

namespace {

// Eight frames in pod order, two a stroke; frame p has window-centre x kX[p].
constexpr int32_t kX[8] = {10, 20, 30, 40, 50, 60, 52, 35};
constexpr uint16_t kT = 0;  // character indices
constexpr uint16_t kI = 1;

// The records of a path, given in time order and stored last first.
std::vector<BSCharRecord> path(std::vector<BSCharRecord> inTimeOrder) {
    return {inTimeOrder.rbegin(), inTimeOrder.rend()};
}

// What the stand-in search hands the decoder, and what it saw when called.
struct SearchScript {
    std::vector<BSAnswer*> chains;
    bool heapsReady = false;
    bool poolsEmpty = false;
    int32_t status = REC_SUCCESS;
};
SearchScript* gScript = nullptr;

int32_t scriptedSearch(WDSettings*, FrameModels*, WDInstance* decoder, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    gScript->heapsReady = decoder->tempMade == 1 && decoder->ngramMade == 1 &&
                          decoder->answerHeapsMade == 1 && slot->searchHeapsMade == 1 &&
                          slot->answers.count == 0 && slot->wordLists.count == 0;
    gScript->poolsEmpty = decoder->nodePool.chunk == nullptr && decoder->nodePool.used == 0 &&
                          decoder->wordPool.nodes == nullptr && decoder->wordPool.bytes == 0;
    // Leave something in the pools, as the search would.
    decoder->nodePool.used = 3;
    decoder->wordPool.bytes = 34000;
    for (BSAnswer* chain : gScript->chains) {
        const int32_t status = MemInsStructInDir_HD(&slot->searchHeaps, &slot->answers,
                                                    slot->answers.count, chain, 5, 5);
        if (status != REC_SUCCESS) {
            return status;
        }
    }
    return gScript->status;
}

class WordListNodesTest : public ::testing::Test {
protected:
    WordListNodesTest() {
        for (uint16_t p = 0; p < 8; ++p) {
            map_[p].stroke = p / 2;
            map_[p].frameInStroke = p % 2;
            map_[p].strokeTime = 100 + p / 2;
            map_[p].measure = 1000 + p;
            probs_[p].x = kX[p];
        }
        for (uint16_t t = 0; t < 4; ++t) {
            winCenCounts_[t] = 2;
            strokeProbs_[t] = &probs_[2 * size_t{t}];
        }
        slot_.strokeInfo.newestStroke = 3;
        slot_.winCenCounts = winCenCounts_;
        slot_.mixedFrameProbs = strokeProbs_;
        slot_.frameCount = 8;
        slot_.pFMSortedIndexMap = map_;
        items_[0] = &slot_;
        instance_.wordSlots = MemDirectory{1, 1, nullptr, items_};
        gScript = &script_;
        previous_ = WDReplaceSearchForTesting(scriptedSearch);
    }
    ~WordListNodesTest() override {
        WDReplaceSearchForTesting(previous_);
        WDFree(&decoder_, &instance_);
        gScript = nullptr;
    }

    BSWordNode word(std::vector<BSCharRecord>& records) {
        BSWordNode w{};
        w.charRecords = records.data();
        w.charCount = static_cast<uint8_t>(records.size());
        return w;
    }
    int32_t complete() { return WDDataComplete(nullptr, nullptr, &decoder_, &instance_); }

    // The frame positions aligned to each character of an answer.
    static std::vector<std::vector<uint16_t>> aligned(const WDAnswer& answer) {
        std::vector<std::vector<uint16_t>> out(answer.length);
        for (uint16_t c = 0; c < answer.length; ++c) {
            if (answer.framesInChar[c] == 0) {
                EXPECT_EQ(answer.frameAlign[c], nullptr);
            }
            for (uint16_t k = 0; k < answer.framesInChar[c]; ++k) {
                out[c].push_back(static_cast<uint16_t>(answer.frameAlign[c][k].measure - 1000));
            }
        }
        return out;
    }

    FrameMapEntry map_[8]{};
    MixedFrameProb probs_[8]{};
    MixedFrameProb* strokeProbs_[4]{};
    uint16_t winCenCounts_[4]{};
    WordSlot slot_{};
    void* items_[1]{};
    NewInfo instance_{};
    WDInstance decoder_{};
    SearchScript script_;
    WDSearchFunction previous_ = nullptr;
};

TEST_F(WordListNodesTest, AnswersBecomeWordListNodesWithAlignedFrames) {
    // "tit" twice. First path: the dot joins the one i though it lies nearer
    // the second t; the cross lies as near to both t's (x 35 against 15 and 55)
    // and joins the earlier one. Second path: a cross at x 52 joins the nearer
    // t, and a stroke labelled with no character of the word joins the
    // character whose midpoint is nearest (the i at 35).
    std::vector<BSCharRecord> first =
        path({{kT, 0, 2, 0}, {kI, 2, 2, 0}, {kT, 4, 2, 0}, {kI, 6, 1, 1}, {kT, 7, 1, 1}});
    std::vector<BSCharRecord> second =
        path({{kT, 0, 2, 0}, {kI, 2, 2, 0}, {kT, 4, 2, 0}, {kT, 6, 1, 1}, {9, 7, 1, 1}});
    BSWordNode w1 = word(first);
    BSWordNode w2 = word(second);
    char tit[] = "tit";
    char unidentified[] = "?UNIDENTIFIED?";
    BSAlternate a1{-300, 1200, -40, &w1, tit};
    BSAlternate a2{-310, 1100, -41, &w2, tit};
    BSAlternate a3{-1000000, 0, 0, nullptr, unidentified};
    BSAlternate* pair[] = {&a1, &a2};
    BSAlternate* lone[] = {&a3};
    WDFswg grammar{};
    BSAnswer placeholder{1, 8, 3, nullptr, -1, -1, lone, nullptr};
    BSAnswer words{2, 8, 1, &grammar, 4, 7, pair, &placeholder};
    script_.chains = {&words, nullptr};

    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_TRUE(script_.heapsReady);
    EXPECT_TRUE(script_.poolsEmpty);
    EXPECT_EQ(decoder_.tempMade, 0);
    EXPECT_EQ(decoder_.ngramMade, 0);
    EXPECT_EQ(decoder_.nodePool.used, 0u);
    EXPECT_EQ(decoder_.wordPool.bytes, 0u);
    EXPECT_EQ(decoder_.totalFrames, 8u);

    // One entry per chain of the search, a null chain included.
    ASSERT_EQ(slot_.wordLists.count, 2);
    ASSERT_EQ(slot_.scoreLists.count, 2);
    EXPECT_EQ(slot_.wordLists.items[1], nullptr);
    const auto* node = static_cast<const WDWordListNode*>(slot_.wordLists.items[0]);
    const auto* scores = static_cast<const WDScoreNode*>(slot_.scoreLists.items[0]);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(node->answerCount, 2u);
    EXPECT_EQ(node->endPosition, 8);
    EXPECT_EQ(node->startIndex, 1);
    EXPECT_EQ(node->grammar, &grammar);
    EXPECT_EQ(node->grammarStart, 4);
    EXPECT_EQ(node->grammarEnd, 7);
    EXPECT_EQ(scores->count, 2u);
    EXPECT_EQ(scores->scores[1].rankingScore, -310);
    EXPECT_EQ(scores->scores[1].confidence, 1100);
    EXPECT_EQ(scores->scores[1].lmScore, -41);

    const WDAnswer& firstAnswer = node->answers[0];
    EXPECT_STREQ(firstAnswer.text, "tit");
    EXPECT_NE(firstAnswer.text, tit);  // a copy of its own
    EXPECT_EQ(aligned(firstAnswer),
              (std::vector<std::vector<uint16_t>>{{0, 1, 7}, {2, 3, 6}, {4, 5}}));
    EXPECT_EQ(aligned(node->answers[1]),
              (std::vector<std::vector<uint16_t>>{{0, 1}, {2, 3, 7}, {4, 5, 6}}));
    const WDFrameAlign& entry = firstAnswer.frameAlign[1][2];
    EXPECT_EQ(entry.stroke, 3);
    EXPECT_EQ(entry.frame, 0);
    EXPECT_EQ(entry.strokeTime, 103);

    // The placeholder: one segment, its first character takes the span's first frame.
    ASSERT_NE(node->next, nullptr);
    ASSERT_NE(scores->next, nullptr);
    EXPECT_EQ(node->next->next, nullptr);
    EXPECT_EQ(scores->next->scores[0].rankingScore, -1000000);
    const WDAnswer& lost = node->next->answers[0];
    ASSERT_EQ(lost.length, 14);
    std::vector<std::vector<uint16_t>> expected(14);
    expected[0] = {2};
    EXPECT_EQ(aligned(lost), expected);
}

// Where the stroke input joined a lifted stroke's two halves, the frames
// name the strokes as they came in: the halves apart, later strokes by
// their own input numbers.
TEST_F(WordListNodesTest, AlignedFramesNameTheInputStrokesOfAJoinedStroke) {
    // Slot stroke 1 holds input strokes 1 and 2 (the second from point 4 of
    // 8); its two window centres lie at either end of its 11 resampled points.
    uint16_t joinedAt[] = {4};
    StrokeRecord strokes[4]{};
    StrokeRecord resampled[4]{};
    int16_t cuts[4][2] = {{0, 10}, {0, 10}, {0, 10}, {0, 10}};
    CutFrames cutFrames[4]{};
    for (uint16_t t = 0; t < 4; ++t) {
        strokes[t].pointCount = 8;
        strokes[t].firstInput = t == 0 ? 0 : static_cast<uint16_t>(t + 1);
        resampled[t].pointCount = 11;
        cutFrames[t] = CutFrames{2, cuts[t], nullptr, nullptr};
    }
    strokes[1].firstInput = 1;
    strokes[1].joinedCount = 1;
    strokes[1].joinedAt = joinedAt;
    slot_.strokeInfo.strokes = strokes;
    slot_.equiStroke = resampled;
    slot_.cutFrames = cutFrames;

    std::vector<BSCharRecord> records = path({{kT, 0, 4, 0}, {kI, 4, 4, 0}});
    BSWordNode w = word(records);
    char it[] = "ti";
    BSAlternate a{0, 0, 0, &w, it};
    BSAlternate* alternates[] = {&a};
    BSAnswer answer{1, 8, 1, nullptr, -1, -1, alternates, nullptr};
    script_.chains = {&answer};
    ASSERT_EQ(complete(), REC_SUCCESS);
    const WDAnswer& got = static_cast<const WDWordListNode*>(slot_.wordLists.items[0])->answers[0];
    std::vector<std::pair<int, int>> places;
    for (uint16_t c = 0; c < got.length; ++c) {
        for (uint16_t k = 0; k < got.framesInChar[c]; ++k) {
            places.emplace_back(got.frameAlign[c][k].stroke, got.frameAlign[c][k].frame);
        }
    }
    EXPECT_EQ(places, (std::vector<std::pair<int, int>>{
                          {0, 0}, {0, 1}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {4, 0}, {4, 1}}));
}

// Window centres lie evenly along a stroke's path, so a joined stroke's
// centre belongs to the half that far along its path, not to the point that
// far along its point count: the first half's points crowd where the pen
// slowed.
TEST_F(WordListNodesTest, AJoinedStrokesCentresFollowItsPath) {
    // Slot stroke 1 holds input strokes 1 and 2, the second from point 4 of
    // 8. The first half crawls over 3 units, the second runs over 117: its
    // first centre, 3/10 of the way along the path, is on the second half
    // although 3/10 of the points are on the first.
    uint16_t joinedAt[] = {4};
    int32_t points[] = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 40, 0, 80, 0, 120, 0};
    StrokeRecord strokes[4]{};
    StrokeRecord resampled[4]{};
    int16_t cuts[4][2] = {{0, 10}, {3, 10}, {0, 10}, {0, 10}};
    CutFrames cutFrames[4]{};
    for (uint16_t t = 0; t < 4; ++t) {
        strokes[t].pointCount = 8;
        strokes[t].firstInput = t == 0 ? 0 : static_cast<uint16_t>(t + 1);
        resampled[t].pointCount = 11;
        cutFrames[t] = CutFrames{2, cuts[t], nullptr, nullptr};
    }
    strokes[1].firstInput = 1;
    strokes[1].joinedCount = 1;
    strokes[1].joinedAt = joinedAt;
    strokes[1].points = points;
    slot_.strokeInfo.strokes = strokes;
    slot_.equiStroke = resampled;
    slot_.cutFrames = cutFrames;

    std::vector<BSCharRecord> records = path({{kT, 0, 2, 0}, {kI, 2, 6, 0}});
    BSWordNode w = word(records);
    char it[] = "ti";
    BSAlternate a{0, 0, 0, &w, it};
    BSAlternate* alternates[] = {&a};
    BSAnswer answer{1, 8, 1, nullptr, -1, -1, alternates, nullptr};
    script_.chains = {&answer};
    ASSERT_EQ(complete(), REC_SUCCESS);
    const WDAnswer& got = static_cast<const WDWordListNode*>(slot_.wordLists.items[0])->answers[0];
    std::vector<std::pair<int, int>> places;
    for (uint16_t k = 0; k < got.framesInChar[1]; ++k) {
        places.emplace_back(got.frameAlign[1][k].stroke, got.frameAlign[1][k].frame);
    }
    // Both of slot stroke 1's centres are the second input stroke's.
    EXPECT_EQ(places,
              (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}}));
}

TEST_F(WordListNodesTest, SegmentsBeyondTheTextJoinItsLastCharacter) {
    // A path of three characters for a two-character text, and a continuing
    // stroke before any character was opened.
    std::vector<BSCharRecord> records =
        path({{kI, 0, 1, 1}, {kT, 1, 1, 0}, {kI, 2, 2, 0}, {kT, 4, 9, 0}});
    BSWordNode w = word(records);
    char it[] = "it";
    BSAlternate a{0, 0, 0, &w, it};
    BSAlternate* alternates[] = {&a};
    BSAnswer answer{1, 8, 1, nullptr, -1, -1, alternates, nullptr};
    script_.chains = {&answer};
    ASSERT_EQ(complete(), REC_SUCCESS);
    const auto* node = static_cast<const WDWordListNode*>(slot_.wordLists.items[0]);
    // The last segment runs past the frames and is cut at frame 7.
    EXPECT_EQ(aligned(node->answers[0]),
              (std::vector<std::vector<uint16_t>>{{0, 1}, {2, 3, 4, 5, 6, 7}}));
}

TEST_F(WordListNodesTest, ASecondCompleteStartsTheSlotAfresh) {
    char a[] = "a";
    BSAlternate alternate{0, 0, 0, nullptr, a};
    BSAlternate* alternates[] = {&alternate};
    BSAnswer answer{1, 8, 1, nullptr, -1, -1, alternates, nullptr};
    script_.chains = {&answer};
    ASSERT_EQ(complete(), REC_SUCCESS);
    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_TRUE(script_.heapsReady);
    EXPECT_EQ(slot_.wordLists.count, 1);
    EXPECT_EQ(decoder_.totalFrames, 16u);

    // A failing search keeps the slot's heaps it found, emptied.
    script_.status = REC_OUT_OF_MEMORY;
    script_.chains.clear();
    EXPECT_EQ(complete(), REC_OUT_OF_MEMORY);
    EXPECT_EQ(slot_.searchHeapsMade, 1);
    EXPECT_EQ(slot_.wordLists.count, 0);
    EXPECT_EQ(decoder_.totalFrames, 16u);
    EXPECT_EQ(WDPurge(&decoder_, &instance_), REC_SUCCESS);
    EXPECT_EQ(decoder_.answerHeapsMade, 0);
}

}  // namespace
