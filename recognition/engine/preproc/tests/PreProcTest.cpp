/*
 * Drives preprocessing through its exported calls and its inner steps and compares the results
 * with values worked out by hand. The fixture sets up an instance; each operate() then appends a
 * raw stroke to the word, makes it the newest and runs PreProcOperate, whose output is read back
 * from the word slot under the same stroke index. Tests of the resampler and the centre search
 * bypass that path with records built directly, so nothing scales their coordinates by 128 for
 * them. The chord-length resampler and the gap tables run without the fixture.
 */
#include "recognition/engine/preproc/PreProc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "recognition/engine/testsupport/EngineFixture.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

using Values = std::vector<int32_t>;

// Raw strokes in the current word slot, preprocessed one at a time.
class PreProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        CVOpenStruct& settings = engine_.settings();
        settings.radius1 = 10.0;  // a step of a tenth of the line space
        settings.winGap = 3;
        settings.halfWin = 20;
        // Long enough that the lines of about 100 points used below are not split unless a test
        // lowers the number.
        std::strcpy(settings.spliceMethod, "FRAME.200");
        ASSERT_EQ(PreProcNew(nullptr, &settings, nullptr, &engine_.instance()), REC_SUCCESS);
        engine_.slot().strokeInfo.newestStroke = -1;
    }
    void TearDown() override { EXPECT_EQ(PreProcFree(&engine_.instance(), nullptr), REC_SUCCESS); }

    // Strokes accumulate over a test: the first call fills index 0, the next index 1, and a
    // refused stroke still takes up its index. The status of PreProcOperate is handed back
    // unchecked, so that refusals can be tested too.
    int32_t operate(Values points, int32_t lineSpace = 100) {
        // Growing a deque at its end leaves its elements in place, so this reference and the point
        // arrays of earlier strokes stay valid.
        const Values& kept = points_.emplace_back(std::move(points));
        StrokeRecord stroke{};
        stroke.pointCount = static_cast<uint16_t>(kept.size() / 2);
        stroke.points = const_cast<int32_t*>(kept.data());
        stroke.lineSpace = lineSpace;
        strokes_.push_back(stroke);
        StrokeInfo& info = engine_.slot().strokeInfo;
        // The push_back above may have moved the records, so the slot is given their address anew
        // on every call.
        info.strokes = strokes_.data();
        info.strokeCount = static_cast<int32_t>(strokes_.size());
        info.newestStroke = info.strokeCount - 1;
        engine_.slot().strokeCapacity = 100;
        return PreProcOperate(nullptr, &engine_.settings(), nullptr, &engine_.instance());
    }

    Values centres(int32_t stroke) {
        const CutFrames& cut = engine_.slot().cutFrames[stroke];
        return Values(cut.pCut, cut.pCut + cut.count);
    }
    Values types(int32_t stroke) {
        const CutFrames& cut = engine_.slot().cutFrames[stroke];
        return Values(cut.pwWinCenType, cut.pwWinCenType + cut.count);
    }
    const StrokeRecord& equi(int32_t stroke) { return engine_.slot().equiStroke[stroke]; }

    zoq::test::EngineFixture engine_;
    std::deque<Values> points_;
    std::vector<StrokeRecord> strokes_;
};

// An equidistant stroke given directly, for the window-centre search.
struct DirectStroke {
    // The record points into this object's own vector, so a copy would still refer to the
    // original's points. Build it in place and keep it alive while the record is used.
    explicit DirectStroke(Values xy) : points(std::move(xy)) {
        stroke.pointCount = static_cast<uint16_t>(points.size() / 2);
        stroke.points = points.data();
    }
    Values points;
    StrokeRecord stroke{};
};

Values horizontal(int32_t count, int32_t dx) {
    Values points;
    for (int32_t i = 0; i < count; ++i) {
        points.insert(points.end(), {i * dx, 0});
    }
    return points;
}

TEST_F(PreProcTest, OnePointStrokeGivesOneStartCentre) {
    ASSERT_EQ(operate({5, 7}), REC_SUCCESS);
    ASSERT_EQ(equi(0).pointCount, 1);
    EXPECT_EQ(equi(0).points[0], 5 * 128);
    EXPECT_EQ(equi(0).pointTimeStamp[0], 0);
    EXPECT_EQ(centres(0), Values{0});
    EXPECT_EQ(types(0), Values{0});
    const FrameStats& stats = engine_.slot().cutFrames[0].psFrameStats[0];
    EXPECT_EQ(stats.firstFrame, 1);
    EXPECT_EQ(stats.maxX, 5 * 128);
    EXPECT_EQ(stats.xTurn, 1);
    // The raw stroke is scaled back exactly.
    EXPECT_EQ(strokes_[0].points[0], 5);
    EXPECT_EQ(strokes_[0].lineSpace, 100);
}

