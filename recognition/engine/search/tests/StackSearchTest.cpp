/*
 * Exercises the stacks that hold the search's partial paths at each frame position: insertion,
 * pruning, popping, commit points, roots and rescoring. Tests mostly make nodes with chosen scores
 * by hand, so the expected values follow from those scores, the width and delta. BSStackInsert
 * puts a node into the heap of its position, and BSStackPop turns that heap into the ordered list
 * in heads, so a test pops before it reads the list. Dictionaries and grammars have to be attached
 * to the decoder before BSStackInitialize, which makes the roots from them.
 */
#include "recognition/engine/search/StackSearch.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/engine/testsupport/EngineFixture.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

// A search over a word slot of `frames` frames, with the decoder's
// temporary heaps made as the word decoder makes them.
class StackTest : public ::testing::Test {
protected:
    // The small default width and delta let a few nodes fill a heap or reach a threshold. Frame
    // count and settings come before BSSearchPrepare, because the stack sets are sized from them.
    void prepare(uint16_t frames, uint16_t width = 3, int32_t delta = 100) {
        engine_.slot().frameCount = frames;
        settings_.params.width = width;
        settings_.params.delta = delta;
        settings_.maxFrames = 4;
        decoder_.matchType = 1;
        ASSERT_EQ(MemCreateHeapIdDir(&decoder_.tempHeaps), REC_SUCCESS);
        ASSERT_EQ(MemCreateHeapIdDir(&decoder_.ngramHeaps), REC_SUCCESS);
        made_ = true;
        ASSERT_EQ(BSSearchPrepare(&search_, &settings_, &models_, &decoder_, &engine_.instance()),
                  REC_SUCCESS);
    }
    ~StackTest() override {
        if (made_) {
            MemDestroyHeapIdDir(&decoder_.tempHeaps);
            MemDestroyHeapIdDir(&decoder_.ngramHeaps);
        }
    }

    // A node at `position` in dictionary state `state`; `tag` marks its path.
    BSStackNode* node(int16_t position, uint32_t state, int32_t score, uint16_t tag = 0) {
        // Nodes with the same position and state compete for one heap slot and become
        // alternatives; different states keep them apart. The tag sits in character merely as a
        // label, since no models are filled in.
        const BSLexState lex{&dictionary_, state, nullptr, BS_NO_ARC, nullptr, 0};
        BSStackNode* n = BSNewSNode(&search_, nullptr, &lex, score, 0, position);
        n->character = tag;
        n->boundary = static_cast<uint16_t>(position);
        n->wordStart = static_cast<uint16_t>(position + 1);
        return n;
    }
    BSStackSet& set() { return *search_.current; }
    // Call before BSStackInitialize; both flags are needed for the dictionary to give a root.
    void useDictionary() {
        dictionary_.active = 1;
        dictionary_.hasWordTrie = 1;
        decoder_.dictionaries = &dictionary_;
    }

    zoq::test::EngineFixture engine_;
    WDSettings settings_{};
    FrameModels models_{};
    WDInstance decoder_{};
    WDDictionary dictionary_{};
    BSSearch search_{};
    bool made_ = false;
};

TEST_F(StackTest, TieTakesTheSlotAndTheOldPathBecomesTheFirstAlternative) {
    prepare(2);
    BSStackNode* first = node(1, 5, -10, 1);
    BSStackInsert(&search_, first);
    BSStackInsert(&search_, node(1, 5, -10, 2));
    ASSERT_EQ(set().counts[1], 1);
    // The pointer still names the node in the heap slot, but its contents are now those of the
    // second path. A node pointer kept across an insertion may therefore describe another path.
    EXPECT_EQ(first->character, 2);  // the slot holds the new path
    ASSERT_NE(first->alternatives, nullptr);
    EXPECT_EQ(first->alternatives->character, 1);
    EXPECT_EQ(first->alternatives->alternatives, nullptr);
}

TEST_F(StackTest, AtMostTwentyAlternativesAheadOfANewcomer) {
    prepare(2);
    BSStackNode* head = node(1, 5, 0);
    BSStackInsert(&search_, head);
    // These fill the alternatives up to the limit, all with the same score and tag.
    for (uint16_t i = 0; i < 20; ++i) {
        BSStackInsert(&search_, node(1, 5, -50, 100));
    }
    BSStackInsert(&search_, node(1, 5, -60, 21));  // 20 score better: dropped
    BSStackInsert(&search_, node(1, 5, -40, 22));  // ranked first
    std::vector<uint16_t> tags;
    for (BSStackNode* a = head->alternatives; a != nullptr; a = a->alternatives) {
        tags.push_back(a->character);
    }
    // The limit counts the better paths ahead of a newcomer, not the length of the list. The -60
    // node has 20 ahead of it and is dropped; the -40 node has none and goes in, which makes 21.
    ASSERT_EQ(tags.size(), 21U);
    EXPECT_EQ(tags.front(), 22);
    EXPECT_EQ(tags.back(), 100);
}

