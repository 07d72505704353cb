/*
 * Runs character expansion over small synthetic word slots and checks which nodes it pushes, at
 * which position, of which kind and with which exact score. A searching test lays out its frames
 * by stroke and prepares the search, then either runs the whole frame loop or hands one hand-made
 * node to a single expansion function. Changes to the frame maps come before the preparation.
 * Results are read from the heaps of pushed nodes or from the head of a position's list, where
 * position p lies after frame p - 1. Scores are integer sums of frames, gaps and character costs,
 * so nearly all of them are compared for equality.
 */
#include "recognition/engine/search/CharExpansion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/common/ScoreMath.h"
#include "recognition/engine/search/tests/SearchFixture.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

using ExpansionTest = zoq::test::SearchFixture;

// Collects what was pushed at every position, in order of position. The bound is inclusive because
// a slot of n frames has n + 1 positions, the last one after the final frame.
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
    ASSERT_EQ(prepare(), REC_SUCCESS);
    // One stream of weight 1.0 (64/64) with three candidate prototypes.
    std::vector<int16_t> pgcRow = {-30000, -32000, -20000};
    // One codebook with one row: the character's score for prototype i is added to the frame's
    // score for it, so prototype 0 gives -5000 - 30000 = -35000.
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
    // This value marks the cache cell as empty; with anything else in it the first call would
    // return the cell instead of computing the score.
    slot.mixedFrameProbs[0][0].pProbVec[0] = BS_NOT_COMPUTED;

    // Sums -35000, -33000, -33000: every one is below -32768, yet each takes
    // part: the floor start, then the larger value plus the table entry.
    const uint8_t* table = LogAddTable();
    // Every sum lies below the running value, so the larger of the two is always the running value
    // and it can rise through the table entries only.
    int32_t l = -32768;
    for (int32_t v : {-35000, -33000, -33000}) {
        const int32_t high = std::max(l, v);
        const int32_t difference = high - std::min(l, v);
        l = high + (difference < LOG_ADD_TABLE_SIZE ? table[difference] : 0);
    }
    // Guards the test itself: if the table added nothing here, an implementation that skipped the
    // low sums would pass as well.
    EXPECT_GT(l, -32768);
    // The shift by 6 takes the stream weight of 64 out again, and 589 / 1024 scales the result by
    // about 0.575. The bare floor of -32768 would come out as -18848.
    const int32_t expected = (((64 * l) >> 6) * 589) >> 10;
    EXPECT_EQ(BSFrameCharScore(&slot, &models_, 0, 0, 0), expected);
    EXPECT_EQ(slot.mixedFrameProbs[0][0].pProbVec[0], expected);
    // A new computation would now find a sum of -30000, above the floor, and give a higher score;
    // an unchanged answer can only come from the cell.
    frameScores[0] = 0;  // the cache answers now
    EXPECT_EQ(BSFrameCharScore(&slot, &models_, 0, 0, 0), expected);
}

// "cot" shares two letters with the favoured word and "act" has the same three in another order,
// so only the right letter at the right frames singles out "cat". Two frames for each letter give
// six frame scores and three character costs, with no gap or penalty added.
TEST_F(ExpansionTest, FavouredFramesSpellTheFavouredWord) {
    layout({2, 2, 2});
    ASSERT_EQ(prepare(), REC_SUCCESS);
    favour(0, 1, 'c');
    favour(2, 3, 'a');
    favour(4, 5, 't');
    dictionary({"cot", "act", "cat"});
    ASSERT_EQ(run(), REC_SUCCESS);
    const BSStackNode* best = search_.current->heads[6];
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->kind, BS_WORD_END);
    EXPECT_EQ(text(best), "cat");
    EXPECT_EQ(best->score, 6 * kGood + 3 * BS_CHARACTER_COST);
}

