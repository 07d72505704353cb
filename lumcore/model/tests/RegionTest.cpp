#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/model/BoundingBoxRegion.h"
#include "lumcore/model/PageValue.h"
#include "lumcore/model/Region.h"
#include "lumcore/model/tests/PageFixtures.h"

namespace Lumora {
namespace {

using test::arrayOf;
using test::Lines;
using test::scribbleOf;

std::int32_t listenerCount(const Page& page) {
    std::int32_t n = 0;
    for (auto e = page.getPageValue()->getListenerEnumeration(); e.hasMore(); e.advance()) {
        ++n;
    }
    return n;
}

// A region that records what its page tells it and holds no scribbles.
class LogRegion : public Region {
public:
    explicit LogRegion(const Page& page) : Region(page) {}
    // Each region keeps its own record.
    LogRegion(const LogRegion& other) : Region(other), held_(other.held_) {}
    LogRegion& operator=(const LogRegion& other) {
        if (this != &other) {
            Region::operator=(other);
            held_ = other.held_;
        }
        return *this;
    }

    Scribble scribbleAt(std::int32_t index) const override { return held_.at(index); }
    std::int32_t scribbleCount() const override { return held_.size(); }
    const InkArray<Scribble>& scribbles() const override { return held_; }

    void hold(const Scribble& s) { held_.add(s); }

