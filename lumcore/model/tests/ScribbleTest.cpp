#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/ScribbleListener.h"
#include "lumcore/model/ScribbleValue.h"
#include "lumcore/model/ScribbleWalker.h"
#include "lumcore/model/tests/PageFixtures.h"

namespace Lumora {

using test::LogWalker;
using test::messageOf;
using test::pointsOf;
using test::strokeOf;

namespace {

InkArray<Stroke> strokesOf(std::initializer_list<Stroke> strokes) {
    InkArray<Stroke> array;
    for (const Stroke& s : strokes) {
        array.add(s);
    }
    return array;
}

InkArray<Scribble> scribblesOf(std::initializer_list<Scribble> scribbles) {
    InkArray<Scribble> array;
    for (const Scribble& s : scribbles) {
        array.add(s);
    }
    return array;
}

std::string visitLog(const Scribble& s) {
    LogWalker walker;
    s.visitScribble(walker);
    return walker.log;
}

struct CountingListener : ScribbleListener {
    void updateAttributeChanged(const Scribble& scribble) override {
        ++calls;
        last = scribble;
    }
    int calls = 0;
    Scribble last;
};

struct Label : Attribute {
    explicit Label(int v) : value(v) {}
    Handle<Attribute> clone() override { return makeHandle<Label>(value); }
    Handle<Attribute> deepclone() override { return makeHandle<Label>(value); }
    const char* getAttributeName() const override { return "test.Label"; }
    int value;
};

TEST(ScribbleTest, ConstructorsShareTheNullScribbleOnlyWithoutInkAndTime) {
    const Stroke ink = strokeOf(7, {{1, 1}});
    const Stroke empty;
    const InkArray<Point> noPoints;
    // NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): a table of test cases
    const struct {
        const char* name;
        Scribble scribble;
        bool isNull;
        std::int64_t timestamp;
        std::int32_t strokeCount;
    } cases[] = {
        {"default", Scribble(), false, 0, 1},
        {"time 0", Scribble(std::int64_t{0}), true, 0, 1},
        {"time 5", Scribble(std::int64_t{5}), false, 5, 1},
        {"stroke", Scribble(ink), false, 7, 1},
        {"empty stroke", Scribble(empty), true, 0, 1},
        {"null stroke", Scribble(Stroke::nullStroke()), true, 0, 1},
        {"time 0, stroke", Scribble(0, ink), false, 0, 1},
        {"time 3, empty stroke", Scribble(3, empty), false, 3, 1},
        {"time 0, empty stroke", Scribble(0, empty), true, 0, 1},
        {"time 0, no points", Scribble(0, noPoints), true, 0, 1},
        {"time 5, no points", Scribble(5, noPoints), false, 5, 1},
        {"times 0 0, no points", Scribble(0, 0, noPoints), true, 0, 1},
        {"times 0 4, no points", Scribble(0, 4, noPoints), false, 0, 1},
        {"times 6 0, no points", Scribble(6, 0, noPoints), false, 6, 1},
        {"time 0, points", Scribble(0, pointsOf({{1, 2}})), false, 0, 1},
        {"time 0, no strokes", Scribble(0, InkArray<Stroke>()), false, 0, 0},
        {"time 0, one empty stroke", Scribble(0, strokesOf({empty})), false, 0, 1},
        {"time 2, two strokes", Scribble(2, strokesOf({ink, empty})), false, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.scribble == Scribble::nullScribble(), c.isNull);
        EXPECT_EQ(c.scribble.getTimestamp(), c.timestamp);
        EXPECT_EQ(c.scribble.strokeCount(), c.strokeCount);
    }
    EXPECT_NE(Scribble(), Scribble());
}

TEST(ScribbleTest, SimpleScribblesKeepStrokeAndStrokeTime) {
    const Stroke ink = strokeOf(7, {{1, 1}, {2, 3}});
    const Scribble fromStroke(9, ink);
    EXPECT_EQ(fromStroke.getTimestamp(), 9);
    EXPECT_EQ(fromStroke.strokeAt(0), ink);  // kept, not rebuilt

    const Scribble fromPoints(5, pointsOf({{1, 2}}));
    EXPECT_EQ(fromPoints.strokeAt(0).getTimestamp(), 5);
    EXPECT_EQ(fromPoints.strokeAt(0), fromPoints.strokeAt(0));  // built once
    EXPECT_EQ(fromPoints.strokes().at(0), fromPoints.strokeAt(0));

    const Scribble twoTimes(5, 8, pointsOf({{1, 2}, {3, 4}}));
    EXPECT_EQ(twoTimes.strokeAt(0).getTimestamp(), 8);
    EXPECT_EQ(twoTimes.strokeAt(0).pointAt(1), Point(3, 4));

    // The value's own shift stamps the result's stroke with the scribble's time.
    EXPECT_EQ(twoTimes.shift(Point(0, 0)).strokeAt(0).getTimestamp(), 5);
    EXPECT_EQ(Scribble(0, ink).strokeAt(0).getTimestamp(), 7);
}

TEST(ScribbleTest, VisitScribbleCalls) {
    const Scribble simple(1, pointsOf({{1, 2}, {3, 4}}));
    EXPECT_EQ(visitLog(simple), "start 2;1,2;3,4;end;");
    EXPECT_EQ(visitLog(Scribble()), "start 0;end;");
    const Scribble complex(1, strokesOf({strokeOf(1, {{1, 1}}), strokeOf(1, {{2, 2}, {3, 3}})}));
    EXPECT_EQ(visitLog(complex), "start 1;1,1;end;start 2;2,2;3,3;end;");
    EXPECT_EQ(visitLog(Scribble(1, InkArray<Stroke>())), "");
}

TEST(ScribbleTest, StrokeAtErrors) {
    const Scribble simple(1, pointsOf({{1, 2}}));
    EXPECT_EQ(messageOf<Exception>([&] { simple.strokeAt(1); }),
              "Attempt to access invalid index in SimpleScribble::strokeAt()");
    EXPECT_EQ(messageOf<Exception>([&] { simple.strokeAt(-1); }),
              "Attempt to access invalid index in SimpleScribble::strokeAt()");
    const Scribble complex(1, strokesOf({strokeOf(1, {{1, 1}}), strokeOf(1, {{2, 2}})}));
    EXPECT_EQ(messageOf<Exception>([&] { complex.strokeAt(2); }),
              "Attempt to access InkArray<> element at index > size()!");
    EXPECT_EQ(messageOf<Exception>([&] { complex.strokeAt(-1); }),
              "Attempt to access InkArray<> element at negative index!");

    auto e = complex.getEnumeration();
    EXPECT_EQ(e.getItem().pointAt(0), Point(1, 1));
    e.advance();
    e.advance();
    e.advance();
    EXPECT_FALSE(e.hasMore());
    e.restart();
    EXPECT_TRUE(e.hasMore());
}

TEST(ScribbleTest, BoundsAreComputedOnceFromTheInk) {
    const Scribble simple(1, pointsOf({{3, 1}, {-1, 4}}));
    const BoundingBox b = simple.bound();
    EXPECT_EQ(b.lx(), -1);
    EXPECT_EQ(b.uy(), 4);
    EXPECT_TRUE(!Scribble().bound());

    const Scribble complex(
        1, strokesOf({strokeOf(1, {{0, 0}}), Stroke(), strokeOf(1, {{2, -1}, {1, 5}})}));
    const BoundingBox u = complex.bound();
    EXPECT_EQ(u.lx(), 0);
    EXPECT_EQ(u.ly(), -1);
    EXPECT_EQ(u.ux(), 2);
    EXPECT_EQ(u.uy(), 5);
    EXPECT_TRUE(!Scribble(1, InkArray<Stroke>()).bound());

    // A stroke's cached bound travels into the scribble built from it.
    const Stroke stroke = strokeOf(1, {{1, 1}, {2, 2}});
    stroke.bound();
    EXPECT_FALSE(!Scribble(1, stroke).bound());
}

TEST(ScribbleTest, ShiftMovesByMinusThePoint) {
    const Scribble simple(4, pointsOf({{3, 3}}));
    const Scribble shifted = simple.shift(Point(1, 2));
    EXPECT_NE(shifted, simple);
    EXPECT_EQ(shifted.getTimestamp(), 4);
    EXPECT_EQ(shifted.strokeAt(0).pointAt(0), Point(2, 1));
    EXPECT_EQ(simple.strokeAt(0).pointAt(0), Point(3, 3));

    const Scribble complex(4, strokesOf({strokeOf(1, {{3, 3}}), strokeOf(1, {{5, 5}})}));
    const Scribble moved = complex.shift(Point(1, 2));
    EXPECT_EQ(moved.strokeCount(), 2);
    EXPECT_EQ(moved.strokeAt(1).pointAt(0), Point(4, 3));
}

TEST(ScribbleTest, SimpleValueRotatesAboutTheCentre) {
    SimpleScribbleValue value(3, 9, pointsOf({{2, 1}}));
    const Handle<ScribbleValue> turned = value.rotate(std::numbers::pi_v<float> / 2, Point(1, 1));
    const Point p = turned->strokeAt(0).pointAt(0);
    EXPECT_NEAR(p.x(), 1, 1e-6);
    EXPECT_NEAR(p.y(), 2, 1e-6);
    EXPECT_EQ(turned->timestamp, 3);
    EXPECT_EQ(Handle<SimpleScribbleValue>(turned)->getStrokeTimestamp(), 3);
    EXPECT_EQ(messageOf<Exception>([] { SimpleScribbleValue(1, 1, nullptr, nullptr, -1); }),
              "Attempt to construct negative-length SimpleScribble!");
}

TEST(ScribbleTest, ClonesOfSimpleAndComplexScribbles) {
    const Scribble simple(1, pointsOf({{1, 2}}));
    simple.bound();
    const Scribble clone = simple.clone();
    EXPECT_NE(clone, simple);
    EXPECT_NE(clone.strokeAt(0), simple.strokeAt(0));
    EXPECT_EQ(clone.strokeAt(0).pointAt(0), Point(1, 2));

    // The simple clone shares the listener set both ways.
    auto listener = makeHandle<CountingListener>();
    Scribble(clone).addListener(listener);
    simple.notifyAttributeChanged();
    clone.notifyAttributeChanged();
    EXPECT_EQ(listener->calls, 2);
    EXPECT_EQ(listener->last, clone);

    const Scribble complex(1, strokesOf({strokeOf(1, {{1, 1}}), strokeOf(1, {{2, 2}})}));
    EXPECT_EQ(complex.clone(), complex);

    for (const Scribble& source : {simple, complex}) {
        const Scribble deep = source.deepclone();
        EXPECT_NE(deep, source);
        EXPECT_EQ(deep.strokeCount(), source.strokeCount());
        EXPECT_NE(deep.strokeAt(0), source.strokeAt(0));
        EXPECT_EQ(deep.strokeAt(0).pointAt(0), source.strokeAt(0).pointAt(0));
        EXPECT_EQ(deep.getTimestamp(), 1);
    }
    const int before = listener->calls;
    simple.deepclone().notifyAttributeChanged();
    EXPECT_EQ(listener->calls, before);
    // The listener holds the clone it last heard from, and the clone holds
    // the listener: leaving is what breaks that cycle.
    Scribble(clone).removeListener(listener);
}

TEST(ScribbleTest, AttributesAreCopiedOutAndReplacedWithNotice) {
    Scribble scribble(1, pointsOf({{1, 2}}));
    auto listener = makeHandle<CountingListener>();
    scribble.addListener(listener);

    AttributeSet given;
    given.addAttribute(makeHandle<Label>(1));
    scribble.setAttributes(given);
    EXPECT_EQ(listener->calls, 1);
    given.addAttribute(makeHandle<Label>(2));  // replaces in the caller's set only
    AttributeSet got = scribble.getAttributes();
    ASSERT_EQ(got.attributeCount(), 1);
    EXPECT_EQ(Handle<Label>(got.getAttributeOfClass("test.Label"))->value, 1);
    got.removeAttributeOfClass("test.Label");
    EXPECT_EQ(scribble.getAttributes().attributeCount(), 1);

    // The simple clone shares the attribute list; the deep clone copies it.
    const Scribble deep = scribble.deepclone();
    EXPECT_NE(deep.getAttributes().getAttributeOfClass("test.Label"),
              scribble.getAttributes().getAttributeOfClass("test.Label"));
    EXPECT_EQ(scribble.clone().getAttributes().getAttributeOfClass("test.Label"),
              scribble.getAttributes().getAttributeOfClass("test.Label"));

    scribble.removeListener(listener);
    scribble.setAttributes(AttributeSet());
    EXPECT_EQ(listener->calls, 1);
    EXPECT_TRUE(scribble.getAttributes().isEmpty());
}

TEST(ScribbleTest, TheNullScribbleIsProcessWide) {
    Scribble null(std::int64_t{0});
    null.setTimestamp(44);
    EXPECT_EQ(Scribble::nullScribble().getTimestamp(), 44);
    EXPECT_EQ(Scribble(0, InkArray<Point>()).getTimestamp(), 44);
    null.setTimestamp(0);
}

TEST(ScribbleTest, SharingCountsReachStrokesOnlyBetweenZeroAndOne) {
    const Stroke s1 = strokeOf(1, {{1, 1}});
    const Stroke s2 = strokeOf(1, {{2, 2}});
    const Scribble a(1, strokesOf({s1, s2}));
    const Scribble simple(1, pointsOf({{3, 3}}));
    a.increaseSharingCount();
    a.increaseSharingCount();
    EXPECT_EQ(a.getSharingCount(), 2);
    EXPECT_EQ(s1.getSharingCount(), 1);
    a.decreaseSharingCount();
    EXPECT_EQ(s2.getSharingCount(), 1);
    a.decreaseSharingCount();
    EXPECT_EQ(s2.getSharingCount(), 0);

    simple.increaseSharingCount();
    EXPECT_EQ(simple.strokeAt(0).getSharingCount(), 1);
    simple.decreaseSharingCount();
    EXPECT_EQ(simple.strokeAt(0).getSharingCount(), 0);
}

struct SharedInk : ::testing::Test {
    Stroke s1 = strokeOf(1, {{1, 1}});
    Stroke s2 = strokeOf(1, {{2, 2}});
    Stroke s3 = strokeOf(1, {{3, 3}});
    Scribble a{1, strokesOf({s1, s2})};
    Scribble b{2, strokesOf({s2, s3})};

