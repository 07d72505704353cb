#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "recognition/cluster/Driver.h"
#include "recognition/cluster/tests/ClusterFixture.h"

namespace zoq::rec::cluster::test {
namespace {

// Where each stroke of a synthetic page belongs: its line from the top and
// its word over the page.
struct Expected {
    int32_t line;
    int32_t word;
};

constexpr int32_t kPitch = 120;
constexpr int32_t kLetter = 30;
constexpr int32_t kLetterStep = 40;  // gaps of 10 inside a word
constexpr int32_t kWordGap = 90;

int32_t wordLeft(int32_t word) { return word * (3 * kLetterStep + kWordGap); }
int32_t lineBottom(int32_t line) { return 1000 - line * kPitch; }

class BatchPage : public ::testing::Test {
protected:
    // Three letters of word `word` (0..2) on line `line`.
    void writeWord(int32_t line, int32_t word) {
        for (int32_t k = 0; k < 3; ++k) {
            add(zigzag(wordLeft(word) + k * kLetterStep, lineBottom(line), kLetter, 40),
                line, word);
        }
    }
    void add(const std::vector<std::pair<int32_t, int32_t>>& points, int32_t line,
             int32_t word) {
        expected_[page_.add(points)] = {line, line * 3 + word};
    }
    void run(uint8_t training = 0) {
        ASSERT_EQ(ClCluster(*c_.instance(), page_.set(), training), REC_SUCCESS);
    }
    void expectEveryStrokePlaced() {
        const ClInstance& instance = *c_.instance();
        ASSERT_EQ(instance.recordCount, page_.size());
        EXPECT_EQ(instance.wordCount, 3 * lines_);
        int32_t previousWord = 0;
        for (int32_t i = 0; i < instance.recordCount; ++i) {
            const ClStroke& r = instance.records[i];
            EXPECT_EQ(page_.handles()[i], r.datum) << i;
            const Expected& e = expected_.at(r.datum);
            EXPECT_EQ(r.lineOrder, e.line) << "stroke " << r.index;
            EXPECT_EQ(r.word, e.word) << "stroke " << r.index;
            // Word numbers run from 0 without holes, in record order.
            EXPECT_TRUE(r.word == previousWord || r.word == previousWord + 1) << i;
            previousWord = r.word;
        }
        EXPECT_EQ(instance.records[0].word, 0);
    }

    Component c_;
    Page page_;
    std::map<const ClDatum*, Expected> expected_;
    int32_t lines_ = 5;
};

TEST_F(BatchPage, LinesAndWordsInReadingOrder) {
    for (int32_t line = 0; line < lines_; ++line) {
        for (int32_t word = 0; word < 3; ++word) {
            writeWord(line, word);
        }
    }
    run();
    expectEveryStrokePlaced();
}

TEST_F(BatchPage, OutOfOrderLinesLateDotsAndBars) {
    for (int32_t word = 0; word < 3; ++word) {
        writeWord(0, word);
    }
    // The bottom line before the middle one, its words right to left.
    for (int32_t word = 2; word >= 0; --word) {
        writeWord(2, word);
    }
    for (int32_t word = 0; word < 3; ++word) {
        writeWord(1, word);
    }
    for (int32_t line = 3; line < lines_; ++line) {
        for (int32_t word = 0; word < 3; ++word) {
            writeWord(line, word);
        }
    }
    // A dot over the middle letter of the top line's second word, and a bar
    // through the first letter of the middle line's last word, both last.
    const int32_t dotX = wordLeft(1) + kLetterStep + kLetter / 2;
    add({{dotX, lineBottom(0) + 55}, {dotX + 2, lineBottom(0) + 56}, {dotX + 3, lineBottom(0) + 55}},
        0, 1);
    add(segment(wordLeft(2) - 4, lineBottom(1) + 25, wordLeft(2) + kLetter + 4,
                lineBottom(1) + 25, 12),
        1, 2);
    run();
    expectEveryStrokePlaced();
}

TEST_F(BatchPage, EachWordKeepsItsWritingOrder) {
    // A word written right to left: its records come back in writing order.
    for (int32_t k = 2; k >= 0; --k) {
        add(zigzag(k * kLetterStep, lineBottom(0), kLetter, 40), 0, 0);
    }
    run();
    const ClInstance& instance = *c_.instance();
    ASSERT_EQ(instance.wordCount, 1);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(instance.records[i].index, i);
        EXPECT_EQ(page_.handles()[i], instance.records[i].datum);
    }
    EXPECT_EQ(instance.records[0].wordStrokes, 3);
}

TEST_F(BatchPage, WideXWordGapKeepsLinesWhole) {
    c_.set(CL_SET_XWORDGAP, 200);
    for (int32_t line = 0; line < 2; ++line) {
        for (int32_t word = 0; word < 3; ++word) {
            writeWord(line, word);
        }
    }
    run();
    EXPECT_EQ(c_.instance()->wordCount, 2);
}

}  // namespace
}  // namespace zoq::rec::cluster::test
