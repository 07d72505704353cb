/*
 * Checks the index that joins the values of several page sets into one sequence of entries. The
 * tests build small named page sets, wrap them in indexes and compare positions, texts and byte
 * counts with what the labels call for. An index keeps the index attribute of its page set
 * attached while some holder lives, so holders are also followed through copies, assignments and
 * scope ends. Labels added to a page of a joined page set show up even in an enumeration already
 * under way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexAttribute.h"
#include "lumcore/index/ScribbleAttributeIndexEntryFilter.h"
#include "lumcore/index/tests/IndexTestSupport.h"

namespace Lumora {
namespace {

using namespace indextest;

// Takes the enumeration by value, so the caller's own stays where it was; reading starts at the
// current item, not at the first.
std::vector<std::string> texts(ScribbleAttributeIndexEntryEnumeration e) {
    std::vector<std::string> out;
    for (; e.hasMore(); e.advance()) {
        out.push_back(e.getItem()->getText());
    }
    return out;
}

std::vector<std::string> texts(const ScribbleAttributeIndex& index) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(index.size()));
    for (std::int32_t i = 0; i < index.size(); ++i) {
        out.push_back(index.getEntryAt(i)->getText());
    }
    return out;
}

class TextFilter : public ScribbleAttributeIndexEntryFilter {
public:
    explicit TextFilter(std::string text) : text_(std::move(text)) {}
    bool accepts(const Handle<ScribbleAttributeIndexEntry>& entry) override {
        return entry->getText() == text_;
    }

private:
    std::string text_;
};

// A page set named by its location, one page per list of labels.
PageSet pageSetNamed(const std::string& name,
                     const std::vector<std::vector<Handle<Attribute>>>& pages) {
    PageSet pageSet;
    for (const auto& labels : pages) {
        Page page;
        // One scribble per label, so the second label of a page is at location 1. The time is 1
        // throughout, which leaves page and location to tell entries of one class apart.
        for (const auto& label : labels) {
            page.addScribble(labelled(1, {label}));
        }
        pageSet.addPage(page);
    }
    // An empty name sets no location at all, which is how the tests get a page set without a name.
    if (!name.empty()) {
        LocationAttribute::setLocation(pageSet, name);
    }
    return pageSet;
}

class JoinedIndexTest : public ::testing::Test {
protected:
    // Classes without a registered factory give no entries, so this has to run before an index is
    // built.
    static void SetUpTestSuite() { registerTestFactories(); }

    // Page 0 holds a1; page 1 holds the to-do a2 at location 0 and the keyword a3 at location 1.
    PageSet alpha = pageSetNamed("alpha", {{keyword("a1")}, {toDo("a2"), keyword("a3")}});
    // Page 0 stays bare so that b1 is on page 1 too, where lookups must choose between the two
    // page sets.
    PageSet beta = pageSetNamed("beta", {{}, {keyword("b1")}});
};

TEST_F(JoinedIndexTest, EmptyIndexAnswersNothing) {
    const ScribbleAttributeIndex index;
    EXPECT_EQ(index.size(), 0);
    EXPECT_FALSE(index.getEntryAt(0));
    EXPECT_EQ(index.indexOf(makeHandle<LabelAttributeIndexEntry>(0, "k", 0, 0, 0, "x")), -1);
    EXPECT_EQ(index.indexOfFirstEntry(keywordName, 0, nullptr), -1);
    EXPECT_FALSE(index.getEntry(keywordName, 0, 0));
    EXPECT_EQ(index.getHeaderBytes().length(), 0U);
    EXPECT_EQ(index.getEntryBytes(0).length(), 0U);
    EXPECT_FALSE(index.getEnumeration(Handle<ScribbleAttributeIndexEntryFilter>()).hasMore());
}

TEST_F(JoinedIndexTest, EntriesAreNumberedInNameOrderWhicheverComesFirst) {
    // Beta is handed over first, yet alpha's three entries take 0 to 2 and b1 comes out at 3.
    const ScribbleAttributeIndex index(std::vector<ScribbleAttributeIndex>{
        ScribbleAttributeIndex(beta), ScribbleAttributeIndex(alpha)});
    EXPECT_EQ(texts(index), (std::vector<std::string>{"a1", "a2", "a3", "b1"}));
    EXPECT_EQ(index.getEntryAt(-1), Handle<ScribbleAttributeIndexEntry>());
    EXPECT_FALSE(index.getEntryAt(4));
    const auto b1 = index.getEntryAt(3);
    EXPECT_EQ(index.indexOf(b1), 3);
    // Same class, page, scribble and time: the text does not matter.
    EXPECT_EQ(index.indexOfSameEntry(
                  makeHandle<LabelAttributeIndexEntry>(0, keywordName, 1, 0, 1, "other text")),
              3);
    EXPECT_EQ(b1->getLocationName(), "beta");
    // Within one value, not the joined sequence.
    EXPECT_EQ(index.indexOfFirstEntry(keywordName, 1, "beta"), 0);
    // With a null name alpha answers: a1 is 0, the to-do a2 is 1, so the first keyword on page 1
    // is a3 at 2.
    EXPECT_EQ(index.indexOfFirstEntry(keywordName, 1, nullptr), 2);
    EXPECT_EQ(index.indexOfFirstEntry(keywordName, 1, "gamma"), -1);
    // In alpha this place holds a to-do and the keyword is at location 1, so the match has to come
    // from beta.
    EXPECT_EQ(index.getEntry(keywordName, 1, 0), b1);
    EXPECT_EQ(index.getEntry(TestToDo::className, 1, 0)->getText(), "a2");
    // A miss throws once page sets are joined, whereas the index without any gave null.
    EXPECT_THROW(index.getEntry(keywordName, 5, 0), InkException);
    EXPECT_EQ(index.getHeaderBytes().length(), 0U);
    EXPECT_EQ(index.getEntryBytes(1).length(), 0U);
}

// Page 1 of alpha gives two records of 28 bytes, 26 fixed and 2 of text, and 8 more for the date
// of a2: 64 in all.
TEST_F(JoinedIndexTest, HeaderAndEntryBytesOfOnePageSet) {
    const ScribbleAttributeIndex index(alpha);
    EXPECT_GT(index.getHeaderBytes().length(), 4U);
    // Two records with texts of two bytes; the to-do carries a date.
    EXPECT_EQ(index.getEntryBytes(1).length(), 2 * (26U + 2U) + 8U);
    EXPECT_EQ(index.getEntryBytes(7).length(), 0U);
}

TEST_F(JoinedIndexTest, PageSetsWithoutNameShareTheEmptyNameAndTheLaterWins) {
    PageSet first = pageSetNamed("", {{keyword("x")}});
    PageSet second = pageSetNamed("", {{keyword("y")}});
    const ScribbleAttributeIndex index(std::vector<ScribbleAttributeIndex>{
        ScribbleAttributeIndex(first), ScribbleAttributeIndex(second)});
    EXPECT_EQ(texts(index), (std::vector<std::string>{"y"}));
    // The empty string selects the unnamed value, in which y is the first entry.
    EXPECT_EQ(index.indexOfFirstEntry(keywordName, 0, ""), 0);
}

TEST_F(JoinedIndexTest, EveryHolderCountsOnceAndOnlyTheLastReleases) {
    const auto a = [this] { return indexAttributeOf(alpha); };
    {
        ScribbleAttributeIndex index(alpha);
        ASSERT_TRUE(a());
        EXPECT_TRUE(a()->isAttached());
        {
            // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is tested
            const ScribbleAttributeIndex copy(index);
            EXPECT_TRUE(copy == index);
        }
        EXPECT_TRUE(a()->isAttached());
        ScribbleAttributeIndex other(beta);
        EXPECT_FALSE(other == index);
        // Beta loses its sole holder here, while alpha now has two.
        other = index;
        EXPECT_FALSE(indexAttributeOf(beta)->isAttached());
        const ScribbleAttributeIndex& same = other;
        // Self-assignment must leave alpha's holders at two. A lost one would show as a detached
        // attribute once index is emptied, an extra one as an attribute still attached once other
        // is.
        other = same;
        index = ScribbleAttributeIndex();
        EXPECT_TRUE(a()->isAttached());
        // Kept beyond the last release to show that an entry then refuses to give its page.
        const auto entry = a()->entryAt(0);
        other = ScribbleAttributeIndex();
        EXPECT_FALSE(a()->isAttached());
        EXPECT_THROW(entry->getPage(), ScribbleAttributeIndexException);
    }
    // A value replaced by a later one of the same name is let go as well.
    PageSet twin = pageSetNamed("alpha", {{keyword("t")}});
    {
        const ScribbleAttributeIndex joined(std::vector<ScribbleAttributeIndex>{
            ScribbleAttributeIndex(alpha), ScribbleAttributeIndex(twin)});
        // The temporaries are gone by now, so joined is the sole holder, and under the shared name
        // it keeps twin's value.
        EXPECT_FALSE(a()->isAttached());
        EXPECT_TRUE(indexAttributeOf(twin)->isAttached());
    }
    EXPECT_FALSE(indexAttributeOf(twin)->isAttached());
}

TEST_F(JoinedIndexTest, EnumerationsFilterAndSkipEmptyValues) {
    // Sorts before alpha and has no entries, so a walk has to step over it at the very start.
    PageSet empty = pageSetNamed("aardvark", {{}});
    const ScribbleAttributeIndex index(std::vector<ScribbleAttributeIndex>{
        ScribbleAttributeIndex(alpha), ScribbleAttributeIndex(beta),
        ScribbleAttributeIndex(empty)});
    EXPECT_EQ(texts(index.getEnumeration(Handle<ScribbleAttributeIndexEntryFilter>())),
              (std::vector<std::string>{"a1", "a2", "a3", "b1"}));
    EXPECT_EQ(texts(index.getEnumeration(makeHandle<TextFilter>("b1"))),
              (std::vector<std::string>{"b1"}));
    auto none = index.getEnumeration(makeHandle<TextFilter>("nothing"));
    EXPECT_FALSE(none.hasMore());
    EXPECT_FALSE(none.getItem());

    // A copy goes on from the same place; entries added later are seen.
    auto walk = index.getEnumeration(Handle<ScribbleAttributeIndexEntryFilter>());
    walk.advance();
    const auto copy = walk;
    EXPECT_EQ(copy.getItem()->getText(), "a2");
    // The walk is still inside alpha while beta changes. The new label is on page 0 and so comes
    // ahead of b1 on page 1.
    beta.pageAt(0).addScribble(labelled(2, {keyword("b0")}));
    EXPECT_EQ(texts(walk), (std::vector<std::string>{"a2", "a3", "b0", "b1"}));
    walk.restart();
    EXPECT_EQ(walk.getItem()->getText(), "a1");
}

}  // namespace
}  // namespace Lumora
