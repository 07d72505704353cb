/*
 * Exercises the recognition pipeline through its C entry points, from opening a model to reading
 * the answers. The fixture's open() writes a model folder, opens it and makes one instance;
 * clear(), add() and complete() then drive a word through that instance, and answers land in the
 * shared store_. Tests follow that order because the instance carries its stroke list, current
 * slot and completion count from one call to the next. A last test skips the engine and hands
 * CVCopyAnswers a hand-built word slot, to check the copied structure field by field.
 */
#include "recognition/engine/pipeline/Pipeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/component/Component.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/testsupport/ModelFolder.h"

namespace {

// An open of the model-folder helper's model and one instance, with the
// controller's answer store.
class PipelineTest : public ::testing::Test {
protected:
    // Builds the component specs in members rather than locals, since they hold raw pointers into
    // folders_, attrs_ and attrPtrs_. The ASSERTs leave only this function, so after a failed open
    // the test body goes on with null handles. A test that calls open() twice must release the
    // first instance, open and store itself.
    void open(std::vector<std::string> searchAttrs = {}) {
        zoq::test::writeModelFolder(dir_.path(), spec_);
        folders_ = dir_.path().string() + ";";
        // The strings must reach their final place before data() is taken: a short string keeps
        // its characters inside the object, so moving it later would leave attrPtrs_ dangling. The
        // pointers are appended, so attrPtrs_ has to be empty on entry.
        attrs_ = std::move(searchAttrs);
        for (std::string& a : attrs_) {
            attrPtrs_.push_back(a.data());
        }
        controller_ = ComponentSpec{
            sizeof(ComponentSpec), "controller", "", folders_.c_str(), 0, 0, nullptr, 0, nullptr};
        search_ = ComponentSpec{
            sizeof(ComponentSpec), "search", "",     "", 0, static_cast<uint32_t>(attrPtrs_.size()),
            attrPtrs_.data(),      0,        nullptr};
        components_ = {&controller_, &search_};
        setup_ = SetupInfo{sizeof(SetupInfo), 0, nullptr, 2, components_.data()};
        RequestBlock record{sizeof(RequestBlock), &setup_, nullptr};
        ASSERT_EQ(CVOpen(nullptr, &record, nullptr), REC_SUCCESS);
        open_ = static_cast<CVOpenStruct*>(record.output);
        CVNewRequest request{0, &store_, nullptr, nullptr};
        ASSERT_EQ(CVNew(open_, &request, nullptr), REC_SUCCESS);
        n_ = static_cast<NewInfo*>(request.output);
    }
    // Releases the instance before the open it was made from, then the store's heaps. The null
    // checks cover an open() that stopped at an ASSERT and tests that have already torn down and
    // reset the members.
    ~PipelineTest() override {
        if (n_ != nullptr) {
            CVFree(n_, nullptr, nullptr);
        }
        if (open_ != nullptr) {
            CVClose(open_, nullptr, nullptr);
        }
        if (store_.heaps.heap != nullptr) {
            MemDestroyHeapIdDir(&store_.heaps);
        }
    }

    int32_t clear() {
        CVClearRequest record{0, &store_};
        return CVDataClear(n_, &record, nullptr);
    }
    // A stroke of `count` points along a gentle curve, shifted right by `dx`.
    int32_t add(int32_t dx = 0, uint32_t count = 24) {
        // Each stroke keeps its own vector for the life of the fixture, so the coordinates stay
        // valid after the call. Growth of points_ moves the inner vectors but not their buffers.
        std::vector<int32_t>& points = points_.emplace_back();
        for (uint32_t i = 0; i < count; ++i) {
            points.push_back(dx + int32_t(i) * 6);
            // The height climbs by 7 and wraps at 40: 0, 7, 14, 21, 28, 35, 2 and so on. With x
            // steps of 6, the default 24 points span x from 0 to 138, so a dx of 150 or 200 puts
            // the next stroke clear to the right.
            points.push_back(int32_t((i * 7) % 40));
        }
        StrokeDatum datum{};
        datum.size = sizeof(StrokeDatum);
        datum.pointCount = count;
        datum.points = points.data();
        CVDatumRequest record{};
        record.datum = &datum;
        return CVDatumAdd(n_, &record, nullptr);
    }
    int32_t complete() {
        CVCompleteRequest record{0, &store_, 0, 0};
        return CVDataComplete(n_, &record, nullptr);
    }
    // Looks the slot up on each call instead of keeping a reference, so a test sees whichever slot
    // is current at that moment.
    WordSlot& slot() { return *CurrentWordSlot(n_); }

