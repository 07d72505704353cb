// Word hypotheses, results and the detailed pass, on stack nodes the tests
// build by hand.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/common/ScoreMath.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/search/DetailedPass.h"
#include "recognition/engine/search/SearchResults.h"
#include "recognition/engine/search/StackSearch.h"
#include "recognition/engine/search/WordHypotheses.h"
#include "recognition/engine/testsupport/EngineFixture.h"
#include "recognition/engine/testsupport/LanguageModelFiles.h"

namespace {

// Exercises the word stages of the search on hand-made input instead of scored frames: collecting
// and inserting words, language model ranking, results and the detailed pass. A typical test calls
// prepare(), which creates the heaps and readies search_, then builds paths with root(), step() or
// word() and hangs them on a position with endAt(), or builds finished words with listOf(). Stack
// nodes and words are taken from pools over the decoder's heaps, so they must be built after
// prepare() and not touched once those heaps are destroyed.
class WordSearchTest : public ::testing::Test {
protected:
    WordSearchTest() {
        // Every code starts as unmapped, then each letter gets its place in characters_ as its
        // index: a is 0, c is 1, t is 5 and the apostrophe 6. A letter outside that set gives
        // BS_NO_ARC from index(), so a path built with step() must keep to these seven.
        std::fill(std::begin(models_.codeToIndex), std::end(models_.codeToIndex), BS_NO_ARC);
        models_.characters = characters_;
        models_.charCount = static_cast<uint16_t>(std::strlen(characters_));
        for (uint16_t i = 0; i < models_.charCount; ++i) {
            models_.codeToIndex[static_cast<uint8_t>(characters_[i])] = i;
        }
        settings_.maxAnswers = 20;
        settings_.params.wordWeight = 1;
        settings_.maxFrames = 4;
    }
    ~WordSearchTest() override {
        // The directories go first and the history separately, since the history owns its own
        // heaps. A directory listed in made_ must not be destroyed elsewhere without also leaving
        // the list, or it would be destroyed twice.
        for (MemDirectory* d : made_) {
            MemDestroyHeapIdDir(d);
        }
        BSHistoryFree(&decoder_.history);
    }

    // Registers the directory only once creation has succeeded, so the destructor does not destroy
    // one that was never made. A failed ASSERT here leaves just this helper; the calling test runs
    // on with the failure recorded.
    void make(MemDirectory& dir) {
        ASSERT_EQ(MemCreateHeapIdDir(&dir), REC_SUCCESS);
        made_.push_back(&dir);
    }
    // The frame count, width and delta are set and all four directories made before
    // BSSearchPrepare, which receives them through the settings, decoder and engine. The large
    // delta is there so that score differences in the tests stay far inside it. Calling this twice
    // in one test requires destroying the directories in between.
    void prepare(uint16_t frames, uint16_t width = 10) {
        engine_.slot().frameCount = frames;
        settings_.params.width = width;
        settings_.params.delta = 100000;
        make(decoder_.tempHeaps);
        make(decoder_.ngramHeaps);
        make(decoder_.answerHeaps);
        make(engine_.slot().searchHeaps);
        engine_.slot().searchHeapsMade = 1;
        ASSERT_EQ(BSSearchPrepare(&search_, &settings_, &models_, &decoder_, &engine_.instance()),
                  REC_SUCCESS);
    }
    uint16_t index(char c) const { return models_.codeToIndex[static_cast<uint8_t>(c)]; }

