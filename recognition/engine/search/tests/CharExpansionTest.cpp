#include "recognition/engine/search/CharExpansion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "recognition/engine/common/ScoreMath.h"
#include "recognition/engine/search/tests/SearchFixture.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

using zoq::test::SearchFixture;

using ExpansionTest = SearchFixture;

std::vector<BSStackNode*> pushedNodes(const zoq::test::SearchSlot& t) {
    std::vector<BSStackNode*> out;
    for (uint16_t p = 0; p <= t.search_.frames; ++p) {
        for (BSStackNode* n : t.heapNodes(p)) {
            out.push_back(n);
        }
    }
    return out;
}

TEST_F(ExpansionTest, FrameScoreKeepsProtoypeSumsBelowTheFloorInTheTableForm) {
    layout({1});
    prepare();
    // One stream of weight 1.0 (64/64) with three candidate prototypes.
    std::vector<int16_t> pgcRow = {-30000, -32000, -20000};
    int16_t* pgcRows[1] = {pgcRow.data()};
    models_.modelCount = 1;
    models_.streamCount = 1;
    models_.streamWeights[0] = 64;
    models_.ppPrGaussGivChar[0] = pgcRows;
    models_.pgcProtCount[0] = 3;
    std::vector<int32_t> frameScores = {-5000, -1000, -13000};
    std::vector<uint16_t> candidates = {0, 1, 2};
    MixedFrameProb frameProb{};
    frameProb.pProbVec = frameScores.data();
    frameProb.probCount = 3;
    uint16_t* lists[1] = {candidates.data()};
    uint16_t counts[1] = {3};
    StrokeScores scores[1][MAX_CODEBOOKS] = {};
    scores[0][0] = StrokeScores{&frameProb, counts, lists, nullptr};
    WordSlot& slot = engine_.slot();
    slot.scores = scores;
    slot.gaussCapacity = 1;
    slot.mixedFrameProbs[0][0].pProbVec[0] = BS_NOT_COMPUTED;

    // Sums -35000, -33000, -33000: every one is below -32768, yet each takes
    // part: the floor start, then the larger value plus the table entry.
    const uint8_t* table = LogAddTable();
    int32_t l = -32768;
    for (int32_t v : {-35000, -33000, -33000}) {
        const int32_t high = std::max(l, v);
        const int32_t difference = high - std::min(l, v);
        l = high + (difference < LOG_ADD_TABLE_SIZE ? table[difference] : 0);
    }
    EXPECT_GT(l, -32768);
    const int32_t expected = (((64 * l) >> 6) * 589) >> 10;
    EXPECT_EQ(BSFrameCharScore(&slot, &models_, 0, 0, 0), expected);
    EXPECT_EQ(slot.mixedFrameProbs[0][0].pProbVec[0], expected);
    frameScores[0] = 0;  // the cache answers now
    EXPECT_EQ(BSFrameCharScore(&slot, &models_, 0, 0, 0), expected);
}

TEST_F(ExpansionTest, FavouredFramesSpellTheFavouredWord) {
    layout({2, 2, 2});
    prepare();
    favour(0, 1, 'c');
    favour(2, 3, 'a');
    favour(4, 5, 't');
    dictionary({"cot", "act", "cat"});
    ASSERT_EQ(run(), REC_SUCCESS);
    const BSStackNode* best = search_.current->heads[6];
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->kind, BS_WORD_END);
    EXPECT_EQ(text(best), "cat");
    EXPECT_EQ(best->score, 6 * kGood);
}

