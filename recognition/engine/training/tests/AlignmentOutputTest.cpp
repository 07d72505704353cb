#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/training/TrainingOutputs.h"

namespace {

// A word slot of raw strokes, their resampled frames and window centres, and
// the decoder's first answer with its frames per character.
class AlignmentOutputTest : public ::testing::Test {
protected:
    struct StrokeData {
        std::vector<int32_t> raw;     // x, y pairs
        std::vector<int32_t> equi;    // x, y pairs
        std::vector<int32_t> stamps;  // raw point number of each frame
        std::vector<int16_t> cut;     // window centres: frame numbers
    };

    // Raw point i of a stroke lies at (x0 + 10 i, i).
    void addStroke(int32_t rawPoints, int32_t x0, std::vector<int32_t> stamps,
                   std::vector<int16_t> cut) {
        StrokeData& s = data_.emplace_back();
        for (int32_t i = 0; i < rawPoints; ++i) {
            s.raw.insert(s.raw.end(), {x0 + 10 * i, i});
        }
        s.equi.assign(2 * stamps.size(), 0);
        s.stamps = std::move(stamps);
        s.cut = std::move(cut);
    }

    // Points the slot at the strokes, and the answer at `text` with the
    // given (stroke, window centre, stroke time) entries per character.
    void prepare(const char* text, std::vector<std::vector<WDFrameAlign>> perChar) {
        raw_.resize(data_.size());
        equi_.resize(data_.size());
        cut_.resize(data_.size());
        for (size_t t = 0; t < data_.size(); ++t) {
            StrokeData& s = data_[t];
            raw_[t].pointCount = static_cast<uint16_t>(s.raw.size() / 2);
            raw_[t].points = s.raw.data();
            equi_[t].pointCount = static_cast<uint16_t>(s.stamps.size());
            equi_[t].points = s.equi.data();
            equi_[t].pointTimeStamp = s.stamps.data();
            cut_[t].count = static_cast<uint16_t>(s.cut.size());
            cut_[t].pCut = s.cut.data();
        }
        slot_.strokeInfo.strokes = raw_.data();
        slot_.strokeInfo.newestStroke = static_cast<int32_t>(data_.size()) - 1;
        slot_.strokeInfo.lineSpace = 100;
        slot_.strokeInfo.baseLine = -3;
        slot_.strokeInfo.resolution = 200;
        slot_.strokeInfo.samplingRate = 120;
        slot_.strokeInfo.refLine[1] = 7;
        slot_.strokeInfo.refLine[2] = 8;
        slot_.strokeInfo.refLine[3] = 9;
        slot_.equiStroke = equi_.data();
        slot_.cutFrames = cut_.data();

        text_ = text;
        align_ = std::move(perChar);
        counts_.clear();
        maps_.clear();
        for (auto& entries : align_) {
            counts_.push_back(static_cast<uint16_t>(entries.size()));
            maps_.push_back(entries.empty() ? nullptr : entries.data());
        }
        answer_ = WDAnswer{text_.data(), static_cast<uint16_t>(text_.size()), counts_.data(),
                           maps_.data()};
        node_ = WDWordListNode{1, 0, 1, nullptr, -1, -1, &answer_, nullptr};
        results_[0] = nullptr;  // a start index without answers comes first
        results_[1] = &node_;
        slot_.wordLists = MemDirectory{2, 2, nullptr, results_};
        slotItems_[0] = &slot_;
        instance_.wordSlots = MemDirectory{1, 1, nullptr, slotItems_};
        instance_.label = label_;
        instance_.labelCapacity = sizeof label_;
        settings_.userFolder = folder_.data();
        settings_.alignOutFile = name_;
        settings_.marrinMode = 'a';
        settings_.engineMode = 'e';
    }

