/*
 * Checks word normalisation through the engine fixture, stroke clustering on bare boxes, and the
 * deslope arithmetic on made-up lines. In the fixture tests, strokes built from plain numbers are
 * hung into the engine's current slot, a label is written into the instance and the data-complete
 * step changes the points in place, so results are read back from the same strokes, the slot and
 * the output files. The settings must be filled and NormalizeNew called before a word is
 * completed. The slot borrows the test's stroke memory, which therefore has to stay in place
 * during a run.
 */
#include "recognition/engine/normalize/Normalize.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "recognition/engine/normalize/Deslant.h"
#include "recognition/engine/testsupport/EngineFixture.h"

#ifndef NORMALIZE_GOLDEN_DIR
#error "NORMALIZE_GOLDEN_DIR must name the folder of the golden files"
#endif

namespace {

using Values = std::vector<int32_t>;

// Reads in binary so that line ends are compared byte for byte. A file that cannot be opened reads
// as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A word in the current slot, normalised as the component's data-complete
// step does it, with the settings' training output below a temporary folder.
class NormalizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path().string();
        CVOpenStruct& settings = engine_.settings();
        // The settings hold a bare pointer into folder_, so that string must not be changed or go
        // away while the engine uses it.
        settings.userFolder = folder_.data();
        settings.normalizeFlag = 1;
        MemCreateHeapIdDir(&engine_.slot().strokeHeaps);
    }
    void TearDown() override { MemDestroyHeapIdDir(&engine_.slot().strokeHeaps); }

    // Strokes keep their own copies so the word can be normalised in place.
    void add(Values points) {
        // The deque keeps earlier vectors in place as strokes are added, so the point pointers
        // already handed out stay good. The values are x, y pairs and at least one pair is needed,
        // since the box starts from the first.
        Values& kept = points_.emplace_back(std::move(points));
        StrokeRecord stroke{};
        stroke.pointCount = static_cast<uint16_t>(kept.size() / 2);
        stroke.points = kept.data();
        stroke.minX = stroke.maxX = kept[0];
        stroke.minY = stroke.maxY = kept[1];
        for (size_t i = 0; i < kept.size(); i += 2) {
            stroke.minX = std::min(stroke.minX, kept[i]);
            stroke.maxX = std::max(stroke.maxX, kept[i]);
            stroke.minY = std::min(stroke.minY, kept[i + 1]);
            stroke.maxY = std::max(stroke.maxY, kept[i + 1]);
        }
        stroke.xBegin = kept[0];
        strokes_.push_back(stroke);
        StrokeInfo& info = engine_.slot().strokeInfo;
        // Set again on each call, because the push_back above may have moved the array of records.
        info.strokes = strokes_.data();
        info.resolution = 200;
        info.samplingRate = 120;
        info.strokeCount = static_cast<int32_t>(strokes_.size());
        info.newestStroke = info.strokeCount - 1;
    }

    // A small word: a zigzag of `width` units with its lowest point at y0.
    void addLetters(int32_t x0, int32_t width, int32_t y0 = 0) {
        Values zigzag;
        // A width of 100 gives 21 points whose y alternates between y0 and y0 + 40, starting and
        // ending at y0.
        for (int32_t x = 0; x <= width; x += 5) {
            zigzag.insert(zigzag.end(), {x0 + x, y0 + ((x / 5) % 2) * 40});
        }
        add(zigzag);
    }

    // Letters as a pen draws them: up and down strokes `height` tall with
    // points all the way along, and a descender below them.
    void addWave(int32_t x0, int32_t width, int32_t height) {
        Values wave;
        for (int32_t x = 0; x <= width; x += 5) {
            const int32_t step = (x / 5) % 8;
            // The step climbs 0 to 4 and falls back to 1, so a height of 80 gives y of 0, 20, 40,
            // 60, 80, 60, 40, 20, one letter stroke up and down in 40 units of x.
            wave.insert(wave.end(), {x0 + x, height * std::min(step, 8 - step) / 4});
        }
        add(wave);
        Values descender;
        // The integer step height / 8 must not be 0, or the loop would not end, so the height has
        // to be at least 8. A height of 40 goes from 40 down to -40 by fives, 17 points.
        for (int32_t y = height; y >= -height; y -= height / 8) {
            descender.insert(descender.end(), {x0 + width / 2, y});
        }
        add(descender);
    }

    int32_t complete(const char* label) {
        // A label longer than 199 characters is cut, leaving room for the closing zero.
        std::snprintf(engine_.instance().label, 200, "%s", label);
        return NormalizeDataComplete(nullptr, &wholeWord_, &engine_.settings(), &record_,
                                     &engine_.instance(), 0);
    }

    zoq::test::TempDir dir_;
    std::string folder_;
    zoq::test::EngineFixture engine_;
    NormalizeBlock record_{};
    uint8_t wholeWord_ = 1;
    std::deque<Values> points_;
    std::vector<StrokeRecord> strokes_;
};

