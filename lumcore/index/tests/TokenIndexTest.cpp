/*
 * Checks the lookup of single words in the texts of index entries. A token index is built on an
 * index and follows it: labels added, removed or moved with their page change what findToken
 * returns. Copies follow on their own, and removeIndex or destruction ends the following.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/TokenIndex.h"

namespace Lumora {
namespace {

using test::keyword;
using test::labelledPageSet;
using test::labelledScribble;
using Tokens = std::vector<std::string>;

std::int32_t found(const TokenIndex& tokens, const std::string& token) {
    return tokens.findToken(token).size();
}

TEST(TokenIndexTokens, CutAtSeparatorsOnly) {
    struct Case {
        std::string text;
        Tokens tokens;
    };
    // Space and most punctuation cut, while underscore, tab and bytes beyond ASCII stay inside a
    // word. Repeated words are kept, and a zero byte ends the text; the explicit length 8 is what
    // gets that byte into the string.
    const std::vector<Case> cases = {
        {"Meet-Bob: call him now!", {"Meet", "Bob", "call", "him", "now"}},
        {"", {}},
        {" ,.<>/?'\";:[{]}\\|-=+)(*&^%$#@!~`", {}},
        {"a_b\tc\xC3\xA9", {"a_b\tc\xC3\xA9"}},
        {"go go", {"go", "go"}},
        {std::string("cut\0here", 8), {"cut"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TokenIndex::tokensOf(c.text), c.tokens) << c.text;
    }
}

struct TokenIndexFixture : ::testing::Test {
    TokenIndexFixture()
        : pageSet(labelledPageSet(
              "", {{keyword("Call Bob"), keyword("go go")}, {keyword("call-back")}})),
          index(pageSet) {}

    PageSet pageSet;
    ScribbleAttributeIndex index;
};

TEST_F(TokenIndexFixture, FindsWordsAsTheyStand) {
    const TokenIndex tokens(index);
    EXPECT_EQ(found(tokens, "Call"), 1);
    EXPECT_EQ(found(tokens, "call"), 1);
    EXPECT_EQ(found(tokens, "bob"), 0);
    // One entry, "go go", counts twice because each occurrence is a reference of its own.
    EXPECT_EQ(found(tokens, "go"), 2);
    EXPECT_EQ(found(tokens, "Call Bob"), 0);
    EXPECT_EQ(found(tokens, ""), 0);

    TokenIndex::TokenReferenceIterator matches = tokens.findToken("back");
    ASSERT_TRUE(matches.hasMore());
    EXPECT_EQ(matches.next()->getText(), "call-back");
    EXPECT_FALSE(matches.hasMore());

    ::testing::internal::CaptureStderr();
    tokens.findToken("go");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "2 matching entries...\n");
}

TEST_F(TokenIndexFixture, FollowsTheIndex) {
    TokenIndex tokens(index);
    Page first = pageSet.pageAt(0);
    first.addScribble(labelledScribble(10, keyword("later word")));
    EXPECT_EQ(found(tokens, "later"), 1);

    first.deleteScribbleAt(0);  // "Call Bob"
    EXPECT_EQ(found(tokens, "Bob"), 0);
    EXPECT_EQ(found(tokens, "later"), 1);

    // A moved page's entries keep their words.
    pageSet.movePageAt(0, 1);
    EXPECT_EQ(found(tokens, "later"), 1);
    EXPECT_EQ(found(tokens, "back"), 1);
}

TEST_F(TokenIndexFixture, RemoveIndexAndCopies) {
    TokenIndex tokens(index);
    PageSet other = labelledPageSet("elsewhere", {{keyword("Bob")}});
    // The other page set also has a "Bob", but tokens was not built on it, so removing it must not
    // touch the word found here.
    tokens.removeIndex(ScribbleAttributeIndex(other));
    EXPECT_EQ(found(tokens, "Bob"), 1);

    // Both copies are made before the removal, one by construction and one by assignment, and must
    // go on following the index without tokens.
    TokenIndex copy(tokens);
    TokenIndex assigned;
    assigned = tokens;
    tokens.removeIndex(index);
    EXPECT_EQ(found(tokens, "Bob"), 0);
    pageSet.pageAt(0).addScribble(labelledScribble(11, keyword("fresh")));
    EXPECT_EQ(found(tokens, "fresh"), 0);
    EXPECT_EQ(found(copy, "fresh"), 1);
    EXPECT_EQ(found(assigned, "fresh"), 1);
    EXPECT_EQ(found(copy, "Bob"), 1);
}

TEST_F(TokenIndexFixture, DestroyedTokenIndexStopsFollowing) {
    {
        TokenIndex tokens(index);
        EXPECT_EQ(found(tokens, "go"), 2);
    }
    // The change comes after tokens is gone and must reach the index alone: three labels from the
    // fixture and this one make four.
    pageSet.pageAt(0).addScribble(labelledScribble(12, keyword("after")));
    EXPECT_EQ(index.size(), 4);
}

}  // namespace
}  // namespace Lumora