TEST_F(ExpansionTest, ACompressedDictionarySpellsTheSameWordAsATrie) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "trie");
        zoq::test::TempDir dir;  // outlives the dictionary read from it
        // Each kind of dictionary gets a slot of its own, so the second round cannot find the
        // words of the first.
        zoq::test::SearchSlot t;
        t.layout({2, 2, 2});
        ASSERT_EQ(t.prepare(), REC_SUCCESS);
        t.favour(0, 1, 'c');
        t.favour(2, 3, 'a');
        t.favour(4, 5, 't');
        if (compressed) {
            const uint32_t header[3] = {WD_TYPE_COMPRESSED, 0, 0};
            // The unnamed stream is destroyed at the end of this statement, which closes the file
            // before the dictionary is read from it.
            std::ofstream(dir.path() / "vqwrdt.mmf", std::ios::binary)
                .write(reinterpret_cast<const char*>(header), sizeof header);
            std::filesystem::copy_file(TEST_DCOMPR_MODULE, dir.path() / "libvqwrdc.so");
            WDDictionary* d = nullptr;
            ASSERT_EQ(
                WDReadDictionary(dir.path().c_str(), &d, 1, nullptr, &t.decoder_.dictionaries),
                REC_SUCCESS);
            // Without a loaded module the round would not exercise the compressed path at all.
            ASSERT_NE(t.adopt(d)->module, nullptr);
        } else {
            t.dictionary({"cat", "car", "cart", "dog", "do"});
        }
        ASSERT_EQ(t.run(), REC_SUCCESS);
        const BSStackNode* best = t.search_.current->heads[6];
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(t.text(best), "cat");
        EXPECT_EQ(best->score, 6 * kGood + 3 * BS_CHARACTER_COST);
    }
}

// Expands one node at the dictionary's root for each case and compares the set of characters
// pushed. The node's kind alone tells a word start from the inside of a word, as the lexical state
// is the root in every case.
TEST_F(ExpansionTest, SuccessorCharacters) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        uint8_t rootKind;
        bool upperCaseOnly;
        // A set, because neither the order of the pushes nor a character pushed for several spans
        // matters here.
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
        ASSERT_EQ(t.prepare(), REC_SUCCESS);
        t.decoder_.upperCaseOnly = c.upperCaseOnly ? 1 : 0;
        WDDictionary* d = t.dictionary(c.words);
        BSStackNode* x = t.node(nullptr, d, d->wordRoot, 1, 0, c.rootKind);
        ASSERT_EQ(BSExpandSuccessors(&t.search_, x, 1), REC_SUCCESS);
        EXPECT_EQ(t.pushedCharacters(), c.expected);
    }
}

TEST_F(ExpansionTest, NoNodeForAnEmptySpanOrANonFinalLastFrame) {
    layout({1, 1});
    ASSERT_EQ(prepare(), REC_SUCCESS);
    WDDictionary* d = dictionary({"ca", "a"});
    BSStackNode* root = node(nullptr, d, d->wordRoot, 0, 0, BS_WORD_END);
    // The state after "c" leads on to "ca" but is no word itself, which the assertion below
    // confirms; a word end would be allowed on the last frame and spoil the second step.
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
    // The "c" could also take both frames, but then no frame would be left for the "a" it still
    // needs, so only the one-frame span is pushed.
    ASSERT_EQ(nodes.size(), 1U);
    EXPECT_EQ(nodes[0]->position, 1);
    EXPECT_EQ(nodes[0]->kind, BS_IN_WORD);
}