TEST_F(NormalizeTest, TwoWordLabelWithAWideGapIsLaidOutAsTwoClusters) {
    char name[] = "cards";
    engine_.settings().nzOutFile = name;
    strokes_.reserve(8);
    ASSERT_EQ(NormalizeNew(&wholeWord_, &engine_.settings(), &record_, &engine_.instance()),
              REC_SUCCESS);
    // The words span 0 to 100 and 400 to 500, a gap of 300. The layout closes it to 50, measured
    // from the right edge the first word has after normalisation.
    addLetters(0, 100);
    addLetters(400, 100);
    ASSERT_EQ(complete("ab cd"), REC_SUCCESS);
    EXPECT_EQ(strokes_[0].minX, 0);
    EXPECT_EQ(strokes_[1].minX, strokes_[0].maxX + 50);
    EXPECT_EQ(NormalizeFree(&record_), REC_SUCCESS);

    EXPECT_EQ(readFile(folder_ + "/cards"),
              readFile(std::string(NORMALIZE_GOLDEN_DIR) + "/two-words.cards"));
    EXPECT_EQ(readFile(folder_ + "/trnlbls"), "ab cd\n");
    // The label goes out whole in one file and letter by letter in the other, where the space
    // between the words gets no line.
    EXPECT_EQ(readFile(folder_ + "/trnchar"), "a 1\nb 1\nc 1\nd 1\n");
}

TEST_F(NormalizeTest, ModeEWordIsLeftUntouched) {
    engine_.settings().marrinMode = 'E';
    ASSERT_EQ(NormalizeNew(&wholeWord_, &engine_.settings(), &record_, &engine_.instance()),
              REC_SUCCESS);
    addLetters(1000, 100, 300);
    ASSERT_EQ(complete("ab"), REC_SUCCESS);
    EXPECT_EQ(strokes_[0].minX, 1000);
    EXPECT_EQ(strokes_[0].points[1], 300);
    // The call is counted even though the mode leaves the strokes as they were.
    EXPECT_EQ(record_.callCount, 1);
    EXPECT_EQ(NormalizeFree(&record_), REC_SUCCESS);
}

TEST_F(NormalizeTest, WholeWordIsMovedToItsBaselineAndLineSpace) {
    ASSERT_EQ(NormalizeNew(&wholeWord_, &engine_.settings(), &record_, &engine_.instance()),
              REC_SUCCESS);
    addLetters(1000, 100, 300);
    ASSERT_EQ(complete("mn"), REC_SUCCESS);
    EXPECT_EQ(strokes_[0].minX, 0);
    EXPECT_EQ(strokes_[0].lineSpace, 100);
    EXPECT_EQ(engine_.slot().strokeInfo.lineSpace, 100);
    EXPECT_GT(engine_.slot().magnification, 0);
    EXPECT_EQ(NormalizeFree(&record_), REC_SUCCESS);
}

// A new text (the clear between two readings) forgets the lines of the text
// before it: a small word read after a large one is scaled as it is on its own.
TEST_F(NormalizeTest, EveryTextStartsWithoutTheLinesOfTheTextBefore) {
    ASSERT_EQ(NormalizeNew(&wholeWord_, &engine_.settings(), &record_, &engine_.instance()),
              REC_SUCCESS);
    addWave(1000, 200, 40);
    ASSERT_EQ(complete("mn"), REC_SUCCESS);
    const int32_t alone = engine_.slot().magnification;

    // The tall word comes first so that its lines would still be remembered if the clear failed to
    // drop them; the small word after it must then reach the magnification it had alone.
    for (const int32_t height : {160, 40}) {
        ASSERT_EQ(NormalizeDataClear(&record_, 0, 0), REC_SUCCESS);
        strokes_.clear();
        addWave(1000, 200, height);
        ASSERT_EQ(complete("mn"), REC_SUCCESS);
    }
    EXPECT_EQ(engine_.slot().magnification, alone);
    EXPECT_EQ(NormalizeFree(&record_), REC_SUCCESS);
}

