/*
 * Exercises the decoder's settings and instance life cycle with small model images built in memory
 * and parameter files written to temporary folders. The search-parameter tests read such a file
 * directly. DecoderTest fills an open request whose blocks point into its own vectors, and its
 * tests alter a file, a block or an argument around WDOpen. DecoderInstanceTest adds two word
 * slots, so a decoder made by WDNew can be completed, cleared and freed on top of opened settings.
 * The last test needs no models and binds dictionaries and grammars to a bare decoder.
 */
#include "recognition/engine/decoder/WordDecoder.h"
#include "recognition/engine/decoder/WordDecoderTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/lm/LanguageModel.h"
#include "recognition/engine/testsupport/DetailedMatchModels.h"
#include "recognition/engine/testsupport/LanguageModelFiles.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

// Appends the bytes of the value as they lie in memory, so the template argument fixes the field
// width. Callers spell it out: a plain 4 would be an int and take four bytes where the image
// expects two.
template <typename T>
void put(std::vector<uint8_t>& out, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// Walks through a missing file, a file that sets nothing, and two folders. The file without
// settings shows that a parameter left out gets its default rather than an error.
TEST(SearchParamsTest, DefaultsFileValuesAndTheSecondFolder) {
    zoq::test::TempDir first;
    zoq::test::TempDir second;
    zoq::test::LogCapture log;
    WDSearchParams p{};
    EXPECT_EQ(WDReadSearchParams(first.path().c_str(), nullptr, &p), REC_FILE_ERROR);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call reads it. Opening it again later replaces the whole file.
    std::ofstream(first / "params") << "# nothing set\n";
    ASSERT_EQ(WDReadSearchParams(first.path().c_str(), nullptr, &p), REC_SUCCESS);
    EXPECT_EQ(p.width, 70);
    EXPECT_EQ(p.delta, 1500);
    EXPECT_EQ(p.thrA, 250);
    EXPECT_EQ(p.dmDictSize, 10);
    EXPECT_EQ(p.bigramWidth, 7);
    EXPECT_EQ(p.lengthHistogram, 2);
    EXPECT_TRUE(log.contains("no LIGATURE\n"));
    EXPECT_TRUE(log.contains("wDMdictsize = 10\n"));

    std::ofstream(first / "params") << "set SEARCH_WIDTH = 12\n";
    std::ofstream(second / "params") << "set SEARCH_DELTA = 70000\nset SEARCH_THR_B = 65537\n"
                                        "set SEARCH_LMWEIGHT = 3\n";
    log.clear();
    WDReadSearchParams(first.path().c_str(), second.path().c_str(), &p);
    EXPECT_EQ(p.width, 70);  // the first folder is not read when the second is set
    // These parameters are kept in 16 bits and wrap instead of being refused: 70000 - 65536 =
    // 4464, and 65537 - 65536 = 1 for the next one.
    EXPECT_EQ(p.delta, 4464);
    EXPECT_EQ(p.thrB, 1);
    EXPECT_EQ(p.lmWeight, 3);
    EXPECT_TRUE(log.contains("wLMWeight = 3\n"));
    // An empty second folder counts as not set, so the first folder's file is read again and its
    // width of 12 appears.
    WDReadSearchParams(first.path().c_str(), "", &p);
    EXPECT_EQ(p.width, 12);
}

// Weights are checked before they are narrowed to 16 bits, unlike the wrapping parameters above.
// The range ends at 65535, zero is accepted, and text that is no finite number is refused.
TEST(SearchParamsTest, ImpossibleWeightsAreRefused) {
    zoq::test::TempDir dir;
    const struct {
        const char* line;
        int32_t status;
    } cases[] = {
        {"set SEARCH_WORDWEIGHT = 0\n", REC_SUCCESS},  // no language-model term
        {"set SEARCH_FMWEIGHT = 0\nset SEARCH_DMWEIGHT = 0\n", REC_SUCCESS},
        {"set SEARCH_LMWEIGHT = 65535\n", REC_SUCCESS},
        {"set SEARCH_LMWEIGHT = 65536\n", REC_INVALID_ARGUMENT},  // would read as 0
        {"set SEARCH_WORDWEIGHT = -1\n", REC_INVALID_ARGUMENT},   // would read as 65535
        {"set SEARCH_DMWEIGHT = nan\n", REC_INVALID_ARGUMENT},
        {"set SEARCH_FMWEIGHT = inf\n", REC_INVALID_ARGUMENT},
        {"set SEARCH_FMWEIGHT = heavy\n", REC_INVALID_ARGUMENT},
    };
    // Each round truncates the file and starts from a cleared struct, so no setting of an earlier
    // case can leak into the next.
    for (const auto& c : cases) {
        std::ofstream(dir / "params") << c.line;
        WDSearchParams p{};
        EXPECT_EQ(WDReadSearchParams(dir.path().c_str(), nullptr, &p), c.status) << c.line;
    }
}

// Two characters: a with lexemes 0 and 1, b with lexeme 2.
class DecoderTest : public ::testing::Test {
protected:
    // Builds the smallest request that opens: two characters over three lexemes, a length image,
    // two fenones and one baseform. The blocks hold pointers into the fixture's vectors, so a test
    // that changes a vector must also bring the block up to date.
    DecoderTest() {
        models_.charCount = 2;
        models_.modelCount = 3;
        models_.variantCounts = variantCounts_;
        models_.variantLists = variantLists_;
        open_.systemFolder = folder_.data();
        open_.userFolder = empty_;
        // MaxFrames 4, MinFrames 1; minima 1, 2, 3; maxima 2, 4, 9 (past F).
        put<uint16_t>(lxlen_, 4);
        put<uint16_t>(lxlen_, 1);
        for (uint16_t v : {1, 2, 3, 2, 4, 9}) {
            put<uint16_t>(lxlen_, v);
        }
        // Three rows of five scores, one row for each lexeme and one column for each frame count
        // from 0 to 4. Score i is -i, so a value read back tells which index it came from.
        for (int i = 0; i < 15; ++i) {
            put<int32_t>(lxlen_, -i);
        }
        open_.lexLengths = ModelBlock{lxlen_.data(), static_cast<uint32_t>(lxlen_.size())};
        fen_ = zoq::test::fenoneImage({zoq::test::TestFenone{{0}, {0}, {-1, -2, -3}},
                                       zoq::test::TestFenone{{1}, {-5}, {-1, -2, -3}}});
        // Both entries name fenone 1, the highest valid index, since the image above holds two
        // fenones.
        basf_ = zoq::test::baseformImage({{1, 1}});
        open_.cbActiveNum = 1;
        open_.endClus[0] = 2;
        open_.fenones[0] = zoq::test::block(fen_);
        open_.baseforms = zoq::test::block(basf_);
        std::ofstream(dir_ / "params") << "# defaults\n";
    }
    // Also runs after a test whose open failed or that has closed the settings already, so WDClose
    // has to cope with settings in those states.
    ~DecoderTest() override { WDClose(&settings_); }

    zoq::test::TempDir dir_;
    // Initialised from dir_, so it must stay declared after it. The request's systemFolder points
    // into this string.
    std::string folder_ = dir_.path().string();
    char empty_[1] = "";
    uint16_t variantCounts_[2] = {2, 1};
    uint16_t listA_[2] = {0, 1};
    uint16_t listB_[1] = {2};
    uint16_t* variantLists_[2] = {listA_, listB_};
    FrameModels models_{};
    CVOpenStruct open_{};
    std::vector<uint8_t> lxlen_;
    std::vector<uint8_t> fen_;
    std::vector<uint8_t> basf_;
    WDSettings settings_{};
};

// With the language-model arguments zero, the open must succeed without model files in the folder,
// and the defaults and the length tables must be in place.
TEST_F(DecoderTest, OpensWithoutALanguageModel) {
    zoq::test::LogCapture log;
    ASSERT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_SUCCESS);
    EXPECT_TRUE(log.contains("WORDDEC: initialization completed.\n"));
    EXPECT_EQ(settings_.hasLM, 0);
    EXPECT_EQ(settings_.lm.classFile, nullptr);
    EXPECT_EQ(settings_.maxAnswers, 20);
    EXPECT_EQ(settings_.maxFrames, 4);
    // Character 0 takes the extremes of its lexemes 0 and 1: the smaller of 1 and 2, and the
    // larger of 2 and 4. Character 1 has lexeme 2 alone, with minimum 3 and maximum 9.
    EXPECT_EQ(settings_.charMin[0], 1);
    EXPECT_EQ(settings_.charMax[0], 4);
    EXPECT_EQ(settings_.charMin[1], 3);
    EXPECT_EQ(settings_.charMax[1], 4);  // kept within the rows
    // Row 1, column 3 of the five-column table is index 8, which the fixture filled with -8.
    EXPECT_EQ(settings_.lengthScores[5 + 3], -8);
    EXPECT_EQ(settings_.dm.baseformCount, 1);
}