TEST_F(StackTest, FullHeapReplacesItsRootAndRaisesTheThreshold) {
    prepare(2, 3);
    for (int32_t score : {-30, -10, -20}) {
        // Using the negated score as the state gives three distinct states, so the nodes fill
        // three slots instead of merging.
        BSStackInsert(&search_, node(1, uint32_t(-score), score));
    }
    EXPECT_EQ(set().counts[1], 3);
    // Once the heap is full, its worst score becomes the threshold.
    EXPECT_EQ(set().thresholds[1], -30);
    // The newcomer takes the place of -30. That leaves -5, -10 and -20, so the threshold rises to
    // -20.
    BSStackInsert(&search_, node(1, 99, -5));
    EXPECT_EQ(set().counts[1], 3);
    EXPECT_EQ(set().thresholds[1], -20);

    BSStackPop(&search_, 1);
    std::vector<int32_t> scores;
    for (BSStackNode* n = set().heads[1]; n != nullptr; n = n->next) {
        scores.push_back(n->score);
    }
    EXPECT_EQ(scores, (std::vector<int32_t>{-5, -10, -20}));
    EXPECT_EQ(set().wordEnd[1], 1);
    // node() sets the boundary to the position, so the earliest boundary among these nodes is 1.
    EXPECT_EQ(set().earliestBoundary[1], 1);
}

TEST_F(StackTest, RaisingThresholdsAlongASpan) {
    prepare(4, 3, 100);
    // A span of one frame from position 1 ends at 2, where the threshold becomes the child's score
    // less delta: -70 - 100 = -170. The neighbouring positions stay untouched.
    BSRaiseThresholds(&search_, 1, 1, -50, -70);
    EXPECT_EQ(set().thresholds[2], -170);
    EXPECT_EQ(set().thresholds[1], BS_NO_SCORE);
    EXPECT_EQ(set().thresholds[3], BS_NO_SCORE);
    // A span of three interpolates from the parent down to the child.
    BSRaiseThresholds(&search_, 0, 3, 0, -30);
    // The score falls from 0 to -30 over three frames, by 10 a frame. Less delta, that gives -10 -
    // 100 = -110, then -120 and -130. Position 2 already held -170 and takes the higher value.
    EXPECT_EQ(set().thresholds[1], -110);
    EXPECT_EQ(set().thresholds[2], -120);  // -170 raised
    EXPECT_EQ(set().thresholds[3], -130);
}

TEST_F(StackTest, CommitPoint) {
    prepare(3);
    EXPECT_EQ(BSCommitPoint(&search_, 1), 0);  // nothing popped at 1
    set().earliestBoundary[1] = 1;
    set().earliestWordStart[3] = 1;
    EXPECT_EQ(BSCommitPoint(&search_, 1), 0);  // a later word began at or before 1
    set().earliestWordStart[3] = 2;
    // The word at position 3 now starts at 2, after the boundary at 1, so no later word reaches
    // back over position 1 and it can be committed.
    EXPECT_EQ(BSCommitPoint(&search_, 1), 1);
    set().earliestBoundary[3] = 2;
    EXPECT_EQ(BSCommitPoint(&search_, 3), 3);  // the last position commits all
}

TEST_F(StackTest, ZeroFrameSlotHasOnePosition) {
    useDictionary();
    prepare(0);
    // Even without frames there is a position 0, and it receives the root of the dictionary.
    ASSERT_EQ(BSStackInitialize(&search_, 0, 0), REC_SUCCESS);
    EXPECT_EQ(search_.rootCount, 1);
    BSStackPop(&search_, 0);
    ASSERT_NE(set().heads[0], nullptr);
    EXPECT_EQ(set().heads[0]->next, nullptr);
    EXPECT_EQ(set().heads[0]->kind, BS_WORD_END);
    // The word start is the position plus one, as for a root in any slot, though this slot has no
    // frame.
    EXPECT_EQ(set().heads[0]->wordStart, 1);
}

TEST_F(StackTest, NoUsableDictionaryGivesNoRoots) {
    // The word trie is present, so it is the inactive state alone that keeps the dictionary from
    // giving a root.
    dictionary_.active = 0;
    dictionary_.hasWordTrie = 1;
    decoder_.dictionaries = &dictionary_;
    prepare(2);
    // Having no roots is not an error; callers have to look at rootCount to notice it.
    ASSERT_EQ(BSStackInitialize(&search_, 0, 2), REC_SUCCESS);
    EXPECT_EQ(search_.rootCount, 0);
    for (uint16_t p = 0; p <= 2; ++p) {
        EXPECT_EQ(set().counts[p], 0);
    }
}