    // Each call makes a separate root at position 0 with score 0, so two paths share nodes only
    // when a test passes the same parent on purpose.
    BSStackNode* root() {
        const BSLexState lex{&dictionary_, 0, nullptr, BS_NO_ARC, nullptr, 0};
        return BSNewSNode(&search_, nullptr, &lex, 0, 0, 0);
    }
    // A character node after `parent`, ending at `position` with path score `score`.
    BSStackNode* step(BSStackNode* parent, char c, int16_t position, int32_t score,
                      uint8_t kind = BS_IN_WORD) {
        // The second field mixes position and character, so that the same letter at different
        // positions gets a different value: c at position 1 gives 10 + 99 = 109, at position 2 it
        // gives 119.
        const BSLexState lex{
            &dictionary_, uint32_t(position) * 10 + uint8_t(c), nullptr, BS_NO_ARC, nullptr, 0};
        BSStackNode* n = BSNewSNode(&search_, parent, &lex, score, 0, position);
        n->character = index(c);
        n->kind = kind;
        return n;
    }
    // A word path from a new root: one character per frame, each costing `cost`.
    BSStackNode* word(const std::string& text, int32_t cost) {
        // Scores are running totals along the path: "cat" at cost 10 gives nodes of -10, -20 and
        // -30 ending at positions 1, 2 and 3. Only the last is marked BS_WORD_END, and that is the
        // node returned; an empty text would return the bare root.
        BSStackNode* n = root();
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t kind = i + 1 == text.size() ? BS_WORD_END : BS_IN_WORD;
            n = step(n, text[i], int16_t(i + 1), n->score - cost, kind);
        }
        return n;
    }
    void endAt(uint16_t e, std::vector<BSStackNode*> nodes) {
        BSStackNode* head = nullptr;
        // Linking from the back makes the chain follow the order of the argument. The previous
        // chain at this position is replaced, not extended, and each node's next is overwritten,
        // so a node can hang on one position only.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            (*it)->next = head;
            head = *it;
        }
        search_.current->heads[e] = head;
    }
    std::vector<std::string> texts(const BSWordNode* w) {
        std::vector<std::string> out;
        for (; w != nullptr; w = w->next) {
            out.emplace_back(w->text);
        }
        return out;
    }
    // Keeps the order given and does not sort, so a caller that needs a best-first list must pass
    // the words that way.
    BSWordNode* listOf(std::vector<std::pair<std::string, int32_t>> words) {
        BSWordNode* head = nullptr;
        for (auto it = words.rbegin(); it != words.rend(); ++it) {
            // One byte more than the text is requested and the copy leaves it alone, so the text
            // is terminated only because the new node's buffer arrives zeroed.
            BSWordNode* w = BSBSNodeNew(&decoder_.wordPool, &decoder_.tempHeaps, 0,
                                        uint32_t(it->first.size() + 1));
            std::memcpy(w->text, it->first.c_str(), it->first.size());
            // All three scores start equal, which lets a test see which of them a stage has
            // changed. Grammar states of -1 keep the words alike in that respect, so they do not
            // stop two words from counting as duplicates.
            w->score = w->rankingScore = w->lmScore = it->second;
            w->grammarStates[0] = w->grammarStates[1] = -1;
            w->next = head;
            head = w;
        }
        return head;
    }

    // The order of these letters defines the model indices, and models_ points straight at this
    // array instead of holding a copy.
    char characters_[16] = "acijot'";
    zoq::test::EngineFixture engine_;
    WDSettings settings_{};
    FrameModels models_{};
    WDInstance decoder_{};
    WDDictionary dictionary_{};
    BSSearch search_{};
    // Holds addresses of directories inside decoder_ and the engine's slot, not copies. Tests that
    // tear down in the middle clear it so that the destructor finds nothing left to destroy.
    std::vector<MemDirectory*> made_;
};

// ---- word hypotheses -------------------------------------------------------------

TEST_F(WordSearchTest, CollectsTheWordsEndingAtAPositionBestFirst) {
    prepare(3);
    BSStackNode* cot = word("cot", 20);
    BSStackNode* cat = word("cat", 10);
    endAt(3, {cat, cot});
    BSWordNode* words = nullptr;
    ASSERT_EQ(BSCollectWordsFrom(&search_, 0, 3, &words), REC_SUCCESS);
    EXPECT_EQ(texts(words), (std::vector<std::string>{"cat", "cot"}));
    EXPECT_EQ(words->score, -30);
    EXPECT_EQ(words->rankingScore, -30);
    EXPECT_EQ(words->charCount, 3);
    // Character records run backwards, so record 0 is the t and record 2 the c, which starts at
    // frame 0.
    EXPECT_EQ(words->charRecords[0].character, index('t'));  // the last character first
    EXPECT_EQ(words->charRecords[2].start, 0);
    EXPECT_EQ(words->endNode, cat);
}

