#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/MarshDemarshUtil.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/tests/PageFixtures.h"

namespace Lumora {

using test::messageOf;

namespace {

void expectBox(const BoundingBox& b, float lx, float ly, float ux, float uy) {
    ASSERT_FALSE(!b);
    EXPECT_EQ(b.lx(), lx);
    EXPECT_EQ(b.ly(), ly);
    EXPECT_EQ(b.ux(), ux);
    EXPECT_EQ(b.uy(), uy);
}

TEST(BoundingBoxTest, ConstructionChecksYBeforeX) {
    const struct {
        float lx, ly, ux, uy;
        const char* message;
    } cases[] = {
        {1, 2, 1, 2, "(nothing thrown)"},
        {0, 0, 3, 4, "(nothing thrown)"},
        {2, 0, 1, 5, "BoundingBox in invalid state (x-values)"},
        {2, 5, 1, 0, "BoundingBox in invalid state (y-values)"},
        {0, 5, 1, 0, "BoundingBox in invalid state (y-values)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { BoundingBox(c.lx, c.ly, c.ux, c.uy); }), c.message);
        EXPECT_EQ(messageOf([&] { BoundingBox(Point(c.lx, c.ly), Point(c.ux, c.uy)); }), c.message);
    }
    const BoundingBox b(Point(1, 2), Point(4, 6));
    expectBox(b, 1, 2, 4, 6);
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(b.height(), 4);
    EXPECT_EQ(b.ul(), Point(1, 2));
    EXPECT_EQ(b.lr(), Point(4, 6));
}

TEST(BoundingBoxTest, UnsetBoxRules) {
    const BoundingBox unset;
    const BoundingBox set(0, 0, 2, 2);
    EXPECT_TRUE(!unset);
    EXPECT_EQ(unset.lx() + unset.ly() + unset.ux() + unset.uy(), 0);
    EXPECT_EQ(unset.width(), 0);
    EXPECT_EQ(unset.height(), 0);

    EXPECT_TRUE(unset.isWithin(set));
    EXPECT_TRUE(unset.isWithin(unset));
    EXPECT_FALSE(set.isWithin(unset));

    EXPECT_FALSE(intersect(unset, set));
    EXPECT_FALSE(intersect(set, unset));
    EXPECT_FALSE(intersect(unset, unset));
    EXPECT_TRUE(!intersectionOf(unset, set));
    EXPECT_TRUE(!intersectionOf(set, unset));

    EXPECT_TRUE(!unionOf(unset, unset));
    const BoundingBox u = unionOf(unset, set);
    expectBox(u, 0, 0, 2, 2);
    EXPECT_NE(u, set);  // a copy, not the box itself
    expectBox(unionOf(set, unset), 0, 0, 2, 2);
}

TEST(BoundingBoxTest, CopiesAreDeepAndEqualityIsIdentity) {
    const BoundingBox a(1, 1, 3, 3);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
    const BoundingBox copy = a;
    EXPECT_EQ(a, a);
    EXPECT_NE(a, copy);
    EXPECT_NE(a, BoundingBox(1, 1, 3, 3));
    EXPECT_EQ(BoundingBox(), BoundingBox());
    expectBox(copy, 1, 1, 3, 3);

    BoundingBox target(0, 0, 1, 1);
    target = a;
    EXPECT_NE(target, a);
    expectBox(target, 1, 1, 3, 3);
    target = BoundingBox();
    EXPECT_TRUE(!target);
    const BoundingBox& self = target;
    target = self;
    EXPECT_TRUE(!target);
}

TEST(BoundingBoxTest, IntersectionUnionAndWithin) {
    const BoundingBox a(0, 0, 1, 1);
    const BoundingBox b(1, 1, 2, 2);
    EXPECT_TRUE(intersect(a, b));
    expectBox(intersectionOf(a, b), 1, 1, 1, 1);
    EXPECT_FALSE(intersect(a, BoundingBox(1.5f, 0, 2, 1)));
    EXPECT_TRUE(!intersectionOf(a, BoundingBox(0, 1.5f, 1, 2)));
    expectBox(intersectionOf(BoundingBox(0, 0, 4, 4), BoundingBox(1, -1, 5, 2)), 1, 0, 4, 2);
    expectBox(unionOf(a, BoundingBox(-1, 0.5f, 0.5f, 3)), -1, 0, 1, 3);

    EXPECT_TRUE(a.isWithin(BoundingBox(0, 0, 1, 1)));
    EXPECT_TRUE(a.isWithin(BoundingBox(-1, -1, 2, 2)));
    EXPECT_FALSE(a.isWithin(b));
    EXPECT_FALSE(BoundingBox(-2, -2, 2, 2).isWithin(a));
}

TEST(BoundingBoxTest, ShiftAndIncludesPoint) {
    expectBox(BoundingBox(1, 1, 3, 3).shift(Point(1, 1)), 0, 0, 2, 2);
    expectBox(BoundingBox(1, 1, 3, 3).shift(Point(-1, 2)), 2, -1, 4, 1);
    EXPECT_TRUE(!BoundingBox().shift(Point(1, 1)));

    const BoundingBox box(0, 0, 2, 1);
    for (const Point& p : {Point(0, 0.5f), Point(2, 0.5f), Point(1, 0), Point(1, 1), Point(0, 0),
                           Point(2, 1), Point(1, 0.5f)}) {
        EXPECT_TRUE(box.includesPoint(p)) << p;
    }
    for (const Point& p :
         {Point(-0.01f, 0.5f), Point(2.01f, 0.5f), Point(1, -0.01f), Point(1, 1.01f)}) {
        EXPECT_FALSE(box.includesPoint(p)) << p;
    }
}

TEST(BoundingBoxTest, StoredFormRoundTrips) {
    const Bytes stored = MarshDemarshUtil::marshallBoundingBox(BoundingBox(1, 2, 3, 4.5f));
    ASSERT_EQ(stored.length(), 16u);
    // lx first, as a big-endian float.
    EXPECT_EQ(static_cast<unsigned char>(stored.data()[0]), 0x3F);
    EXPECT_EQ(static_cast<unsigned char>(stored.data()[1]), 0x80);
    const Bytes both(stored, MarshDemarshUtil::marshallPoint(Point(-1, 0.5f)));
    std::uint32_t offset = 0;
    expectBox(MarshDemarshUtil::demarshallBoundingBox(both, offset), 1, 2, 3, 4.5f);
    EXPECT_EQ(MarshDemarshUtil::demarshallPoint(both, offset), Point(-1, 0.5f));
    EXPECT_EQ(offset, 24u);

    // Corners from a damaged payload give the box's own error, not a box.
    const Bytes good = MarshDemarshUtil::marshallBoundingBox(BoundingBox(0, 0, 5, 5));
    const Bytes swapped(Bytes(good.data() + 8, 8), Bytes(good.data(), 8));
    offset = 0;
    EXPECT_EQ(messageOf([&] { MarshDemarshUtil::demarshallBoundingBox(swapped, offset); }),
              "BoundingBox in invalid state (y-values)");
}

}  // namespace
}  // namespace Lumora
