/*
 * Exercises sorted lists of label index entries: order by text, time and location, change of
 * direction, filters, comparators that throw, and copies. A list is built on first use; from then
 * on, scribbles added to or deleted from the pages reach it through the index, and it passes the
 * change to its own listeners. Most tests read the list as a vector of texts and compare the
 * recorded notices, so they check both the result and how it was announced. When a list is first
 * read therefore matters to what a test sees.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lumcore/attributes/OrderedScribbleAttributeList.h"
#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/ScribbleAttributeIndexEntryFilter.h"

namespace Lumora {
namespace {

using test::keyword;
using test::labelledPageSet;
using test::labelledScribble;
using test::toDo;
using Texts = std::vector<std::string>;

// Reading the size and elements is a use of the list, so calling this on a fresh one builds it.
Texts texts(OrderedScribbleAttributeList& list) {
    Texts out;
    for (std::int32_t i = 0; i < list.size(); ++i) {
        out.push_back(list.elementAt(i)->getText());
    }
    return out;
}

class RecordingListListener : public OrderedScribbleAttributeListListener {
public:
    void updateEntryInserted(const Handle<ScribbleAttributeIndexEntry>& entry) override {
        notices.push_back("inserted " + entry->getText());
    }
    void updateEntryRemoved(const Handle<ScribbleAttributeIndexEntry>& entry,
                            std::int32_t position) override {
        // For a removal, the position is the place the entry had before it was taken out.
        notices.push_back("removed " + entry->getText() + " at " + std::to_string(position));
    }
    void updateEntryChanged(const Handle<ScribbleAttributeIndexEntry>& entry,
                            std::int32_t position) override {
        notices.push_back("changed " + entry->getText() + " at " + std::to_string(position));
    }
    void updateOrder() override { notices.push_back("order"); }
    Texts notices;
};

// Accepts the entries of one label class, or nothing.
class ClassFilter : public ScribbleAttributeIndexEntryFilter {
public:
    // Keeps the pointer and not a copy, so the name must outlive the filter; the tests pass class
    // name constants. A null pointer is the state in which nothing is accepted.
    explicit ClassFilter(const char* className) : className_(className) {}
    bool accepts(const Handle<ScribbleAttributeIndexEntry>& entry) override {
        return className_ && std::string(entry->getAttributeName()) == className_;
    }
    // Changes the filter in place without telling a list that uses it, so a built list stays as it
    // is until it is built again.
    void acceptNothing() { className_ = nullptr; }

private:
    const char* className_;
};

// Throws for one text, as a comparator over damaged entries would.
class ThrowingComparator : public ScribbleAttributeTextComparator {
public:
    int operator()(const Handle<ScribbleAttributeIndexEntry>& a,
                   const Handle<ScribbleAttributeIndexEntry>& b) override {
        // Looks at both sides, so the failure does not depend on which argument the damaged entry
        // arrives as.
        if (a->getText() == "bad" || b->getText() == "bad") {
            throw ScribbleAttributeIndexException("bad entry");
        }
        return ScribbleAttributeTextComparator::operator()(a, b);
    }
};

TEST(LabelTextOrder, CaseInsensitiveFirstThenCaseSensitive) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // "B" comes after "a" although its character code is smaller, because case is ignored first.
    // "ab" and "AB" tie there, and the case-sensitive comparison then puts capitals first. \x64 is
    // a plain d, written as an escape because a d right after \xB3 would be read as one more hex
    // digit of that escape. The last pair shows that bytes which are not valid UTF-8 still get an
    // order.
    for (const Case& c :
         {Case{"A", "a", -1}, Case{"a", "b", -1}, Case{"B", "a", 1}, Case{"ab", "AB", 1},
          Case{"a", "ab", -1}, Case{"", "", 0}, Case{"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", -1},
          Case{"\xC3\xA9", "f", 1},
          Case{"\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xC5\x82\xC3\xB3\x64\xC5\xBA", -1},
          Case{"\xD0\x96", "\xD0\xB6", -1}, Case{"\xFF", "\xFE", 1}}) {
        const int result = compareLabelTexts(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since its size carries no meaning for the test.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(OrderedList, EmptyIndex) {
    TextOrderedScribbleAttributeList list{ScribbleAttributeIndex(),
                                          Handle<ScribbleAttributeIndexEntryFilter>()};
    EXPECT_EQ(list.size(), 0);
    // Positions outside the list give an empty handle instead of an exception.
    EXPECT_FALSE(list.elementAt(0));
    EXPECT_FALSE(list.elementAt(-1));
    EXPECT_EQ(list.indexOf(Handle<ScribbleAttributeIndexEntry>()), -1);
}

struct OrderedListFixture : ::testing::Test {
    // Timestamps 1 to 5 follow page order: b, same, A, same, a. The two "same" labels are of
    // different classes, a keyword and a to-do, so a test can tell which of the equal texts comes
    // first.
    OrderedListFixture()
        : pageSet(labelledPageSet(
              "", {{keyword("b"), keyword("same")}, {keyword("A"), toDo("same"), keyword("a")}})),
          index(pageSet) {}

    // Must stay above the index, which is built from it: members are initialised in the order they
    // are declared.
    PageSet pageSet;
    ScribbleAttributeIndex index;
    Handle<RecordingListListener> listener = makeHandle<RecordingListListener>();
};

TEST_F(OrderedListFixture, TextOrderIsStableAndDirectionReverses) {
    TextOrderedScribbleAttributeList list(index, Handle<ScribbleAttributeIndexEntryFilter>());
    list.addListener(listener);
    EXPECT_EQ(texts(list), (Texts{"A", "a", "b", "same", "same"}));
    // Equal texts stand in index order: the keyword on page 0 first.
    const auto first = list.elementAt(3);
    EXPECT_STREQ(first->getAttributeName(), KeywordAttribute::className);
    EXPECT_EQ(list.indexOf(first), 3);
    EXPECT_EQ(list.indexOf(list.elementAt(4)), 4);
    EXPECT_EQ(list.indexOfSameEntry(list.elementAt(4)), 4);
    EXPECT_TRUE(listener->notices.empty());

    // The list is ascending already, so nothing changes and no notice is sent.
    list.sortAscending();
    EXPECT_TRUE(listener->notices.empty());
    list.sortDescending();
    EXPECT_FALSE(list.isAscending());
    EXPECT_EQ(texts(list), (Texts{"same", "same", "b", "a", "A"}));
    // A change of direction turns the whole list around, equal texts included: the keyword was
    // ahead of the to-do and now stands behind it.
    EXPECT_STREQ(list.elementAt(1)->getAttributeName(), KeywordAttribute::className);
    // The first call asks for the direction already in force and does nothing; the second turns
    // the list back. Together with the earlier change that makes two notices.
    list.sortDescending();
    list.sortAscending();
    EXPECT_EQ(list.elementAt(3), first);
    EXPECT_EQ(listener->notices, (Texts{"order", "order"}));

    // A descending comparator set afresh sorts rather than reverses.
    list.setComparator(makeHandle<ScribbleAttributeTextComparator>(), false);
    EXPECT_EQ(texts(list), (Texts{"same", "same", "b", "a", "A"}));
    // The sort leaves equal texts in index order even when descending, so the keyword is first
    // again. A reversal would have put it at position 1.
    EXPECT_EQ(list.elementAt(0), first);
}

TEST_F(OrderedListFixture, TimestampsNewestFirst) {
    TimestampOrderedScribbleAttributeList list(index, Handle<ScribbleAttributeIndexEntryFilter>());
    EXPECT_EQ(texts(list), (Texts{"a", "same", "A", "same", "b"}));
    // With this comparator, true as direction is not what gives oldest first: false does, running
    // from timestamp 1 ("b") to 5 ("a").
    list.setComparator(makeHandle<ScribbleAttributeTimestampComparator>(), false);
    EXPECT_EQ(texts(list), (Texts{"b", "same", "A", "same", "a"}));
}

TEST(OrderedList, LocationOrderByNameThenPageThenScribble) {
    PageSet work = labelledPageSet("Work", {{keyword("w0")}, {keyword("w1a"), keyword("w1b")}});
    PageSet home = labelledPageSet("home", {{keyword("h0a"), keyword("h0b")}, {keyword("h1")}});
    const std::vector<ScribbleAttributeIndex> both{ScribbleAttributeIndex(work),
                                                   ScribbleAttributeIndex(home)};
    LocationOrderedScribbleAttributeList list(both, Handle<ScribbleAttributeIndexEntryFilter>());
    // "home" comes before "Work" although its index was passed second and a capital W has the
    // smaller character code, so names are compared without regard to case.
    EXPECT_EQ(texts(list), (Texts{"h0a", "h0b", "h1", "w0", "w1a", "w1b"}));
}

TEST_F(OrderedListFixture, FollowsTheIndexOnceBuilt) {
    auto filter = makeHandle<ClassFilter>(KeywordAttribute::className);
    TextOrderedScribbleAttributeList list(index, filter);
    list.addListener(listener);

    // Not followed before the first use; the build sees the index as it is.
    Page page = pageSet.pageAt(0);
    // Added through a Page obtained from the set, yet the list sees it: both refer to the same
    // page.
    page.addScribble(labelledScribble(20, keyword("early")));
    EXPECT_TRUE(listener->notices.empty());
    EXPECT_EQ(texts(list), (Texts{"A", "a", "b", "early", "same"}));

    page.addScribble(labelledScribble(21, keyword("c")));
    // The filter turns this to-do away, so it leaves no trace in the notices either.
    page.addScribble(labelledScribble(22, toDo("rejected")));
    EXPECT_EQ(texts(list), (Texts{"A", "a", "b", "c", "early", "same"}));
    page.deleteScribbleAt(0);  // "b"
    EXPECT_EQ(texts(list), (Texts{"A", "a", "c", "early", "same"}));
    // "b" stood behind "A" and "a", hence position 2. "early" has no notice, because it was there
    // before the list was built.
    EXPECT_EQ(listener->notices, (Texts{"inserted c", "removed b at 2"}));

    listener->notices.clear();
    // The built list still holds its five entries after this call. It is setFilter that rebuilds
    // it, with the filter given at construction: the empty handle passed in would let everything
    // through, yet the size becomes 0.
    filter->acceptNothing();
    list.setFilter(Handle<ScribbleAttributeIndexEntryFilter>());
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(listener->notices, (Texts{"order"}));
}

TEST_F(OrderedListFixture, SetFilterOnAnUnbuiltListBuildsSilently) {
    TextOrderedScribbleAttributeList list(index, Handle<ScribbleAttributeIndexEntryFilter>());
    list.addListener(listener);
    list.setFilter(makeHandle<ClassFilter>(KeywordAttribute::className));
    EXPECT_TRUE(listener->notices.empty());
    // The argument is not kept: every entry still passes.
    EXPECT_EQ(list.size(), 5);
    // The list is built by now, so the new label is announced.
    pageSet.pageAt(1).addScribble(labelledScribble(30, keyword("live")));
    EXPECT_EQ(listener->notices, (Texts{"inserted live"}));
}

TEST_F(OrderedListFixture, FailingComparatorKeepsEntryOut) {
    // Built one by one when the sort cannot be used: the same order, without
    // the entry the comparator fails on.
    pageSet.pageAt(0).addScribble(labelledScribble(40, keyword("bad")));
    pageSet.pageAt(1).addScribble(labelledScribble(41, keyword("Same")));
    OrderedScribbleAttributeList list(index, makeHandle<ThrowingComparator>(),
                                      Handle<ScribbleAttributeIndexEntryFilter>());
    list.addListener(listener);
    TextOrderedScribbleAttributeList plain(index, Handle<ScribbleAttributeIndexEntryFilter>());
    EXPECT_EQ(texts(list), (Texts{"A", "a", "b", "Same", "same", "same"}));
    EXPECT_EQ(texts(plain), (Texts{"A", "a", "b", "bad", "Same", "same", "same"}));
    // "bad" stands at position 3 in the plain list and moves the rest by one, so 3, 4 and 5 here
    // match 4, 5 and 6 there. Comparing entries instead of texts shows that the two "same" labels
    // kept their order.
    for (const std::int32_t i : {3, 4, 5}) {
        EXPECT_EQ(list.elementAt(i), plain.elementAt(i + 1));
    }

    // The same holds for an entry that arrives later: it is left out, and no insertion is
    // announced.
    pageSet.pageAt(1).addScribble(labelledScribble(42, keyword("bad")));
    EXPECT_EQ(list.size(), 6);
    EXPECT_TRUE(listener->notices.empty());
    // indexOf lets the comparator's exception reach the caller, while indexOfSameEntry answers -1
    // for the entry that was kept out.
    EXPECT_THROW(list.indexOf(plain.elementAt(3)), ScribbleAttributeIndexException);
    EXPECT_EQ(list.indexOfSameEntry(plain.elementAt(3)), -1);
    EXPECT_EQ(list.indexOfSameEntry(plain.elementAt(0)), 0);
}

TEST_F(OrderedListFixture, CopiesFollowTheIndexOnTheirOwn) {
    // Held by pointer so that the source can be destroyed halfway through while its copy lives on.
    auto source = std::make_unique<TextOrderedScribbleAttributeList>(
        index, Handle<ScribbleAttributeIndexEntryFilter>());
    // Builds the source before it is copied, so the copies start from a list that already follows
    // the index.
    ASSERT_EQ(source->size(), 5);
    TextOrderedScribbleAttributeList copy(*source);
    {
        // A built copy that goes first leaves its source following.
        TextOrderedScribbleAttributeList shortLived(*source);
    }
    pageSet.pageAt(0).addScribble(labelledScribble(50, keyword("both")));
    EXPECT_EQ(source->size(), 6);
    EXPECT_EQ(copy.size(), 6);

    source.reset();
    pageSet.pageAt(0).addScribble(labelledScribble(51, keyword("copy only")));
    pageSet.pageAt(1).deleteScribbleAt(0);  // "A"
    // With the source gone, the copy still took in one insertion and one deletion.
    EXPECT_EQ(texts(copy), (Texts{"a", "b", "both", "copy only", "same", "same"}));

    TextOrderedScribbleAttributeList assigned{ScribbleAttributeIndex(),
                                              Handle<ScribbleAttributeIndexEntryFilter>()};
    // Builds the list over its empty index first, so the assignment has to replace a list that is
    // already in use. Afterwards both lists grow from 6 to 7 with the next label.
    EXPECT_EQ(assigned.size(), 0);
    assigned = copy;
    pageSet.pageAt(0).addScribble(labelledScribble(52, keyword("assigned")));
    EXPECT_EQ(assigned.size(), 7);
    EXPECT_EQ(copy.size(), 7);
}

}  // namespace
}  // namespace Lumora