// In the stroke cases the path is i, t and a third node linked back to the i. If that node is also
// an i, it explains the stroke, adds no letter and leaves "it" at -30; if it is a j, the stroke
// stays unexplained and the score becomes -30 - 500 = -530. In the apostrophe cases the mark ends
// at position 2 or, spanning nothing, at 1 like the c before it, and then the word is dropped
// altogether.
TEST_F(WordSearchTest, DelayedStrokesAndApostrophesDecideWhetherAWordSurvives) {
    struct Case {
        const char* name;
        char dotOf;        // the character the delayed stroke belongs to; 0: none
        bool zeroFrame;    // the apostrophe spans no frame
        int32_t score;     // the score of the text collected
        const char* kept;  // the text collected, or "" for none
    };
    const Case cases[] = {
        {"dot lands on the i", 'i', false, -30, "it"},
        // No word explains the stroke: the word that leaves it unexplained
        // stands in, the stroke costing 500, rather than no answer at all.
        {"dot of a missing j stays pending", 'j', false, -530, "it"},
        {"apostrophe over a frame", 0, false, -30, "c't"},
        {"zero-frame apostrophe", 0, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(4);
        BSStackNode* end = nullptr;
        if (c.dotOf != 0) {
            BSStackNode* i = step(root(), 'i', 1, -10);
            BSStackNode* t = step(i, 't', 2, -20);
            end = step(t, c.dotOf, 3, -30, BS_WORD_END);
            end->delayedLink = i;
        } else {
            BSStackNode* cNode = step(root(), 'c', 1, -10);
            BSStackNode* apostrophe = step(cNode, '\'', c.zeroFrame ? 1 : 2, -20);
            end = step(apostrophe, 't', 3, -30, BS_WORD_END);
        }
        endAt(3, {end});
        BSWordNode* words = nullptr;
        ASSERT_EQ(BSCollectWordsFrom(&search_, 0, 3, &words), REC_SUCCESS);
        if (*c.kept == '\0') {
            EXPECT_EQ(words, nullptr);
        } else {
            ASSERT_NE(words, nullptr);
            EXPECT_STREQ(words->text, c.kept);
            EXPECT_EQ(words->score, c.score);
            EXPECT_EQ(words->next, nullptr);
        }
        // Each case calls prepare() again, so the heaps of this one must go first. The pools are
        // reset with them because they would otherwise hand out memory from destroyed heaps, and
        // made_ is emptied so that nothing is destroyed twice.
        for (MemDirectory* d : made_) {
            MemDestroyHeapIdDir(d);
        }
        made_.clear();
        decoder_.wordPool = BSWordPool{};
        decoder_.nodePool = BSNodePool{};
    }
}

// A word that explains every stroke it took as a dot or bar is the answer,
// however much better a word scores that leaves one unexplained.
TEST_F(WordSearchTest, AWordThatExplainsItsDelayedStrokesBeatsOneThatLeavesThemOver) {
    prepare(4);
    BSStackNode* i = step(root(), 'i', 1, -10);
    BSStackNode* t = step(i, 't', 2, -20);
    BSStackNode* pending = step(t, 'j', 3, -25, BS_WORD_END);
    pending->delayedLink = i;
    BSStackNode* o = step(root(), 'o', 1, -100);
    BSStackNode* a = step(o, 'a', 2, -200);
    BSStackNode* whole = step(a, 't', 3, -300, BS_WORD_END);
    // "it" comes first in the chain and scores -25 against -300, yet the list must hold "oat"
    // alone: the word with the unexplained stroke is left out, not merely ranked second.
    endAt(3, {pending, whole});
    BSWordNode* words = nullptr;
    ASSERT_EQ(BSCollectWordsFrom(&search_, 0, 3, &words), REC_SUCCESS);
    EXPECT_EQ(texts(words), (std::vector<std::string>{"oat"}));
}

TEST_F(WordSearchTest, TheBetterDuplicateSurvives) {
    prepare(3);
    BSStackNode* start = root();
    BSWordNode* list = nullptr;
    // All words made here share text, start node and grammar states, so they differ in score alone
    // and count as duplicates. -50 enters, -80 is turned away, and -20 replaces the -50, leaving
    // one entry each time.
    auto make = [&](int32_t score) {
        BSWordNode* w = listOf({{"cat", score}});
        w->startNode = start;
        return w;
    };
    BSWordNode* worse = make(-50);
    EXPECT_EQ(BSInsertWord(worse, &list, true, 0), 0);
    EXPECT_EQ(BSInsertWord(make(-80), &list, true, 0), 0);  // worse than the one listed
    EXPECT_EQ(list, worse);
    EXPECT_EQ(list->next, nullptr);
    BSWordNode* better = make(-20);
    BSInsertWord(better, &list, true, 0);
    EXPECT_EQ(list, better);
    EXPECT_EQ(list->next, nullptr);
    // A different text from the same start is no duplicate, so both stay: "cot" at -10, then "cat"
    // at -20. With a limit of 2 the insert returns the ranking of the second member, -20; the
    // earlier calls with limit 0 return 0.
    BSWordNode* other = listOf({{"cot", -10}});
    other->startNode = start;
    EXPECT_EQ(BSInsertWord(other, &list, true, 2), -20);  // the second member's ranking
}

// The indexed insert keeps the list exactly as the plain one does, whatever
// mix of duplicates, starts, grammar states and pending strokes comes in, and
// while the head leaves or moves to another start as the collection does.
TEST_F(WordSearchTest, IndexedInsertKeepsTheListThePlainInsertKeeps) {
    prepare(4);
    BSStackNode* starts[] = {step(root(), 'a', 1, -5), step(root(), 'c', 1, -6),
                             step(root(), 'i', 2, -7)};
    BSStackNode* strokes[] = {step(root(), 'i', 1, -1), step(root(), 'j', 1, -1),
                              step(root(), 'i', 2, -1)};
    const char* const spellings[] = {"", "a", "at", "ta"};
    // Words keep raw pointers into these entries, so the lists must outlive every round. Growth of
    // the outer vector moves the inner ones but leaves their buffers in place; the reference taken
    // to a new list is used only within its own step.
    std::vector<std::vector<BSDelayedEntry>> delayedLists;
    for (const bool final : {false, true}) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(testing::Message() << "final " << final << " seed " << seed);
            // The standard fixes the sequence of mt19937 for a given seed, and taking a plain
            // remainder instead of a library distribution keeps the steps the same on every
            // platform. A reported seed and step can therefore be replayed.
            std::mt19937 random(seed);
            auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
            BSWordNode* plain = nullptr;
            BSWordNode* indexed = nullptr;
            BSWordIndex index(final);
            // Lists are compared by lmScore, which here carries the step number as an identity.
            // Both twins of a step share it, so equal id sequences mean the same words survived in
            // the same order.
            auto ids = [](const BSWordNode* w) {
                std::vector<int32_t> out;
                for (; w != nullptr; w = w->next) {
                    out.push_back(w->lmScore);
                }
                return out;
            };
            for (int32_t id = 0; id < 300; ++id) {
                const uint32_t op = pick(10);
                // Checking only the plain list for emptiness is enough, since the ASSERT closing
                // the previous step showed both lists equal. The node is removed from the index
                // before the list moves past it.
                if (op == 0 && plain != nullptr) {  // the head leaves
                    plain = plain->next;
                    index.remove(indexed);
                    indexed = indexed->next;
                } else if (op == 1 && plain != nullptr && !final) {  // the head moves on
                    BSStackNode* start = starts[pick(3)];
                    plain->startNode = start;
                    index.remove(indexed);
                    indexed->startNode = start;
                    index.add(indexed);
                } else {
                    // The ranges are kept small so that 300 steps collide often: four spellings,
                    // three starts, two values for each grammar state. The casts to int32_t come
                    // before the minus sign because negating an unsigned pick would wrap.
                    const char* text = spellings[pick(4)];
                    const int32_t score = -int32_t(pick(50));
                    const int32_t ranking = -int32_t(pick(50));
                    const uint32_t pending = pick(3);
                    // About one word in eight has no entry list even when its pending count is
                    // above zero, so that combination is covered too.
                    const bool withList = pick(8) != 0;
                    std::vector<BSDelayedEntry>& delayed = delayedLists.emplace_back();
                    for (uint32_t i = 0; i < pending; ++i) {
                        delayed.push_back({nullptr, strokes[pick(3)], 0, 0, 0});
                    }
                    const int16_t states[2] = {int16_t(int32_t(pick(2)) - 1),
                                               int16_t(int32_t(pick(2)) - 1)};
                    BSStackNode* start = starts[pick(3)];
                    // A node has a single next link, so each list needs its own copy of the word.
                    // The copies agree in everything the test sets.
                    BSWordNode* twins[2] = {};
                    for (BSWordNode*& w : twins) {
                        w = listOf({{text, score}});
                        w->rankingScore = ranking;
                        w->lmScore = id;
                        w->startNode = start;
                        w->pendingCount = uint8_t(pending);
                        w->delayed = pending > 0 && withList ? delayed.data() : nullptr;
                        std::copy(std::begin(states), std::end(states), w->grammarStates);
                    }
                    const uint32_t limit = pick(4);
                    // Both inserts run inside the comparison, and because each touches only its
                    // own list the order in which they are evaluated does not matter. The returned
                    // value has to agree as well as the list.
                    EXPECT_EQ(BSInsertIndexedWord(twins[1], &indexed, &index, limit),
                              BSInsertWord(twins[0], &plain, final, limit));
                }
                // Stops at the first difference, because later steps assume that the two heads are
                // twins.
                ASSERT_EQ(ids(indexed), ids(plain)) << "after step " << id;
            }
        }
    }
}

