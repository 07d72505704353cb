/*
 * Checks compiling symbol arrays into constraints and then matching, listing next symbols and
 * traversing them. Small helpers turn text into symbols, and Compiled holds one constraint for the
 * length of a test. Three modes are covered: word lists, patterns and symbol sets, with flags that
 * also accept prefixes or repeated sequences. Results are checked both by what is accepted and by
 * node counts, which show whether shared prefixes and duplicates were merged.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "recognition/runtime/Constraint.h"
#include "recognition/runtime/tests/MemFixture.h"

namespace zoq::rec::test {
namespace {

RecSymbol ch(char c) {
    return RecSymbol{SYM_KIND_CHAR, static_cast<uint8_t>(c)};
}
// Kind 0 marks a control symbol and not a character: code 0 ends a word, and the CC_OP_ codes
// stand for pattern operators.
RecSymbol op(uint16_t code) {
    return RecSymbol{0, code};
}
std::vector<RecSymbol> text(std::string_view s) {
    std::vector<RecSymbol> out;
    for (const char c : s) {
        out.push_back(ch(c));
    }
    return out;
}
// Every word gets its own end mark, so "to", "top" becomes t, o, end, t, o, p, end, and an empty
// word is an end mark alone.
std::vector<RecSymbol> wordList(std::initializer_list<std::string_view> words) {
    std::vector<RecSymbol> out;
    for (const auto word : words) {
        const auto symbols = text(word);
        out.insert(out.end(), symbols.begin(), symbols.end());
        out.push_back(op(0));
    }
    return out;
}

// A compiled constraint, released with the test.
class Compiled {
public:
    Compiled(uint32_t mode, uint32_t flags, const std::vector<RecSymbol>& symbols) {
        status_ = CCConstraintCompile(mode, flags, static_cast<uint32_t>(symbols.size()),
                                      symbols.data(), &c_);
    }
    // Also runs after a failed compile: c_ is then still null, which release accepts.
    ~Compiled() { CCConstraintRelease(c_); }
    // A copy would hold the same pointer, and the constraint would be released twice.
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    int32_t status() const { return status_; }
    CCConstraint* get() const { return c_; }
    int32_t test(std::string_view s) const {
        const auto symbols = text(s);
        return CCConstraintSymbolStringTest(c_, static_cast<uint32_t>(symbols.size()),
                                            symbols.data());
    }

private:
    CCConstraint* c_ = nullptr;
    int32_t status_ = -1;
};

struct MatchCase {
    const char* input;
    int32_t expected;
};

void expectMatches(const Compiled& c, std::initializer_list<MatchCase> cases) {
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(c.test(input), expected) << '"' << input << '"';
    }
}

// Without flags a match must stop on a node where a word ends: "t" stops too early and "tops" runs
// out of nodes. The prefix flag accepts a stop at any node, the root included, so "" matches while
// "tx" still leaves the trie.
TEST(Constraint, WordListAcceptsWholeWordsAndPrefixesWithBitZero) {
    const auto symbols = wordList({"to", "top"});
    const Compiled exact(CC_MODE_WORD_LIST, 0, symbols);
    ASSERT_EQ(exact.status(), REC_SUCCESS);
    expectMatches(exact, {{"to", 1}, {"top", 1}, {"t", 0}, {"tops", 0}, {"", 0}, {"x", 0}});
    const Compiled prefixes(CC_MODE_WORD_LIST, CC_MATCH_PREFIX, symbols);
    expectMatches(prefixes, {{"t", 1}, {"", 1}, {"tx", 0}});

    // Compaction leaves exactly the root and t, o, p.
    uint32_t metrics[4] = {};
    ASSERT_EQ(CCConstraintMetricsGet(exact.get(), metrics), REC_SUCCESS);
    // "to" and "top" share their first two nodes, so four nodes of 16 bytes, 64 in all, follow the
    // header.
    EXPECT_EQ(metrics[0], CC_HEADER_BYTES + 16 * 4);
    EXPECT_EQ(metrics[2], CC_MODE_WORD_LIST);
    EXPECT_EQ(exact.get()->used, exact.get()->capacity);
}

// One pointer is used for all rejected calls and must still be null at the end: a failed compile
// hands nothing to the caller.
TEST(Constraint, BadInputGivesInvalidArgument) {
    CCConstraint* c = nullptr;
    const auto unterminated = text("to");
    EXPECT_EQ(CCConstraintCompile(CC_MODE_WORD_LIST, 0, 2, unterminated.data(), &c),
              REC_INVALID_ARGUMENT);
    EXPECT_EQ(CCConstraintCompile(CC_MODE_WORD_LIST, 0, 0, nullptr, &c), REC_INVALID_ARGUMENT);
    EXPECT_EQ(CCConstraintCompile(7, 0, 2, unterminated.data(), &c), REC_INVALID_ARGUMENT);
    // The second array opens a group inside an open one, which is refused because groups don't
    // nest.
    const std::vector<std::vector<RecSymbol>> badGroups = {
        {op(CC_OP_GROUP_OPEN), ch('a')},  // unclosed
        {op(CC_OP_GROUP_OPEN), ch('a'), op(CC_OP_GROUP_OPEN), ch('b'), op(CC_OP_GROUP_CLOSE)},
        {op(CC_OP_GROUP_OPEN), op(CC_OP_GROUP_CLOSE), ch('c')},  // empty
        {ch('a'), op(CC_OP_GROUP_CLOSE)},                        // not open
    };
    for (size_t i = 0; i < badGroups.size(); ++i) {
        EXPECT_EQ(
            CCConstraintCompile(CC_MODE_PATTERN, 0, static_cast<uint32_t>(badGroups[i].size()),
                                badGroups[i].data(), &c),
            REC_INVALID_ARGUMENT)
            << i;
    }
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(CCConstraintRelease(nullptr), REC_SUCCESS);
    // Unlike release, matching refuses a null constraint, even for an empty string.
    EXPECT_EQ(CCConstraintSymbolStringTest(nullptr, 0, nullptr), REC_INVALID_ARGUMENT);
}

// Each digit element takes exactly one symbol, so a plain pattern fixes the length at two. With
// CC_MATCH_SEQUENCE the pattern may start over once complete: "4217" is read as 42 and 17, while
// "421" leaves the second round unfinished.
TEST(Constraint, PatternsFillOnePositionPerElementOrGroup) {
    const Compiled digits(CC_MODE_PATTERN, 0, {op(CC_OP_DIGIT), op(CC_OP_DIGIT)});
    ASSERT_EQ(digits.status(), REC_SUCCESS);
    expectMatches(digits, {{"42", 1}, {"4", 0}, {"4a", 0}, {"4217", 0}});
    const Compiled runs(CC_MODE_PATTERN, CC_MATCH_SEQUENCE, {op(CC_OP_DIGIT), op(CC_OP_DIGIT)});
    expectMatches(runs, {{"42", 1}, {"4217", 1}, {"421", 0}});

    // The group is one position with two choices, so "abc" fails: after a, the next symbol has to
    // be c.
    const Compiled grouped(
        CC_MODE_PATTERN, 0,
        {op(CC_OP_GROUP_OPEN), ch('a'), ch('b'), op(CC_OP_GROUP_CLOSE), ch('c')});
    ASSERT_EQ(grouped.status(), REC_SUCCESS);
    expectMatches(grouped, {{"ac", 1}, {"bc", 1}, {"cc", 0}, {"ab", 0}, {"a", 0}, {"abc", 0}});

    // Overlapping classes in one group pool without duplicates.
    const Compiled pooled(
        CC_MODE_PATTERN, 0,
        {op(CC_OP_GROUP_OPEN), op(CC_OP_ALNUM), op(CC_OP_DIGIT_LOWER), op(CC_OP_GROUP_CLOSE)});
    ASSERT_EQ(pooled.status(), REC_SUCCESS);
    // One root plus 62 symbols: 26 capitals, 26 small letters and 10 digits. The second class adds
    // nothing the first lacks, so any duplicate would raise the count.
    EXPECT_EQ(pooled.get()->used, 1u + 62u);
    expectMatches(pooled, {{"Z", 1}, {"7", 1}, {"-", 0}});
}

// The second b is merged, leaving the root and two symbols. Order and repetition don't matter in a
// set, and the empty string passes without the prefix flag, unlike in a word list.
TEST(Constraint, SymbolSetAcceptsAnyStringOverTheSet) {
    const Compiled set(CC_MODE_SYMBOL_SET, 0, {ch('b'), ch('a'), ch('b')});
    ASSERT_EQ(set.status(), REC_SUCCESS);
    EXPECT_EQ(set.get()->used, 3u);
    expectMatches(set, {{"abba", 1}, {"", 1}, {"a", 1}, {"abc", 0}});
}

TEST(Constraint, NextPossibilitiesAreSortedAndFollowTheContext) {
    HeapOwner heap(65536);
    const Compiled words(CC_MODE_WORD_LIST, 0, wordList({"up", "to"}));
    MemDirectory* dir = nullptr;
    // A null context starts from the root. The words were given as "up", "to", so t coming before
    // u shows the sorting.
    ASSERT_EQ(CCFastAccessToNextPossibilities(heap.get(), words.get(), nullptr, &dir), REC_SUCCESS);
    ASSERT_EQ(dir->count, 2);
    const auto* first = static_cast<CCNextPossibility*>(dir->items[0]);
    const auto* second = static_cast<CCNextPossibility*>(dir->items[1]);
    EXPECT_EQ(first->symbol.code, 't');
    EXPECT_EQ(second->symbol.code, 'u');
    const RecSymbol u = ch('u');
    // Zero means the symbol is the one the context holds; u compared with t gives 1.
    EXPECT_EQ(CCCompareSymToConstraintContext(&u, first), 1);
    EXPECT_EQ(CCCompareSymToConstraintContext(&u, second), 0);

    // From u, only p; from the word's end of a sequence constraint, the root's list too.
    MemDirectory* afterU = nullptr;
    // An entry from one listing is the context for the next, so the directory that holds it must
    // stay allocated until that call is done. This is why all three are freed at the end.
    ASSERT_EQ(CCFastAccessToNextPossibilities(heap.get(), words.get(), second, &afterU),
              REC_SUCCESS);
    ASSERT_EQ(afterU->count, 1);
    const auto* p = static_cast<CCNextPossibility*>(afterU->items[0]);
    EXPECT_EQ(p->symbol.code, 'p');
    // The flag is changed on the compiled constraint without compiling again. Since p ends "up"
    // and has no successors, the two entries that follow are t and u from the root.
    ASSERT_EQ(CCConstraintModeSet(words.get(), CC_MATCH_SEQUENCE), REC_SUCCESS);
    MemDirectory* afterP = nullptr;
    ASSERT_EQ(CCFastAccessToNextPossibilities(heap.get(), words.get(), p, &afterP), REC_SUCCESS);
    EXPECT_EQ(afterP->count, 2);

    // Valid nodes run from 0 to used - 1, so this index is the first one out of range. The same
    // dir is passed in and freed below, which counts on the refused call leaving it unchanged.
    CCNextPossibility outside{ch('x'), words.get()->used};
    EXPECT_EQ(CCFastAccessToNextPossibilities(heap.get(), words.get(), &outside, &dir),
              REC_INVALID_ARGUMENT);
    MemFreeDirTree(dir);
    MemFreeDirTree(afterU);
    MemFreeDirTree(afterP);
}

struct Collected {
    std::vector<std::string> words;
    // Zero means never stop, because the size compared with it is at least 1 after the push.
    size_t stopAt = 0;
};

int32_t collect(const RecSymbol* path, uint32_t length, void* argument) {
    auto* out = static_cast<Collected*>(argument);
    std::string word;
    for (uint32_t i = 0; i < length; ++i) {
        word += static_cast<char>(path[i].code);
    }
    out->words.push_back(word);
    // Any nonzero result ends the walk and becomes the return value of CCTrieTraverse, as the 55
    // in the test below shows.
    return out->words.size() == out->stopAt ? 55 : 0;
}

TEST(Constraint, TraversalVisitsWordsInSymbolOrder) {
    const Compiled words(CC_MODE_WORD_LIST, 0, wordList({"b", "a", "ab", ""}));
    Collected all;
    ASSERT_EQ(CCTrieTraverse(words.get(), collect, &all), REC_SUCCESS);
    // A word is reported before its longer continuations and siblings follow symbol order. The
    // empty word ends at the root and therefore comes first.
    EXPECT_EQ(all.words, (std::vector<std::string>{"", "a", "ab", "b"}));
    Collected stopped;
    stopped.stopAt = 2;
    EXPECT_EQ(CCTrieTraverse(words.get(), collect, &stopped), 55);
    EXPECT_EQ(stopped.words.size(), 2u);

    const Compiled set(CC_MODE_SYMBOL_SET, 0, {ch('a')});
    // A set accepts strings of any length, so there is no finite list of words to visit.
    EXPECT_EQ(CCTrieTraverse(set.get(), collect, &all), REC_INVALID_ARGUMENT);

    // A word deeper than the path buffer stops the walk.
    std::vector<RecSymbol> deep(CC_TRAVERSE_DEPTH + 1, ch('a'));
    deep.push_back(op(0));
    const Compiled tooDeep(CC_MODE_WORD_LIST, 0, deep);
    Collected none;
    EXPECT_EQ(CCTrieTraverse(tooDeep.get(), collect, &none), REC_OUT_OF_MEMORY);
    EXPECT_TRUE(none.words.empty());
}

}  // namespace
}  // namespace zoq::rec::test
