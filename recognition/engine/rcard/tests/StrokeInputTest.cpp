/*
 * Exercises the stroke input stage on the current word slot of an engine fixture. The stage is
 * opened for 100 expected strokes before a test and freed after it. Strokes are built over local
 * point vectors, handed in through add, and checked in the slot's StrokeInfo. The tests cover
 * dropped repeats, growth, clearing, the joining of lifted strokes, and refused input.
 */
#include "recognition/engine/rcard/StrokeInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "recognition/engine/testsupport/EngineFixture.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

// Points lie as x, y pairs, so four numbers make two points. The stroke refers to the vector's own
// memory, so the vector must outlive it and must not grow in between. Fields not set here stay
// zero.
StrokeDatum datum(std::vector<int32_t>& points, int32_t time = 0) {
    StrokeDatum stroke{};
    stroke.size = sizeof(StrokeDatum);
    stroke.time = time;
    stroke.minX = 1;
    stroke.maxY = 9;
    stroke.pointCount = static_cast<uint32_t>(points.size() / 2);
    stroke.points = points.data();
    return stroke;
}

class StrokeInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetStrokeNew(&flag_, &engine_.settings(), &engine_.instance(), 100), REC_SUCCESS);
    }
    void TearDown() override {
        EXPECT_EQ(GetStrokeFree(nullptr, &engine_.settings(), &engine_.instance()), REC_SUCCESS);
    }
    int32_t add(const StrokeDatum& stroke) {
        return GetStrokeOperate(&flag_, &engine_.settings(), &engine_.instance(), &stroke);
    }
    const StrokeInfo& info() { return engine_.slot().strokeInfo; }

    zoq::test::EngineFixture engine_;
    // Starts at a value other than 0, so the 0 seen in the first test must come from GetStrokeNew.
    uint8_t flag_ = 9;
};

TEST_F(StrokeInputTest, CopiesStrokesAndDropsARepeatedOne) {
    EXPECT_EQ(flag_, 0);
    EXPECT_EQ(info().newestStroke, -1);
    std::vector<int32_t> first = {5, 6, 7, 8};
    std::vector<int32_t> twin = first;
    std::vector<int32_t> other = {5, 6, 7, 9};
    ASSERT_EQ(add(datum(first, 111)), REC_SUCCESS);
    first[0] = -1;  // the engine holds its own copy
    // The repeat has time 0 against 111 and is still dropped, so the time takes no part in the
    // comparison. As the caller's first vector has changed by now, the match is against the
    // stage's own copy.
    ASSERT_EQ(add(datum(twin)), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 1);
    ASSERT_EQ(add(datum(other)), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 2);
    EXPECT_EQ(info().newestStroke, 1);

    const StrokeRecord& copy = info().strokes[0];
    EXPECT_EQ(copy.points[0], 5);
    EXPECT_EQ(copy.xBegin, 5);
    EXPECT_EQ(copy.timeStamp, 111);
    // The stroke sets no line space; the value is the same 100 that a cleared slot has.
    EXPECT_EQ(copy.lineSpace, 100);
    EXPECT_EQ(copy.minX, 1);
    EXPECT_EQ(copy.pointCount, 2);
    EXPECT_EQ(copy.pointTimeStamp, nullptr);

    std::vector<int32_t> none;
    ASSERT_EQ(add(datum(none)), REC_SUCCESS);
    // A stroke of no points is accepted once, and the second one equals it and is dropped, so the
    // count goes from 2 to 3.
    ASSERT_EQ(add(datum(none)), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 3);
}

TEST_F(StrokeInputTest, GrowsPastAHundredStrokesAndClears) {
    std::vector<int32_t> points = {0, 0};
    for (int32_t i = 0; i < 150; ++i) {
        // A changing x keeps neighbouring strokes different; equal ones would be dropped and the
        // list would not grow.
        points[0] = i;
        ASSERT_EQ(add(datum(points)), REC_SUCCESS);
    }
    EXPECT_EQ(info().strokeCount, 150);
    EXPECT_EQ(info().strokes[149].points[0], 149);
    // An early stroke must survive the move to a larger array.
    EXPECT_EQ(info().strokes[3].points[0], 3);

    engine_.slot().strokeInfo.lineSpace = 7;
    ASSERT_EQ(GetStrokeDataClear(nullptr, &engine_.settings(), &engine_.instance()), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 0);
    EXPECT_EQ(info().newestStroke, -1);
    EXPECT_EQ(info().lineSpace, 100);
    EXPECT_EQ(info().resolution, 200);
    EXPECT_EQ(engine_.slot().expectedStrokes, 100);
    // These points equal the last stroke added before the clear. That it is taken shows that
    // clearing also forgets the stroke to compare with.
    ASSERT_EQ(add(datum(points)), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 1);
}