TEST_F(PreProcTest, StraightLineGivesStartAndEndOnly) {
    // Line space 100 and RADIUS1 10: a step of about 10 units (the integer
    // square root runs a little long, so the points a little short).
    ASSERT_EQ(operate(horizontal(11, 100)), REC_SUCCESS);
    const int32_t n = equi(0).pointCount;
    // The line is 1000 units long, so steps of a little under 10 units give more than 100 points.
    ASSERT_GT(n, 100);
    EXPECT_EQ(centres(0), (Values{0, n - 1}));
    EXPECT_EQ(types(0), (Values{0, 1}));
    const FrameStats* stats = engine_.slot().cutFrames[0].psFrameStats;
    EXPECT_EQ(stats[1].firstFrame, 0);
    EXPECT_EQ(stats[1].xTurn, 1);  // the end repeats itself
    // With a half window of 20 around the last point, n - 1, the x range starts at n - 21 and
    // stops at n - 2, just before the centre itself.
    EXPECT_EQ(stats[1].minX, equi(0).points[2 * std::ptrdiff_t{n - 21}]);
    EXPECT_EQ(stats[1].maxX, equi(0).points[2 * std::ptrdiff_t{n - 2}]);

    // A window longer than the SPLICEMETHOD number is split in the middle.
    std::strcpy(engine_.settings().spliceMethod, "FRAME.60");
    ASSERT_EQ(operate(horizontal(11, 100)), REC_SUCCESS);
    EXPECT_EQ(centres(1), (Values{0, (n - 1) / 2, n - 1}));
    EXPECT_EQ(types(1), (Values{0, 1, 1}));
}

// Three steps are 300 units here. From about x = 700 the corner at 1000 is still that far away, so
// the next point is stamped 1; from about 800 it is too near, and the last two points are stamped
// 2.
TEST_F(PreProcTest, ResamplingPutsSeveralPointsOnALongSegmentWithOneStamp) {
    DirectStroke raw({0, 0, 1000, 0, 1000, 5});
    StrokeRecord out{};
    ASSERT_EQ(marrin::resampleStroke(&engine_.slot().preProcHeaps, &out, raw.stroke, 100),
              REC_SUCCESS);
    ASSERT_EQ(out.pointCount, 11);
    EXPECT_NEAR(out.points[20], 1000, 20);
    // The last steps, within three steps of the corner, head for the point
    // after it.
    EXPECT_EQ(Values(out.pointTimeStamp, out.pointTimeStamp + 11),
              (Values{0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}));
}

// The pen slowing leaves its points crowded, each rounded to a whole unit:
// a line walked through them keeps the line's direction at every step, as
// it does through points far apart.
TEST_F(PreProcTest, ResampledStepsKeepTheLinesDirectionHoweverDenseItsPoints) {
    const double angle = std::atan2(37.0, 100.0);
    // At 0.4 and 0.7 units apart, rounding makes neighbours coincide or differ by one whole unit,
    // so a step aimed at the very next point would head along 0, 45 or 90 degrees, at least 20
    // degrees off the line's direction of about 20.3. A spacing of 20 is the sparse case to
    // compare with.
    for (const double spacing : {20.0, 0.4, 0.7}) {
        Values line;
        const int steps = int(400.0 / spacing);
        for (int step = 0; step <= steps; ++step) {
            const double t = step * spacing;
            line.push_back(int32_t(std::lround(t * std::cos(angle))) * 128);
            line.push_back(int32_t(std::lround(t * std::sin(angle))) * 128);
        }
        DirectStroke raw(line);
        StrokeRecord out{};
        ASSERT_EQ(marrin::resampleStroke(&engine_.slot().preProcHeaps, &out, raw.stroke, 181),
                  REC_SUCCESS);
        ASSERT_GT(out.pointCount, 200) << spacing;
        double worst = 0;
        // The last point is left out: the step to it has the shortest aim, where rounding turns
        // the direction most.
        for (uint16_t i = 1; i + 1 < out.pointCount; ++i) {
            const int32_t* p = out.points + std::ptrdiff_t{2} * i;
            const double turn = std::atan2(double(p[1] - p[-1]), double(p[0] - p[-2])) - angle;
            worst = std::max(worst, std::fabs(turn));
        }
        EXPECT_LT(worst * 180 / M_PI, 8.0) << "points " << spacing << " units apart";
    }
}

// A line space or radius of zero would give a step of zero, which never gets anywhere. The stroke
// is 5 units long, 640 after scaling, so hundreds of points show that the smallest step was used
// instead.
TEST_F(PreProcTest, ZeroStepStillEnds) {
    ASSERT_EQ(operate({0, 0, 3, 4}, 0), REC_SUCCESS);  // zero line space
    EXPECT_GT(equi(0).pointCount, 500);
    engine_.settings().radius1 = 0;
    ASSERT_EQ(operate({0, 0, 3, 4}), REC_SUCCESS);
    EXPECT_GT(equi(1).pointCount, 500);
}