    std::shared_ptr<Lines> lines = std::make_shared<Lines>();

protected:
    void updateAttributeChanged() override { lines->push_back("attributes"); }
    void updateScribbleAdded(const Scribble&) override { lines->push_back("added"); }
    void updateScribbleDeleted(const Scribble&, std::int32_t index) override {
        lines->push_back("deleted " + std::to_string(index));
    }

private:
    InkArray<Scribble> held_;
};

TEST(RegionTest, FollowsItsOwnPageOnly) {
    Page page;
    Page other;
    LogRegion region(page);
    EXPECT_TRUE(region.pageOnWhich() == page);
    EXPECT_EQ(listenerCount(page), 1);

    // The region's listener, also registered with another page, ignores it.
    other.addListener(
        Handle<PageListener>(page.getPageValue()->getListenerEnumeration().getItem()));
    other.addScribble(scribbleOf({{1, 1}}));
    page.addScribble(scribbleOf({{1, 1}}));
    page.setPageSize(PageSize::_kwSize);  // ignored by default
    page.setAttributes(AttributeSet());
    page.deleteScribbleAt(0);
    EXPECT_EQ(*region.lines, (Lines{"added", "attributes", "deleted 0"}));

    EXPECT_TRUE(region.isWithinRegion(scribbleOf({{100, 100}})));
    std::ostringstream os;
    region.status("x", os);
    region.statusOfScribbles("x", os);
    EXPECT_TRUE(os.str().empty());

    region.release();
    page.addScribble(scribbleOf({{1, 1}}));
    EXPECT_EQ(region.lines->size(), 3u);
    region.attach();
    page.addScribble(scribbleOf({{1, 1}}));
    EXPECT_EQ(region.lines->size(), 4u);
}

TEST(RegionTest, CopiesAssignmentAndDestructionLeaveNoStrayListener) {
    Page a;
    Page b;
    std::shared_ptr<Lines> sourceLines;
    auto copy = std::make_unique<LogRegion>(a);
    {
        LogRegion source(a);
        sourceLines = source.lines;
        *copy = LogRegion(source);  // a copy, then an assignment
        EXPECT_EQ(listenerCount(a), 2);
    }
    EXPECT_EQ(listenerCount(a), 1);
    a.addScribble(scribbleOf({{1, 1}}));
    EXPECT_EQ(copy->lines->size(), 1u);
    EXPECT_EQ(sourceLines->size(), 0u);

    LogRegion onB(b);
    *copy = onB;
    EXPECT_EQ(listenerCount(a), 0);
    EXPECT_EQ(listenerCount(b), 2);
    a.addScribble(scribbleOf({{1, 1}}));
    b.addScribble(scribbleOf({{1, 1}}));
    EXPECT_EQ(copy->lines->size(), 2u);
    *copy = *copy;
    EXPECT_EQ(listenerCount(b), 2);
    copy.reset();
    EXPECT_EQ(listenerCount(a), 0);
    EXPECT_EQ(listenerCount(b), 1);
}

TEST(RegionTest, TransfersAndVisitsItsScribbles) {
    Page page;
    LogRegion region(page);
    Page target;
    region.transferScribblesTo(target);
    EXPECT_EQ(target.scribbleCount(), 0);
    for (int i = 0; i < 3; ++i) {
        region.hold(scribbleOf({{1, 1}}));
    }
    LogRegion watcher(target);
    region.transferScribblesTo(target);
    EXPECT_EQ(watcher.lines->size(), 3u);
    EXPECT_EQ(target.scribbleAt(2), region.scribbleAt(2));
}

// The region covers x from 0 to 10; a neighbour covers 10 to 20.
class BoxRegionTest : public ::testing::Test {
protected:
    Page page;
    const BoundingBox box{0, 0, 10, 10};
    const BoundingBox neighbour{10, 0, 20, 10};
};

TEST_F(BoxRegionTest, GathersTouchingScribblesAndFollowsThePage) {
    const Scribble inside = scribbleOf({{1, 1}, {2, 2}});
    const Scribble touching = scribbleOf({{10, 5}, {15, 5}});
    const Scribble outside = scribbleOf({{11, 1}, {12, 2}});
    page.addScribble(inside);
    page.addScribble(touching);
    page.addScribble(outside);
    BoundingBoxRegion region(page, box);
    ASSERT_EQ(region.scribbleCount(), 2);
    EXPECT_EQ(region.scribbleAt(1), touching);
    EXPECT_TRUE(region.contains(inside));
    EXPECT_FALSE(region.contains(touching));

    const Scribble added = scribbleOf({{3, 3}});
    page.addScribble(added);
    page.addScribble(scribbleOf({{30, 30}}));
    ASSERT_EQ(region.scribbleCount(), 3);
    EXPECT_EQ(region.scribbleAt(2), added);
    page.remove(inside);
    page.remove(outside);
    ASSERT_EQ(region.scribbleCount(), 2);
    EXPECT_EQ(region.scribbleAt(0), touching);
    EXPECT_THROW(region.scribbleAt(2), Exception);

    const BoundingBoxRegion copy = region.clone();
    EXPECT_EQ(copy.scribbleCount(), 2);
    page.remove(touching);
    EXPECT_EQ(copy.scribbleCount(), 1);
    EXPECT_EQ(region.scribbleCount(), 1);
}

TEST_F(BoxRegionTest, StraddlingScribblesGoWhereMostOfTheirPointsAre) {
    const Scribble halfAndHalf = scribbleOf({{9, 1}, {9, 2}, {11, 1}, {11, 2}});
    const Scribble mostlyThere = scribbleOf({{9, 3}, {11, 3}, {12, 3}});
    page.addScribble(halfAndHalf);
    page.addScribble(mostlyThere);
    BoundingBoxRegion region(page, box);

    region.computeScribbles(InkArray<BoundingBox>());
    EXPECT_EQ(region.scribbleCount(), 2);

    region.computeScribbles(arrayOf({neighbour}));
    ASSERT_EQ(region.scribbleCount(), 1);  // a tie stays
    EXPECT_EQ(region.scribbleAt(0), halfAndHalf);

    // A box the scribbles do not touch decides nothing.
    region.computeScribbles(arrayOf({BoundingBox(50, 50, 60, 60)}));
    EXPECT_EQ(region.scribbleCount(), 2);

    EXPECT_TRUE(region.isMoreWithin(halfAndHalf, neighbour));
    EXPECT_FALSE(region.isMoreWithin(mostlyThere, neighbour));
}

TEST_F(BoxRegionTest, AssignmentMovesToTheOtherPage) {
    Page other;
    other.addScribble(scribbleOf({{1, 1}}));
    BoundingBoxRegion region(page, box);
    BoundingBoxRegion there(other, neighbour);
    EXPECT_EQ(there.scribbleCount(), 0);
    there = BoundingBoxRegion(other, box);
    EXPECT_EQ(there.scribbleCount(), 1);
    region = there;
    EXPECT_EQ(region.scribbleCount(), 1);
    EXPECT_EQ(listenerCount(page), 0);
    EXPECT_EQ(listenerCount(other), 2);
    other.deleteScribbleAt(0);
    EXPECT_EQ(region.scribbleCount(), 0);
}

TEST_F(BoxRegionTest, StatusListsTheScribbles) {
    page.addScribble(scribbleOf({{1, 1}}));
    const BoundingBoxRegion region(page, box);
    std::ostringstream os;
    region.statusOfScribbles("R ", os);
    EXPECT_EQ(std::regex_replace(os.str(), std::regex("0x[0-9a-f]+"), "@"),
              "R InkArray<>'s size == 1\n"
              "\t\t& (Pointer # 0) == @\n"
              "\t\tContents of Pointer:   &data: @, Refs: 3\n");
}

}  // namespace
}  // namespace Lumora