// A word written leaning forwards normalises to the points of the same word
// written upright when the model is trained upright; a model that does not
// say so reads the ink as it was written.
TEST_F(NormalizeTest, ASlantedWordIsNormalisedUprightWhenTheModelIsTrainedSo) {
    ASSERT_EQ(NormalizeNew(&wholeWord_, &engine_.settings(), &record_, &engine_.instance()),
              REC_SUCCESS);
    const auto normalised = [this](double slant) {
        // ASSERT leaves just this lambda, not the test, when it fails; it also requires the lambda
        // to return nothing, which is why the points are fetched by a separate one.
        ASSERT_EQ(NormalizeDataClear(&record_, 0, 0), REC_SUCCESS);
        strokes_.clear();
        points_.clear();
        addWave(1000, 200, 80);
        for (StrokeRecord& stroke : strokes_) {
            for (uint32_t i = 0; i < stroke.pointCount; ++i) {
                int32_t* p = stroke.points + size_t{2} * i;
                // Leans the word by moving x in proportion to y: at a slant of 0.35 a point at y =
                // 80 moves 28 to the right and one at -80 moves 28 to the left.
                p[0] += int32_t(std::lround(slant * p[1]));
            }
        }
        ASSERT_EQ(complete("mn"), REC_SUCCESS);
    };
    const auto pointsOf = [this] {
        Values all;
        for (const StrokeRecord& stroke : strokes_) {
            all.insert(all.end(), stroke.points, stroke.points + size_t{2} * stroke.pointCount);
        }
        return all;
    };
    const auto farthest = [](const Values& a, const Values& b) {
        int32_t most = 0;
        // Compares value by value, so `b` must hold at least as many values as `a`; both words are
        // drawn by the same addWave call.
        for (size_t i = 0; i < a.size(); ++i) {
            most = std::max(most, std::abs(a[i] - b[i]));
        }
        return most;
    };
    strokes_.reserve(4);
    engine_.settings().upright = 1;
    normalised(0.0);
    // A copy, as the next run clears the buffers these points came from.
    const Values upright = pointsOf();
    normalised(0.35);
    // The leaning x were rounded to whole units and the slant is estimated from them, so the
    // points agree closely but not exactly.
    EXPECT_LE(farthest(pointsOf(), upright), 2);

    engine_.settings().upright = 0;
    // The upright word is normalised again under the changed setting, so that the lean is the one
    // difference between the two words compared.
    normalised(0.0);
    const Values asWritten = pointsOf();
    normalised(0.35);
    EXPECT_GT(farthest(pointsOf(), asWritten), 8);
    EXPECT_EQ(NormalizeFree(&record_), REC_SUCCESS);
}

struct ClusterCase {
    const char* name;
    std::vector<std::array<int32_t, 4>> boxes;  // minX, minY, maxX, maxY
    std::vector<int16_t> real;
    std::vector<int16_t> clusters;
};

