/*
 * Drives the clustering on synthetic pages and checks the estimates, words and records that come
 * out. Letters go into a Page, and its stroke set then passes either through ClBeginRun and
 * ClFirstPhases, which leave the run open for inspection, or through ClCluster, which does the
 * whole job in one call. The Driver fixture shares one component, page and run among the steps of
 * a test and ends the run on teardown. The relayout test instead calls ClRelayout on records made
 * by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recognition/cluster/Driver.h"
#include "recognition/cluster/tests/ClusterFixture.h"
#include "recognition/runtime/MemTesting.h"

namespace zoq::rec::cluster::test {
namespace {

// Lines of letters, `pitch` apart from the top line at y = 1000 downward.
void writeLines(Page& page, int32_t lines, int32_t lettersPerLine, int32_t pitch,
                int32_t teeth = 3) {
    for (int32_t line = 0; line < lines; ++line) {
        for (int32_t k = 0; k < lettersPerLine; ++k) {
            // A word gap after every fourth letter.
            const int32_t left = 40 * k + 60 * (k / 4);
            // Letters start 40 apart within a group; the fourth starts at 120 and the fifth at
            // 220, so the step between groups is 100.
            page.add(zigzag(left, 1000 - line * pitch, 30, 40, teeth));
        }
    }
}

// What the clustering makes of a word of five looped letters, each lifted
// once `liftAt` of the way along (none at 0): the letter height it estimates
// and the words it finds.
struct WordReading {
    int32_t coreHeight = 0;
    uint32_t words = 0;
};

// Clusters the same page twice, each time with a fresh component: first phase by phase, because
// the core height belongs to the run and is read before ClEndRun, then through ClCluster for the
// word count.
WordReading readLoopedWord(double liftAt) {
    Page page;
    for (int32_t k = 0; k < 5; ++k) {
        const auto letter = loopLetter(34 * k, 1000);
        const auto cut = static_cast<std::ptrdiff_t>(liftAt * static_cast<double>(letter.size()));
        // A cut at 0 would give an empty first stroke, so the letter goes in whole.
        if (cut == 0) {
            page.add(letter);
            continue;
        }
        // The pen comes down again on the next sample, where it was lifted.
        page.add({letter.begin(), letter.begin() + cut});
        page.add({letter.begin() + cut, letter.end()});
    }
    WordReading reading;
    {
        Component c;
        ClRun run;
        EXPECT_EQ(ClBeginRun(run, *c.instance(), page.set()), REC_SUCCESS);
        EXPECT_EQ(ClFirstPhases(run), REC_SUCCESS);
        reading.coreHeight = run.coreHeight;
        EXPECT_EQ(ClEndRun(run), REC_SUCCESS);
    }
    Component c;
    EXPECT_EQ(ClCluster(*c.instance(), page.set(), 0), REC_SUCCESS);
    reading.words = c.instance()->wordCount;
    return reading;
}

class Driver : public ::testing::Test {
protected:
    // Stops at the first failure and leaves the run open, so that a test can look at run_
    // afterwards.
    int32_t firstPhases() {
        int32_t status = ClBeginRun(run_, *c_.instance(), page_.set());
        if (status == REC_SUCCESS) {
            status = ClFirstPhases(run_);
        }
        return status;
    }
    // ClEndRun must also succeed on a run that was refused or never begun, as in the tests that
    // call only ClCluster or ClRelayout.
    void TearDown() override { EXPECT_EQ(ClEndRun(run_), REC_SUCCESS); }

    Component c_;
    Page page_;
    ClRun run_;
};

TEST_F(Driver, AnEmptyStrokeSetIsRefused) {
    EXPECT_EQ(firstPhases(), REC_INVALID_ARGUMENT);
    EXPECT_EQ(ClCluster(*c_.instance(), nullptr, 0), REC_INVALID_ARGUMENT);
}

TEST_F(Driver, ARegularPageHasItsPitch) {
    writeLines(page_, 6, 12, 120);
    ASSERT_EQ(firstPhases(), REC_SUCCESS);
    EXPECT_EQ(run_.page.bottom, 1000 - 5 * 120);
    EXPECT_EQ(run_.page.top, 1040);
    EXPECT_GE(run_.lineCount, 6);
    EXPECT_GT(run_.coreHeight, 10);
    EXPECT_LT(run_.coreHeight, 60);
    ASSERT_NE(run_.spacing.spacingClass, CL_SPACING_UNDETERMINED);
    // The range has to come within 10 of the written pitch from both sides: lower at most 130,
    // upper at least 110.
    EXPECT_LE(run_.spacing.lower, 120 + 10);
    EXPECT_GE(run_.spacing.upper, 120 - 10);
    EXPECT_EQ(c_.instance()->records, run_.records);
    EXPECT_EQ(c_.instance()->recordCount, 72);
}

TEST_F(Driver, LittleInkKeepsThePitchAtLeastYWordGap) {
    // Three lines 70 apart of two single-tooth letters each: under 12 units of
    // ink per core height.
    writeLines(page_, 3, 2, 70, 1);
    ASSERT_EQ(firstPhases(), REC_SUCCESS);
    EXPECT_EQ(run_.spacing.spacingClass, CL_SPACING_RANGE);
    // The lower end comes out above the written pitch of 70.
    EXPECT_EQ(run_.spacing.lower, 110);
    // This is the page height in rows with both ends counted: 1040 - 860 + 1 = 181.
    EXPECT_EQ(run_.spacing.upper, 1040 - (1000 - 2 * 70) + 1);
}

TEST_F(Driver, APageTooHighIsRefusedBeforeAnyRowArray) {
    page_.add(segment(0, 0, 30, 0, 10));
    page_.add(segment(0, 40000, 30, 40000, 10));
    const int64_t held = MemTestSetSystemBudget(-1);
    MemTestSetSystemBudget(held + int64_t{128} * 1024);  // far below a 40,000-row array
    // At one int32_t per row, 40,000 rows take 160,000 bytes, more than the 131,072 added to the
    // budget. The status must therefore be the one for a bad page, not for a failed allocation.
    EXPECT_EQ(ClCluster(*c_.instance(), page_.set(), 0), REC_INVALID_ARGUMENT);
    MemTestSetSystemBudget(-1);
    EXPECT_EQ(c_.instance()->recordCount, 2);
}

TEST(ClusterPenLifts, ALiftedStrokeLeavesTheLetterHeightAndTheWordWhole) {
    const WordReading neat = readLoopedWord(0.0);
    ASSERT_EQ(neat.words, 1u);
    EXPECT_GT(neat.coreHeight, 25);
    // Each lift turns the five strokes into ten, yet the height may move by at most 1.
    for (const double liftAt : {0.3, 0.5, 0.7}) {
        const WordReading lifted = readLoopedWord(liftAt);
        EXPECT_NEAR(lifted.coreHeight, neat.coreHeight, 1) << liftAt;
        EXPECT_EQ(lifted.words, 1u) << liftAt;
    }
}

TEST_F(Driver, RelayoutMovesHandlesWithTheirRecords) {
    for (int32_t i = 0; i < 5; ++i) {
        page_.add({{i, i}});
    }
    std::vector<ClStroke> records(5);
    std::vector<ClStroke> scratchRecords(5);
    std::vector<void*> scratch(5);
    for (int32_t i = 0; i < 5; ++i) {
        records[i].datum = page_.datum(i);
        records[i].index = i;
    }
    // Three pieces in the records: {0, 1}, {2}, {3, 4}, listed out of order.
    records[0].centre = 100;
    records[2].centre = 300;
    records[3].centre = 100;
    records[0].meanx = 50;
    records[3].meanx = 10;
    // Top-down order goes by the head's centre, highest first, and settles ties by the smaller
    // meanx: 300 puts {2} first, then {3, 4} with 10 comes before {0, 1} with 50.
    ClLine lines[3] = {{&records[3], 2, 0, 0}, {&records[0], 2, 0, 0}, {&records[2], 1, 0, 0}};
    ASSERT_EQ(ClRelayout(page_.handles(), scratch.data(), records.data(), scratchRecords.data(),
                         lines, 3, 5, CL_ORDER_TOP_DOWN),
              REC_SUCCESS);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 5; ++i) {
        order.push_back(records[i].index);
        EXPECT_EQ(page_.handles()[i], records[i].datum) << i;
    }
    EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 4, 0, 1}));
    // The list is reordered along with the records: pieces of 1, 2 and 2 strokes now start at
    // positions 0, 1 and 3.
    EXPECT_EQ(lines[0].head, &records[0]);
    EXPECT_EQ(lines[1].head, &records[1]);
    EXPECT_EQ(lines[2].head, &records[3]);

    ASSERT_EQ(ClRelayout(page_.handles(), scratch.data(), records.data(), scratchRecords.data(),
                         lines, 3, 5, CL_ORDER_WRITING),
              REC_SUCCESS);
    order.clear();
    for (int32_t i = 0; i < 5; ++i) {
        order.push_back(records[i].index);
        EXPECT_EQ(page_.handles()[i], records[i].datum) << i;
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4}));

    // Four strokes from record 3 would run to position 7 in an array of 5.
    ClLine tooLong[1] = {{&records[3], 4, 0, 0}};
    EXPECT_EQ(ClRelayout(page_.handles(), scratch.data(), records.data(), scratchRecords.data(),
                         tooLong, 1, 5, CL_ORDER_WRITING),
              REC_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace zoq::rec::cluster::test