TEST_F(StackTest, CompressedDictionaryWithDictMaskIsRefused) {
    ComponentEntry module{};
    dictionary_.active = 1;
    dictionary_.type = WD_TYPE_COMPRESSED;
    dictionary_.module = &module;
    decoder_.dictionaries = &dictionary_;
    settings_.params.dictMask = 1;
    prepare(1);
    // Capturing begins after prepare, so the message must come from BSStackInitialize.
    zoq::test::LogCapture log;
    EXPECT_EQ(BSStackInitialize(&search_, 0, 1), REC_NOT_SUPPORTED);
    EXPECT_TRUE(log.contains("COMPRESSED DICT IS ACTIVE AND DICTMASK IS ON"));
}

TEST_F(StackTest, GrammarRootsOnTheFastPass) {
    WDDictionary* dictionaries[1] = {&dictionary_};
    // The start state owns arcs 0 and 1, up to but not including 2. The decoder's own dictionary
    // list stays empty, so both roots come from the grammar.
    uint16_t firstArc[2] = {0, 2};
    WDFswgArc arcs[2] = {{1, 0, 0}, {1, 0xFFFF, 0}};
    WDFswg grammar{1, firstArc, arcs, dictionaries, 0, 2, nullptr, nullptr};
    decoder_.grammars = &grammar;
    prepare(1);
    ASSERT_EQ(BSStackInitialize(&search_, 0, 1), REC_SUCCESS);
    EXPECT_EQ(set().counts[0], 2);
}

TEST_F(StackTest, DetailedSetKeepsThirtyNodesPerPosition) {
    prepare(1, 20);
    EXPECT_EQ(search_.sets[0].heapCapacity, 20);
    EXPECT_EQ(search_.sets[1].heapCapacity, BS_DETAILED_WIDTH);
    // Switching to the detailed pass by hand means changing the current set, the width and the
    // pass number together.
    search_.current = &search_.sets[1];
    search_.width = BS_DETAILED_WIDTH;
    search_.pass = 1;
    // Each node has its own state, so none merge, and the scores 0 to -39 all lie within delta of
    // the best. Only the width can cut the 40 nodes to 30.
    for (uint32_t i = 0; i < 40; ++i) {
        BSStackInsert(&search_, node(1, i, -int32_t(i)));
    }
    EXPECT_EQ(set().counts[1], 30);
}

TEST_F(StackTest, MarkAliveFollowsParentsAndAlternatives) {
    prepare(3);
    BSStackNode* root = node(0, 0, 0);
    BSStackNode* mid = node(1, 1, -10);
    mid->parent = root;
    mid->kind = BS_IN_WORD;
    BSStackNode* end = node(2, 2, -20);
    end->parent = mid;
    // It shares position and state with end and scores lower, so it becomes end's alternative and
    // end keeps the slot.
    BSStackNode* other = node(2, 2, -30);
    BSStackInsert(&search_, end);
    BSStackInsert(&search_, other);
    BSStackPop(&search_, 2);
    BSMarkAlive(&search_, 2);
    EXPECT_EQ(end->aliveStamp, 2);
    EXPECT_EQ(end->alternatives->aliveStamp, 2);
    // The stamp is the position passed to BSMarkAlive, not the node's own: mid sits at position 1
    // and still gets 2.
    EXPECT_EQ(mid->aliveStamp, 2);
    EXPECT_EQ(root->aliveStamp, 0);  // position 0 is never stamped
}

TEST_F(StackTest, RescoringReordersAlternativesAndLists) {
    prepare(2);
    BSStackNode* parent = node(0, 0, -100);
    BSStackNode* a = node(1, 7, -10, 1);
    a->parent = parent;
    // The step is what the node adds to its parent: -100 + 90 gives a's score of -10, and -100 +
    // 80 gives b's -20.
    a->step = 90;
    BSStackNode* b = node(1, 7, -20, 2);
    b->parent = parent;
    b->step = 80;
    b->detailedStep = 200;  // the detailed pass found b much better
    BSStackInsert(&search_, a);
    // On fast scores alone a is ahead, so b starts out as its alternative.
    BSStackInsert(&search_, b);
    BSStackPop(&search_, 1);
    BSRescoreStacks(&search_, 1, 1, 1);
    // Read from heads again, because rescoring changes which path comes first and a may no longer
    // describe the path it was made for.
    BSStackNode* head = set().heads[1];
    EXPECT_EQ(head->character, 2);  // (200 + 80) / 2 - 100 = 40
    EXPECT_EQ(head->score, 40);
    EXPECT_EQ(head->alternatives->character, 1);
    EXPECT_EQ(head->alternatives->score, 35);  // (180 + 90) / 2 - 100
    // The threshold follows the new best score of 40, less the delta of 100.
    EXPECT_EQ(set().thresholds[1], 40 - 100);
}

}  // namespace