// Apart from the first, each size lies one byte above a multiple of 500000, so the table pins the
// budget just past each step, down to 0 at 4000001 bytes.
TEST_F(WordSearchTest, BudgetShrinksAsThePoolsGrow) {
    const std::pair<uint32_t, uint32_t> table[] = {{1500000, 25}, {2000001, 10}, {2500001, 5},
                                                   {3000001, 2},  {3500001, 1},  {4000001, 0}};
    for (const auto& [bytes, budget] : table) {
        EXPECT_EQ(BSWordBudget(bytes), budget) << bytes;
    }
}

TEST_F(WordSearchTest, LanguageModelWeightsAndDictionaryStatuses) {
    prepare(3);
    WDDictionary* dictionary = nullptr;
    ASSERT_EQ(WDCompileNewDictionary(&dictionary, 0, nullptr, "cat\0", 1, nullptr,
                                     &decoder_.dictionaries),
              REC_SUCCESS);
    WDActivateDictionary(dictionary);
    // With word weight 2 and language weight 1, "cat" gets -200 plus -904, since -925080 shifted
    // right by 10 rounds down, and half of -1104 is -552. The unknown "zzz" gets -200 - 1785 =
    // -1985, and the division truncates to -992.
    BSWordNode* list = listOf({{"cat", -100}, {"zzz", -100}});
    settings_.params.wordWeight = 2;
    settings_.params.lmWeight = 1;
    ASSERT_EQ(BSLanguageModelScoreAt(&search_, &list, 1, false), REC_SUCCESS);
    // In the dictionary only: -520 in natural-log units; unknown: -1027.
    EXPECT_EQ(list->rankingScore, (-200 + ((-520 * 1779) >> 10)) / 2);
    EXPECT_EQ(list->next->rankingScore, (-200 + ((-1027 * 1779) >> 10)) / 2);

    settings_.params.lmWeight = 0;  // the language model weighs nothing
    ASSERT_EQ(BSLanguageModelScoreAt(&search_, &list, 1, false), REC_SUCCESS);
    EXPECT_EQ(list->rankingScore, -100);
    settings_.params.wordWeight = 0;  // no word weight: no division by it
    settings_.params.lmWeight = 3;
    ASSERT_EQ(BSLanguageModelScoreAt(&search_, &list, 1, false), REC_SUCCESS);
    EXPECT_EQ(list->rankingScore, -100);

    // A failing dictionary counts as an unknown word, with either model.
    EXPECT_EQ(BSLanguageModelValue(&search_, REC_INVALID_ARGUMENT, 0), -1027);
    // A class model charges an unknown word differently, -2218 in all. The flag is put back before
    // the dictionary is destroyed.
    settings_.lm.isClass = 1;
    EXPECT_EQ(BSLanguageModelValue(&search_, REC_INVALID_ARGUMENT, 0), -2211 - 7);
    settings_.lm.isClass = 0;
    EXPECT_EQ(WDDestroyDictionary(dictionary), REC_SUCCESS);
}