TEST_F(ExpansionTest, SuccessorCharacters) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        uint8_t rootKind;
        bool upperCaseOnly;
        std::set<char> expected;
    };
    const std::vector<Case> cases = {
        {"word start adds the upper case", {"cat"}, BS_WORD_END, false, {'c', 'C'}},
        {"upper case only", {"cat"}, BS_WORD_END, true, {'C'}},
        {"inside a word only the letter", {"cat"}, BS_IN_WORD, false, {'c'}},
        {"an underscore stands for the digits",
         {"7"},
         BS_WORD_END,
         false,
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
        {"after a punctuation end only . and ,",
         {"a", ".", ",", "s"},
         BS_WORD_END_PUNCT,
         false,
         {'.', ','}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zoq::test::SearchSlot t;
        t.layout({1, 1, 1});
        t.prepare();
        t.decoder_.upperCaseOnly = c.upperCaseOnly ? 1 : 0;
        WDDictionary* d = t.dictionary(c.words);
        BSStackNode* x = t.node(nullptr, d, d->wordRoot, 1, 0, c.rootKind);
        ASSERT_EQ(BSExpandSuccessors(&t.search_, x, 1), REC_SUCCESS);
        EXPECT_EQ(t.pushedCharacters(), c.expected);
    }
}

TEST_F(ExpansionTest, NoNodeForAnEmptySpanOrANonFinalLastFrame) {
    layout({1, 1});
    prepare();
    WDDictionary* d = dictionary({"ca", "a"});
    BSStackNode* root = node(nullptr, d, d->wordRoot, 0, 0, BS_WORD_END);
    const BSLexState afterC{d, stateAfter(d, "c"), nullptr, BS_NO_ARC, nullptr, 0};
    BSTarget target{};
    ASSERT_EQ(BSTargetOf(&search_, &afterC, &target), REC_SUCCESS);
    ASSERT_FALSE(target.wordEnd);

    // The most frames below the fewest: nothing.
    settings_.charMax[index('c')] = 0;
    ASSERT_EQ(BSExpandChar(&search_, root, 0, 2, index('c'), &afterC, &target, false), REC_SUCCESS);
    EXPECT_TRUE(pushedNodes(*this).empty());
    settings_.charMax[index('c')] = kMaxFrames;

    // "c" cannot end on the last frame, so its two-frame span is cut off.
    settings_.charMin[index('c')] = 2;
    ASSERT_EQ(BSExpandChar(&search_, root, 0, 2, index('c'), &afterC, &target, false), REC_SUCCESS);
    EXPECT_TRUE(pushedNodes(*this).empty());

    // A one-frame "c" continues the word.
    settings_.charMin[index('c')] = 1;
    ASSERT_EQ(BSExpandChar(&search_, root, 0, 2, index('c'), &afterC, &target, false), REC_SUCCESS);
    const auto nodes = pushedNodes(*this);
    ASSERT_EQ(nodes.size(), 1U);
    EXPECT_EQ(nodes[0]->position, 1);
    EXPECT_EQ(nodes[0]->kind, BS_IN_WORD);
}

TEST_F(ExpansionTest, ApostrophePlacementAndScores) {
    layout({1, 1, 1});
    prepare();
    favour(0, 2, '\'', -5000);  // the written apostrophe scores far below
    WDDictionary* d = dictionary({"o'k", "'t"});

    // Inside a word: a zero-frame node right after its parent, 1 below.
    BSStackNode* root = node(nullptr, d, d->wordRoot, 0, 0, BS_WORD_END);
    BSStackNode* o = node(root, d, stateAfter(d, "o"), 1, 'o', BS_IN_WORD, -40);
    search_.current->heads[1] = o;
    ASSERT_EQ(BSExpandSuccessors(&search_, o, 1), REC_SUCCESS);
    BSStackNode* inWord = o->next;
    ASSERT_NE(inWord, nullptr);
    EXPECT_EQ(characters_[inWord->character], '\'');
    EXPECT_EQ(inWord->position, 1);
    EXPECT_EQ(inWord->score, -41);
    EXPECT_EQ(inWord->parent, o);
    EXPECT_EQ(search_.current->counts[1], 1);

    // After a word end: one position on, 500 below, a word of its own.
    BSStackNode* end = node(nullptr, d, d->wordRoot, 1, 0, BS_WORD_END, -40);
    ASSERT_EQ(BSExpandSuccessors(&search_, end, 1), REC_SUCCESS);
    const auto atTwo = heapNodes(2);
    const auto it = std::find_if(atTwo.begin(), atTwo.end(), [&](const BSStackNode* n) {
        return n->parent == end && n->score == -540;
    });
    ASSERT_NE(it, atTwo.end());
    EXPECT_EQ(characters_[(*it)->character], '\'');
    EXPECT_EQ((*it)->wordStart, 2);
    EXPECT_EQ((*it)->kind, BS_IN_WORD);
}

TEST_F(ExpansionTest, StrokeCountPenalty) {
    layout({1, 1, 1});
    prepare();
    // 'a' is written with one or two strokes.
    EXPECT_EQ(BSStrokeCountPenalty(&search_, 0, 1, 'a'), 0);
    EXPECT_EQ(BSStrokeCountPenalty(&search_, 0, 2, 'a'), -256);
    // 'c' with one.
    EXPECT_EQ(BSStrokeCountPenalty(&search_, 1, 1, 'c'), 0);
    EXPECT_EQ(BSStrokeCountPenalty(&search_, 1, 2, 'c'), -256);
}

TEST_F(ExpansionTest, WordEndVariantsStopAtFifty) {
    layout({1});
    settings_.params.width = 60;
    prepare();
    for (int i = 0; i < 52; ++i) {
        dictionary({"a"});
    }
    WDDictionary* first = decoder_.dictionaries;
    BSStackNode* root = node(nullptr, first, first->wordRoot, 0, 0, BS_WORD_END);
    const BSLexState afterA{first, stateAfter(first, "a"), nullptr, BS_NO_ARC, nullptr, 0};
    BSTarget target{};
    ASSERT_EQ(BSTargetOf(&search_, &afterA, &target), REC_SUCCESS);
    zoq::test::LogCapture log;
    ASSERT_EQ(BSExpandChar(&search_, root, 0, 1, index('a'), &afterA, &target, false), REC_SUCCESS);
    EXPECT_EQ(heapNodes(1).size(), 50U);
    EXPECT_TRUE(log.contains("BSExpandChar reached grammar branching limit; skipping transition."));
}

TEST_F(ExpansionTest, GrammarWalk) {
    // States 0..3, 3 final. Arc 0 (0 -> 1, dictionary 0) finished the word;
    // state 1 has a null arc to 2 and an arc needing a word gap.
    std::vector<uint16_t> firstArc = {0, 1, 3, 4, 4};
    std::vector<WDFswgArc> arcs = {{1, 0, 0}, {2, 0xFFFF, 0}, {3, 0, 0}, {3, 0, 4}};
    WDFswg g{4, firstArc.data(), arcs.data(), nullptr, 0, 1, nullptr, nullptr};
    std::vector<uint16_t> next(8);
    uint32_t count = 0;
    // Arc 2 needs the finished arc's bit 2 or its own bit 8 unless t > 20.
    ASSERT_EQ(BSNextNonNullFswgArc(&g, 0, BS_WORD_GAP, next.data(), 8, &count), REC_SUCCESS);
    EXPECT_EQ(count, 2U);
    ASSERT_EQ(BSNextNonNullFswgArc(&g, 0, BS_STROKE_CHANGE, next.data(), 8, &count), REC_SUCCESS);
    EXPECT_EQ(count, 0U);

    // Null arcs chaining more than 51 states.
    const uint16_t states = 60;
    std::vector<uint16_t> chainFirst(states + 1);
    std::vector<WDFswgArc> chain;
    for (uint16_t s = 0; s < states; ++s) {
        chainFirst[s] = static_cast<uint16_t>(chain.size());
        if (s + 1 < states) {
            chain.push_back({static_cast<uint16_t>(s + 1), 0xFFFF, 0});
        }
    }
    chainFirst[states] = static_cast<uint16_t>(chain.size());
    WDFswg long_{states, chainFirst.data(), chain.data(), nullptr, 0, 1, nullptr, nullptr};
    EXPECT_EQ(BSNextNonNullFswgArc(&long_, 0, BS_WORD_GAP, next.data(), 8, &count),
              REC_INVALID_ARGUMENT);
}

TEST_F(ExpansionTest, NgramEndScoreOfAVeryLongPath) {
    layout({1});
    decoder_.useCharNgram = 1;
    prepare();
    ASSERT_EQ(BSStackInitialize(&search_, 0, 1), REC_SUCCESS);
    auto* entries = static_cast<BSNgramEntry*>(search_.ngramEntries);
    BSStackNode* x = search_.current->heaps[0];
    for (int i = 0; i < 300; ++i) {  // longer than the text the score looks at
        x = node(x, nullptr, 0, 0, 'a', BS_IN_WORD);
    }
    BSNgramEntry successor{entries, nullptr, -20, index('t'), 0};
    const BSLexState lex{nullptr, 0, nullptr, BS_NO_ARC, &successor, 0};
    const BSTarget none{false, false, 0, 255, 0};
    ASSERT_EQ(BSExpandChar(&search_, x, 0, 1, index('t'), &lex, &none, false), REC_SUCCESS);
    const auto nodes = heapNodes(1);
    ASSERT_EQ(nodes.size(), 1U);
    EXPECT_EQ(nodes[0]->kind, BS_WORD_END);
    EXPECT_EQ(nodes[0]->lex.ngramEntry, search_.ngramEntries);
    EXPECT_LE(nodes[0]->sideScore, 4 * -20);
}

TEST(CharTablesTest, SpotChecksAndLengthPrior) {
    EXPECT_EQ(BSGapWidthWeight(' '), 0);
    EXPECT_EQ(BSGapWidthWeight('a'), 5);
    EXPECT_EQ(BSGapWidthWeight('\''), 50);
    EXPECT_EQ(BSDelayedStrokeCount('i'), 1);
    EXPECT_EQ(BSDelayedStrokeCount(228), 2);
    EXPECT_EQ(BSDelayedStrokeCount('a'), 0);
    EXPECT_EQ(BSMostStrokes(198), 7);
    EXPECT_EQ(BSFewestStrokes('#'), 4);
    EXPECT_EQ(BSFewestWholeStrokes(165), 3);
    EXPECT_EQ(BSAscenderDescender('g'), 2);
    EXPECT_EQ(BSAscenderDescender('b'), 1);
    EXPECT_EQ(BSPunctuationClass('.'), 4);
    EXPECT_EQ(BSWordLengthPrior(18), -108);
    EXPECT_EQ(BSWordLengthPrior(39), -1);
    EXPECT_EQ(BSWordLengthPrior(40), -9999);
    EXPECT_EQ(BSWordLengthPrior(1000), -9999);
}

}  // namespace
