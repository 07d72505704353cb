/*
 * Builds word grammars through the controller from words, files and other grammars, then inspects
 * the state and arc tables that result. The handles are WDWordSet records, so the tests cast them
 * and read the grammar inside, just as the decoder does. Joined grammars share one start and one
 * final state, which is what the expected counts rest on. The file parser is also tested alone, on
 * text it must accept or refuse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "recognition/controller/tests/ControllerFixture.h"
#include "recognition/controller/wordgrammar/GrammarFile.h"
#include "recognition/engine/decoder/WordDecoder.h"

namespace zoq::rec::test {
namespace {

const WDFswg& fswgOf(const void* handle) {
    // The cast is unchecked, so the handle must come from REGrammarCreate. Tests call this again
    // after an add instead of relying on an older reference.
    return *static_cast<const WDWordSet*>(handle)->grammar;
}

class Grammars : public ControllerFixture {
protected:
    void* create(const void* data, uint16_t kind) {
        REGrammarCreateRequest request{data, kind, 0, 0, nullptr};
        EXPECT_EQ(REGrammarCreate(controller_, &request), REC_SUCCESS);
        return request.output;
    }
};

TEST_F(Grammars, WordsFilesAndOtherGrammarsJoinSideBySide) {
    start();
    void* grammar = create("yes\0no\0", WORD_SOURCE_LIST);
    ASSERT_NE(grammar, nullptr);
    EXPECT_EQ(fswgOf(grammar).stateCount, 2);

    const auto file = temp_.path() / "greeting.grammar";
    // Words on one arc line share a single arc, and "-" makes an arc without a word.
    std::ofstream(file) << "# greeting\nstates 3\narc 0 1 dear hello\narc 1 2 world friend\n"
                           "arc 1 2 -\n";
    const std::string path = file.string();
    REGrammarAddRequest add{path.c_str(), WORD_SOURCE_FILE, grammar};
    ASSERT_EQ(REGrammarAdd(controller_, &add), REC_SUCCESS);
    const WDFswg& g = fswgOf(grammar);
    // 2 + 3 states, less the shared start and final, gives 3.
    EXPECT_EQ(g.stateCount, 3);   // the file's middle state joins; the final is last
    // State s owns the arcs from firstArc[s] up to firstArc[s + 1], so the entry after the last
    // state is the total: one arc for yes/no plus three from the file.
    ASSERT_EQ(g.firstArc[3], 4);  // four arcs in all
    EXPECT_EQ(g.firstArc[1] - g.firstArc[0], 2);  // two leave the start
    EXPECT_EQ(g.initialFirst, g.firstArc[0]);
    EXPECT_EQ(g.initialLast, g.firstArc[1]);
    int nullArcs = 0;
    for (uint16_t a = 0; a < g.firstArc[3]; ++a) {
        nullArcs += g.arcs[a].dictionary == 0xFFFF ? 1 : 0;
        EXPECT_LT(g.arcs[a].target, g.stateCount);
    }
    EXPECT_EQ(nullArcs, 1);

    void* other = create("maybe", WORD_SOURCE_WORD);
    REGrammarAddRequest join{other, WORD_SOURCE_HANDLE, grammar};
    ASSERT_EQ(REGrammarAdd(controller_, &join), REC_SUCCESS);
    // "maybe" adds one arc between the shared start and final: 4 + 1.
    EXPECT_EQ(fswgOf(grammar).firstArc[fswgOf(grammar).stateCount], 5);
    // The joined grammar's dictionary is shared, not copied.
    const WDFswg& joined = fswgOf(grammar);
    // Four arcs carry words, so four dictionaries are searched; the null arc has none.
    EXPECT_NE(
        std::find(joined.dictionaries, joined.dictionaries + 4, fswgOf(other).dictionaries[0]),
        joined.dictionaries + 4);

    std::ofstream(file) << "states 2\narc 0 7 x\n";
    EXPECT_EQ(REGrammarAdd(controller_, &add), REC_INVALID_ARGUMENT);

    // The instance and the recognizer get the same handle; the decoder reads it.
    ASSERT_EQ(REGrammarSet(instance_, grammar), REC_SUCCESS);
    EXPECT_EQ(search_->grammarSet, grammar);
    WDInstance decoder{};
    WDSetFswgs(nullptr, &decoder, static_cast<WDWordSet*>(grammar));
    EXPECT_EQ(decoder.grammars, &fswgOf(grammar));
    EXPECT_EQ(REGrammarDestroy(controller_, other), REC_SUCCESS);
}

TEST(GrammarFile, FormatLimits) {
    using zoq::rec::wordgrammar::parseGrammarFile;
    EXPECT_TRUE(parseGrammarFile("states 2\narc 0 1 caf\xc3\xa9\n").has_value());
    EXPECT_FALSE(parseGrammarFile("arc 0 1 x\n").has_value());    // no states first
    EXPECT_FALSE(parseGrammarFile("states 1\n").has_value());     // too few
    EXPECT_FALSE(parseGrammarFile("states 4097\n").has_value());  // too many
    // The euro sign is valid UTF-8 but has no 8-bit code, and here it fails the whole file;
    // reading a word file only skips such a word.
    EXPECT_FALSE(parseGrammarFile("states 2\narc 0 1 \xe2\x82\xac\n").has_value());
    EXPECT_FALSE(parseGrammarFile("states 2\narc 0 1\n").has_value());  // no words
    EXPECT_FALSE(parseGrammarFile("states 2\narc 0 -1 x\n").has_value());
}

}  // namespace
}  // namespace zoq::rec::test