TEST_F(WordSearchTest, TrigramsAcrossSpansFollowTheContextsPredecessor) {
    // "p" (0) then "cc" (3): the model holds the trigram (0, 3) -> 10 ("www")
    // but no bigram after 3, so only the trigram tells "www" from "wwwww".
    zoq::test::TempDir dir;
    using zoq::test::writeFile;
    writeFile(dir.path() / "ss593c.s2p",
              zoq::test::classFile({{"p", 0}, {"cc", 3}, {"www", 10}, {"wwwww", 12}}));
    writeFile(dir.path() / "ss593c.lam", std::string(12, '\0'));
    writeFile(dir.path() / "ss593c.lmc", zoq::test::controlFile(-3, 0));
    writeFile(dir.path() / "ss593c.lmg", zoq::test::ngramFile());
    writeFile(dir.path() / "ss593c.tmc", std::string(8, '\1'));
    ASSERT_EQ(LMInit(dir.path().c_str(), &settings_.lm), REC_SUCCESS);
    settings_.hasLM = 1;
    settings_.params.lmWeight = 1;
    settings_.params.bigramWidth = 5;
    prepare(3);
    const int32_t unigram = BSLanguageModelValue(&search_, REC_SUCCESS, 10);
    // Equal unigram values for classes 10 and 12 ensure that only the path scores and the trigram
    // can separate the two words.
    ASSERT_EQ(BSLanguageModelValue(&search_, REC_SUCCESS, 12), unigram);
    for (const uint8_t type : {2, 3, 6}) {
        SCOPED_TRACE(int{type});
        decoder_.lmUse = type;
        // Lists are indexed by end frame, then by start counted from 1, so these three words
        // follow one another without a gap. They are rebuilt for each type because the previous
        // round has changed their rankings and may have changed their order.
        search_.fastWords[1][1] = listOf({{"p", -10}});
        search_.fastWords[2][2] = listOf({{"cc", -10}});
        search_.fastWords[3][3] = listOf({{"wwwww", -50}, {"www", -100}});
        ASSERT_EQ(BSLanguageModelSpans(&search_, 0, 3), REC_SUCCESS);
        const BSWordNode* first = search_.fastWords[3][3];
        // Type 2 finds no bigram after class 3, so both words get this same value and "wwwww"
        // leads by its -50 against -100. The other types find the trigram for "www" at -1 where
        // "wwwww" has -1750, which outweighs the 50 points between the path scores.
        const int32_t missing = LogAdd(-1750, unigram);
        if (type == 2) {
            EXPECT_STREQ(first->text, "wwwww");
            EXPECT_EQ(first->rankingScore, -50 + missing);
            continue;
        }
        ASSERT_STREQ(first->text, "www");
        EXPECT_EQ(first->rankingScore, -100 + LogAdd(LogAdd(-1, -1750), unigram));
        EXPECT_EQ(first->next->rankingScore, -50 + LogAdd(LogAdd(-1750, -1750), unigram));
    }
    LMFree(&settings_.lm);
}