    zoq::test::TempDir dir_;
    zoq::test::ModelFolderSpec spec_;
    std::string folders_;
    std::vector<std::string> attrs_;
    std::vector<char*> attrPtrs_;
    ComponentSpec controller_{};
    ComponentSpec search_{};
    std::vector<ComponentSpec*> components_;
    SetupInfo setup_{};
    CVOpenStruct* open_ = nullptr;
    NewInfo* n_ = nullptr;
    SegAnswerStore store_{};
    std::vector<std::vector<int32_t>> points_;
};

TEST_F(PipelineTest, PerStrokeModeKeepsRepeatsInTheListAndAppendsPerCompletion) {
    open({"NormalizeFlag=0"});
    ASSERT_EQ(clear(), REC_SUCCESS);
    ASSERT_EQ(add(), REC_SUCCESS);
    EXPECT_NE(slot().winCenCounts, nullptr);  // the frame stages ran on the stroke
    ASSERT_EQ(add(), REC_SUCCESS);            // the same stroke again
    EXPECT_EQ(n_->strokeList.count, 2);
    // The repeat is counted in the instance's list but not in the slot, so the two counts differ
    // from here on: 2 against 1.
    EXPECT_EQ(slot().strokeInfo.strokeCount, 1);
    ASSERT_EQ(complete(), REC_SUCCESS);
    ASSERT_EQ(store_.answers.count, 1);
    ASSERT_EQ(add(200), REC_SUCCESS);
    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_EQ(store_.answers.count, 2);  // no clear between: appended
    EXPECT_EQ(n_->completedCount, 2U);
    ASSERT_EQ(clear(), REC_SUCCESS);
    EXPECT_EQ(store_.answers.count, 0);
    EXPECT_EQ(n_->strokeList.count, 0);
}

TEST_F(PipelineTest, AWordOfTheDictionaryComesBackWithItsFragments) {
    for (const char* flag : {"NormalizeFlag=0", "NormalizeFlag=1"}) {
        SCOPED_TRACE(flag);
        open({flag});
        WDDictionary* dictionary = nullptr;
        // The words lie back to back, each ended by its own NUL, so the count of 2 has to be
        // passed along; a plain string length would stop after the first.
        ASSERT_EQ(WDCompileNewDictionary(&dictionary, 0, nullptr, "ab\0ba\0", 2, nullptr, nullptr),
                  REC_SUCCESS);
        WDWordSet set{WD_WORD_SET_DICTIONARY, 0, nullptr, dictionary, nullptr};
        ASSERT_EQ(CVWordSet(n_, &set, nullptr), REC_SUCCESS);
        ASSERT_EQ(clear(), REC_SUCCESS);
        // Two short strokes: few enough frames for a two-letter word.
        ASSERT_EQ(add(0, 8), REC_SUCCESS);
        ASSERT_EQ(add(160, 8), REC_SUCCESS);
        ASSERT_EQ(complete(), REC_SUCCESS);
        ASSERT_EQ(store_.answers.count, 1);
        const auto* answer = static_cast<const SegAnswer*>(store_.answers.items[0]);
        ASSERT_GT(answer->arcCount, 0U);
        bool word = false;
        for (uint32_t i = 0; i < answer->arcCount; ++i) {
            // Arcs are walked in two directions: by index over arcCount, and from each of those
            // along next. The arc's kind serves as the number of entries in its answer array.
            for (const SegArc* arc = &answer->arcs[i]; arc != nullptr; arc = arc->next) {
                for (uint32_t j = 0; j < arc->kind; ++j) {
                    const std::string text = arc->answer[j].text;
                    // Capitalised forms are accepted although the dictionary holds lower case, and
                    // so is the unidentified marker; the flag below demands at least one real word
                    // among them.
                    EXPECT_TRUE(text == "ab" || text == "ba" || text == "Ab" || text == "Ba" ||
                                text == WD_UNIDENTIFIED)
                        << text;
                    word = word || text != WD_UNIDENTIFIED;
                }
            }
        }
        EXPECT_TRUE(word);
        // The second flag needs a fresh open, so the destructor's work is done here and the
        // members are reset to keep it from being done twice. The dictionary goes after the
        // instance that was using it. Without clearing attrPtrs_, the next open() would pass two
        // attributes, the first pointing into a string already replaced.
        CVFree(n_, nullptr, nullptr);
        n_ = nullptr;
        CVClose(open_, nullptr, nullptr);
        open_ = nullptr;
        MemDestroyHeapIdDir(&store_.heaps);
        store_ = SegAnswerStore{};
        EXPECT_EQ(WDDestroyDictionary(dictionary), REC_SUCCESS);
        attrPtrs_.clear();
    }
}

TEST_F(PipelineTest, WholeWordModeRunsTheStagesOnlyAtCompletion) {
    open({"NormalizeFlag=1"});
    ASSERT_EQ(clear(), REC_SUCCESS);
    ASSERT_EQ(add(), REC_SUCCESS);
    ASSERT_EQ(add(150), REC_SUCCESS);
    // Either no count array exists yet or the first stroke's count is still zero; both mean that
    // no window centres were made before completion.
    EXPECT_TRUE(slot().winCenCounts == nullptr || slot().winCenCounts[0] == 0);
    ASSERT_EQ(complete(), REC_SUCCESS);
    ASSERT_EQ(store_.answers.count, 1);
    const auto* answer = static_cast<const SegAnswer*>(store_.answers.items[0]);
    EXPECT_GT(answer->endNode, 0U);  // the word had frames
}

TEST_F(PipelineTest, NormalisationOnlyModeGivesNoAnswers) {
    open();
    REConfigItem mode{0, CV_CFG_MARRIN_MODE_SET, 's', nullptr};
    // The mode is set on the open after the instance was made, so this also shows that an existing
    // instance follows it.
    ASSERT_EQ(CVConfig(open_, &mode, nullptr), REC_SUCCESS);
    ASSERT_EQ(clear(), REC_SUCCESS);
    ASSERT_EQ(add(), REC_SUCCESS);
    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_EQ(store_.answers.count, 0);
}

TEST_F(PipelineTest, EmptySlotCountsTheCallAndSetsTheDictionaries) {
    open();
    WDDictionary* dictionary = nullptr;
    ASSERT_EQ(WDCompileNewDictionary(&dictionary, 0, nullptr, "ab\0", 1, nullptr, nullptr),
              REC_SUCCESS);
    WDWordSet set{WD_WORD_SET_DICTIONARY, 0, nullptr, dictionary, nullptr};
    ASSERT_EQ(CVWordSet(n_, &set, nullptr), REC_SUCCESS);
    ASSERT_EQ(clear(), REC_SUCCESS);
    ASSERT_EQ(complete(), REC_SUCCESS);
    EXPECT_EQ(n_->completedCount, 1U);
    EXPECT_EQ(n_->decoder->dictionaries, dictionary);
    EXPECT_EQ(store_.answers.count, 0);
    // The fixture frees the instance after this body ends, so the decoder must let go of the
    // dictionary before it is destroyed.
    n_->decoder->dictionaries = nullptr;
    EXPECT_EQ(WDDestroyDictionary(dictionary), REC_SUCCESS);
}

TEST_F(PipelineTest, AlignmentIgnoresWordSetsAndCompilesTheLabel) {
    open();
    REConfigItem mode{0, CV_CFG_MARRIN_MODE_SET, 'a', nullptr};
    ASSERT_EQ(CVConfig(open_, &mode, nullptr), REC_SUCCESS);
    WDWordSet set{WD_WORD_SET_DICTIONARY, 0, nullptr, nullptr, nullptr};
    // The status is left unchecked because what matters is the effect: after clear() the decoder
    // must hold the dictionary compiled from the label, with nothing chained behind it.
    CVWordSet(n_, &set, nullptr);
    std::snprintf(n_->label, n_->labelCapacity, "%s", "ab");
    ASSERT_EQ(clear(), REC_SUCCESS);
    WDDictionary* align = n_->alignDictionary;
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(n_->decoder->dictionaries, align);
    EXPECT_EQ(align->next, nullptr);
    EXPECT_EQ(WDGetWordDictionary(align, "ab", nullptr, nullptr, nullptr), REC_SUCCESS);
    ASSERT_EQ(complete(), REC_SUCCESS);  // no stroke: nothing to align
    EXPECT_EQ(n_->decoder->dictionaries, align);
    ASSERT_EQ(clear(), REC_SUCCESS);  // the next word's replaces it
    ASSERT_NE(n_->alignDictionary, nullptr);
    // Compares against the instance's current pointer and not the old align, which the second
    // clear() has replaced and which must not be read any more.
    EXPECT_EQ(n_->decoder->dictionaries, n_->alignDictionary);  // freed with the instance
}

TEST_F(PipelineTest, StrokesOfSixtyFiveThousandPointsAreRefused) {
    open();
    ASSERT_EQ(clear(), REC_SUCCESS);
    // The count passes the largest 16-bit value by one, and the refused stroke must leave the list
    // empty. One point fewer, 65535, still goes through.
    EXPECT_EQ(add(0, 65536), REC_INVALID_ARGUMENT);
    EXPECT_EQ(n_->strokeList.count, 0);
    EXPECT_EQ(add(0, 65535), REC_SUCCESS);
}

TEST(AnswerCopy, LinkedWordsBecomeAChainAndEmptyCharactersNullArrays) {
    MemDirectory heaps{};
    ASSERT_EQ(MemCreateHeapIdDir(&heaps), REC_SUCCESS);
    // The first character has one fragment and the second none with a null array, which the copy
    // has to keep as null.
    uint16_t counts[2] = {1, 0};
    WDFrameAlign frame{3, 4, 5, 6};
    WDFrameAlign* aligns[2] = {&frame, nullptr};
    char text[] = "ab";
    WDAnswer answer{text, 2, counts, aligns};
    WDWordListNode links[3] = {};
    WDAnswerScore scores[3] = {{-10, 1400, -12}, {-20, 1300, -22}, {-30, 1200, -32}};
    WDScoreNode scoreLinks[3] = {};
    for (int i = 2; i >= 0; --i) {
        // The second field runs 2, 4, 6 and comes back as the copied arcs' target; next links the
        // three nodes into one chain, so a single start yields three arcs.
        links[i] = WDWordListNode{1,  2 * (i + 1), 2 * i + 1, nullptr,
                                  -1, -1,          &answer,   i < 2 ? &links[i + 1] : nullptr};
        scoreLinks[i] = WDScoreNode{1, &scores[i], i < 2 ? &scoreLinks[i + 1] : nullptr};
    }
    void* wordItems[1] = {&links[0]};
    void* scoreItems[1] = {&scoreLinks[0]};
    // Chain 0 begins at start 1 and the other starts have none. In the copy, element 0 gives way
    // to the count, 6 + 1 = 7, start 1 keeps its place with value 0, and the element after the
    // last start is -1.
    int32_t starts[7] = {-1, 0, -1, -1, -1, -1, -1};
    WordSlot slot{};
    slot.wordLists = MemDirectory{1, 1, nullptr, wordItems};
    slot.scoreLists = MemDirectory{1, 1, nullptr, scoreItems};
    slot.chainOfStart = starts;
    slot.chainOfStartLast = 6;
    // The store takes over the heap directory by value, so it is store.heaps, not the local heaps,
    // that is destroyed at the end.
    SegAnswerStore store{heaps, MemDirectory{}};
    ASSERT_EQ(CVCopyAnswers(&store, &slot), REC_SUCCESS);
    ASSERT_EQ(store.answers.count, 1);
    const auto* copy = static_cast<const SegAnswer*>(store.answers.items[0]);
    EXPECT_EQ(copy->arcCount, 1U);
    EXPECT_EQ(copy->endNode, 6U);
    EXPECT_EQ(copy->nodeIndex[0], 7);  // the node count the controller reads
    EXPECT_EQ(copy->nodeIndex[1], 0);
    EXPECT_EQ(copy->nodeIndex[7], -1);
    int links_seen = 0;
    for (const SegArc* arc = copy->arcs; arc != nullptr; arc = arc->next, ++links_seen) {
        EXPECT_EQ(arc->target, uint32_t(2 * (links_seen + 1)));
        ASSERT_NE(arc->answer, nullptr);
        EXPECT_STREQ(arc->answer[0].text, "ab");
        EXPECT_EQ(arc->answer[0].pathScore, scores[links_seen].rankingScore);
        EXPECT_EQ(arc->answer[0].wordScore, scores[links_seen].confidence);
        EXPECT_EQ(arc->answer[0].fragmentCounts[0], 1);
        EXPECT_EQ(arc->answer[0].fragments[0][0].stroke, 3);
        EXPECT_EQ(arc->answer[0].fragments[1], nullptr);
    }
    EXPECT_EQ(links_seen, 3);
    MemDestroyHeapIdDir(&store.heaps);
}

}  // namespace