TEST_F(ExpansionTest, ApostrophePlacementAndScores) {
    layout({1, 1, 1});
    ASSERT_EQ(prepare(), REC_SUCCESS);
    // The low score covers all three frames, so an apostrophe read from the ink cannot be taken
    // for one that expansion inserts without ink.
    favour(0, 2, '\'', -5000);  // the written apostrophe scores far below
    WDDictionary* d = dictionary({"o'k", "'t"});

    // Inside a word: a zero-frame node right after its parent, 1 below.
    BSStackNode* root = node(nullptr, d, d->wordRoot, 0, 0, BS_WORD_END);
    BSStackNode* o = node(root, d, stateAfter(d, "o"), 1, 'o', BS_IN_WORD, -40);
    // The node is made the head of its position by hand, since nothing is popped in this test; the
    // inserted apostrophe is linked into this list directly and not pushed on a heap.
    search_.current->heads[1] = o;
    ASSERT_EQ(BSExpandSuccessors(&search_, o, 1), REC_SUCCESS);
    BSStackNode* inWord = o->next;
    ASSERT_NE(inWord, nullptr);
    EXPECT_EQ(characters_[inWord->character], '\'');
    EXPECT_EQ(inWord->position, 1);
    EXPECT_EQ(inWord->score, -41);
    EXPECT_EQ(inWord->parent, o);
    // The hand-linked head was never counted, so the 1 stands for the apostrophe alone.
    EXPECT_EQ(search_.current->counts[1], 1);

    // After a word end: one position on, 500 below, a word of its own.
    BSStackNode* end = node(nullptr, d, d->wordRoot, 1, 0, BS_WORD_END, -40);
    ASSERT_EQ(BSExpandSuccessors(&search_, end, 1), REC_SUCCESS);
    const auto atTwo = heapNodes(2);
    // An apostrophe read from frame 1 can end at position 2 too, so the inserted one is picked by
    // its parent and its score, -40 - 500 = -540.
    const auto it = std::find_if(atTwo.begin(), atTwo.end(), [&](const BSStackNode* n) {
        return n->parent == end && n->score == -540;
    });
    ASSERT_NE(it, atTwo.end());
    EXPECT_EQ(characters_[(*it)->character], '\'');
    EXPECT_EQ((*it)->wordStart, 2);
    EXPECT_EQ((*it)->kind, BS_IN_WORD);
}

TEST_F(ExpansionTest, EveryCharacterButTheApostropheCostsTheCharacterCost) {
    for (const char c : {'o', '7', '.', '\''}) {
        SCOPED_TRACE(c);
        zoq::test::SearchSlot t;
        t.layout({1});
        ASSERT_EQ(t.prepare(), REC_SUCCESS);
        t.favour(0, 0, c);
        // Digits are reached through an underscore in the dictionary, so the word is "_" while the
        // node looked for below carries '7'.
        WDDictionary* d = t.dictionary({c == '7' ? std::string("_") : std::string(1, c)});
        BSStackNode* root = t.node(nullptr, d, d->wordRoot, 0, 0, BS_WORD_END);
        ASSERT_EQ(BSExpandSuccessors(&t.search_, root, 0), REC_SUCCESS);
        const BSStackNode* read = nullptr;
        // The heap may also hold other readings of the same frame, such as the upper case or the
        // other digits, so the node is picked by its character.
        for (const BSStackNode* n : t.heapNodes(1)) {
            if (t.characters_[n->character] == c) {
                read = n;
            }
        }
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->score, kGood + (c == '\'' ? 0 : BS_CHARACTER_COST));
    }
}

// The two numbers are the first and last frame of the span, both included. With one frame to a
// stroke, 0 to 1 is two strokes and 0 to 2 is three, so each penalized span here has one stroke
// too many and costs 256.
TEST_F(ExpansionTest, StrokeCountPenalty) {
    layout({1, 1, 1});
    ASSERT_EQ(prepare(), REC_SUCCESS);
    // 'a' is written with one or two strokes.
    EXPECT_EQ(BSStrokeCountPenalty(&search_, 0, 1, 'a'), 0);
    EXPECT_EQ(BSStrokeCountPenalty(&search_, 0, 2, 'a'), -256);
    // 'c' with one.
    EXPECT_EQ(BSStrokeCountPenalty(&search_, 1, 1, 'c'), 0);
    EXPECT_EQ(BSStrokeCountPenalty(&search_, 1, 2, 'c'), -256);
}