// ---- results ------------------------------------------------------------------------

TEST_F(WordSearchTest, AlternateValueWrapsAs32BitArithmetic) {
    // The expected values follow ((b * r / d) - c) * 8 / span, truncated toward zero. In the first
    // case that is (-100 + 300) * 8 / 3 = 533. In the third the product is 10^12 and needs 64 bits
    // before the division brings it back to -1000000. In the last, 2400000000 wraps to
    // -1894967296.
    struct Case {
        int32_t b, r, d, c, span, value;
    };
    const Case cases[] = {
        {-100, -100, -100, -300, 3, 533},
        {-100, -50, 0, -300, 3, -12533},                    // d = 0 counts as -1
        {-1000000, -1000000, -1000000, -795, 3, -2664546},  // b r beyond 32 bits
        {300000000, 1, 1, 0, 1, -1894967296},               // (q - c) 8 wraps
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BSAlternateValue(c.b, c.r, c.d, c.c, c.span), c.value) << c.b << " " << c.r;
    }
    // e^0 in fixed point is just under 1: close to the 1499 cap.
    EXPECT_GE(BSConfidence(0), 1490);
    EXPECT_LE(BSConfidence(0), 1499);
    EXPECT_EQ(BSConfidence(100000), 1499);
    EXPECT_EQ(BSConfidence(-2000000), 0);
}

