#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include <filesystem>
#include <string>

#include "platform/testing/TempDir.h"
#include "recognition/cluster/Driver.h"
#include "recognition/cluster/GapModel.h"
#include "recognition/cluster/tests/ClusterFixture.h"
#include "recognition/runtime/AnsTree.h"
#include "recognition/runtime/ControllerRecords.h"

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

int32_t wordLeft(int32_t word) {
    return word * (3 * kLetterStep + kWordGap);
}
int32_t lineBottom(int32_t line) {
    return 1000 - line * kPitch;
}

class BatchPage : public ::testing::Test {
protected:
    // Three letters of word `word` (0..2) on line `line`.
    void writeWord(int32_t line, int32_t word) {
        for (int32_t k = 0; k < 3; ++k) {
            add(zigzag(wordLeft(word) + k * kLetterStep, lineBottom(line), kLetter, 40), line,
                word);
        }
    }
    void add(const std::vector<std::pair<int32_t, int32_t>>& points, int32_t line, int32_t word) {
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
    add({{dotX, lineBottom(0) + 55},
         {dotX + 2, lineBottom(0) + 56},
         {dotX + 3, lineBottom(0) + 55}},
        0, 1);
    add(segment(wordLeft(2) - 4, lineBottom(1) + 25, wordLeft(2) + kLetter + 4, lineBottom(1) + 25,
                12),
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

// The controller's training request for a text; `breakAt` turns that
// position's blank into a line-break symbol.
int32_t train(ClInstance* instance, const std::string& text, size_t breakAt = std::string::npos) {
    std::vector<RecSymbol> symbols;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] != ' ') {
            symbols.push_back({SYM_KIND_CHAR, static_cast<uint8_t>(text[k])});
        } else {
            symbols.push_back(
                {SYM_KIND_CONTROL, k == breakAt ? SYM_CODE_LINE_BREAK : SYM_CODE_SPACE});
        }
    }
    symbols.push_back({SYM_KIND_CONTROL, SYM_CODE_UNIDENTIFIED});  // left out
    RETrainDataRequest request{sizeof(RETrainDataRequest), static_cast<uint32_t>(symbols.size()),
                               symbols.data(), 0};
    return CLTrainDataSet(instance, &request, nullptr);
}

TEST(ClusterTraining, TheTrainingSymbolsBecomeTheReferenceText) {
    Component c;
    ASSERT_EQ(train(c.instance(), "one two"), REC_SUCCESS);
    EXPECT_STREQ(c.instance()->gaps.referenceText, "one two");
    ASSERT_EQ(train(c.instance(), "one two", 3), REC_SUCCESS);
    EXPECT_STREQ(c.instance()->gaps.referenceText, "one two");
    ASSERT_EQ(train(c.instance(), std::string(600, 'a')), REC_SUCCESS);
    EXPECT_EQ(std::string(c.instance()->gaps.referenceText).size(), 511u);
    RETrainDataRequest bad{sizeof(RETrainDataRequest), 3, nullptr, 0};
    EXPECT_EQ(CLTrainDataSet(c.instance(), &bad, nullptr), REC_INVALID_ARGUMENT);
    EXPECT_EQ(CLTrainDataSet(nullptr, &bad, nullptr), REC_NO_INSTANCE);
}

class TrainingPages : public BatchPage {
protected:
    // Runs the five-line page through the batch entry `pages` times as
    // training runs with its words as the reference text.
    void trainOn(Component& c, int32_t pages) {
        std::string text;
        for (int32_t w = 0; w < 3 * lines_; ++w) {
            text += (w == 0 ? "" : " ") + std::string("w") + std::to_string(w);
        }
        ASSERT_EQ(train(c.instance(), text), REC_SUCCESS);
        c.instance()->temporalFlag = 1;
        for (int32_t k = 0; k < pages; ++k) {
            ClCompleteParams complete{};
            complete.training = 1;
            complete.strokes = page_.set();
            ASSERT_EQ(CLDataComplete(c.instance(), &complete, nullptr), REC_SUCCESS);
            EXPECT_EQ(complete.wordCount, static_cast<uint32_t>(3 * lines_));
            EXPECT_EQ(CLDataClear(c.instance(), nullptr, nullptr), REC_SUCCESS);
        }
    }
    void SetUp() override {
        for (int32_t line = 0; line < lines_; ++line) {
            for (int32_t word = 0; word < 3; ++word) {
                writeWord(line, word);
            }
        }
        std::filesystem::create_directories(dir_ / "user");
    }
    std::string dataDir() const {
        return (dir_ / "system").string() + ";" + (dir_ / "user").string();
    }
    std::filesystem::path model() const { return dir_ / "user" / "gap.probs"; }

    zoq::test::TempDir dir_;
};

TEST_F(TrainingPages, TrainingWritesAModelWhoseThresholdSeparatesTheGaps) {
    {
        Component c(dataDir());
        trainOn(c, 3);
        EXPECT_EQ(c.instance()->gaps.interTotal, 30);
    }
    ASSERT_TRUE(std::filesystem::exists(model()));
    Component reader(dataDir());
    const int16_t x = static_cast<ClOpenContext*>(reader.open())->gapThreshold;
    // Gaps inside words are 10 units, between words 90, at H = 40: bins 12 and 112.
    EXPECT_GT(x, 12);
    EXPECT_LE(x, 112);
    // The learned threshold still splits the page into its words.
    ASSERT_EQ(ClCluster(*reader.instance(), page_.set(), 0), REC_SUCCESS);
    EXPECT_EQ(reader.instance()->wordCount, 3 * lines_);
}

TEST_F(TrainingPages, TooFewInterWordGapsWriteNothing) {
    {
        Component c(dataDir());
        trainOn(c, 1);  // 10 inter-word gaps
    }
    EXPECT_FALSE(std::filesystem::exists(model()));
}

}  // namespace
}  // namespace zoq::rec::cluster::test