TEST_F(ExpansionTest, WordEndVariantsStopAtFifty) {
    layout({1});
    // The width is set above 50, so that the limit on word-end variants and not the stack width
    // decides the count.
    settings_.params.width = 60;
    ASSERT_EQ(prepare(), REC_SUCCESS);
    // Each dictionary can start the next word, so a finished "a" branches into one node per
    // dictionary: 52 wanted, two more than the limit.
    for (int i = 0; i < 52; ++i) {
        dictionary({"a"});
    }
    WDDictionary* first = decoder_.dictionaries;
    BSStackNode* root = node(nullptr, first, first->wordRoot, 0, 0, BS_WORD_END);
    const BSLexState afterA{first, stateAfter(first, "a"), nullptr, BS_NO_ARC, nullptr, 0};
    BSTarget target{};
    ASSERT_EQ(BSTargetOf(&search_, &afterA, &target), REC_SUCCESS);
    // The capture has to exist before the call, or the warning would be missed. The call still
    // succeeds, since reaching the limit only drops the remaining variants.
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
    // The two arcs are arc 2, straight from state 1, and arc 3, reached over the null arc to state
    // 2. The null arc itself is followed and not reported.
    EXPECT_EQ(count, 2U);
    ASSERT_EQ(BSNextNonNullFswgArc(&g, 0, BS_STROKE_CHANGE, next.data(), 8, &count), REC_SUCCESS);
    EXPECT_EQ(count, 0U);

    // Null arcs chaining more than 51 states.
    const uint16_t states = 60;
    // One entry more than there are states, so that the last state's range has an end as well;
    // state 59 gets the empty range from 59 to 59.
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
    // Arc 0 leads to state 1, from where 58 null arcs follow one another. The walk reports an
    // error and does not return the part it has reached.
    EXPECT_EQ(BSNextNonNullFswgArc(&long_, 0, BS_WORD_GAP, next.data(), 8, &count),
              REC_INVALID_ARGUMENT);
}

TEST_F(ExpansionTest, NgramEndScoreOfAVeryLongPath) {
    layout({1});
    // Set before the preparation, which is what provides the n-gram entries used below.
    decoder_.useCharNgram = 1;
    ASSERT_EQ(prepare(), REC_SUCCESS);
    ASSERT_EQ(BSStackInitialize(&search_, 0, 1), REC_SUCCESS);
    auto* entries = static_cast<BSNgramEntry*>(search_.ngramEntries);
    BSStackNode* x = search_.current->heaps[0];
    // Each new node takes the previous one as its parent, which makes one path of 300 characters
    // behind the expanded node.
    for (int i = 0; i < 300; ++i) {  // longer than the text the score looks at
        x = node(x, nullptr, 0, 0, 'a', BS_IN_WORD);
    }
    BSNgramEntry successor{entries, nullptr, -20, index('t'), 0};
    const BSLexState lex{nullptr, 0, nullptr, BS_NO_ARC, &successor, 0};
    // No dictionary takes part: the lexical state holds only the n-gram entry, so the word end has
    // to come from the n-gram model.
    const BSTarget none{false, false, 0, 255, 0};
    ASSERT_EQ(BSExpandChar(&search_, x, 0, 1, index('t'), &lex, &none, false), REC_SUCCESS);
    const auto nodes = heapNodes(1);
    ASSERT_EQ(nodes.size(), 1U);
    EXPECT_EQ(nodes[0]->kind, BS_WORD_END);
    // At the word end the model is back at the first entry of the table and no longer at the
    // successor that was just used.
    EXPECT_EQ(nodes[0]->lex.ngramEntry, search_.ngramEntries);
    EXPECT_LE(nodes[0]->sideScore, 4 * -20);
}