TEST_F(WordSearchTest, AlternatesAreCappedAndTiesNudged) {
    prepare(3);
    // 27 words go in and maxAnswers cuts them to 20.
    std::vector<std::pair<std::string, int32_t>> words = {{"cat", -30}, {"cot", -30}};
    for (int i = 0; i < 25; ++i) {
        words.emplace_back("w" + std::to_string(i), -1000 - i);
    }
    BSAnswer answer{};
    ASSERT_EQ(BSMakeAlternates(&search_, 3, listOf(words), &answer), REC_SUCCESS);
    ASSERT_EQ(answer.alternateCount, 20U);
    EXPECT_STREQ(answer.alternates[0]->text, "cat");
    const int32_t top = BSConfidence(0);
    EXPECT_EQ(answer.alternates[0]->confidence, top);
    EXPECT_EQ(answer.alternates[1]->confidence, top - 1);  // equal: the second gives way
    EXPECT_LT(answer.alternates[2]->confidence, top - 1);

    make(decoder_.history.heaps[0]);
    // BSHistoryFree releases this heap in the destructor, so it must leave made_ again. The two
    // flags set next stand in for the setup that would normally mark the history as started.
    made_.pop_back();  // freed with the history
    decoder_.history.made[0] = 1;
    decoder_.history.started = 1;
    std::vector<BSAlternate*> many(30, answer.alternates[0]);
    BSAnswer big{30, 3, 1, nullptr, -1, -1, many.data(), nullptr};
    ASSERT_EQ(BSAppendAnswer(&search_, &big), REC_SUCCESS);
    ASSERT_EQ(decoder_.history.records[0].count, 1);
    EXPECT_EQ(static_cast<BSHistoryRecord*>(decoder_.history.records[0].items[0])->count, 25U);
}

// One word covers frames 1 and 2 of five, so the next start is index 3 and no word begins there.
// The chain of that start must still reach the end of the ink, with the placeholder as its only
// alternate and BS_NO_SCORE as its ranking.
TEST_F(WordSearchTest, UnreachedPositionsGetThePlaceholder) {
    prepare(5);
    BSWordNode* ab = listOf({{"ca", -20}});
    ab->endNode = step(root(), 'a', 2, -20, BS_WORD_END);
    search_.fastWords[2][1] = ab;
    ASSERT_EQ(BSEmitResults(&search_, 0, 5), REC_SUCCESS);
    const WordSlot& slot = engine_.slot();
    ASSERT_GE(slot.chainOfStart[1], 0);
    ASSERT_GE(slot.chainOfStart[3], 0);
    const auto* tail = static_cast<const BSAnswer*>(slot.answers.items[slot.chainOfStart[3]]);
    while (tail->next != nullptr) {
        tail = tail->next;
    }
    EXPECT_EQ(tail->endPosition, 5);
    ASSERT_EQ(tail->alternateCount, 1U);
    EXPECT_STREQ(tail->alternates[0]->text, WD_UNIDENTIFIED);
    EXPECT_EQ(tail->alternates[0]->rankingScore, BS_NO_SCORE);
}

// Covers two ways to have nothing to find: a dictionary without frames, and three frames without a
// dictionary. Both must end in success with an empty answer list. Heaps are made directly instead
// of through prepare(), as BSDataComplete is handed the whole search.
TEST_F(WordSearchTest, EmptySearchesGiveNoAnswersThroughTheDriver) {
    for (const bool withDictionary : {true, false}) {
        SCOPED_TRACE(withDictionary);
        dictionary_.active = 1;
        dictionary_.hasWordTrie = 1;
        decoder_.dictionaries = withDictionary ? &dictionary_ : nullptr;
        const uint16_t frames = withDictionary ? 0 : 3;  // roots, but no frame to expand
        engine_.slot().frameCount = frames;
        settings_.params.width = 3;
        make(decoder_.tempHeaps);
        make(decoder_.ngramHeaps);
        make(decoder_.answerHeaps);
        make(engine_.slot().searchHeaps);
        engine_.slot().searchHeapsMade = 1;
        engine_.slot().answers = MemDirectory{};
        ASSERT_EQ(BSDataComplete(&settings_, &models_, &decoder_, &engine_.instance()),
                  REC_SUCCESS);
        EXPECT_EQ(engine_.slot().answers.count, 0);
        for (MemDirectory* d : made_) {
            MemDestroyHeapIdDir(d);
        }
        made_.clear();
        decoder_.nodePool = BSNodePool{};
        decoder_.wordPool = BSWordPool{};
    }
}

// ---- detailed pass ------------------------------------------------------------------