    std::string output() const {
        std::ifstream in(dir_ / name_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    int32_t run() {
        int32_t flag = 5;
        const int32_t status = AlignDataComplete(&settings_, &instance_, &flag);
        EXPECT_EQ(flag, 0);
        return status;
    }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    zoq::test::TempDir dir_;
    std::string folder_ = dir_.path().string();
    char name_[16] = "align.out";
    char label_[200] = "ab";
    std::vector<StrokeData> data_;
    std::vector<StrokeRecord> raw_;
    std::vector<StrokeRecord> equi_;
    std::vector<CutFrames> cut_;
    std::string text_;
    std::vector<std::vector<WDFrameAlign>> align_;
    std::vector<uint16_t> counts_;
    std::vector<WDFrameAlign*> maps_;
    WDAnswer answer_{};
    WDWordListNode node_{};
    void* results_[2]{};
    WordSlot slot_{};
    void* slotItems_[1]{};
    NewInfo instance_{};
    CVOpenStruct settings_{};
};

TEST_F(AlignmentOutputTest, WritesTheInkOfEachCharacterOfAMatchingAnswer) {
    // Stroke 0: ten raw points, five frames on every other point, centres at
    // frames 0, 2 and 4. Stroke 1: one centre at its first frame.
    addStroke(10, 0, {0, 2, 4, 6, 8}, {0, 2, 4});
    addStroke(4, 100, {0, 2}, {0});
    // "a" takes stroke 0's first two centres; "b" its last and, given out of
    // order, stroke 1's centre.
    prepare("ab", {{{0, 1, 0, 0}, {0, 0, 0, 0}}, {{0, 2, 0, 0}, {1, 0, 1, 0}}});
    ASSERT_EQ(run(), REC_SUCCESS);
    const std::vector<std::string> out = lines(output());
    // Centre 0 covers raw points 0-1, centre 1 points 2-5 (to the frame
    // midway to the next centre), the last centre points 6-8.
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0], "=R   1   50 100   -3    9 a " + std::string(19, ' ') + "a" +
                          std::string(17, ' ') + "GREYMARSH     200  120 7 8");
    EXPECT_EQ(out[1], "=T       1 a       2 ab 1");
    EXPECT_EQ(out[2].substr(0, 10), "=S      6 ");
    EXPECT_EQ(out[2].substr(out[2].size() - 8), "       0");
    EXPECT_EQ(out[3], "    0    0   10    1   20    2   30    3   40    4   50    5");
    EXPECT_EQ(out[4].substr(0, 11), "=R   2   40");  // x from 60 to 100
    EXPECT_EQ(out[5], "=T       1 b       2 ab 2");
    // Stroke 1 first (its centre comes first), then stroke 0; the cards are
    // numbered across the datum.
    EXPECT_EQ(out[6].substr(0, 10), "=S      1 ");
    EXPECT_EQ(out[6].substr(out[6].size() - 8), "       1");
    EXPECT_EQ(out[7], "  100    0");
    EXPECT_EQ(out[9], "   60    6   70    7   80    8");

    // Appended on the next datum; rewritten in engine mode 'p'.
    ASSERT_EQ(run(), REC_SUCCESS);
    EXPECT_EQ(lines(output()).size(), 20u);
    settings_.engineMode = 'p';
    ASSERT_EQ(run(), REC_SUCCESS);
    EXPECT_EQ(lines(output()).size(), 10u);

    // An entry of the same stroke with another stroke time ends the walk.
    prepare("ab", {{{0, 0, 0, 0}, {0, 1, 5, 0}}, {}});
    settings_.engineMode = 'p';
    ASSERT_EQ(run(), REC_SUCCESS);
    EXPECT_EQ(lines(output())[0].substr(0, 11), "=R   1   10");
}

TEST_F(AlignmentOutputTest, AnAnswerOtherThanTheLabelWritesNothingAndBecomesTheLabel) {
    addStroke(10, 0, {0, 2, 4, 6, 8}, {0, 2, 4});
    prepare("ad", {{{0, 0, 0, 0}}, {{0, 2, 0, 0}}});
    ASSERT_EQ(run(), REC_SUCCESS);
    EXPECT_EQ(output(), "");
    EXPECT_STREQ(instance_.label, "ad");

    char missing[] = "no/such/folder/file";
    settings_.alignOutFile = missing;
    EXPECT_EQ(run(), REC_FILE_ERROR);
    // Without a second folder the first takes the output; without either, nothing.
    char empty[] = "";
    settings_.userFolder = empty;
    settings_.systemFolder = folder_.data();
    settings_.alignOutFile = name_;
    std::filesystem::remove(dir_ / name_);
    EXPECT_EQ(run(), REC_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(dir_ / name_));
    settings_.systemFolder = nullptr;
    EXPECT_EQ(run(), REC_FILE_ERROR);
}

TEST_F(AlignmentOutputTest, StrokesAndPointsStayWithinTheirBounds) {
    // Twelve strokes for one character: ten are kept. A stroke of 3000 raw
    // points behind one centre keeps 2560 of them.
    addStroke(3000, 0, {0, 2999}, {1});
    for (int t = 1; t < 12; ++t) {
        addStroke(2, 100 * t, {0}, {0});
    }
    std::vector<WDFrameAlign> entries{{0, 0, 0, 0}};
    for (uint16_t t = 1; t < 12; ++t) {
        entries.push_back({t, 0, t, 0});
    }
    std::strcpy(label_, "x");
    prepare("x", {entries});
    ASSERT_EQ(run(), REC_SUCCESS);
    const std::vector<std::string> out = lines(output());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].substr(0, 7), "=R  10 ");
    EXPECT_EQ(out[2].substr(0, 10), "=S   2560 ");
    EXPECT_EQ(out[2 + 1 + 2560 / 8].substr(0, 10), "=S      1 ");
    EXPECT_EQ(out.size(), 2 + 1 + 2560 / 8 + 9 * 2u);
}

}  // namespace