// The status of the parameter reader must come through WDOpen unchanged, and the open must leave
// no heaps behind.
TEST_F(DecoderTest, ImpossibleWeightsFailTheOpen) {
    std::ofstream(dir_ / "params") << "set SEARCH_LMWEIGHT = -3\n";
    EXPECT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_INVALID_ARGUMENT);
    EXPECT_EQ(settings_.heapsMade, 0);
}

// Without the length histogram the open needs the element file. A missing file and one cut to a
// single byte both fail; two bytes are enough.
TEST_F(DecoderTest, ElementCountWithoutLengthHistogram) {
    std::ofstream(dir_ / "params") << "set SEARCH_LENGTHHISTOGRAM = 0\n";
    zoq::test::LogCapture log;
    EXPECT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_FILE_ERROR);
    std::ofstream(dir_ / WD_ELEMENT_FILE, std::ios::binary) << '\x07';
    EXPECT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_FILE_ERROR);
    EXPECT_TRUE(log.contains("Reading Number of Elements."));
    std::ofstream(dir_ / WD_ELEMENT_FILE, std::ios::binary) << "\x07\x01";
    ASSERT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_SUCCESS);
    // The two bytes 07 01 are read low byte first, which gives 0x0107.
    EXPECT_EQ(settings_.elementCount, 0x0107);
}