TEST_F(ExpansionTest, GapWidthsDotBonusAndTheGapBeforeTheCharacter) {
    layout({1, 2});
    // A gap is kept with the frame before it, so this one is paid by the character that starts on
    // frame 1.
    map_[0].withinWordScore = -33;
    map_[1].gapWidth = 7;
    map_[1].overlapCount = 1;  // a dot may lie over frame 1
    ASSERT_EQ(prepare(), REC_SUCCESS);
    favour(1, 2, 'i');
    WDDictionary* d = dictionary({"xi"});
    BSStackNode* root = node(nullptr, d, d->wordRoot, 0, 0, BS_WORD_END);
    BSStackNode* x = node(root, d, stateAfter(d, "x"), 1, 'x', BS_IN_WORD, -100);
    const BSLexState afterI{d, stateAfter(d, "xi"), nullptr, BS_NO_ARC, nullptr, 0};
    BSTarget target{};
    ASSERT_EQ(BSTargetOf(&search_, &afterI, &target), REC_SUCCESS);
    ASSERT_EQ(BSExpandChar(&search_, x, 1, 3, index('i'), &afterI, &target, false), REC_SUCCESS);
    // Ending on frame 1: the frame, the parent, the within-word gap and the
    // character's cost.
    const auto atTwo = heapNodes(2);
    ASSERT_EQ(atTwo.size(), 1U);
    // Apart from the character's cost this comes to -143.
    EXPECT_EQ(atTwo[0]->score, -10 - 100 - 33 + BS_CHARACTER_COST);
    EXPECT_EQ(atTwo[0]->kind, BS_IN_WORD);
    // Ending on frame 2 also takes frame 1's gap width (weight 1 for 'i')
    // and the dot bonus, which frame 1 earned.
    const auto atThree = heapNodes(3);
    ASSERT_EQ(atThree.size(), 1U);
    // Apart from the character's cost this comes to 315. The gap width of 7 is paid only now
    // because the span crosses the gap after frame 1, and the bonus of 475 is added once.
    EXPECT_EQ(atThree[0]->score, -20 - 100 - 33 - 7 + 475 + BS_CHARACTER_COST);
    EXPECT_EQ(atThree[0]->kind, BS_WORD_END);
    EXPECT_EQ(atThree[0]->boundary, 3);
    EXPECT_EQ(atThree[0]->wordStart, root->wordStart);
}

TEST_F(ExpansionTest, AscenderDescenderCheck) {
    layout({1, 1, 1});
    ASSERT_EQ(prepare(), REC_SUCCESS);
    // Goes in as the earliest frame the character may end on and comes out raised when a needed
    // descender lies further on.
    uint16_t e0 = 0;
    EXPECT_FALSE(BSAscenderDescenderCheck(&search_, 0, &e0, 2, 'g'));  // no descender
    EXPECT_TRUE(BSAscenderDescenderCheck(&search_, 0, &e0, 2, 'a'));   // needs none
    map_[1].ascDesc = BS_NEEDS_DESCENDER;
    EXPECT_TRUE(BSAscenderDescenderCheck(&search_, 0, &e0, 2, 'g'));
    // Raised from 0 to 1, the frame marked just above.
    EXPECT_EQ(e0, 1);  // the span must reach the descender
}

TEST_F(ExpansionTest, DetailedFrameLimitsLeaveOutStrokesWrittenBackLeft) {
    // A five-frame stroke, a two-frame stroke back over it, a six-frame one.
    layout({5, 2, 6}, {1000, 1050, 1100, 1150, 1200, 500, 600, 1300, 1350, 1400, 1450, 1500, 1600});
    ASSERT_EQ(prepare(), REC_SUCCESS);
    uint16_t available = 0;
    uint16_t big = 0;
    BSCharFrameLimits(&search_, 5, 13, &available, &big);
    EXPECT_EQ(available, 8);  // the fast pass takes every frame left
    search_.pass = 1;
    BSCharFrameLimits(&search_, 5, 13, &available, &big);
    // From frame 5 there are 8 frames left; without the 2 of the stroke written back, 6 remain for
    // both results.
    EXPECT_EQ(available, 6);
    EXPECT_EQ(big, 6);
    BSCharFrameLimits(&search_, 0, 13, &available, &big);
    // Starting on the first stroke, all 5 + 2 + 6 = 13 frames are available, and leaving out the
    // short stroke gives 11 for the other sum.
    EXPECT_EQ(available, 13);
    EXPECT_EQ(big, 11);  // the short stroke is not in the big sum
}

