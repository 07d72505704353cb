#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/model/CoordinateTransform.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/ScribbleWalker.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/model/tests/PageFixtures.h"

namespace Lumora {

using test::LogWalker;
using test::messageOf;
using test::pointsOf;

namespace {

TEST(CoordinateTransformTest, CmToDeviceRoundsHalvesUp) {
    const struct {
        float cm;
        std::int32_t device;
    } cases[] = {
        {0.125f, 13},  {-0.125f, -12},     {0.0625f, 6},        {0.005f, 0},
        {0.0f, 0},     {2.5f, 250},        {-2.5f, -250},       {0.994f, 99},
        {-0.014f, -1}, {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {NAN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoordinateTransform::cmToDevice(c.cm), c.device) << c.cm;
    }
}

TEST(CoordinateTransformTest, DeviceToCm) {
    EXPECT_FLOAT_EQ(CoordinateTransform::deviceToCm(250), 2.5f);
    EXPECT_FLOAT_EQ(CoordinateTransform::deviceToCm(-1), -0.01f);
    EXPECT_FLOAT_EQ(CoordinateTransform::deviceToCm(12.5f), 0.125f);
    EXPECT_EQ(CoordinateTransform::_cmPerDevicePoint, static_cast<float>(1.0 / 100));
    // Device units survive the round trip.
    for (std::int32_t n : {-2794, -1, 0, 1, 7, 2159, 2794}) {
        EXPECT_EQ(CoordinateTransform::cmToDevice(CoordinateTransform::deviceToCm(n)), n);
    }
}

TEST(PointTest, ArithmeticEqualityAndPrinting) {
    const Point a(1, 2);
    const Point b(0.5f, -1);
    EXPECT_EQ(a, Point(1, 2));
    EXPECT_NE(a, b);
    EXPECT_EQ(a + b, Point(1.5f, 1));
    EXPECT_EQ(a - b, Point(0.5f, 3));
    EXPECT_EQ(-a, Point(-1, -2));
    EXPECT_EQ(a * 2.0f, Point(2, 4));
    EXPECT_EQ(2.0f * a, Point(2, 4));
    std::ostringstream os;
    os << Point(1.5f, 2);
    EXPECT_EQ(os.str(), "(1.5, 2)");

    // A point is its own value, held once.
    std::ostringstream status;
    a.status("P", status);
    EXPECT_EQ(status.str().rfind("P  &data: 0x", 0), 0u) << status.str();
    EXPECT_NE(status.str().find(", Refs: 1\n"), std::string::npos) << status.str();
}

TEST(StrokeTest, EmptyInputGivesTheNullStroke) {
    const float xs[] = {1};
    const float ys[] = {2};
    const Stroke fromArrays(xs, ys, 0);
    const Stroke stamped(std::int64_t{77}, xs, ys, 0);
    const Stroke fromPoints{InkArray<Point>()};
    const Stroke stampedPoints(std::int64_t{77}, InkArray<Point>());
    for (const Stroke* s : {&fromArrays, &stamped, &fromPoints, &stampedPoints}) {
        EXPECT_EQ(*s, Stroke::nullStroke());
        EXPECT_EQ(s->getTimestamp(), 0);
        EXPECT_EQ(s->pointCount(), 0);
    }
    // The default constructor makes a value of its own.
    const Stroke own;
    EXPECT_NE(own, Stroke::nullStroke());
    EXPECT_NE(own, Stroke());
    EXPECT_EQ(own.pointCount(), 0);
    EXPECT_EQ(own.getTimestamp(), 0);
}

TEST(StrokeTest, ConstructorsKeepPointsAndTimes) {
    const float xs[] = {1, 2, 3};
    const float ys[] = {4, 5, 6};
    const Stroke stamped(std::int64_t{1000}, xs, ys, 3);
    EXPECT_EQ(stamped.getTimestamp(), 1000);
    ASSERT_EQ(stamped.pointCount(), 3);
    EXPECT_EQ(stamped.pointAt(2), Point(3, 6));

    const std::int64_t before = std::time(nullptr);
    const Stroke now(xs, ys, 3);
    EXPECT_GE(now.getTimestamp(), before);
    EXPECT_LE(now.getTimestamp(), std::time(nullptr));

    const Stroke fromPoints(std::int64_t{5}, pointsOf({{1, 4}, {2, 5}}));
    EXPECT_EQ(fromPoints.getTimestamp(), 5);
    EXPECT_EQ(fromPoints.pointAt(1), Point(2, 5));
    EXPECT_GE(Stroke(pointsOf({{1, 1}})).getTimestamp(), before);
}

TEST(StrokeTest, ErrorMessages) {
    const float xs[] = {1};
    const Stroke one(std::int64_t{1}, xs, xs, 1);
    EXPECT_EQ(messageOf([&] { Stroke(xs, xs, -1); }),
              "Attempt to construct negative-length Stroke!");
    EXPECT_EQ(messageOf([&] { Stroke(std::int64_t{3}, xs, xs, -5); }),
              "Attempt to construct negative-length Stroke!");
    EXPECT_EQ(messageOf([&] { one.pointAt(-1); }),
              "Attempt to access Stroke::pointAt(negative index)!");
    EXPECT_EQ(messageOf([&] { one.pointAt(1); }),
              "Attempt to access Stroke::pointAt(too-large index)!");
    EXPECT_EQ(messageOf([&] { Stroke::nullStroke().pointAt(0); }),
              "Attempt to access Stroke::pointAt(too-large index)!");
    EXPECT_EQ(one.pointAt(0), Point(1, 1));
}

TEST(StrokeTest, EqualityIsIdentity) {
    const float xs[] = {1, 2};
    const Stroke a(std::int64_t{9}, xs, xs, 2);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
    const Stroke copy = a;
    EXPECT_EQ(a, copy);
    EXPECT_NE(a, Stroke(std::int64_t{9}, xs, xs, 2));
    const Stroke cloned = a.clone();
    EXPECT_NE(a, cloned);
    EXPECT_EQ(cloned.getTimestamp(), 9);
    EXPECT_EQ(cloned.pointAt(1), Point(2, 2));
    EXPECT_EQ(Stroke::nullStroke().clone(), Stroke::nullStroke());
}

TEST(StrokeTest, BoundIsComputedOnceAndSeenByCopies) {
    const Stroke s(std::int64_t{1}, pointsOf({{3, 1}, {-1, 4}, {2, -2}}));
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
    const Stroke copy = s;
    EXPECT_TRUE(!copy.getBound());
    const BoundingBox b = s.bound();
    EXPECT_EQ(b.lx(), -1);
    EXPECT_EQ(b.ly(), -2);
    EXPECT_EQ(b.ux(), 3);
    EXPECT_EQ(b.uy(), 4);
    EXPECT_FALSE(!copy.getBound());
    EXPECT_EQ(copy.getBound().ux(), 3);

    const BoundingBox point = Stroke(std::int64_t{1}, pointsOf({{5, 6}})).bound();
    EXPECT_EQ(point.width(), 0);
    EXPECT_EQ(point.height(), 0);
    EXPECT_EQ(point.lx(), 5);
    EXPECT_TRUE(!Stroke::nullStroke().bound());
    EXPECT_TRUE(!Stroke::nullStroke().getBound());
}

TEST(StrokeTest, ShiftAndRotateMakeNewStrokes) {
    const Stroke s(std::int64_t{42}, pointsOf({{5, 5}, {1, 0}}));
    const Stroke shifted = s.shift(Point(1, 2));
    EXPECT_NE(shifted, s);
    EXPECT_EQ(shifted.getTimestamp(), 42);
    EXPECT_EQ(shifted.pointAt(0), Point(4, 3));
    EXPECT_EQ(s.pointAt(0), Point(5, 5));

    const Stroke turned = Stroke(std::int64_t{7}, pointsOf({{1, 0}}))
                              .rotate(std::numbers::pi_v<float> / 2, Point(0, 0));
    EXPECT_EQ(turned.getTimestamp(), 7);
    EXPECT_NEAR(turned.pointAt(0).x(), 0, 1e-6);
    EXPECT_NEAR(turned.pointAt(0).y(), 1, 1e-6);

    const Stroke aboutCentre =
        Stroke(std::int64_t{7}, pointsOf({{3, 2}})).rotate(std::numbers::pi_v<float>, Point(2, 2));
    EXPECT_NEAR(aboutCentre.pointAt(0).x(), 1, 1e-6);
    EXPECT_NEAR(aboutCentre.pointAt(0).y(), 2, 1e-6);
    EXPECT_EQ(Stroke::nullStroke().shift(Point(1, 1)), Stroke::nullStroke());
}

TEST(StrokeTest, PointsAndEnumeration) {
    const Stroke s(std::int64_t{1}, pointsOf({{1, 2}, {3, 4}}));
    const InkArray<Point> points = s.points();
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points.capacity(), 2);
    EXPECT_EQ(points.at(1), Point(3, 4));
    EXPECT_EQ(Stroke::nullStroke().points().capacity(), 10);

    auto e = s.getEnumeration();
    std::string seen;
    for (; e.hasMore(); e.advance()) {
        std::ostringstream os;
        os << e.getItem();
        seen += os.str();
    }
    e.advance();
    EXPECT_FALSE(e.hasMore());
    EXPECT_EQ(seen, "(1, 2)(3, 4)");
    e.restart();
    EXPECT_EQ(e.getItem(), Point(1, 2));
}

TEST(StrokeTest, VisitStrokeReportsEveryPoint) {
    LogWalker walker;
    Stroke(std::int64_t{1}, pointsOf({{1, 2}, {3, 4.5f}})).visitStroke(walker);
    EXPECT_EQ(walker.log, "start 2;1,2;3,4.5;end;");
    walker.log.clear();
    Stroke::nullStroke().visitStroke(walker);
    EXPECT_EQ(walker.log, "start 0;end;");
}

TEST(StrokeTest, SharingCountLivesInTheValue) {
    const Stroke s;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
    const Stroke copy = s;
    s.increaseSharingCount();
    s.increaseSharingCount();
    copy.decreaseSharingCount();
    EXPECT_EQ(s.getSharingCount(), 1);
    EXPECT_EQ(s.clone().getSharingCount(), 0);
}

// Readers write decoded points straight into the stroke; a stroke may end up
// shorter than the room it was given.
TEST(StrokeTest, BuilderFillsTheStrokesOwnArrays) {
    struct Case {
        std::int32_t capacity;
        std::vector<std::pair<float, float>> points;
    };
    for (const Case& c : std::vector<Case>{{3, {{1, 2}, {3, 4}, {5, 6}}},
                                           {5, {{1, 2}, {-1, 0.5f}}},
                                           {1, {{7, 8}}},
                                           {4, {}},
                                           {0, {}}}) {
        StrokeBuilder builder(42, c.capacity);
        EXPECT_EQ(builder.capacity(), c.capacity);
        for (const auto& [x, y] : c.points) {
            builder.add(x, y);
        }
        const Stroke stroke = builder.finish();
        if (c.points.empty()) {
            EXPECT_EQ(stroke, Stroke::nullStroke()) << c.capacity;
            continue;
        }
        EXPECT_EQ(stroke.getTimestamp(), 42);
        ASSERT_EQ(stroke.pointCount(), static_cast<std::int32_t>(c.points.size()));
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(stroke.pointAt(static_cast<std::int32_t>(i)),
                      Point(c.points[i].first, c.points[i].second));
        }
    }
    EXPECT_EQ(messageOf([] { StrokeBuilder(1, -1); }),
              "Attempt to construct negative-length Stroke!");
}

TEST(StrokeTest, StatusNamesTheSharedValue) {
    const Stroke s;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
    const Stroke copy = s;
    std::ostringstream os;
    s.status("S", os);
    const std::string text = os.str();
    EXPECT_EQ(text.rfind("S  &data: 0x", 0), 0u) << text;
    EXPECT_NE(text.find(", Refs: 2\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace Lumora
