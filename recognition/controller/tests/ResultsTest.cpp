/*
 * Scripts the search double's lattices and checks the results read back through handles.
 * recognise() gives every segment one stroke, starts the controller and runs it to the end;
 * handles() fetches the ranked results, info() copies one out of its block, and text() turns its
 * symbols into a string to compare. Handles fetched this way are kept in live_ and released before
 * the instance is freed. A test that recognises again calls TearDown() and SetUp() in between.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/controller/tests/ControllerFixture.h"

namespace zoq::rec::test {
namespace {

// One arc per text, from node 0 to node 1, each with the given path score.
SegmentSpec choices(const std::vector<std::pair<std::string, int32_t>>& texts) {
    SegmentSpec spec;
    for (const auto& [text, score] : texts) {
        spec.arcs.push_back(ArcSpec{0, 1, text, score, score, 0, {}});
    }
    return spec;
}

class Results : public ControllerFixture {
protected:
    // Recognises one stroke per segment; `codes` are the cluster's codes of
    // the segments (13: the next one starts a new line).
    void recognise(std::vector<SegmentSpec> segments, std::vector<int32_t> codes = {},
                   uint32_t answerChoices = 1) {
        for (uint32_t i = 0; i < segments.size(); ++i) {
            // Segment i holds stroke i alone, and a segment without a code of its own gets 12. The
            // list is appended to, so a second recognise() without a new SetUp() would add to the
            // old segments.
            cluster_->segments.push_back({i, i, i < codes.size() ? codes[i] : 12});
        }
        search_->segments = std::move(segments);
        start();
        setMetrics();
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the count travels in the request word
        void* count = reinterpret_cast<void*>(std::uintptr_t{answerChoices});
        ASSERT_EQ(REAnsChoicesMaxSet(instance_, count), REC_SUCCESS);
        // The count comes from the double, because the parameter was moved from above.
        addStrokes(static_cast<int>(search_->segments.size()));
        ASSERT_EQ(completeAll(), REC_SUCCESS);
    }

    std::vector<void*> handles() {
        // Called twice: without a buffer the request returns the size in bytes, and with one it
        // fills in the handles and their count. The buffer is then cut to that count.
        REHandlesRequest request{sizeof(REHandlesRequest), 0, nullptr, 0, nullptr};
        EXPECT_EQ(REResultHandlesGet(instance_, &request), REC_SUCCESS);
        std::vector<void*> buffer(request.capacity / sizeof(void*));
        request.buffer = buffer.data();
        EXPECT_EQ(REResultHandlesGet(instance_, &request), REC_SUCCESS);
        buffer.resize(request.count);
        live_.insert(live_.end(), buffer.begin(), buffer.end());
        return buffer;
    }

    int32_t release(void* handle) {
        // Erased before the call, so the loop in TearDown ends even if freeing fails.
        std::erase(live_, handle);
        REFreeRequest request{sizeof(REFreeRequest), handle};
        return REResultHandleFree(instance_, &request);
    }

    // Releasing a handle takes the instance, so this has to happen before the base class frees it.
    void TearDown() override {
        while (!live_.empty()) {
            release(live_.back());
        }
        ControllerFixture::TearDown();
    }

    struct Info {
        std::vector<RecSymbol> symbols;
        std::vector<std::vector<AnsFragment>> relations;  // per symbol
        int32_t score = 0;
    };

    Info info(void* handle) {
        // EXPECT is used throughout because the ASSERT macros do not work in a function that
        // returns a value.
        REInfoRequest request{sizeof(REInfoRequest), handle, 0, nullptr, nullptr};
        EXPECT_EQ(REResultInfoGet(instance_, &request), REC_SUCCESS);
        // Words of 8 bytes keep the block aligned for the structures in it, and the + 1 covers a
        // size that is not a multiple of 8: 20 bytes give 3 words. The next info() call reuses the
        // block, so the contents are copied into Info.
        block_.assign(request.capacity / 8 + 1, 0);
        request.buffer = block_.data();
        EXPECT_EQ(REResultInfoGet(instance_, &request), REC_SUCCESS);
        Info out;
        const auto* root = static_cast<const AnsRoot*>(request.info);
        if (root == nullptr) {
            return out;
        }
        EXPECT_EQ(root->kind, ANS_RULED);
        auto* ruled = static_cast<AnsRuled*>(root->answer);
        EXPECT_EQ(ruled->infoCount, 1u);
        const AnsInfo& reading = AnsEntries<AnsInfo>(ruled)[0];
        for (uint32_t i = 0; i < reading.symbolCount; ++i) {
            out.symbols.push_back(reading.symbols[i]);
            std::vector<AnsFragment> fragments;
            // A symbol may have no relation record. It still gets an empty list, so that
            // relations[i] always belongs to symbols[i].
            if (AnsRelate* relate = reading.relations[i]; relate != nullptr) {
                fragments.assign(AnsRelateFragments(relate),
                                 AnsRelateFragments(relate) + relate->fragmentCount);
            }
            out.relations.push_back(fragments);
        }
        out.score = reading.score;
        return out;
    }

    // A space shows as "_", a line break as "|" and any other special symbol as "?". Characters
    // are cut to one byte, so this suits plain ASCII texts.
    static std::string text(const Info& info) {
        std::string out;
        for (const RecSymbol& s : info.symbols) {
            if (s.kind == SYM_KIND_CHAR) {
                out += static_cast<char>(s.code);
            } else {
                out += s.code == SYM_CODE_SPACE ? "_" : s.code == SYM_CODE_LINE_BREAK ? "|" : "?";
            }
        }
        return out;
    }

    std::vector<uint64_t> block_;
    // Handles still to be released. A test that calls the entry points directly must add or remove
    // its handles here itself.
    std::vector<void*> live_;
};

TEST_F(Results, SymbolsSpacesAndLineBreaks) {
    struct Case {
        std::vector<std::string> words;
        std::vector<int32_t> codes;
        std::string symbols;
    };
    // No space goes before the comma, and the 13 on the first segment puts a line break where the
    // space would be.
    const Case cases[] = {
        {{"hello", "world"}, {12, 12}, "hello_world"},
        {{"word", ","}, {12, 12}, "word,"},
        {{"one", "two"}, {13, 12}, "one|two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbols);
        // The framework has already run SetUp once, so each case first takes that round down.
        TearDown();
        SetUp();
        std::vector<SegmentSpec> segments;
        for (const std::string& w : c.words) {
            segments.push_back(choices({{w, -10}}));
        }
        recognise(segments, c.codes);
        const auto made = handles();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(text(info(made[0])), c.symbols);
    }
}

TEST_F(Results, ScoreIsTheAverageWordScore) {
    SegmentSpec a = choices({{"ab", -10}});
    SegmentSpec b = choices({{"cd", -21}});
    // Rounding down would give -16.
    recognise({a, b});
    EXPECT_EQ(info(handles()[0]).score, -15);  // -31 / 2, toward zero
}

TEST_F(Results, AlternativesRankByTotal) {
    // The next total would be a3_b1 at -31, which the limit of 3 leaves out.
    recognise({choices({{"a1", -10}, {"a2", -20}, {"a3", -30}}),
               choices({{"b1", -1}, {"b2", -15}, {"b3", -40}})},
              {}, 3);
    const auto made = handles();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(text(info(made[0])), "a1_b1");  // -11
    EXPECT_EQ(text(info(made[1])), "a2_b1");  // -21
    EXPECT_EQ(text(info(made[2])), "a1_b2");  // -25
}

// A word's later answers are readings of their own: with them the five
// alternatives are five readings, not the best one split in other places,
// and the best stays the best.
TEST_F(Results, AWordsLaterAnswersAreAlternatives) {
    SegmentSpec segment;
    segment.endNode = 2;
    // Word scores of a real search's size: a split pays the split penalty
    // (car_ds -11,600, ca_ds -12,100).
    segment.arcs = {
        ArcSpec{0, 2, "cards", -10000, -10000, 0, {}}, ArcSpec{0, 1, "car", -5000, -5000, 0, {}},
        ArcSpec{1, 2, "ds", -5600, -5600, 0, {}}, ArcSpec{0, 1, "ca", -5500, -5500, 0, {}}};
    // The list belongs to the first arc, "cards". The split car_ds adds up to -10600 and ca_ds to
    // -11100, and the penalty of 1000 takes them to -11600 and -12100. That puts carols at -12000
    // between them and cords at -12500 fifth, so cars at -40000 falls outside the limit.
    segment.later = {{{"carols", -12000}, {"cords", -12500}, {"cars", -40000}}};
    recognise({segment}, {}, 5);
    std::vector<std::string> texts;
    for (void* made : handles()) {
        texts.push_back(text(info(made)));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"cards", "car_ds", "carols", "ca_ds", "cords"}));

    TearDown();
    SetUp();
    // With one answer asked for, neither the splits nor the later answers may displace the best.
    recognise({segment}, {}, 1);
    const auto one = handles();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(text(info(one[0])), "cards");
}

// Splits that show the same text are one reading, however the ink was cut.
TEST_F(Results, SplitsThatReadTheSameTextAreOneAlternative) {
    SegmentSpec segment;
    segment.endNode = 2;
    // Three paths reach node 2: the whole word, "3" with ":45", and "3" with "45". No space goes
    // before the colon, so the second reads the same as the first and is dropped, and two results
    // remain although five were allowed.
    segment.arcs = {ArcSpec{0, 2, "3:45", -100, -100, 0, {}}, ArcSpec{0, 1, "3", -50, -50, 0, {}},
                    ArcSpec{1, 2, ":45", -60, -60, 0, {}}, ArcSpec{1, 2, "45", -70, -70, 0, {}}};
    recognise({segment}, {}, 5);
    std::vector<std::string> texts;
    for (void* made : handles()) {
        texts.push_back(text(info(made)));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"3:45", "3_45"}));
}

// Ink the clustering left as one word is split only where the words of the
// split clearly outscore the whole word; a split that barely wins is one
// word read as two.
TEST_F(Results, ASplitInsideASegmentMustWinClearly) {
    // The two halves total -10000, and the split penalty of 1000 makes that -11000. The whole word
    // therefore wins at -10400 and -10900 but loses at -11200.
    struct Case {
        int32_t whole;
        int32_t each;  // each half of the split
        const char* best;
    } cases[] = {
        {-10400, -5000, "handbag"},   // the split 400 better
        {-10900, -5000, "handbag"},   // 900 better
        {-11200, -5000, "hand_bag"},  // 1,200 better
        {-20000, -5000, "hand_bag"}, {-9000, -5000, "handbag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whole);
        SegmentSpec segment;
        segment.endNode = 2;
        segment.arcs = {ArcSpec{0, 2, "handbag", c.whole, c.whole, 0, {}},
                        ArcSpec{0, 1, "hand", c.each, c.each, 0, {}},
                        ArcSpec{1, 2, "bag", c.each, c.each, 0, {}}};
        // The best reading must not depend on how many answers are asked for.
        for (const uint32_t answers : {1U, 5U}) {
            recognise({segment}, {}, answers);
            EXPECT_EQ(text(info(handles().at(0))), c.best) << answers << " answers";
            // Each pass needs a clean fixture. The SetUp after the last one leaves a fresh round
            // for the framework's own TearDown.
            TearDown();
            SetUp();
        }
    }
}

TEST_F(Results, ManySegmentsOrArcsGiveOneAlternative) {
    // Two choices in each segment would give plenty of alternatives for the five asked for, so a
    // single handle shows that they are given up at 16 segments.
    std::vector<SegmentSpec> sixteen(16, choices({{"x", -1}, {"y", -2}}));
    recognise(sixteen, {}, 5);
    EXPECT_EQ(handles().size(), 1u);

    TearDown();
    SetUp();
    std::vector<std::pair<std::string, int32_t>> many;
    many.reserve(21);
    for (int i = 0; i < 21; ++i) {
        many.emplace_back("w" + std::to_string(i), -i);
    }
    // Only the first segment has 21 arcs, yet the second one's choices are given up too: one large
    // segment decides for the whole result.
    recognise({choices(many), choices({{"x", -1}, {"y", -2}})}, {}, 5);
    EXPECT_EQ(handles().size(), 1u);
}

TEST_F(Results, FragmentsAreMergedAndRunToTheEnd) {
    SegmentSpec spec = choices({{"ab", -5}});
    // The first two fragments of "a" lie on stroke 0 and meet at point 10, so they become one that
    // starts at 0 and takes the second's end, 0. The third lies on stroke 1 and stays separate,
    // which leaves two. "b" has one fragment with a real end, 9, which is kept.
    spec.arcs[0].fragments = {{{0, 0, 0, 10}, {0, 0, 10, 0}, {1, 0, 3, 7}}, {{2, 0, 4, 9}}};
    recognise({spec});
    const Info got = info(handles()[0]);
    ASSERT_EQ(got.relations.size(), 2u);
    ASSERT_EQ(got.relations[0].size(), 2u);
    EXPECT_EQ(got.relations[0][0].stroke, 0);
    EXPECT_EQ(got.relations[0][0].firstPoint, 0);
    EXPECT_EQ(got.relations[0][0].lastPoint, -1);  // merged, then 0 means the end
    EXPECT_EQ(got.relations[0][1].firstPoint, 3);
    EXPECT_EQ(got.relations[1][0].lastPoint, 9);
}

TEST_F(Results, NoPathGivesThePlaceholder) {
    SegmentSpec broken = choices({{"lost", -5}});
    // The only arc ends at node 1, so no path is complete. A result is still handed out, with one
    // symbol that has no ink and a score of 0.
    broken.endNode = 2;  // nothing reaches it
    recognise({broken});
    const Info got = info(handles()[0]);
    EXPECT_EQ(text(got), "?");
    EXPECT_TRUE(got.relations[0].empty());
    EXPECT_EQ(got.score, 0);
}

// The recognizer keeps only the first arc of each node in the arc array and
// chains the others to it, so a node's chain is longer than the arc count.
TEST_F(Results, EveryArcOfALongChainIsSearched) {
    SegmentSpec spec;
    spec.endNode = 2;
    spec.headsOnly = true;
    // Only "x" and "b", the first arcs of nodes 0 and 1, are in the array, so the count is 2 while
    // node 0's chain has three arcs. A walk limited to two would miss "whole" and choose a_b.
    spec.arcs = {ArcSpec{0, 1, "x", -50, -50, 0, {}}, ArcSpec{0, 1, "a", -5, -5, 0, {}},
                 ArcSpec{0, 2, "whole", -8, -8, 0, {}}, ArcSpec{1, 2, "b", -5, -5, 0, {}}};
    recognise({spec});
    EXPECT_EQ(text(info(handles()[0])), "whole");  // -8 beats a_b at -10
}

TEST_F(Results, AChainThatLoopsBackEnds) {
    SegmentSpec spec = choices({{"a", -5}, {"b", -3}, {"c", -9}});
    spec.headsOnly = true;
    // The chain leads back into itself instead of ending, so the search has to stop on its own,
    // and only after it has seen "b", the best at -3.
    spec.loopAtStart = true;
    recognise({spec});
    EXPECT_EQ(text(info(handles()[0])), "b");
}

TEST_F(Results, HandlesShareTheResultUntilTheLastIsFreed) {
    recognise({choices({{"a", -1}, {"b", -2}})}, {}, 2);
    const auto made = handles();
    ASSERT_EQ(made.size(), 2u);
    REFreeRequest request{sizeof(REFreeRequest), made[0]};
    // Freed directly here to look at the request afterwards, so it is taken off the list by hand.
    std::erase(live_, made[0]);
    ASSERT_EQ(REResultHandleFree(instance_, &request), REC_SUCCESS);
    EXPECT_EQ(request.result, nullptr);
    // A successful free clears the field, so the old handle is put back to try a second free.
    request.result = made[0];
    EXPECT_EQ(REResultHandleFree(instance_, &request), REC_NO_INSTANCE);  // freed already
    EXPECT_EQ(text(info(made[1])), "b");                                  // the result lives on
    // The instance recognises again meanwhile.
    EXPECT_EQ(REDataClear(instance_, nullptr, nullptr), REC_SUCCESS);
    // Clearing the instance's data must not touch a result that a handle still holds.
    EXPECT_EQ(text(info(made[1])), "b");
}

TEST_F(Results, ShortBuffersGetTheSizeNeeded) {
    recognise({choices({{"a", -1}, {"b", -2}, {"c", -3}})}, {}, 3);
    REHandlesRequest request{sizeof(REHandlesRequest), 0, nullptr, 0, nullptr};
    ASSERT_EQ(REResultHandlesGet(instance_, &request), REC_SUCCESS);
    EXPECT_EQ(request.capacity, 3 * sizeof(void*));
    void* buffer[3] = {};
    request.buffer = buffer;
    // Room for two of three handles: the call fails but writes the full size back into capacity,
    // so the same request succeeds when it is repeated.
    request.capacity = 2 * sizeof(void*);
    EXPECT_EQ(REResultHandlesGet(instance_, &request), REC_OUT_OF_MEMORY);
    EXPECT_EQ(request.capacity, 3 * sizeof(void*));
    EXPECT_EQ(buffer[2], nullptr);  // nothing written past the capacity
    ASSERT_EQ(REResultHandlesGet(instance_, &request), REC_SUCCESS);
    ASSERT_EQ(request.count, 3u);
    live_.insert(live_.end(), buffer, buffer + 3);

    REInfoRequest infoRequest{sizeof(REInfoRequest), buffer[0], 0, nullptr, nullptr};
    ASSERT_EQ(REResultInfoGet(instance_, &infoRequest), REC_SUCCESS);
    const uint32_t needed = infoRequest.capacity;
    std::vector<uint64_t> block(needed / 8 + 1);
    infoRequest.buffer = block.data();
    // One byte short is enough to be refused, and the size needed is reported again.
    infoRequest.capacity = needed - 1;
    EXPECT_EQ(REResultInfoGet(instance_, &infoRequest), REC_OUT_OF_MEMORY);
    EXPECT_EQ(infoRequest.capacity, needed);

    // Alternatives for the whole of the first symbol: size query, then a
    // short fill.
    REAlternatesRequest alternates{
        sizeof(REAlternatesRequest), 0, buffer[0], 0, 1, nullptr, 3, nullptr, 0};
    ASSERT_EQ(REResultAlternateHandlesGet(instance_, &alternates), REC_SUCCESS);
    EXPECT_EQ(alternates.alternativeCount, 3u);
    EXPECT_EQ(alternates.capacity, 3 * sizeof(void*));
    void* more[3] = {};
    alternates.buffer = more;
    // The alternatives follow the same pattern as the handles: a size query, a refusal when there
    // is room for one of three, then a full fill.
    alternates.capacity = sizeof(void*);
    EXPECT_EQ(REResultAlternateHandlesGet(instance_, &alternates), REC_OUT_OF_MEMORY);
    alternates.capacity = sizeof more;
    ASSERT_EQ(REResultAlternateHandlesGet(instance_, &alternates), REC_SUCCESS);
    // These are handles of their own and need releasing as well.
    live_.insert(live_.end(), more, more + 3);
    // The alternatives come in rank order, so the third is "c" at -3.
    EXPECT_EQ(text(info(more[2])), "c");
}

TEST_F(Results, AnInvalidRangeHasNoAlternatives) {
    // The reading is "ab_cd". Counted from 0, symbols 1 to 3 start inside one word and end inside
    // the other, so no whole words cover the range.
    recognise({choices({{"ab", -1}}), choices({{"cd", -1}})});
    void* handle = handles()[0];
    // Symbols 2 to 4 span both segments ("b", space, "c").
    REAlternatesRequest request{
        sizeof(REAlternatesRequest), 0, handle, 1, 3, nullptr, 3, nullptr, 0};
    // The size query succeeds and reports none; the same request is refused only once it brings a
    // buffer to fill.
    ASSERT_EQ(REResultAlternateHandlesGet(instance_, &request), REC_SUCCESS);
    EXPECT_EQ(request.alternativeCount, 0u);
    void* buffer[3];
    request.buffer = buffer;
    request.capacity = sizeof buffer;
    EXPECT_EQ(REResultAlternateHandlesGet(instance_, &request), REC_NO_INSTANCE);
}

}  // namespace
}  // namespace zoq::rec::test
