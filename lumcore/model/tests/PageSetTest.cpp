#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/model/PageSetValue.h"
#include "lumcore/model/PageValue.h"
#include "lumcore/model/tests/PageFixtures.h"

namespace Lumora {

using test::messageOf;

namespace {

using test::arrayOf;
using test::Lines;
using test::PageSetLog;
using test::scribbleOf;
using test::TestAttribute;

// Gives the protected parts of a page set to the tests, as the cached and
// pad page sets use them.
struct OpenPageSet : PageSet {
    using PageSet::PageSet;
    using PageSet::replace;
};

PageSet setOf(const std::vector<Page>& pages) {
    PageSet set;
    for (const Page& page : pages) {
        set.addPage(page);
    }
    return set;
}

TEST(PageSetTest, IndexOfAnswersTheCountWhenNothingMatches) {
    const Page a;
    const Page b;
    const PageSet set = setOf({a, b});
    // Two page objects on one value are the same page.
    EXPECT_EQ(set.indexOf(Page(b.getPageValue())), 1);
    EXPECT_EQ(set.indexOf(b.getPageID()), 1);
    EXPECT_EQ(set.indexOf(Page()), 2);
    EXPECT_EQ(set.indexOf(Page().getPageID()), 2);
    EXPECT_EQ(set.indexOf(Bytes()), 2);
    EXPECT_EQ(PageSet().indexOf(a.getPageID()), 0);
    EXPECT_EQ(PageSet().indexOf(a), 0);
}

TEST(PageSetTest, DeleteNoticesComeBeforeTheChangeAndAddNoticesAfter) {
    const Page a;
    const Page b;
    PageSet set = setOf({a});
    auto log = makeHandle<PageSetLog>();
    set.addListener(log);

    set.insertPageAt(b, 0);
    EXPECT_EQ(log->indexInside, 0);
    set.deletePageAt(1);
    EXPECT_EQ(log->countInside, 2);
    EXPECT_TRUE(log->stillThere);
    EXPECT_EQ(set.pageCount(), 1);
    set.deletePageAt(-1);
    set.deletePageAt(1);
    set.remove(a);
    set.remove(b);
    set.setAttributes(AttributeSet());
    set.addPage(a);
    EXPECT_EQ(log->lines, (Lines{"added", "deleted 1", "deleted 0", "attributes", "added"}));

    set.removeListener(log);
    set.addPage(b);
    EXPECT_EQ(log->lines.size(), 5u);
}

TEST(PageSetTest, MovePageAt) {
    const Page a;
    const Page b;
    const Page c;
    PageSet set = setOf({a, b, c});
    auto log = makeHandle<PageSetLog>();
    set.addListener(log);

    set.movePageAt(0, 2);
    EXPECT_TRUE(set.pageAt(0) == b && set.pageAt(1) == c && set.pageAt(2) == a);
    for (const auto& [from, to] : {std::pair{0, 3}, std::pair{-1, 0}, std::pair{3, 0}}) {
        set.movePageAt(from, to);
    }
    EXPECT_EQ(log->lines, Lines{"moved 0 2"});
    EXPECT_TRUE(set.pageAt(0) == b && set.pageAt(2) == a);

    SimplePageSetValue& value = dynamic_cast<SimplePageSetValue&>(*set.getPageSetValue());
    EXPECT_EQ(messageOf([&] { value.movePageAt(0, 3); }),
              "PageSetValue:: Attempt to access InkArray<> element at index > size()!");
    EXPECT_EQ(messageOf([&] { value.movePageAt(-1, 0); }),
              "PageSetValue:: Attempt to access InkArray<> element at negative index!");
    EXPECT_TRUE(set.pageAt(0) == b && set.pageAt(1) == c && set.pageAt(2) == a);
}

TEST(PageSetTest, BadIndexesThrowAndChangeNothing) {
    PageSet set = setOf({Page(), Page()});
    set.insertPageAt(Page(), 2);  // the count appends
    EXPECT_EQ(set.pageCount(), 3);
    EXPECT_EQ(messageOf([&] { set.insertPageAt(Page(), 4); }),
              "PageSetValue:: Attempt to access InkArray<> element at index > size()!");
    EXPECT_EQ(messageOf([&] { set.insertPageAt(Page(), -1); }),
              "PageSetValue:: Attempt to access InkArray<> element at negative index!");
    EXPECT_EQ(messageOf([&] { set.pageAt(3); }),
              "PageSetValue:: Attempt to access InkArray<> element at index > size()!");
    EXPECT_EQ(set.pageCount(), 3);
    set.getPageSetValue()->deletePageAt(3);
    EXPECT_EQ(set.pageCount(), 3);
}

TEST(PageSetTest, CloneSharesPagesDeepcloneCopiesThem) {
    Page page;
    page.addScribble(scribbleOf({{1, 1}}));
    PageSet set = setOf({page, Page()});
    AttributeSet attributes;
    attributes.addAttribute(makeHandle<TestAttribute>(3));
    set.setAttributes(attributes);
    auto log = makeHandle<PageSetLog>();
    set.addListener(log);

    PageSet clone = set.clone();
    EXPECT_TRUE(clone != set);
    EXPECT_TRUE(clone.pageAt(0) == page);
    clone.pageAt(0).addScribble(scribbleOf({{2, 2}}));
    EXPECT_EQ(page.scribbleCount(), 2);
    clone.addPage(Page());
    EXPECT_TRUE(log->lines.empty());
    EXPECT_EQ(clone.getAttributes().attributeCount(), 1);

    const PageSet deep = set.deepclone();
    ASSERT_EQ(deep.pageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(deep.pageAt(i) != set.pageAt(i));
        EXPECT_FALSE(deep.pageAt(i).getPageID() == set.pageAt(i).getPageID());
        EXPECT_EQ(deep.pageAt(i).getOriginID(), set.pageAt(i).getOriginID());
    }
    EXPECT_EQ(deep.pageAt(0).scribbleCount(), 2);
    const auto first = [](const PageSet& s) {
        return s.getAttributes().getEnumeration().getItem();
    };
    EXPECT_NE(first(deep).get(), first(set).get());
}

TEST(PageSetTest, ReplaceTakesOverPagesAndSharesListeners) {
    const Page a;
    const Page b;
    const Page c;
    OpenPageSet target(arrayOf({a}));
    const PageSet source = setOf({b, c});
    AttributeSet attributes;
    attributes.addAttribute(makeHandle<TestAttribute>(9));
    PageSet(source).setAttributes(attributes);
    auto log = makeHandle<PageSetLog>();
    PageSet(source).addListener(log);

    target.replace(source);
    ASSERT_EQ(target.pageCount(), 3);
    EXPECT_TRUE(target.pageAt(0) == a && target.pageAt(1) == b && target.pageAt(2) == c);
    EXPECT_EQ(target.getAttributes().attributeCount(), 1);

    // One listener set now serves both values.
    target.addPage(Page());
    PageSet(source).addPage(Page());
    EXPECT_EQ(log->lines, (Lines{"added", "added"}));

    target.replace(target);
    EXPECT_EQ(target.pageCount(), 4);
}

TEST(PageSetTest, AssignmentOfSimpleValuesCopiesHandles) {
    const Page a;
    auto left = makeHandle<SimplePageSetValue>();
    left->addPage(Page());
    auto right = makeHandle<SimplePageSetValue>(arrayOf({a}));
    *left = *right;
    ASSERT_EQ(left->pageCount(), 1);
    EXPECT_TRUE(left->pageAt(0) == a);
}

struct PageWalker : PageSetWalker {
    void thruPage(Page& page) override { seen.push_back(page); }
    std::vector<Page> seen;
};

TEST(PageSetTest, WalkersEnumerationsAndStatus) {
    PageWalker walker;
    PageSet().visitPageSet(walker);
    EXPECT_TRUE(walker.seen.empty());

    PageSet set = setOf({Page(), Page()});
    set.visitPageSet(walker);
    ASSERT_EQ(walker.seen.size(), 2u);
    EXPECT_TRUE(walker.seen[1] == set.pageAt(1));
    int n = 0;
    for (auto e = set.getEnumeration(); e.hasMore(); e.advance()) {
        EXPECT_TRUE(e.getItem() == set.pageAt(n++));
    }
    EXPECT_EQ(n, 2);

    const auto plain = [](const std::string& text) {
        return std::regex_replace(text, std::regex("0x[0-9a-f]+"), "@");
    };
    std::ostringstream status;
    set.status("S", status);
    EXPECT_EQ(plain(status.str()), "S  &data: @, Refs: 1\n");
    std::ostringstream pages;
    walker.seen.clear();
    set.statusOfPages("", pages);
    EXPECT_EQ(plain(pages.str()),
              "InkArray<>'s size == 2\n"
              "\t\t& (Pointer # 0) == @\n"
              "\t\tContents of Pointer:   &data: @, Refs: 2\n"
              "\t\t& (Pointer # 1) == @\n"
              "\t\tContents of Pointer:   &data: @, Refs: 2\n");
}

}  // namespace
}  // namespace Lumora
