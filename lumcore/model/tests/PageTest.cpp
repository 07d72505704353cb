#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/model/PageValue.h"
#include "lumcore/model/ScribbleSet.h"
#include "lumcore/model/tests/PageFixtures.h"

namespace Lumora {

using test::messageOf;

namespace {

using test::arrayOf;
using test::Lines;
using test::PageLog;
using test::scribbleOf;
using test::TestAttribute;

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

Bytes bytesOf(char fill, std::uint32_t n) {
    Bytes bytes(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        bytes[i] = fill;
    }
    return bytes;
}

// A page of n one-stroke scribbles, scribble i at (i, i).
Page pageOf(int n) {
    Page page;
    for (int i = 0; i < n; ++i) {
        const auto f = static_cast<float>(i);
        page.addScribble(scribbleOf({{f, f}, {f + 0.5f, f}}));
    }
    return page;
}

constexpr const char* kPastEnd = "Attempt to access InkArray<> element at index > size()!";
constexpr const char* kNegative = "Attempt to access InkArray<> element at negative index!";

TEST(PageTest, NewPagesGetDatesAndIDs) {
    const std::int64_t before = now();
    const Bytes origin = bytesOf('o', 16);
    const Bytes id = bytesOf('p', 16);
    const struct {
        const char* name;
        std::int64_t creation;
        Bytes origin;
        Bytes page;
        bool keepsOrigin;
        bool keepsPage;
    } cases[] = {
        {"fresh", 0, Bytes(), Bytes(), false, false},
        {"negative time", -5, Bytes(), Bytes(), false, false},
        {"given time", 1000, Bytes(), Bytes(), false, false},
        {"both IDs", 1000, origin, id, true, true},
        {"short page ID", 1000, origin, bytesOf('p', 3), true, false},
        {"short origin ID", 1000, bytesOf('o', 15), id, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Page page(
            makeHandle<SimplePageValue>(PageSize::_kwSize, c.creation, c.origin, c.page));
        EXPECT_EQ(page.getPageID().length(), 16u);
        EXPECT_EQ(page.getOriginID().length(), 16u);
        EXPECT_EQ(page.getOriginID() == origin, c.keepsOrigin);
        EXPECT_EQ(page.getPageID() == id, c.keepsPage);
        if (!c.keepsOrigin) {
            EXPECT_EQ(page.getPageID(), page.getOriginID());
        }
        if (c.keepsOrigin && !c.keepsPage) {
            EXPECT_FALSE(page.getPageID() == page.getOriginID());
        }
        EXPECT_EQ(page.getCreateDate(), page.getModifyDate());
        if (c.creation > 0) {
            EXPECT_EQ(page.getCreateDate(), c.creation);
        } else {
            EXPECT_GE(page.getCreateDate(), before);
            EXPECT_LE(page.getCreateDate(), now());
        }
        EXPECT_EQ(page.getPageSize(), PageSize::_kwSize);
    }
    EXPECT_FALSE(Page().getPageID() == Page().getPageID());
    EXPECT_EQ(Page().getPageSize(), PageSize::_letterSize);
}

TEST(PageTest, ReturnedIDsAreCopies) {
    const Page page;
    Bytes id = page.getPageID();
    id[0] = static_cast<char>(id[0] + 1);
    EXPECT_FALSE(page.getPageID() == id);
}

TEST(PageTest, ChangesStampTheModifyDateButSetModifyDateDoesNot) {
    Page page(PageSize::_letterSize, 1000);
    page.setModifyDate(5);
    EXPECT_EQ(page.getModifyDate(), 5);
    const std::int64_t before = now();
    const std::function<void(Page&)> changes[] = {
        [](Page& p) {
            p.addScribble(scribbleOf({{1, 1}}));
        },
        [](Page& p) {
            p.insertScribbleAt(scribbleOf({{1, 1}}), 0);
        },
        [](Page& p) { p.deleteScribbleAt(0); },
        [](Page& p) { p.setPageSize(PageSize::_kwSize); },
        [](Page& p) { p.setAttributes(AttributeSet()); },
        [](Page& p) { p.notifyScribbleAttributeChanged(p.scribbleAt(0)); },
    };
    for (const auto& change : changes) {
        page.setModifyDate(5);
        change(page);
        EXPECT_GE(page.getModifyDate(), before);
    }
    EXPECT_EQ(page.getCreateDate(), 1000);
}

TEST(PageTest, ScribbleSharingCountsFollowThePagesHoldingThem) {
    const Scribble s = scribbleOf({{1, 1}, {2, 2}});
    {
        const Page page(arrayOf({s}), PageSize::_letterSize, 0);
        EXPECT_EQ(s.getSharingCount(), 1);
        EXPECT_EQ(s.strokeAt(0).getSharingCount(), 1);
        const Page copy = page.clone();
        EXPECT_EQ(s.getSharingCount(), 2);
    }
    EXPECT_EQ(s.getSharingCount(), 0);
    EXPECT_EQ(s.strokeAt(0).getSharingCount(), 0);

    Page page;
    page.addScribble(s);
    page.deleteScribbleAt(0);
    EXPECT_EQ(s.getSharingCount(), 0);
}

TEST(PageTest, CloneSharesScribblesDeepcloneCopiesThem) {
    Page page = pageOf(2);
    AttributeSet attributes;
    attributes.addAttribute(makeHandle<TestAttribute>(7));
    page.setAttributes(attributes);

    const Page clone = page.clone();
    EXPECT_FALSE(clone == page);
    EXPECT_EQ(clone.getPageID(), page.getPageID());
    EXPECT_EQ(clone.getOriginID(), page.getOriginID());
    EXPECT_EQ(clone.getCreateDate(), page.getCreateDate());
    ASSERT_EQ(clone.scribbleCount(), 2);
    EXPECT_EQ(clone.scribbleAt(1), page.scribbleAt(1));
    EXPECT_EQ(page.scribbleAt(0).getSharingCount(), 2);

    const Page deep = page.deepclone();
    EXPECT_EQ(deep.getOriginID(), page.getOriginID());
    EXPECT_FALSE(deep.getPageID() == page.getPageID());
    ASSERT_EQ(deep.scribbleCount(), 2);
    EXPECT_NE(deep.scribbleAt(0), page.scribbleAt(0));
    EXPECT_EQ(deep.scribbleAt(0).bound().lx(), 0.0f);
    EXPECT_EQ(page.scribbleAt(0).getSharingCount(), 2);

    const auto first = [](const Page& p) { return p.getAttributes().getEnumeration().getItem(); };
    EXPECT_NE(first(deep).get(), first(page).get());
    EXPECT_EQ(Handle<TestAttribute>(first(deep))->value, 7);
}

TEST(PageTest, ListenersAreToldAfterEachChange) {
    Page page = pageOf(3);
    auto log = makeHandle<PageLog>();
    page.addListener(log);
    const Scribble extra = scribbleOf({{9, 9}});

    page.insertScribbleAt(extra, 3);  // the count appends
    EXPECT_EQ(page.scribbleAt(3), extra);
    page.deleteScribbleAt(1);
    EXPECT_EQ(log->countInside, 3);  // already lower inside the notice
    page.deleteScribbleAt(-1);
    page.deleteScribbleAt(page.scribbleCount());
    page.remove(scribbleOf({{0, 0}}));
    page.remove(extra);
    page.setPageSize(PageSize::_kwSize);
    page.setAttributes(AttributeSet());
    page.notifyScribbleAttributeChanged(page.scribbleAt(0));
    page.addScribble(extra);

    EXPECT_EQ(log->lines, (Lines{"added", "deleted 1", "deleted 2", "size", "attributes",
                                 "scribble attributes", "added"}));

    page.removeListener(log);
    page.addScribble(scribbleOf({{1, 1}}));
    EXPECT_EQ(log->lines.size(), 7u);
}

TEST(PageTest, CopiesShareListenersAndCompareEqual) {
    Page page;
    const Page copy = page;
    EXPECT_TRUE(copy == page);
    EXPECT_TRUE(Page(page.getPageValue()) == page);
    EXPECT_TRUE(Page() != page);
    auto log = makeHandle<PageLog>();
    page.addListener(log);
    Page(copy).addScribble(scribbleOf({{1, 1}}));
    EXPECT_EQ(log->lines, Lines{"added"});
}

TEST(PageTest, ValueLevelBadIndexesThrowAndChangeNothing) {
    const Page page = pageOf(2);
    PageValue& value = *page.getPageValue();
    EXPECT_EQ(messageOf([&] { value.deleteScribbleAt(2); }),
              std::string("PageValue:: ") + kPastEnd);
    EXPECT_EQ(messageOf([&] { value.deleteScribbleAt(-1); }),
              std::string("PageValue:: ") + kNegative);
    EXPECT_EQ(messageOf([&] { value.scribbleAt(2); }), std::string("PageValue:: ") + kPastEnd);
    EXPECT_EQ(messageOf([&] { page.scribbleAt(-1); }), std::string("PageValue:: ") + kNegative);
    EXPECT_EQ(messageOf([&] {
                  value.insertScribbleAt(scribbleOf({{1, 1}}), 3);
              }),
              std::string("PageValue:: ") + kPastEnd);
    EXPECT_EQ(page.scribbleCount(), 2);
}

// The page of six of the grouping example: one-stroke scribbles at 3 and 5
// become one labelled scribble at 3.
TEST(PageTest, AttributedScribblesAreGroupedAndSplitAgain) {
    Page page = pageOf(6);
    const Scribble a = page.scribbleAt(3);
    const Scribble b = page.scribbleAt(5);
    const Scribble keptAt4 = page.scribbleAt(4);
    auto log = makeHandle<PageLog>();
    page.addListener(log);
    const auto label = makeHandle<TestAttribute>(1);

    const Scribble grouped = page.addAttributedScribble(arrayOf({a, b}), label, 4242);
    EXPECT_TRUE(log->lines.empty());
    ASSERT_EQ(page.scribbleCount(), 5);
    EXPECT_EQ(page.scribbleAt(3), grouped);
    EXPECT_EQ(page.scribbleAt(4), keptAt4);
    EXPECT_EQ(grouped.getTimestamp(), 4242);
    ASSERT_EQ(grouped.strokeCount(), 2);
    EXPECT_EQ(grouped.strokeAt(0), a.strokeAt(0));
    EXPECT_EQ(grouped.strokeAt(1), b.strokeAt(0));
    EXPECT_EQ(grouped.getAttributes().getEnumeration().getItem().get(), label.get());
    EXPECT_EQ(a.getSharingCount(), 0);
    EXPECT_EQ(a.strokeAt(0).getSharingCount(), 1);

    const InkArray<Scribble> split = page.removeAttributedScribble(grouped);
    EXPECT_EQ(log->lines, (Lines{"deleted 3", "added", "added"}));
    ASSERT_EQ(split.size(), 2);
    ASSERT_EQ(page.scribbleCount(), 6);
    EXPECT_EQ(page.scribbleAt(3), split.at(0));
    EXPECT_EQ(page.scribbleAt(4), split.at(1));
    EXPECT_EQ(page.scribbleAt(5), keptAt4);
    EXPECT_EQ(split.at(0).strokeAt(0), a.strokeAt(0));
    EXPECT_EQ(split.at(1).strokeAt(0), b.strokeAt(0));
    EXPECT_TRUE(split.at(0).getAttributes().isEmpty());

    EXPECT_EQ(page.removeAttributedScribble(grouped).size(), 0);
}

TEST(PageTest, GroupingKeepsLabelledAndManyStrokeScribbles) {
    Page page = pageOf(2);
    Scribble labelled = page.scribbleAt(0);
    AttributeSet own;
    own.addAttribute(makeHandle<TestAttribute>(2));
    labelled.setAttributes(own);
    const Scribble grouped = page.addAttributedScribble(arrayOf({labelled, page.scribbleAt(1)}),
                                                        makeHandle<TestAttribute>(3));
    ASSERT_EQ(page.scribbleCount(), 2);
    EXPECT_EQ(page.scribbleAt(0), grouped);
    EXPECT_EQ(page.scribbleAt(1), labelled);
    // The labelled scribble's stroke is now held twice: splitting the group
    // leaves it with its holder.
    const InkArray<Scribble> split = page.removeAttributedScribble(grouped);
    EXPECT_EQ(split.size(), 1);
    EXPECT_EQ(page.scribbleCount(), 2);

    EXPECT_EQ(messageOf([&] {
                  page.addAttributedScribble(arrayOf({scribbleOf({{1, 1}})}),
                                             makeHandle<TestAttribute>(4));
              }),
              std::string("PageValue:: ") + kPastEnd);
}

void expectAt(const Page& page, std::int32_t index, float x, float y) {
    const Point p = page.scribbleAt(index).strokeAt(0).pointAt(0);
    EXPECT_NEAR(p.x(), x, 1e-4) << "scribble " << index;
    EXPECT_NEAR(p.y(), y, 1e-4) << "scribble " << index;
}

TEST(PageTest, RotationsMapPointsAndSizes) {
    Page page;
    page.addScribble(scribbleOf({{1, 2}}));
    AttributeSet attributes;
    attributes.addAttribute(makeHandle<TestAttribute>(5));
    page.scribbleAt(0).setAttributes(attributes);
    page.setAttributes(attributes);
    const float w = 21.59f;
    const float h = 27.94f;

    const struct {
        Page::Rotation rotation;
        PageSize size;
        float x;
        float y;
    } cases[] = {
        {Page::quarterTurn, PageSize(h, w), 25.94f, 1.0f},
        {Page::threeQuarterTurn, PageSize(h, w), 2.0f, w - 1.0f},
        {Page::halfTurn, PageSize(w, h), w - 1.0f, h - 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        const Page turned = page.rotate(c.rotation);
        EXPECT_EQ(turned.getPageSize(), c.size);
        ASSERT_EQ(turned.scribbleCount(), 1);
        expectAt(turned, 0, c.x, c.y);
        EXPECT_FALSE(turned.getPageID() == page.getPageID());
        EXPECT_EQ(turned.getOriginID(), page.getOriginID());
        EXPECT_EQ(turned.getCreateDate(), page.getCreateDate());
        const auto scribbleLabel = turned.scribbleAt(0).getAttributes().getEnumeration().getItem();
        ASSERT_FALSE(scribbleLabel.isNull());
        EXPECT_NE(scribbleLabel.get(), attributes.getEnumeration().getItem().get());
        EXPECT_EQ(turned.getAttributes().attributeCount(), 1);
    }
    expectAt(page, 0, 1.0f, 2.0f);

    const Page other = page.rotate(static_cast<Page::Rotation>(7));
    EXPECT_EQ(other.scribbleCount(), 0);
    EXPECT_EQ(other.getPageSize(), PageSize::_letterSize);
}

TEST(PageTest, RotationKeepsSharedStrokesShared) {
    Page page;
    const Stroke shared = test::strokeOf(1, {{1, 1}, {2, 2}});
    page.addScribble(Scribble(1, arrayOf({shared, test::strokeOf(1, {{3, 3}})})));
    page.addScribble(Scribble(1, arrayOf({shared, test::strokeOf(1, {{4, 4}})})));
    for (const auto r : {Page::threeQuarterTurn, Page::quarterTurn, Page::halfTurn}) {
        const Page turned = page.rotate(r);
        EXPECT_EQ(turned.scribbleAt(0).strokeAt(0), turned.scribbleAt(1).strokeAt(0)) << r;
        EXPECT_EQ(turned.getSharedStrokes().size(), 2) << r;
    }
}

TEST(PageTest, MinimumSizeSharedStrokesAndUpperLeft) {
    Page empty;
    EXPECT_EQ(empty.getMinimumPageSize(), PageSize(0, 0));
    EXPECT_EQ(empty.upperLeftScribble(), 0);

    Page page;
    page.addScribble(scribbleOf({{5, 5}, {6, 9}}));
    page.addScribble(scribbleOf({{2, 1}, {3, 3}}));
    page.addScribble(scribbleOf({{1, 2}, {12, 4}}));  // as near as the one before
    EXPECT_EQ(page.getMinimumPageSize(), PageSize(12, 9));
    EXPECT_EQ(page.upperLeftScribble(), 1);
    EXPECT_EQ(page.getSharedStrokes().size(), 0);

    // Nothing nearer than the diagonal of a tiny page: the first index.
    Page tiny(PageSize(1, 1), 0);
    tiny.addScribble(scribbleOf({{5, 5}}));
    tiny.addScribble(scribbleOf({{3, 3}}));
    EXPECT_EQ(tiny.upperLeftScribble(), 0);
}

struct CountingWalker : ScribbleSetWalker {
    void thruScribble(Scribble& s) override { seen.push_back(s); }
    std::vector<Scribble> seen;
};

TEST(PageTest, WalkersEnumerationsAndTransfers) {
    Page page = pageOf(3);
    CountingWalker walker;
    page.visitScribbleSet(walker);
    ASSERT_EQ(walker.seen.size(), 3u);
    EXPECT_EQ(walker.seen[2], page.scribbleAt(2));

    int n = 0;
    for (auto e = page.getEnumeration(); e.hasMore(); e.advance()) {
        EXPECT_EQ(e.getItem(), page.scribbleAt(n++));
    }
    EXPECT_EQ(n, 3);

    Page target;
    auto log = makeHandle<PageLog>();
    target.addListener(log);
    page.transferScribblesTo(target);
    EXPECT_EQ(target.scribbleCount(), 3);
    EXPECT_EQ(page.scribbleCount(), 3);
    EXPECT_EQ(log->lines.size(), 3u);
    EXPECT_EQ(page.scribbleAt(0).getSharingCount(), 2);

    page.transferScribblesTo(page);  // ends: the count is taken once
    EXPECT_EQ(page.scribbleCount(), 6);
}

std::string withoutAddresses(const std::string& text) {
    return std::regex_replace(text, std::regex("0x[0-9a-f]+|\\(nil\\)"), "@");
}

TEST(PageTest, StatusListsTheScribbles) {
    const Page page = pageOf(2);
    std::ostringstream status;
    page.status("P", status);
    EXPECT_EQ(withoutAddresses(status.str()), "P  &data: @, Refs: 1\n");

    std::ostringstream list;
    page.statusOfScribbles("S ", list);
    EXPECT_EQ(withoutAddresses(list.str()),
              "S InkArray<>'s size == 2\n"
              "\t\t& (Pointer # 0) == @\n"
              "\t\tContents of Pointer:   &data: @, Refs: 2\n"
              "\t\t& (Pointer # 1) == @\n"
              "\t\tContents of Pointer:   &data: @, Refs: 2\n");
}

}  // namespace
}  // namespace Lumora