// The first open asks for an n-gram table that the folder lacks and fails. The second runs on the
// same settings without that request, which shows that a failed open can be followed by another.
TEST_F(DecoderTest, OpensTheLanguageModelAndTheCharacterTable) {
    zoq::test::writeLanguageModel(dir_.path());
    EXPECT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 1, 1, folder_.c_str()),
              REC_FILE_ERROR);  // no n-gram table there
    ASSERT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 1, folder_.c_str()), REC_SUCCESS);
    int32_t value = 0;
    EXPECT_EQ(LMWordValue(&settings_.lm, "the", &value, 0), REC_SUCCESS);
    EXPECT_EQ(LMWordValue(&settings_.lm, "these", &value, 0), LM_NOT_FOUND);
}

TEST_F(DecoderTest, DamagedModelImagesFailTheOpen) {
    // Shrinking by a byte and pushing one back stay within the vector's capacity, so the block's
    // data pointer remains valid and its size is the one thing to refresh.
    lxlen_.resize(lxlen_.size() - 1);
    open_.lexLengths.size = static_cast<uint32_t>(lxlen_.size());
    EXPECT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_FILE_ERROR);
    // Restoring the length first makes sure that the second failure comes from the baseform and
    // not from the image damaged before.
    lxlen_.push_back(0);
    open_.lexLengths.size = static_cast<uint32_t>(lxlen_.size());
    basf_ = zoq::test::baseformImage({{1, 2}});  // fenone 2 of 2
    open_.baseforms = zoq::test::block(basf_);
    EXPECT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_FILE_ERROR);
}

