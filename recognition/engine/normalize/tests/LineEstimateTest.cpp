#include "recognition/engine/normalize/LineEstimate.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<int32_t>;

// Strokes of a word with the line memory of a new text.
class LineEstimateTest : public ::testing::Test {
protected:
    void add(Values points) {
        Values& kept = points_.emplace_back(std::move(points));
        StrokeRecord stroke{};
        stroke.pointCount = static_cast<uint16_t>(kept.size() / 2);
        stroke.points = kept.data();
        strokes_.push_back(stroke);
    }

    int32_t estimate(uint8_t upperCaseOnly = 0, char marrinMode = 'd') {
        real_.assign(strokes_.size(), 1);
        LsblArgs args{&word_,
                      "word",
                      &memory_,
                      strokes_.data(),
                      int32_t(strokes_.size()),
                      nullptr,
                      upperCaseOnly,
                      marrinMode,
                      'e',
                      0,
                      &mask_,
                      real_.data(),
                      &magnification_};
        return NewEstimateLSBL(&args);
    }

    // A cursive-like word: a dense core from 0 to 40 and one ascender to 100.
    void addWord(int32_t x0) {
        Values core;
        for (int32_t i = 0; i <= 40; ++i) {
            core.insert(core.end(), {x0 + i * 5, (i % 2) * 40});
        }
        add(core);
        add({x0 + 210, 0, x0 + 210, 100});
    }

    // Eight letters as V strokes through the core, 0 to 40, their points `step`
    // apart in y where the pen turns at the bottom (below 10) and 5 apart
    // elsewhere, with an ascender and a descender drawn evenly; answers the
    // reference lines found and the magnification.
    std::pair<std::array<int32_t, 4>, int32_t> linesOfVs(int32_t step) {
        strokes_.clear();
        memory_ = LineMemory{};
        word_ = StrokeInfo{};
        for (int32_t letter = 0; letter < 8; ++letter) {
            Values v;
            const auto at = [&](int32_t y, int32_t side) {
                v.insert(v.end(), {letter * 50 + 20 + side * y / 2, y});
            };
            for (int32_t y = 40; y > 0; y -= y > 10 ? 5 : step) {
                at(y, -1);
            }
            for (int32_t y = 0; y <= 40; y += y >= 10 ? 5 : step) {
                at(y, 1);
            }
            add(v);
        }
        Values ascender;
        Values descender;
        for (int32_t y = 0; y <= 100; y += 5) {
            ascender.insert(ascender.end(), {120, y});
            descender.insert(descender.end(), {270, 40 - y});
        }
        add(ascender);
        add(descender);
        EXPECT_EQ(estimate(), REC_SUCCESS);
        return {{word_.refLine[0], word_.refLine[1], word_.refLine[2], word_.refLine[3]},
                magnification_};
    }

    StrokeInfo word_{};
    LineMemory memory_{};
    std::deque<Values> points_;
    std::vector<StrokeRecord> strokes_;
    std::vector<int16_t> real_;
    uint32_t mask_ = 0;
    int32_t magnification_ = 0;
};

TEST_F(LineEstimateTest, FirstWordStartsALineAndSetsTheMemory) {
    addWord(1000);
    ASSERT_EQ(estimate(), REC_SUCCESS);
    EXPECT_EQ(memory_.endX, 1210);
    // The lines and their weights are the word's own.
    EXPECT_GT(memory_.lines[3], memory_.lines[1]);
    EXPECT_GT(memory_.weights[0] + memory_.weights[1] + memory_.weights[2], 0);
    EXPECT_GT(magnification_, 0);
    EXPECT_EQ(word_.lineSpace, 100);
    EXPECT_EQ(strokes_[0].minX, 0);  // moved to the left edge and scaled
    EXPECT_EQ(strokes_[0].lineSpace, 100);
}

TEST_F(LineEstimateTest, LowCommaCopiesTheRememberedLines) {
    const int32_t lines[4] = {0, 100, 150, 200};
    const int32_t weights[4] = {10, 100, 100, 10};
    for (int j = 0; j < 4; ++j) {
        memory_.lines[j] = lines[j];
        memory_.weights[j] = weights[j];
    }
    memory_.endX = 0;
    add({500, 95, 502, 90, 503, 85, 501, 80});
    ASSERT_EQ(estimate(), REC_SUCCESS);
    // Lines relative to the comma's lowest point (80), at 947/1024.
    EXPECT_EQ(word_.refLine[1], 20 * 947 / 1024);
    EXPECT_EQ(word_.refLine[2], 70 * 947 / 1024);
    EXPECT_EQ(word_.refLine[3], 120 * 947 / 1024);
    EXPECT_EQ(memory_.lines[1], 100);  // no ink in the core: lines kept
}

TEST_F(LineEstimateTest, UpperCaseOnlyBandHoldsNinetyPercentOfTheInk) {
    addWord(0);
    std::vector<int64_t> profile;
    const marrin::LineSearch found =
        marrin::searchLines(strokes_.data(), int32_t(strokes_.size()), 1, 'd', 'e', "", &profile);
    ASSERT_TRUE(found.split);
    const int64_t total = std::accumulate(profile.begin(), profile.end(), int64_t{0});
    int64_t outside = 0;
    for (size_t i = 0; i < profile.size(); ++i) {
        if (int32_t(i) <= found.lines[1] || int32_t(i) >= found.lines[2]) {
            outside += profile[i];
        }
    }
    EXPECT_LE(10 * outside, total);
}

