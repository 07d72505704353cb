#include "recognition/engine/rcard/StrokeInput.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/engine/testsupport/EngineFixture.h"
#include "recognition/engine/testsupport/LogCapture.h"

namespace {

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
    ASSERT_EQ(add(datum(twin)), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 1);
    ASSERT_EQ(add(datum(other)), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 2);
    EXPECT_EQ(info().newestStroke, 1);

    const StrokeRecord& copy = info().strokes[0];
    EXPECT_EQ(copy.points[0], 5);
    EXPECT_EQ(copy.xBegin, 5);
    EXPECT_EQ(copy.timeStamp, 111);
    EXPECT_EQ(copy.lineSpace, 100);
    EXPECT_EQ(copy.minX, 1);
    EXPECT_EQ(copy.pointCount, 2);
    EXPECT_EQ(copy.pointTimeStamp, nullptr);

    std::vector<int32_t> none;
    ASSERT_EQ(add(datum(none)), REC_SUCCESS);
    ASSERT_EQ(add(datum(none)), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 3);
}

TEST_F(StrokeInputTest, GrowsPastAHundredStrokesAndClears) {
    std::vector<int32_t> points = {0, 0};
    for (int32_t i = 0; i < 150; ++i) {
        points[0] = i;
        ASSERT_EQ(add(datum(points)), REC_SUCCESS);
    }
    EXPECT_EQ(info().strokeCount, 150);
    EXPECT_EQ(info().strokes[149].points[0], 149);
    EXPECT_EQ(info().strokes[3].points[0], 3);

    engine_.slot().strokeInfo.lineSpace = 7;
    ASSERT_EQ(GetStrokeDataClear(nullptr, &engine_.settings(), &engine_.instance()), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 0);
    EXPECT_EQ(info().newestStroke, -1);
    EXPECT_EQ(info().lineSpace, 100);
    EXPECT_EQ(info().resolution, 200);
    EXPECT_EQ(engine_.slot().expectedStrokes, 100);
    ASSERT_EQ(add(datum(points)), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 1);
}

TEST_F(StrokeInputTest, RefusesStrokesItCannotHold) {
    std::vector<int32_t> points = {1, 2};
    StrokeDatum stroke = datum(points);
    stroke.pointCount = 70000;
    EXPECT_EQ(add(stroke), REC_INVALID_ARGUMENT);
    stroke.pointCount = 1;
    stroke.points = nullptr;
    EXPECT_EQ(add(stroke), REC_INVALID_ARGUMENT);
    EXPECT_EQ(info().strokeCount, 0);

    engine_.settings().strokeInput = 0;  // strokes are not copied in
    EXPECT_EQ(add(datum(points)), REC_SUCCESS);
    EXPECT_EQ(info().strokeCount, 0);

    zoq::test::LogCapture log;
    zoq::test::EngineFixture empty;
    empty.instance().wordSlots.count = 0;
    EXPECT_EQ(GetStrokeNew(nullptr, &empty.settings(), &empty.instance(), 100), REC_OUT_OF_MEMORY);
    EXPECT_TRUE(log.contains("GetStrokeNew: pStrokeInfo==NULL "));
}

}  // namespace