// 16777215 * 128 is 2147483520 and still fits in 32 bits; one unit more gives 2^31 and does not.
// The limit holds for the line space too, and on the negative side. The accepted stroke is at
// index 2 because the two refused ones stay in the list.
TEST_F(PreProcTest, FarInkIsRefusedAndLongStrokesStopAtTheIndexLimit) {
    EXPECT_EQ(operate({0, 0, 16777216, 0}), REC_INVALID_ARGUMENT);
    EXPECT_EQ(operate({0, 0, 10, 0}, -16777216), REC_INVALID_ARGUMENT);
    ASSERT_EQ(operate({-16777215, 0, 16777215, 0}, 0), REC_SUCCESS);
    EXPECT_EQ(equi(2).pointCount, MAX_EQUI_POINTS);
}

TEST_F(PreProcTest, CloseExtremaMergeIntoTheLaterOne) {
    // y rises to 40 (index 10), dips to 31, rises to 50 (index 18), then falls:
    // the dip is too shallow and the first top moves to the second.
    const Values ys{-60, -50, -40, -30, -20, -10, 0,   10,  20,  30,  40,  37,  34,
                    31,  35,  39,  43,  47,  50,  45,  40,  35,  30,  25,  20,  15,
                    10,  5,   0,   -5,  -10, -15, -20, -25, -30, -35, -40, -45, -50};
    Values xy;
    for (size_t i = 0; i < ys.size(); ++i) {
        xy.insert(xy.end(), {int32_t(i) * 10, ys[i]});
    }
    DirectStroke stroke(xy);
    CutFrames cut{};
    const marrin::WindowParams params{10, 3, 20, 200};
    ASSERT_EQ(marrin::findWindowCenters(&engine_.slot().preProcHeaps, stroke.stroke, params, &cut),
              REC_SUCCESS);
    EXPECT_EQ(Values(cut.pCut, cut.pCut + cut.count), (Values{0, 18, 38}));
    EXPECT_EQ(Values(cut.pwWinCenType, cut.pwWinCenType + cut.count), (Values{0, 5, 1}));
}

// The tolerance of 0 on axis 1 admits only equal y values. In both arrays the run covers indices 2
// to 5: inside the stroke its centre is 3, the middle rounded down, but where the run reaches the
// last point 4 is expected.
TEST_F(PreProcTest, FlatRunCentres) {
    const Values inside{0, 0, 0, 10, 0, 20, 0, 20, 0, 20, 0, 20, 0, 30};
    EXPECT_EQ(marrin::flatCenter(inside.data(), 7, 3, 0, 1), 3);
    const Values atEnd{0, 0, 0, 10, 0, 20, 0, 20, 0, 20, 0, 20};
    EXPECT_EQ(marrin::flatCenter(atEnd.data(), 6, 2, 0, 1), 4);
}

// The zigzag turns every four points, so 1800 points hold about 450 turning points, more than the
// 399 that fit.
TEST_F(PreProcTest, TooManyCentresAreCutTo399) {
    zoq::test::LogCapture log;
    Values xy;
    for (int32_t i = 0; i < 1800; ++i) {
        const int32_t phase = i % 8;
        xy.insert(xy.end(), {i * 10, (phase < 4 ? phase : 8 - phase) * 100});
    }
    DirectStroke stroke(xy);
    CutFrames cut{};
    const marrin::WindowParams params{10, 1, 4, 200};
    ASSERT_EQ(marrin::findWindowCenters(&engine_.slot().preProcHeaps, stroke.stroke, params, &cut),
              REC_SUCCESS);
    EXPECT_EQ(cut.count, MAX_WINDOW_CENTRES);
    EXPECT_TRUE(log.contains("window centers - 399 kept"));
}

// Clearing may release the per-stroke arrays or keep them emptied; both are accepted. The next
// stroke has index 1, as the fixture's list is not cleared, and its 200 units give 20 steps and so
// 21 points.
TEST_F(PreProcTest, DataClearForgetsTheWordAndTheNextStrokeStartsAgain) {
    ASSERT_EQ(operate(horizontal(11, 100)), REC_SUCCESS);
    ASSERT_EQ(PreProcDataClear(&engine_.instance()), REC_SUCCESS);
    if (engine_.slot().equiStroke != nullptr) {
        EXPECT_EQ(equi(0).points, nullptr);
        EXPECT_EQ(engine_.slot().cutFrames[0].count, 0);
    }
    ASSERT_EQ(operate(horizontal(3, 100)), REC_SUCCESS);
    EXPECT_EQ(equi(1).pointCount, 21);
}