TEST_F(LineEstimateTest, WordsBeyondTheExtentLimitAreRefused) {
    add({0, 0, 65536, 0});
    EXPECT_EQ(estimate(), REC_INVALID_ARGUMENT);
    strokes_.clear();
    add({0, -40000, 0, 40000});
    EXPECT_EQ(estimate(), REC_INVALID_ARGUMENT);
}

TEST_F(LineEstimateTest, FlatWordKeepsMagnificationAndDoesNotDivideByZero) {
    add({0, 0, 10, 0, 20, 0});
    ASSERT_EQ(estimate(), REC_SUCCESS);
    EXPECT_EQ(magnification_, 1024);  // no lines: nothing to scale by
}

std::string pieceLabels(FILE* stream) {
    std::rewind(stream);
    std::string labels;
    char line[256];
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        if (std::strncmp(line, "=T", 2) == 0) {
            labels += line;
        }
    }
    return labels;
}

TEST_F(LineEstimateTest, TrainingPiecesFollowTheLabelCharacters) {
    for (const auto& [label, expected] : std::vector<std::pair<const char*, std::string>>{
             {"ab", "=T       1 a\n=T       1 b\n"},
             {"abc", ""},  // three characters, two pieces: nothing written
         }) {
        strokes_.clear();
        points_.clear();
        Values first;
        Values second;
        for (int32_t i = 0; i <= 8; ++i) {
            first.insert(first.end(), {i * 5, (i % 2) * 40});
            second.insert(second.end(), {200 + i * 5, (i % 2) * 40});
        }
        add(first);
        add(second);
        FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        real_.assign(strokes_.size(), 1);
        LsblArgs args{&word_, label,  &memory_,     strokes_.data(), 2, stream, 0, 's', 'e',
                      0,      &mask_, real_.data(), &magnification_};
        ASSERT_EQ(NewEstimateLSBL(&args), REC_SUCCESS);
        EXPECT_EQ(pieceLabels(stream), expected) << label;
        EXPECT_EQ(strokes_[1].points[0], 200);  // the word itself is not moved
        std::fclose(stream);
    }
}

// A pen slowing where it turns crowds its points there; the lines follow
// the ink, not where the points crowd.
TEST_F(LineEstimateTest, CrowdedPointsDoNotMoveTheLines) {
    const auto even = linesOfVs(5);
    const auto crowded = linesOfVs(1);
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_NEAR(crowded.first[j], even.first[j], 1) << "line " << j;
    }
    EXPECT_EQ(crowded.second, even.second);
}

TEST(LabelTokensTest, Table) {
    using Tokens = std::vector<std::string>;
    EXPECT_EQ(marrin::labelTokens("  big  cat "), (Tokens{"big", "cat"}));
    EXPECT_EQ(marrin::labelTokens("cat"), (Tokens{"c", "a", "t"}));
    EXPECT_EQ(marrin::labelTokens("it's ok"), (Tokens{"it", "'s", "ok"}));
}

TEST(PruneMaskTest, DelayedStrokeBits) {
    struct Case {
        std::vector<std::array<int32_t, 4>> boxes;  // minX, minY, maxX, maxY
        uint32_t mask;
        std::vector<int16_t> real;
    };
    const std::vector<Case> cases{
        // two dots just right of the letter
        {{{0, 0, 50, 40}, {55, 30, 60, 35}, {70, 30, 75, 35}},
         PRUNE_DOT | PRUNE_DOTS | PRUNE_TWO_DELAYED,
         {1, 0, 0}},
        // a crossbar over the letter
        {{{0, 0, 50, 60}, {10, 40, 45, 42}}, PRUNE_CROSSBAR, {1, 0}},
        // two crossbars and a small mark: three delayed
        {{{0, 0, 50, 60}, {10, 40, 45, 42}, {5, 50, 40, 52}, {20, 30, 35, 35}},
         PRUNE_CROSSBAR | PRUNE_CROSSBARS | PRUNE_TWO_DELAYED | PRUNE_MANY_DELAYED,
         {1, 0, 0, 0}},
        // a far letter is real
        {{{0, 0, 50, 40}, {100, 30, 105, 35}}, 0, {1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<StrokeRecord> strokes;
        for (const auto& b : c.boxes) {
            StrokeRecord s{};
            s.minX = b[0];
            s.minY = b[1];
            s.maxX = b[2];
            s.maxY = b[3];
            s.pointCount = 5;
            strokes.push_back(s);
        }
        std::vector<int16_t> real(strokes.size(), 7);
        uint32_t mask = 0;
        ASSERT_EQ(SetPruneMask(strokes.data(), int32_t(strokes.size()), real.data(), &mask),
                  REC_SUCCESS);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(real, c.real);
    }
}

TEST(TallLetterScoreTest, Table) {
    EXPECT_EQ(marrin::tallLetterScore(""), 200);
    EXPECT_EQ(marrin::tallLetterScore("   "), 200);
    EXPECT_EQ(marrin::tallLetterScore("Mm"), 4 * 100 / 5);
    EXPECT_EQ(marrin::tallLetterScore("ace"), 0);
}

}  // namespace