TEST_F(WordSearchTest, DetailedTextsAreTheAliveBestNineteen) {
    prepare(3);
    std::vector<std::pair<std::string, int32_t>> words;
    words.reserve(25);
    for (int i = 0; i < 25; ++i) {
        words.emplace_back("w" + std::to_string(i), -i);
    }
    BSWordNode* list = listOf(words);
    // One end node serves all 25 words, so changing the search's stamp makes all of them alive or
    // dead together. The dictionary size of 30 is above the word count, which leaves 19 as the
    // limit that takes effect.
    BSStackNode* alive = step(root(), 'a', 3, -5, BS_WORD_END);
    alive->aliveStamp = 3;
    for (BSWordNode* w = list; w != nullptr; w = w->next) {
        w->endNode = w->firstCharNode = alive;
    }
    search_.aliveStamp = 3;
    settings_.params.dmDictSize = 30;
    const BSWordNode* texts[BS_DETAILED_MAX_TEXTS] = {};
    EXPECT_EQ(BSDetailedCandidates(&search_, list, texts), 19U);
    EXPECT_STREQ(texts[0]->text, "w0");

    // Not alive at this commit: no text, and no detailed result.
    search_.aliveStamp = 2;
    EXPECT_EQ(BSDetailedCandidates(&search_, list, texts), 0U);
    search_.fastWords[3][1] = list;
    EXPECT_EQ(BSDetailedPass(&search_, 3, 1), REC_SUCCESS);
    EXPECT_EQ(search_.detailedWords[3][1], nullptr);
    EXPECT_EQ(decoder_.dictionaries, nullptr);  // the temporary dictionary is gone
}

TEST_F(WordSearchTest, CombiningScoresMissingWordsAndZeroWeights) {
    prepare(3);
    settings_.params.fmWeight = 1;
    settings_.params.dmWeight = 1;
    search_.fastWords[3][1] = listOf({{"cat", -100}, {"cot", -200}});
    search_.detailedWords[3][1] = listOf({{"cat", -50}});
    ASSERT_EQ(BSCombineDetailedScores(&search_, 3, 1), REC_SUCCESS);
    const BSWordNode* cat = search_.fastWords[3][1];
    EXPECT_EQ(cat->score, -75);
    // Missing: max(-50 x 1200 / 1024, 3 x -200) stands for its detailed score.
    EXPECT_EQ(cat->next->score, (-50 * 1200 / 1024 - 200) / 2);

    // With both weights zero there is nothing to divide by, and the score must stay as the
    // previous call left it.
    settings_.params.fmWeight = 0;
    settings_.params.dmWeight = 0;
    ASSERT_EQ(BSCombineDetailedScores(&search_, 3, 1), REC_SUCCESS);
    EXPECT_EQ(cat->score, -75);
}

TEST_F(WordSearchTest, DetailedStepsGoToTheFastNodesAndSplitOnConflict) {
    prepare(2);
    BSStackNode* c = step(root(), 'c', 1, -10);
    BSStackNode* a = step(c, 'a', 2, -30, BS_WORD_END);
    search_.current->heads[1] = c;
    search_.current->heads[2] = a;
    BSWordNode* fast = listOf({{"ca", -30}});
    // Character nodes are listed last first, as in the words the collection makes, so entry 1 is
    // the c on both sides and the two words line up entry by entry.
    BSStackNode* fastNodes[2] = {a, c};
    fast->charNodes = fastNodes;
    fast->charCount = 2;
    BSStackNode* dc = step(root(), 'c', 1, -4);
    BSStackNode* da = step(dc, 'a', 2, -12, BS_WORD_END);
    BSWordNode* detailed = listOf({{"ca", -12}});
    BSStackNode* detailedNodes[2] = {da, dc};
    detailed->charNodes = detailedNodes;
    detailed->charCount = 2;
    // The c node could serve other words too, so a step already measured there may not be
    // overwritten. The word instead gets its own copy carrying the new step, the a node is hung
    // under that copy, and the copy joins the chain at position 1 right after the original. The a
    // node has no such conflict and takes its step directly.
    c->detailedStep = 99;  // measured before, differently
    search_.fastWords[2][1] = fast;
    search_.detailedWords[2][1] = detailed;
    ASSERT_EQ(BSDistributeDetailedScores(&search_, 2, 1), REC_SUCCESS);
    EXPECT_EQ(fast->detailedTwin, detailed);
    EXPECT_EQ(a->detailedStep, da->step);
    EXPECT_EQ(c->detailedStep, 99);
    ASSERT_NE(fast->charNodes[1], c);  // the word took a copy
    EXPECT_EQ(fast->charNodes[1]->detailedStep, dc->step);
    EXPECT_EQ(a->parent, fast->charNodes[1]);
    EXPECT_EQ(search_.current->heads[1]->next, fast->charNodes[1]);
}

}  // namespace