    void expectCounts(int scribbles, int s1Count, int s2Count, int s3Count) {
        EXPECT_EQ(a.getSharingCount(), scribbles);
        EXPECT_EQ(b.getSharingCount(), scribbles);
        EXPECT_EQ(s1.getSharingCount(), s1Count);
        EXPECT_EQ(s2.getSharingCount(), s2Count);
        EXPECT_EQ(s3.getSharingCount(), s3Count);
    }
    // Both scribbles held by one page.
    void putOnPage() {
        a.increaseSharingCount();
        b.increaseSharingCount();
    }
};

TEST_F(SharedInk, UnionTakesASharedStrokeOnceAndRestoresCounts) {
    for (bool onPage : {false, true}) {
        SCOPED_TRACE(onPage ? "on a page" : "on no page");
        if (onPage) {
            putOnPage();
        }
        const Scribble u = unionOf(9, scribblesOf({a, b}));
        EXPECT_EQ(u.getTimestamp(), 9);
        ASSERT_EQ(u.strokeCount(), 3);
        EXPECT_EQ(u.strokeAt(0), s1);
        EXPECT_EQ(u.strokeAt(1), s2);
        EXPECT_EQ(u.strokeAt(2), s3);
        if (onPage) {
            expectCounts(1, 1, 2, 1);
        } else {
            expectCounts(0, 0, 0, 0);
        }
    }
}

TEST_F(SharedInk, UnionOfOneOrNoScribbles) {
    const Scribble one = unionOf(5, scribblesOf({a}));
    EXPECT_EQ(one.strokeCount(), 2);
    EXPECT_EQ(one.strokeAt(1), s2);
    const Scribble simple(1, pointsOf({{4, 4}}));
    const Scribble fromSimple = unionOf(5, scribblesOf({simple}));
    EXPECT_EQ(fromSimple.strokeAt(0), simple.strokeAt(0));
    EXPECT_EQ(unionOf(5, InkArray<Scribble>()).strokeCount(), 0);
    // The same scribble twice counts once, so its strokes stay unshared.
    EXPECT_EQ(unionOf(5, scribblesOf({a, a})).strokeCount(), 4);
    expectCounts(0, 0, 0, 0);
}

TEST_F(SharedInk, StaticRotateKeepsSharedStrokesShared) {
    const float quarter = std::numbers::pi_v<float> / 2;
    const InkArray<Scribble> loose = Scribble::rotate(scribblesOf({a, b}), quarter, Point(0, 0));
    ASSERT_EQ(loose.size(), 2);
    EXPECT_NE(loose.at(0).strokeAt(1), loose.at(1).strokeAt(0));
    EXPECT_EQ(loose.at(0).getTimestamp(), 1);
    EXPECT_EQ(loose.at(1).getTimestamp(), 2);
    EXPECT_NEAR(loose.at(0).strokeAt(0).pointAt(0).x(), -1, 1e-6);

    putOnPage();
    const InkArray<Scribble> held = Scribble::rotate(scribblesOf({a, b}), quarter, Point(0, 0));
    EXPECT_EQ(held.at(0).strokeAt(1), held.at(1).strokeAt(0));
    EXPECT_NE(held.at(0).strokeAt(1), s2);
    EXPECT_NE(held.at(0).strokeAt(0), held.at(1).strokeAt(1));
    EXPECT_TRUE(held.at(0).getAttributes().isEmpty());
    expectCounts(1, 1, 2, 1);

    const InkArray<Scribble> shifted = Scribble::shift(scribblesOf({a, b}), Point(1, 1));
    EXPECT_EQ(shifted.at(0).strokeAt(1), shifted.at(1).strokeAt(0));
    EXPECT_EQ(shifted.at(1).strokeAt(1).pointAt(0), Point(2, 2));
}

TEST(ScribbleTest, StatusNamesTheSharedValue) {
    const Scribble s;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
    const Scribble copy = s;
    std::ostringstream os;
    s.status("S", os);
    EXPECT_EQ(os.str().rfind("S  &data: 0x", 0), 0u) << os.str();
    EXPECT_NE(os.str().find(", Refs: 2\n"), std::string::npos) << os.str();
}

}  // namespace
}  // namespace Lumora