// A pen lifted inside a stroke and put down again where it left off is one
// stroke, whichever way it goes on; the record keeps where each input
// stroke's points begin, and later strokes keep their input numbers.
TEST_F(StrokeInputTest, JoinsAStrokeThatGoesOnWhereThePenWasLifted) {
    engine_.settings().normalizeFlag = 1;  // the word waits for all its ink
    struct Case {
        const char* what;
        std::vector<int32_t> next;
        bool joined;
    };
    // The first stroke runs right along y 0 to x 40, at 254 units an inch.
    const Case cases[] = {
        {"goes on to the right", {45, 1, 50, 1, 60, 2}, true},
        {"goes on at 45 degrees", {46, 0, 56, 10}, true},
        {"turns back at a cusp", {45, 0, 35, 0, 25, 0}, true},
        {"turns square at a corner", {42, 0, 42, 10, 42, 20}, true},
        {"starts too far away", {52, 0, 62, 0}, false},
        {"a single point", {44, 0}, false},
    };
    // At 254 units an inch a unit is a tenth of a millimetre. The joined cases start 2 to 6 units
    // from the first stroke's end at (40, 0) and the one too far away 12. The single point is only
    // 4 away, so its distance is not what keeps it apart.
    for (const Case& c : cases) {
        ASSERT_EQ(GetStrokeDataClear(nullptr, &engine_.settings(), &engine_.instance()),
                  REC_SUCCESS);
        std::vector<int32_t> first = {0, 0, 10, 0, 20, 0, 30, 0, 40, 0};
        std::vector<int32_t> next = c.next;
        // Starts at x 100, at least 38 units from where the ink before it ends, so it stays a
        // stroke of its own and can show that input number 2 is kept after a join.
        std::vector<int32_t> after = {100, 0, 110, 0};
        for (std::vector<int32_t>* points : {&first, &next, &after}) {
            StrokeDatum stroke = datum(*points);
            stroke.resolution = 254;
            stroke.minX = (*points)[0];
            // The second number from the end is the x of the last point.
            stroke.maxX = points->end()[-2];
            ASSERT_EQ(add(stroke), REC_SUCCESS) << c.what;
        }
        ASSERT_EQ(info().strokeCount, c.joined ? 2 : 3) << c.what;
        const StrokeRecord& lifted = info().strokes[0];
        const StrokeRecord& last = info().strokes[info().strokeCount - 1];
        EXPECT_EQ(last.firstInput, 2) << c.what;
        EXPECT_EQ(last.joinedCount, 0) << c.what;
        if (c.joined) {
            ASSERT_EQ(lifted.joinedCount, 1) << c.what;
            // The first stroke has points 0 to 4, so the joined part begins at point 5, whose x is
            // number 10 of the list.
            EXPECT_EQ(lifted.joinedAt[0], 5) << c.what;
            ASSERT_EQ(lifted.pointCount, 5 + c.next.size() / 2) << c.what;
            EXPECT_EQ(lifted.points[10], c.next[0]) << c.what;
            // The larger of the two maxX fields is expected, not the largest x among the points:
            // for the cusp that is max(40, 25) = 40, though a point lies at 45.
            EXPECT_EQ(lifted.maxX, std::max(40, c.next.end()[-2])) << c.what;
        } else {
            EXPECT_EQ(lifted.joinedCount, 0) << c.what;
            EXPECT_EQ(info().strokes[1].firstInput, 1) << c.what;
        }
    }

    // Strokes read as they come have had their frames made: never joined.
    engine_.settings().normalizeFlag = 0;
    ASSERT_EQ(GetStrokeDataClear(nullptr, &engine_.settings(), &engine_.instance()), REC_SUCCESS);
    std::vector<int32_t> first = {0, 0, 10, 0, 20, 0, 30, 0, 40, 0};
    std::vector<int32_t> next = {45, 1, 50, 1, 60, 2};
    for (std::vector<int32_t>* points : {&first, &next}) {
        StrokeDatum stroke = datum(*points);
        stroke.resolution = 254;
        ASSERT_EQ(add(stroke), REC_SUCCESS);
    }
    // The first case joined these same points; here the flag alone keeps them apart.
    EXPECT_EQ(info().strokeCount, 2);
}

TEST_F(StrokeInputTest, RefusesStrokesItCannotHold) {
    std::vector<int32_t> points = {1, 2};
    StrokeDatum stroke = datum(points);
    // The vector holds one point, so the count must be refused before the points are touched.
    stroke.pointCount = 70000;
    EXPECT_EQ(add(stroke), REC_INVALID_ARGUMENT);
    stroke.pointCount = 1;
    stroke.points = nullptr;
    EXPECT_EQ(add(stroke), REC_INVALID_ARGUMENT);
    EXPECT_EQ(info().strokeCount, 0);

    engine_.settings().strokeInput = 0;  // strokes are not copied in
    // With copying turned off the call still reports success and leaves the list as it was.
    EXPECT_EQ(add(datum(points)), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 0);

    zoq::test::LogCapture log;
    zoq::test::EngineFixture empty;
    // With no word slots there is no current one, so GetStrokeNew has nowhere to put its list.
    empty.instance().wordSlots.count = 0;
    EXPECT_EQ(GetStrokeNew(nullptr, &empty.settings(), &empty.instance(), 100), REC_OUT_OF_MEMORY);
    EXPECT_TRUE(log.contains("GetStrokeNew: pStrokeInfo==NULL "));
}

}  // namespace