TEST_F(DecoderTest, HistogramBlocks) {
    // HIST1.0 with M = 2: the scalings of measures 0 and 1 are converted and
    // only two settings are replaced.
    std::vector<uint8_t> block(8, 0);
    std::memcpy(block.data(), "HIST1.0", 7);
    put<uint16_t>(block, 2);
    put<int32_t>(block, 111);
    put<int32_t>(block, 222);
    put<uint16_t>(block, 1);
    put<uint16_t>(block, 2);
    for (double v : {1.0, 2.0, 3.0, 4.0}) {
        put<double>(block, v);
    }
    for (int32_t v : {-1, -2, -3, -4, -5, -6}) {
        put<int32_t>(block, v);
    }
    // The image is 78 bytes: 8 of name, 2 for M, 8 and 4 for the next two pairs, 32 of scalings
    // and 24 of table values.
    open_.frameStats = 1;
    open_.lengthHistogram = ModelBlock{block.data(), static_cast<uint32_t>(block.size())};
    std::ofstream(dir_ / "params") << "set DELTAX = 99\n";
    ASSERT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_SUCCESS);
    const WDHistogram& h = settings_.histogram;
    ASSERT_EQ(h.measures, 2);
    EXPECT_EQ(h.settings[0], 8);  // AREA's default
    EXPECT_EQ(h.settings[1], 99);
    // The first scaling of a measure is divided by a factor and the second is multiplied by the
    // same one: 16384 for measure 0 and 128 for measure 1.
    EXPECT_DOUBLE_EQ(h.scale1[0], 1.0 / 16384);
    EXPECT_DOUBLE_EQ(h.scale1[1], 2.0 / 128);
    EXPECT_DOUBLE_EQ(h.scale2[0], 3.0 * 16384);
    EXPECT_DOUBLE_EQ(h.scale2[1], 4.0 * 128);
    // The last of the six table values. It sits at index 3 of table 1, so that table starts at the
    // third value and table 0 holds the first two.
    EXPECT_EQ(h.tables[1][3], -6);
    WDClose(&settings_);

    // Cuts the last table value in half, leaving 76 of the 78 bytes, which must make the open
    // fail.
    block.resize(block.size() - 2);
    open_.lengthHistogram.size = static_cast<uint32_t>(block.size());
    EXPECT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_FILE_ERROR);
}

// Adds an instance with two word slots, the second being the current one. The base destructor
// closes the settings and nothing more, so a test that calls WDNew frees the decoder itself while
// the slots still exist.
class DecoderInstanceTest : public DecoderTest {
protected:
    DecoderInstanceTest() {
        items_[0] = &slots_[0];
        items_[1] = &slots_[1];
        instance_.wordSlots = MemDirectory{2, 2, nullptr, items_};
        instance_.currentSlot = 1;
    }
    WordSlot slots_[2]{};
    void* items_[2]{};
    NewInfo instance_{};
    WDInstance decoder_{};
};

// The heaps are made by hand in both slots, so the test can tell freeing all of them from freeing
// just the current slot's.
TEST_F(DecoderInstanceTest, FreeDestroysEverySlotsSearchHeaps) {
    ASSERT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_SUCCESS);
    ASSERT_EQ(WDNew(&settings_, &open_, &decoder_, &instance_, 7, 0x105, nullptr), REC_SUCCESS);
    // 0x105 is passed and 5 comes back: the use is the low byte of the argument.
    EXPECT_EQ(decoder_.lmUse, 5);
    EXPECT_EQ(decoder_.dm.markCount, 2u);
    for (WordSlot& slot : slots_) {
        ASSERT_EQ(MemCreateHeapIdDir(&slot.searchHeaps), REC_SUCCESS);
        ASSERT_NE(MemSubAllocFromHeapIdDir(&slot.searchHeaps, 64), nullptr);
        slot.searchHeapsMade = 1;
    }
    EXPECT_EQ(WDFree(&decoder_, &instance_), REC_SUCCESS);
    EXPECT_EQ(slots_[0].searchHeapsMade, 0);
    EXPECT_EQ(slots_[1].searchHeapsMade, 0);
    EXPECT_EQ(decoder_.heapsMade, 0);
    EXPECT_EQ(decoder_.workHeap, nullptr);
}