TEST_F(ExpansionTest, LengthHistogramScores) {
    layout({4});
    // A span from frame 0 is 500, 1500, 2500 or 3500 wide after one to four frames; scaled by
    // 0.001 and cut to whole numbers these are the bins 0 to 3.
    for (uint16_t f = 0; f < 4; ++f) {
        map_[f].stats.minX = 1000 * f;
        map_[f].stats.maxX = 1000 * f + 500;
    }
    const uint16_t n = models_.charCount;
    std::vector<int32_t> weights(WD_HIST_SETTINGS, 0);
    weights[1] = 190;  // DELTAX
    weights[3] = 95;   // NUMFRAMES
    std::vector<uint16_t> bins(WD_HIST_SETTINGS, 4);
    std::vector<double> scales(WD_HIST_SETTINGS, 1.0);
    std::vector<double> offsets(WD_HIST_SETTINGS, 0.0);
    scales[1] = 0.001;
    std::vector<std::vector<int32_t>> tables(WD_HIST_SETTINGS,
                                             std::vector<int32_t>(size_t{4} * n, 0));
    const uint16_t k = index('a');
    // Each table holds four bins for a character, one character after the other, so bin b of
    // character k is at 4 * k + b.
    tables[1][4 * k + 1] = -1;
    tables[1][4 * k + 2] = -2;
    tables[1][4 * k + 3] = -3;
    tables[3][4 * k + 1] = -5;
    tables[3][4 * k + 2] = -7;
    tables[3][4 * k + 3] = -9;
    std::vector<int32_t*> rows;
    rows.reserve(tables.size());
    for (auto& t : tables) {
        rows.push_back(t.data());
    }
    settings_.hasHistogram = 1;
    settings_.histogram = WDHistogram{{},          WD_HIST_SETTINGS, weights.data(),
                                      bins.data(), scales.data(),    offsets.data(),
                                      rows.data()};
    ASSERT_EQ(prepare(), REC_SUCCESS);
    // The span features from frame 0 have to be computed first, since the histogram score is
    // looked up from them.
    ASSERT_EQ(BSSpanFeatures(&search_, 0), REC_SUCCESS);
    std::vector<int32_t> scores(4);
    BSLengthHistogramScore(&search_, 0, 0, 3, k, scores.data());
    // L x (95 x frames' entry + 190 x width's entry) / 95; both bins stop at 3.
    EXPECT_EQ(scores, (std::vector<int32_t>{-5, -18, -39, -60}));
}

TEST_F(ExpansionTest, NeuralScoreOfTheNetworksFloor) {
    layout({2});
    ASSERT_EQ(prepare(), REC_SUCCESS);
    const uint16_t k = index('a');
    // Each character has a row of kMaxFrames + 1 entries indexed by its number of frames, so this
    // is the entry for two frames and changes only the second score.
    settings_.lengthScores[k * (kMaxFrames + 1) + 2] = -7;
    std::vector<int32_t> scores(2);
    ASSERT_EQ(BSScoreCharNeural(&search_, 0, 0, 1, k, scores.data()), REC_SUCCESS);
    // No network: P is the floor, so 1300 log10(0.1) - 500.
    EXPECT_NEAR(scores[0], -1800, 1);
    EXPECT_NEAR(scores[1], -1807, 1);
}