TEST_F(PreProcTest, SpliceMethodNumberFollowsTheFirstDot) {
    EXPECT_EQ(marrin::spliceWindowOf("FRAME.45.7"), 45);
    EXPECT_EQ(marrin::spliceWindowOf("FRAME"), 60);
}

// The chords are 10, 20 and 30 long, 60 in all, so seven points lie 10 apart and the corner at
// (30, 0) falls exactly on the fourth.
TEST(ResampleToCountTest, KeepsTheEndsAndSpacesByChordLength) {
    Values source{0, 0, 10, 0, 30, 0, 30, 30};
    StrokeRecord from{};
    from.pointCount = 4;
    from.points = source.data();
    Values target(std::size_t{2} * 7);
    StrokeRecord to{};
    to.pointCount = 7;
    to.points = target.data();
    ASSERT_EQ(ResampleStrokeToCount(nullptr, &to, &from), REC_SUCCESS);
    EXPECT_EQ(target, (Values{0, 0, 10, 0, 20, 0, 30, 0, 30, 10, 30, 20, 30, 30}));

    // A path of zero length has no spacing to divide by; every output point must still land on the
    // one position.
    Values still{4, 4, 4, 4};
    from.pointCount = 2;
    from.points = still.data();
    ASSERT_EQ(ResampleStrokeToCount(nullptr, &to, &from), REC_SUCCESS);
    EXPECT_EQ(target[6], 4);
    EXPECT_EQ(target[13], 4);
}

// ---- gap tables ------------------------------------------------------------

std::vector<uint8_t> gapImage(size_t size) {
    // The rest of the image is zero. The 16 bytes copied are two text lines of 8 and 7 characters
    // plus the literal's closing zero, which becomes byte 15. `size` must be at least 16.
    std::vector<uint8_t> image(size);
    std::memcpy(image.data(), "Gap    \n1.0   \n", 16);
    return image;
}

// The indices sit where the flat ends of the tables meet the slope: in-word scores fall as the
// index grows, from -1 at 27 to -768 at 156, while between-word scores rise.
TEST(GapTablesTest, BuiltInTablesWithoutAModel) {
    CVOpenStruct settings{};
    ASSERT_EQ(PreProcOpen(nullptr, &settings), REC_SUCCESS);
    const PreProcModel& model = settings.preProc;
    EXPECT_EQ(model.gapInWord[27], -1);
    EXPECT_EQ(model.gapInWord[28], -2);
    EXPECT_EQ(model.gapInWord[155], -690);
    EXPECT_EQ(model.gapInWord[156], -768);
    EXPECT_EQ(model.gapInWord[199], -768);
    EXPECT_EQ(model.gapBetweenWords[0], -768);
    EXPECT_EQ(model.gapBetweenWords[13], -690);
    EXPECT_EQ(model.gapBetweenWords[116], -2);
    EXPECT_EQ(model.gapBetweenWords[117], -1);
    EXPECT_EQ(model.gapBetweenWords[199], -1);
    EXPECT_EQ(model.gapScaling, 0);
}

// After the 16 header bytes come two tables of 200 signed 16-bit values, low byte first, at 16 and
// 416, then the flag at 816. That makes 818 bytes, the minimum size.
TEST(GapTablesTest, ModelImageIsReadAndCheckedFirst) {
    CVOpenStruct settings{};
    std::vector<uint8_t> image = gapImage(GAP_MODEL_MIN_SIZE);
    image[16] = 0xFE;  // -2
    image[17] = 0xFF;
    image[416 + 2 * 199] = 7;
    image[816] = 1;
    settings.gapModel = ModelBlock{image.data(), uint32_t(image.size())};
    ASSERT_EQ(PreProcOpen(nullptr, &settings), REC_SUCCESS);
    EXPECT_EQ(settings.preProc.gapInWord[0], -2);
    EXPECT_EQ(settings.preProc.gapBetweenWords[199], 7);
    EXPECT_EQ(settings.preProc.gapScaling, 1);

    // A marker value: if a refused image were copied before it was checked, this entry would
    // change.
    settings.preProc.gapInWord[0] = 99;
    settings.gapModel.size = GAP_MODEL_MIN_SIZE - 1;  // no room for the flag
    EXPECT_EQ(PreProcOpen(nullptr, &settings), REC_INVALID_ARGUMENT);
    // The full size is restored so that the bad header byte is the only reason left to refuse the
    // image.
    settings.gapModel.size = GAP_MODEL_MIN_SIZE;
    image[15] = '\n';  // the version line must end in a zero byte
    EXPECT_EQ(PreProcOpen(nullptr, &settings), REC_INVALID_ARGUMENT);
    EXPECT_EQ(settings.preProc.gapInWord[0], 99);  // left as they were
}

}  // namespace