// The slot has no search heaps before the call, so the ones the decoder makes for the search must
// be gone again when the search fails.
TEST_F(DecoderInstanceTest, DataCompleteWithAFailingSearchLeavesNoHeap) {
    ASSERT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_SUCCESS);
    ASSERT_EQ(WDNew(&settings_, &open_, &decoder_, &instance_, 0, 0, nullptr), REC_SUCCESS);
    const WDSearchFunction real =
        WDReplaceSearchForTesting([](WDSettings*, FrameModels*, WDInstance*, NewInfo*) -> int32_t {
            return REC_NOT_SUPPORTED;
        });
    EXPECT_EQ(WDDataComplete(&settings_, &models_, &decoder_, &instance_), REC_NOT_SUPPORTED);
    // Put back before the remaining checks, because the replacement is shared by the whole
    // process. EXPECT does not leave the function on failure, so this line is reached either way.
    WDReplaceSearchForTesting(real);
    EXPECT_EQ(slots_[1].searchHeapsMade, 0);
    EXPECT_EQ(decoder_.tempMade, 0);
    EXPECT_EQ(decoder_.ngramMade, 0);
    EXPECT_EQ(decoder_.answerHeapsMade, 0);
    EXPECT_EQ(WDFree(&decoder_, &instance_), REC_SUCCESS);
}

TEST_F(DecoderInstanceTest, ResetAndLanguageModelUse) {
    ASSERT_EQ(WDOpen(&settings_, &open_, &models_, nullptr, 0, 0, nullptr), REC_SUCCESS);
    ASSERT_EQ(WDNew(&settings_, &open_, &decoder_, &instance_, 0, 0, nullptr), REC_SUCCESS);
    decoder_.answerCount = 4;
    WDReset(&decoder_, &instance_, 0, 5, 6, 7);
    EXPECT_EQ(decoder_.answerCount, 0u);
    EXPECT_EQ(decoder_.resetA, 0);
    EXPECT_EQ(decoder_.resetB, 6);
    // The language model starts over whenever asked, whatever the last
    // argument (the word's upper-case-only flag, 0 here) says.
    ASSERT_EQ(LMStacksInit(&settings_.lm.stacks), REC_SUCCESS);
    // Set by hand because the fixture opened no language model. The stacks were initialised just
    // above so that the clear has something to empty.
    settings_.hasLM = 1;
    ASSERT_NE(LMStackAlloc(&settings_.lm.stacks, 100), nullptr);
    EXPECT_EQ(WDDataClear(&decoder_, &instance_, 1, &settings_, 5, 6, 7, 0), REC_SUCCESS);
    EXPECT_EQ(decoder_.resetA, 6);
    EXPECT_EQ(decoder_.resetB, 7);
    EXPECT_NE(decoder_.workHeap, nullptr);
    // A fill equal to the block header means an empty stack: the 100 bytes taken before the clear
    // are gone.
    EXPECT_EQ(settings_.lm.stacks.first->fill, LM_BLOCK_HEADER);
    ASSERT_NE(LMStackAlloc(&settings_.lm.stacks, 100), nullptr);
    const uint32_t used = settings_.lm.stacks.first->fill;
    // With the third argument 0 the language model keeps its state, so the fill stays as it was
    // although the last argument is now 1.
    EXPECT_EQ(WDDataClear(&decoder_, &instance_, 0, &settings_, 5, 6, 7, 1), REC_SUCCESS);
    EXPECT_EQ(settings_.lm.stacks.first->fill, used);

    // Two uses share each of the flags 32, 64 and 128, while 0 alone gives 16. A use of 7 has no
    // flag and is answered with 406.
    const struct {
        uint8_t use;
        uint32_t flag;
        int32_t status;
    } uses[] = {{0, 16, 0}, {1, 32, 0},  {4, 32, 0},  {2, 64, 0},
                {5, 64, 0}, {3, 128, 0}, {6, 128, 0}, {7, 0, 406}};
    for (const auto& u : uses) {
        decoder_.lmUse = u.use;
        // The first word is the record's size in bytes, four words of four. The nines show which
        // fields the call writes.
        uint32_t record[4] = {16, 9, 9, 9};
        EXPECT_EQ(WDLangMdlUseGet(&decoder_, record, nullptr), u.status) << int{u.use};
        if (u.status == 0) {
            EXPECT_EQ(record[1], 0u);
            EXPECT_EQ(record[3], u.flag);
        }
    }
    uint32_t wrongSize[4] = {12, 0, 0, 16};
    EXPECT_EQ(WDLangMdlUseGet(&decoder_, wrongSize, nullptr), REC_INVALID_ARGUMENT);
    uint32_t set[4] = {16, 0, 0, 64};
    EXPECT_EQ(WDLangMdlUseSet(&decoder_, set, nullptr), REC_SUCCESS);
    // Flag 64 belongs to uses 2 and 5; setting it chooses 2.
    EXPECT_EQ(decoder_.lmUse, 2);
    // 48 is 16 + 32, two flags at once, which is not supported.
    set[3] = 48;
    EXPECT_EQ(WDLangMdlUseSet(&decoder_, set, nullptr), REC_NOT_SUPPORTED);
    EXPECT_EQ(WDFree(&decoder_, &instance_), REC_SUCCESS);
}

