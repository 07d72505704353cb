#include <gtest/gtest.h>

#include <vector>

#include "recognition/cluster/Words.h"

namespace zoq::rec::cluster::test {
namespace {

// One line of strokes given as (left, right, points), in any order.
struct Piece {
    int32_t left, right, points;
};

std::vector<ClStroke> line(const std::vector<Piece>& pieces) {
    std::vector<ClStroke> records(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        records[k].left = pieces[k].left;
        records[k].right = pieces[k].right;
        records[k].points = pieces[k].points;
    }
    records[0].workStrokes = static_cast<int32_t>(pieces.size());
    return records;
}

std::vector<int32_t> words(std::vector<ClStroke>& records, int32_t h, int16_t x, int32_t& count,
                           uint16_t xWordGap = 52) {
    const auto n = static_cast<int32_t>(records.size());
    ClSegments(records.data(), n);
    count = ClWords(records.data(), n, h, x, xWordGap);
    std::vector<int32_t> out;
    out.reserve(records.size());
    for (const ClStroke& r : records) {
        out.push_back(r.word);
    }
    return out;
}

TEST(ClusterWords, TheThresholdComesFromTheModelOrFromH) {
    EXPECT_EQ(ClWordThreshold(30, 50), 36);
    EXPECT_EQ(ClWordThreshold(40, 0), 54);  // 1.35 H
    EXPECT_EQ(ClWordThreshold(30, -50), -36);
}

TEST(ClusterWords, SegmentsChainOverlappingStrokes) {
    auto records = line({{50, 70, 10}, {0, 30, 10}, {20, 45, 10}, {100, 120, 10}});
    ClSegments(records.data(), 4);
    EXPECT_EQ(records[0].left, 0);  // sorted by left edge
    EXPECT_EQ(records[0].segment, 0);
    EXPECT_EQ(records[1].segment, 0);
    EXPECT_EQ(records[2].segment, 1);  // 50 starts after 45
    EXPECT_EQ(records[3].segment, 2);
    EXPECT_EQ(records[0].segmentRight, 45);
    EXPECT_EQ(records[0].workStrokes, 4);
}

TEST(ClusterWords, SmallWordsMergeUnlessTheirGapsAreWide) {
    struct Case {
        std::vector<Piece> pieces;
        std::vector<int32_t> words;
    };
    const Case cases[] = {
        // Gaps 10, 80, 12 at T = 36: two words; the second has 40 points, so
        // v = 44 and its gap before (80) keeps it alone.
        {{{0, 29, 60}, {40, 69, 40}, {150, 179, 20}, {192, 221, 20}}, {0, 0, 1, 1}},
        // Gap 40 with a 10-point word: v = 57 > 40, so it joins its neighbour.
        {{{0, 29, 60}, {40, 69, 40}, {110, 139, 5}, {152, 181, 5}}, {0, 0, 0, 0}},
        // A word of 60 points is never merged.
        {{{0, 29, 60}, {40, 69, 40}, {110, 139, 30}, {152, 181, 30}}, {0, 0, 1, 1}},
        // A single small word stays one word.
        {{{0, 9, 1}}, {0}},
    };
    for (const Case& c : cases) {
        auto records = line(c.pieces);
        int32_t count = 0;
        EXPECT_EQ(words(records, 30, 50, count), c.words);
        EXPECT_EQ(count, c.words.back() + 1);
    }
}

TEST(ClusterWords, AWideXWordGapKeepsTheLineWhole) {
    auto records = line({{0, 29, 100}, {200, 229, 100}});
    int32_t count = 0;
    EXPECT_EQ(words(records, 30, 0, count, 200), (std::vector<int32_t>{0, 0}));
    records = line({{0, 29, 100}, {200, 229, 100}});
    EXPECT_EQ(words(records, 30, 0, count), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(records[0].gapAfter, 171);
    EXPECT_EQ(records[1].gapBefore, 171);
    EXPECT_EQ(records[0].gapBefore, CL_MAX_INT);
}

TEST(ClusterWords, ReferenceTextsCountTheirWords) {
    EXPECT_EQ(ClReferenceWordCount("one two"), 2);
    EXPECT_EQ(ClReferenceWordCount("  one   two three "), 3);
    EXPECT_EQ(ClReferenceWordCount("one\ttwo"), 2);
    EXPECT_EQ(ClReferenceWordCount(""), 1);
    const std::string longText(2000, 'a');
    EXPECT_EQ(ClReferenceWordCount((longText + " b").c_str()), 1);  // cut at 511
}

TEST(ClusterWords, TrainingSplitsTheGapsByTheReferenceText) {
    // One line, gaps 11, 11, 91, 11: the text has two words, so the largest
    // gap is inter-word and the others intra-word.
    auto records = line({{0, 29, 10}, {40, 69, 10}, {80, 109, 10}, {200, 229, 10}, {240, 269, 10}});
    ClSegments(records.data(), 5);
    ClGapCounts stats{};
    ClGapStatistics(records.data(), stats, 5, 40, 1, true);
    EXPECT_EQ(stats.interTotal, 0);  // no reference text: nothing learned
    stats.referenceText = "one two";
    ClGapStatistics(records.data(), stats, 5, 40, 1, false);
    EXPECT_EQ(stats.interTotal, 0);  // not a training run
    ClGapStatistics(records.data(), stats, 5, 40, 1, true);
    EXPECT_EQ(stats.interTotal, 1);
    EXPECT_EQ(stats.intraTotal, 3);
    EXPECT_EQ(stats.interRaw[91], 1);
    EXPECT_EQ(stats.intraRaw[11], 3);
    EXPECT_EQ(stats.interNorm[91 * 50 / 40], 1);
    EXPECT_EQ(stats.intraNorm[11 * 50 / 40], 3);
}

}  // namespace
}  // namespace zoq::rec::cluster::test
