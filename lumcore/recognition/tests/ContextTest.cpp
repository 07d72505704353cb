/*
 * Checks the defaults of a new context, what makes a word list count as empty, and that a copied
 * context owns a word list of its own.
 */
#include "lumcore/recognition/Context.h"

#include <gtest/gtest.h>

namespace Lumora {
namespace {

TEST(ContextTest, DefaultsAndEmptiness) {
    const Context context;
    EXPECT_TRUE(context.systemDictionaryUsed());
    EXPECT_EQ(context.getAlphabet(), 0);
    EXPECT_EQ(context.getWordlistCoercion(), 0);
    EXPECT_TRUE(context.getWordlist().isEmpty());

    // Naming a file is enough, though no word was added.
    EXPECT_FALSE(Wordlist("user.dic").isEmpty());
    Wordlist words;
    words.addWord("pen");
    EXPECT_FALSE(words.isEmpty());
    // A repeated word is kept as a second entry, so the count rises to 2.
    words.addWord(std::string("pen"));
    EXPECT_EQ(words.getWordCount(), 2);
}

TEST(ContextTest, CopyingCopiesTheWordlist) {
    Context source;
    source.getWordlist().addWord("ink");
    Context copy = source;
    copy.getWordlist().addWord("paper");
    EXPECT_EQ(source.getWordlist().getWordCount(), 1);
    EXPECT_EQ(copy.getWordlist().getWordCount(), 2);
    EXPECT_EQ(copy.getWordlist().getWord(1), "paper");
}

}  // namespace
}  // namespace Lumora