// A word set is either one dictionary or a list of sets. Binding must turn it into a chain in
// entry order, skip null entries, and mark the members active.
TEST(DictionaryBindingTest, WordSetsBecomeTheActiveChainInEntryOrder) {
    std::vector<WDDictionary*> dicts(3);
    for (auto& d : dicts) {
        ASSERT_EQ(WDNewDictionary(&d, nullptr, nullptr, nullptr), REC_SUCCESS);
    }
    WDWordSet single[3] = {};
    for (int i = 0; i < 3; ++i) {
        single[i] = WDWordSet{WD_WORD_SET_DICTIONARY, 0, nullptr, dicts[i], nullptr};
    }
    WDWordSet* entries[] = {&single[2], nullptr, &single[0], &single[2]};
    WDWordSet list{WD_WORD_SET_LIST, 4, entries, nullptr, nullptr};
    WDInstance decoder{};
    ASSERT_EQ(WDSetDictionaries(nullptr, &decoder, &list), REC_SUCCESS);
    ASSERT_EQ(decoder.dictionaries, dicts[2]);
    EXPECT_EQ(dicts[2]->next, dicts[0]);
    EXPECT_EQ(dicts[0]->next, nullptr);  // the repeated entry keeps its first place
    EXPECT_EQ(dicts[0]->active, 1);
    EXPECT_EQ(dicts[1]->active, 0);

    // A null set changes nothing, while a single dictionary replaces the whole chain.
    ASSERT_EQ(WDSetDictionaries(nullptr, &decoder, nullptr), REC_SUCCESS);
    EXPECT_EQ(decoder.dictionaries, dicts[2]);
    ASSERT_EQ(WDSetDictionaries(nullptr, &decoder, &single[1]), REC_SUCCESS);
    EXPECT_EQ(decoder.dictionaries, dicts[1]);
    // Each dictionary takes itself out of its chain when destroyed, and this must reach the head
    // pointer in the decoder, which would otherwise be left pointing at freed memory.
    for (auto* d : dicts) {
        WDDestroyDictionary(d);
    }
    EXPECT_EQ(decoder.dictionaries, nullptr);

    WDFswg grammars[2] = {};
    WDWordSet g0{WD_WORD_SET_DICTIONARY, 0, nullptr, nullptr, &grammars[0]};
    WDWordSet g1{WD_WORD_SET_DICTIONARY, 0, nullptr, nullptr, &grammars[1]};
    WDWordSet* gEntries[] = {&g0, &g1};
    WDWordSet gList{WD_WORD_SET_LIST, 2, gEntries, nullptr, nullptr};
    WDSetFswgs(nullptr, &decoder, &gList);
    EXPECT_EQ(decoder.grammars, &grammars[0]);
    EXPECT_EQ(grammars[0].next, &grammars[1]);
}

}  // namespace
