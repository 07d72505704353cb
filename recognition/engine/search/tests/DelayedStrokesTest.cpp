/*
 * Checks how a stroke written after later characters, such as the dot of an i, joins a path that
 * already holds its letter. Each test lays out a slot, builds a dictionary, and sets positionClass
 * on the first frame of the late strokes. The first test runs the whole frame loop; the others
 * make nodes by hand and call the delayed-stroke functions directly. Results are read back from
 * the current stack set.
 */
#include "recognition/engine/search/DelayedStrokes.h"

#include <gtest/gtest.h>

#include <array>

#include "recognition/engine/search/tests/SearchFixture.h"

namespace {

using DelayedTest = zoq::test::SearchFixture;

TEST_F(DelayedTest, ALateDotLandsOnTheITwoCharactersBack) {
    // "i", "c", "e" and then the dot, written back over the "i".
    layout({1, 1, 1, 1}, {1000, 2000, 3000, 1000});
    // Class 2 makes run() skip BSExpandSuccessors at frame 3, so only BSDelayedStrokes can use the
    // dot.
    map_[3].positionClass = 2;
    ASSERT_EQ(prepare(), REC_SUCCESS);
    favour(0, 0, 'i');
    favour(1, 1, 'c');
    favour(2, 2, 'e');
    favour(3, 3, 'i');
    dictionary({"ice"});
    ASSERT_EQ(run(), REC_SUCCESS);
    const BSStackNode* best = search_.current->heads[4];
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(text(best), "ice");
    EXPECT_EQ(best->kind, BS_WORD_END);
    ASSERT_NE(best->delayedLink, nullptr);
    EXPECT_EQ(characters_[best->delayedLink->character], 'i');
    EXPECT_EQ(best->delayedLink->position, 1);
    // The delayed node repeats the index of the letter it completes. text() skips nodes with a
    // delayedLink; otherwise the path would read "icei".
    EXPECT_EQ(characters_[best->character], 'i');
    EXPECT_EQ(characters_[best->parent->character], 'e');
    // The dot is no character of its own.
    EXPECT_EQ(best->score, 4 * kGood + 3 * BS_CHARACTER_COST);
}

TEST_F(DelayedTest, AStrokeOfClassZeroIsNeverTried) {
    layout({1, 1}, {1000, 1000});
    ASSERT_EQ(prepare(), REC_SUCCESS);
    WDDictionary* d = dictionary({"i"});
    BSStackNode* root = node(nullptr, d, d->wordRoot, 0, 0, BS_WORD_END);
    // BSDelayedStrokes walks the list in heads, so the node is put there directly instead of being
    // inserted and popped.
    search_.current->heads[1] = node(root, d, stateAfter(d, "i"), 1, 'i', BS_IN_WORD);
    ASSERT_EQ(BSDelayedStrokes(&search_, 1, 2), REC_SUCCESS);
    EXPECT_EQ(search_.current->counts[2], 0);
    // Only the class changes between the two calls, so the new node at position 2 is due to it
    // alone.
    map_[1].positionClass = 1;
    ASSERT_EQ(BSDelayedStrokes(&search_, 1, 2), REC_SUCCESS);
    EXPECT_EQ(search_.current->counts[2], 1);
}

TEST_F(DelayedTest, TwoStrokeAccentsGetOneAndTwoStrokeSpans) {
    // The letter, then two short strokes over it; a third stroke far right.
    layout({3, 2, 2, 2}, {1000, 1100, 1200, 1100, 1100, 1150, 1150, 90000, 90000});
    // Strokes start at frames 0, 3, 5 and 7, so these two entries are the first frames of the
    // accent strokes.
    map_[3].positionClass = 1;
    map_[5].positionClass = 1;
    ASSERT_EQ(prepare(), REC_SUCCESS);
    WDDictionary* d = dictionary({"\xE4"});
    BSStackNode* root = node(nullptr, d, d->wordRoot, 0, 0, BS_WORD_END);
    BSStackNode* umlaut = node(root, d, d->wordRoot, 3, '\xE4', BS_IN_WORD);
    std::array<uint16_t, 2> lengths{};
    // From frame 3 the accent may take one stroke of 2 frames or both strokes, 2 + 2 = 4 frames.
    ASSERT_EQ(BSDelayedSpan(&search_, umlaut, 3, search_.frames, lengths.data()), 2U);
    EXPECT_EQ(lengths[0], 2);
    EXPECT_EQ(lengths[1], 4);
    // The second stroke far right of the letter: one stroke only.
    ASSERT_EQ(BSDelayedSpan(&search_, umlaut, 5, search_.frames, lengths.data()), 1U);
    EXPECT_LT(BSDelayedStrokeScore(&search_, 90000, 90000, umlaut), -200);
    // A one-stroke letter.
    umlaut->character = index('i');
    // Strokes and position are as in the first call; only the letter differs, so the second span
    // goes because of the letter.
    EXPECT_EQ(BSDelayedSpan(&search_, umlaut, 3, search_.frames, lengths.data()), 1U);
}

TEST_F(DelayedTest, NoStrokeAfterAPunctuationEndAndNoneTwice) {
    layout({1, 1, 1}, {1000, 2000, 1000});
    map_[2].positionClass = 1;
    ASSERT_EQ(prepare(), REC_SUCCESS);
    WDDictionary* d = dictionary({"in"});
    BSStackNode* root = node(nullptr, d, d->wordRoot, 0, 0, BS_WORD_END);
    BSStackNode* i = node(root, d, stateAfter(d, "i"), 1, 'i', BS_IN_WORD);
    BSStackNode* n = node(i, d, stateAfter(d, "in"), 2, 'n', BS_WORD_END_PUNCT);
    // Refusing a stroke is no error: the status is still REC_SUCCESS and only the empty count
    // shows it.
    ASSERT_EQ(BSFMExpandDelayedStroke(&search_, n, 2, 3, i, 0), REC_SUCCESS);
    EXPECT_EQ(search_.current->counts[3], 0);

    n->kind = BS_IN_WORD;
    // The same question gets the opposite answer after the expansion below, because the pair has
    // then been used.
    EXPECT_FALSE(BSDelayedStrokeRejected(&search_, i, n, 3));
    ASSERT_EQ(BSFMExpandDelayedStroke(&search_, n, 2, 3, i, 0), REC_SUCCESS);
    ASSERT_EQ(search_.current->counts[3], 1);
    EXPECT_TRUE(BSDelayedStrokeRejected(&search_, i, n, 3));
    EXPECT_TRUE(BSDelayedStrokeRejected(&search_, n, n, 3));  // 'n' takes none

    // The walk from the path's end takes the same pair only once.
    search_.current->heads[2] = n;
    ASSERT_EQ(BSDelayedStrokes(&search_, 2, 3), REC_SUCCESS);
    // heapNodes() also lists alternatives, so a duplicate merged into the same slot would be
    // counted here.
    EXPECT_EQ(heapNodes(3).size(), 1U);
}

}  // namespace