TEST(FindClustersTest, Table) {
    const std::vector<ClusterCase> cases{
        {"wide gap", {{0, 0, 100, 50}, {300, 0, 400, 50}}, {1, 1}, {0, 1}},
        {"close letters", {{0, 0, 100, 50}, {140, 0, 200, 50}}, {1, 1}, {0, 0}},
        {"dot over its letter",
         {{0, 0, 40, 50}, {300, 0, 340, 50}, {318, 60, 322, 64}},
         {1, 1, 0},
         {0, 1, 1}},
        {"one real stroke", {{0, 0, 40, 50}, {10, 60, 14, 64}}, {1, 0}, {0, 0}},
    };
    for (const ClusterCase& c : cases) {
        std::vector<StrokeRecord> strokes;
        for (const auto& b : c.boxes) {
            StrokeRecord s{};
            s.minX = b[0];
            s.minY = b[1];
            s.maxX = b[2];
            s.maxY = b[3];
            s.pointCount = 60;  // large enough that only the narrow gap joins
            strokes.push_back(s);
        }
        // Starts at -1, which is no expected cluster, so an entry left unwritten shows up in the
        // comparison.
        std::vector<int16_t> clusters(strokes.size(), -1);
        int32_t count = 0;
        ASSERT_EQ(FindClusters(strokes.data(), int32_t(strokes.size()), c.real.data(),
                               clusters.data(), &count),
                  REC_SUCCESS)
            << c.name;
        EXPECT_EQ(clusters, c.clusters) << c.name;
        // Takes the count from the last stroke's cluster, so a new row in the table must end with
        // a stroke of its highest cluster: 0, 1, 1 stands for two clusters.
        EXPECT_EQ(count, c.clusters.back() + 1) << c.name;
    }
}

// ---- deslant ---------------------------------------------------------------

std::vector<marrin::StrokeD> line(double dx, double dy, int count) {
    marrin::StrokeD stroke;
    for (int i = 0; i < count; ++i) {
        // Starts away from the origin, so a turn that ignored the word's position would show.
        // Thirty points with steps of 10 and 1 run from 1000, 500 to 1290, 529.
        stroke.push_back(marrin::PointD{1000 + i * dx, 500 + i * dy});
    }
    return {stroke};
}

TEST(DeslantTest, WritingDirectionDecidesTheHalfTurn) {
    struct Case {
        const char* name;
        double dx;
        double dy;
        double angle;
    };
    // A line and its reverse have the same slope, so the slope cannot tell them apart: right to
    // left must add half a turn, which makes the last angle about 0.0997 + 3.1416 = 3.2413.
    const Case cases[] = {
        {"horizontal, left to right", 10, 0, 0},
        {"horizontal, right to left", -10, 0, M_PI},
        {"rising, left to right", 10, 1, std::atan(0.1)},
        {"rising, right to left", -10, -1, std::atan(0.1) + M_PI},
    };
    for (const Case& c : cases) {
        auto word = line(c.dx, c.dy, 30);
        const marrin::DeslantResult result = marrin::deslopeWord(word);
        ASSERT_GE(result.chosen, 0) << c.name;
        EXPECT_NEAR(result.angle, c.angle, 1e-3) << c.name;
        // Afterwards the word runs left to right along the horizontal.
        EXPECT_NEAR(word[0].front().y, word[0].back().y, 1e-6) << c.name;
        EXPECT_LT(word[0].front().x, word[0].back().x) << c.name;
    }
}

TEST(DeslantTest, EigenvectorsShareTheSmallerEigenvalue) {
    double slopes[2];
    // The symmetric matrix with rows 4, 1 and 1, 2 has the eigenvalues 3 ± √2, about 4.41 and
    // 1.59. Eigenvectors of two different eigenvalues would stand at right angles, so equal slopes
    // show that both come from one.
    marrin::eigenSlopes(4, 1, 1, 2, slopes);
    EXPECT_DOUBLE_EQ(slopes[0], slopes[1]);
    // Singular: a - lambda = 0 is the horizontal; the second eigenvalue
    // (h / 0) cannot be formed and its line is never chosen.
    marrin::eigenSlopes(0, 0, 0, 0, slopes);
    EXPECT_EQ(slopes[0], 0);
    // Accepts an infinity as well as a NaN, since both can come out of a division by zero.
    EXPECT_FALSE(std::isfinite(slopes[1]));
}

TEST(DeslantTest, StrokesAreTakenBackRoundedWithNewBoxes) {
    // Four points written right to left along y = 200. The half turn must leave the first point to
    // the left of the last, whose x is value 6.
    Values points{100, 200, 90, 200, 80, 200, 70, 200};
    StrokeRecord stroke{};
    stroke.pointCount = 4;
    stroke.points = points.data();
    ASSERT_EQ(DeslopeStrokes(&stroke, 1), REC_SUCCESS);
    EXPECT_LT(stroke.points[0], stroke.points[6]);
    EXPECT_EQ(stroke.xBegin, stroke.points[0]);
    EXPECT_EQ(stroke.minY, stroke.maxY);
}

}  // namespace