TEST_F(ExpansionTest, TheDetailedPassEndsWordsOnlyAtItsSpansEnd) {
    layout({1, 1, 1});
    // The detailed pass has a frame map of its own, so the gap is set there and not in the map of
    // the fast pass.
    detailedMap_[0].betweenWordScore = -50;  // a word gap after frame 0
    ASSERT_EQ(prepare(), REC_SUCCESS);
    WDDictionary* d = dictionary({"a", "ab"});
    // The test switches to the second stack set by hand together with the pass number; the two
    // belong together, and the heaps read below are those of the current set.
    search_.current = &search_.sets[1];
    search_.pass = 1;
    BSStackNode* root = node(nullptr, d, d->wordRoot, 0, 0, BS_WORD_END);
    ASSERT_EQ(BSExpandDetailedSuccessors(&search_, root, 0, 2), REC_SUCCESS);
    // Without detailed-match rows the character scores the floor and its
    // cost; the word gap neither ends the word nor enters the score.
    const auto atOne = heapNodes(1);
    // Position 1 lies inside the span from 0 to 2, so the "a" there can only go on towards "ab".
    ASSERT_EQ(atOne.size(), 1U);
    EXPECT_EQ(atOne[0]->kind, BS_IN_WORD);
    EXPECT_EQ(atOne[0]->score, BS_FRAME_FLOOR + BS_CHARACTER_COST);
    const auto atTwo = heapNodes(2);
    // Position 2 is the end of the span, and here the word "a" is complete.
    ASSERT_EQ(atTwo.size(), 1U);
    EXPECT_EQ(atTwo[0]->kind, BS_WORD_END);
    EXPECT_TRUE(heapNodes(3).empty());
}

TEST_F(ExpansionTest, AGrammarLeadsFromWordToWordToItsFinalState) {
    layout({1, 1});
    map_[0].betweenWordScore = -5;  // a word gap after frame 0
    ASSERT_EQ(prepare(), REC_SUCCESS);
    favour(0, 0, 'a');
    favour(1, 1, 'd');
    WDDictionary* first = dictionary({"a"});
    WDDictionary* second = dictionary({"d"});
    WDInactivateDictionary(first);  // served through the grammar only
    WDInactivateDictionary(second);
    // 0 -first-> 1 -second-> 2 (final).
    std::vector<uint16_t> firstArc = {0, 1, 2, 2};
    std::vector<WDFswgArc> arcs = {{1, 0, 0}, {2, 1, 0}};
    std::vector<WDDictionary*> dictionaries = {first, second};
    WDFswg g{3, firstArc.data(), arcs.data(), dictionaries.data(), 0, 1, nullptr, nullptr};
    // The grammar is attached before the run, which starts its paths from it; with both
    // dictionaries inactive there would otherwise be no word to read.
    decoder_.grammars = &g;
    ASSERT_EQ(run(), REC_SUCCESS);

    const BSStackNode* best = search_.current->heads[2];
    ASSERT_NE(best, nullptr);
    // The text runs back over both words and puts nothing between them.
    EXPECT_EQ(text(best), "ad");
    EXPECT_EQ(best->kind, BS_WORD_END);
    EXPECT_EQ(best->lex.grammar, &g);
    EXPECT_EQ(best->lex.arc, BS_NO_ARC);  // the grammar is finished
    EXPECT_EQ(best->lex.dictionary, nullptr);
    // The second word pays the word gap.
    EXPECT_EQ(best->score, 2 * kGood - 5 + 2 * BS_CHARACTER_COST);
    const BSStackNode* gap = best->parent;
    EXPECT_EQ(gap->kind, BS_WORD_END);
    // The node that ends "a" already carries the arc and dictionary of the word to come, so its
    // state describes what follows and not what was read.
    EXPECT_EQ(gap->lex.arc, 1);
    EXPECT_EQ(gap->lex.dictionary, second);
}

// Checks single entries of the character tables, which need no slot or search.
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
    // 39 still has a prior of its own, while 40 gets the value for lengths that are too long; 1000
    // shows that a length far beyond the table is answered in the same way.
    EXPECT_EQ(BSWordLengthPrior(39), -1);
    EXPECT_EQ(BSWordLengthPrior(40), -9999);
    EXPECT_EQ(BSWordLengthPrior(1000), -9999);
}

}  // namespace
