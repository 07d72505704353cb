/*
 * Exercises the word set code from raw text to finished splits: converting UTF-8, filtering
 * drawable words, reading list files, assigning tiers and dividing words among training,
 * validation and test sets. The inputs are small and built in the tests, except for a last test
 * that reads the packaged dictionaries and returns early when they are absent. Sorted output
 * matters throughout, since tests index into tiered words and search them by binary search.
 */
#include "recognition/modeltool/WordSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/testing/TempDir.h"
#include "recognition/modeltool/tests/PackagedData.h"

using namespace zoq::modeltool;

TEST(WordSets, ConvertsUtf8ToLatin1OrRefuses) {
    const struct {
        const char* utf8;
        std::optional<std::string> latin1;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xE9"},
        {"na\xC3\xAFve", "na\xEFve"},
        {"\xC2\xA0", "\xA0"},
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", std::nullopt},  // beyond Latin-1
        {"\xE2\x82\xAC", std::nullopt},                  // the euro sign
        {"caf\xC3", std::nullopt},                       // cut short
        {"\xC3(", std::nullopt},                         // no continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToLatin1(c.utf8), c.latin1) << c.utf8;
    }
}

TEST(WordSets, DrawableWordsHoldOnlyWhatTheFontsDraw) {
    for (const char* word : {"Hello", "don't", "12/05", "10:30", "(a&b)?", "x-ray,", "Go!"}) {
        EXPECT_TRUE(isDrawable(word)) << word;
    }
    // The word with byte E9 is valid Latin-1 and is still refused, so passing the conversion does
    // not make a word drawable. The empty word is refused too.
    for (const char* word : {"", "caf\xE9", "a b", "50%", "tab\t", "#1"}) {
        EXPECT_FALSE(isDrawable(word)) << word;
    }
}

TEST(WordSets, ReadsListsAndLeavesOutWhatLatin1CannotHold) {
    zoq::test::TempDir dir;
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read. It covers a CRLF ending, a blank line, an unconvertible word and a last line
    // without a newline.
    std::ofstream(dir / "list") << "apple\r\n\nna\xC3\xAFve\n\xE2\x82\xACuro\nzebra";
    std::string error;
    const auto words = readWordList(dir / "list", &error);
    ASSERT_TRUE(words) << error;
    EXPECT_EQ(*words, (std::vector<std::string>{"apple", "na\xEFve", "zebra"}));

    EXPECT_FALSE(readWordList(dir / "missing", &error));
    EXPECT_FALSE(readWordList(dir / "list", &error, 4));
    EXPECT_NE(error.find("too large"), std::string::npos);
}

TEST(WordSets, TiersFollowTheSmallestListHoldingTheWord) {
    const auto words =
        tierWords({"the", "cat"}, {"the", "cat", "dog"}, {"the", "cat", "dog", "zyme"});
    // The size is asserted first because the lines below index up to 3.
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0].word, "cat");
    EXPECT_EQ(words[0].tier, WordTier::Common);
    EXPECT_EQ(words[1].word, "dog");
    EXPECT_EQ(words[1].tier, WordTier::Standard);
    // Sorted by word, index 2 is "the". It stands in all three lists and takes the tier of the
    // smallest.
    EXPECT_EQ(words[2].tier, WordTier::Common);
    EXPECT_EQ(words[3].word, "zyme");
    EXPECT_EQ(words[3].tier, WordTier::Rare);
}

TEST(WordSets, SplitsAreDisjointSortedAndFixedBySeed) {
    std::vector<std::string> list;
    list.reserve(100);
    for (int i = 0; i < 100; ++i) {
        // Counting from 1000 keeps four digits in each name, w1000 to w1099, so text order equals
        // number order.
        list.push_back("w" + std::to_string(1000 + i));
    }
    const auto words = tierWords(list, list, list);
    const auto split = [&](uint64_t seed) {
        // A fresh generator for each call makes split(1) repeat its draws exactly.
        Random random = Random::forTask(seed, "tiny", "split");
        return splitWords(words, 50, 20, 20, random);
    };
    const WordSplit a = split(1);
    ASSERT_EQ(a.train.size(), 50u);
    ASSERT_EQ(a.validation.size(), 20u);
    ASSERT_EQ(a.test.size(), 20u);
    std::set<std::string> all;
    for (const auto* part : {&a.train, &a.validation, &a.test}) {
        EXPECT_TRUE(std::is_sorted(part->begin(), part->end(),
                                   [](const auto& x, const auto& y) { return x.word < y.word; }));
        for (const auto& w : *part) {
            all.insert(w.word);
        }
    }
    // The set drops duplicates, so 50 + 20 + 20 = 90 distinct words shows that no word is in two
    // parts.
    EXPECT_EQ(all.size(), 90u);

    const auto names = [](const std::vector<TieredWord>& part) {
        std::vector<std::string> out;
        out.reserve(part.size());
        for (const auto& w : part) {
            out.push_back(w.word);
        }
        return out;
    };
    EXPECT_EQ(names(split(1).test), names(a.test));
    EXPECT_NE(names(split(2).test), names(a.test));

    Random random(1);
    // Asking for 240 words out of 100 fills the parts in order: 80 for training, the remaining 20
    // for validation, none for test.
    const WordSplit short_ = splitWords(words, 80, 80, 80, random);
    EXPECT_EQ(short_.train.size(), 80u);
    EXPECT_EQ(short_.validation.size(), 20u);
    EXPECT_TRUE(short_.test.empty());
}

// The packaged lists: the standard list is read whole (less what Latin-1
// cannot hold) and its commonest words land in the first tier.
TEST(WordSets, ReadsThePackagedAmericanLists) {
    if (!test::haveWordLists()) {
        return;
    }
    std::string error;
    const auto small = readWordList(test::DICT_DIR / "american-english-small", &error);
    const auto standard = readWordList(test::DICT_DIR / "american-english", &error);
    const auto large = readWordList(test::DICT_DIR / "american-english-large", &error);
    ASSERT_TRUE(small && standard && large) << error;
    EXPECT_GT(standard->size(), 100000u);
    EXPECT_LT(small->size(), standard->size());
    EXPECT_LT(standard->size(), large->size());
    const auto words = tierWords(*small, *standard, *large);
    const auto find = [&](const std::string& w) {
        // The binary search relies on tierWords returning its words sorted by the same comparison.
        return std::lower_bound(
            words.begin(), words.end(), w,
            [](const TieredWord& t, const std::string& s) { return t.word < s; });
    };
    ASSERT_EQ(find("the")->word, "the");
    EXPECT_EQ(find("the")->tier, WordTier::Common);
}
