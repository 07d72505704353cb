/*
 * Checks which labels and pages the undated and the dated search filter let through, and when two
 * filters count as the same. Labels are built into a page set and indexed, and the entries read
 * back from the index are handed to filters made directly, with no search list involved. Most
 * checks are tables of cases, each row naming its input and the expected answer. A small filter
 * defined here stands in as the extra filter, so that a refusal by it can be told apart from one
 * by type, text or date.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/model/Page.h"
#include "scrivo/notebook/tests/NotebookFake.h"
#include "scrivo/search/AttributeSearchListFilter.h"
#include "scrivo/search/DatedSearchListFilter.h"

namespace {

using Lumora::Handle;
using Lumora::makeHandle;
using Entry = Handle<Lumora::ScribbleAttributeIndexEntry>;
using Types = SearchList::AttributeTypeMap;

const std::string kKeyword = Lumora::KeywordAttribute::className;
const std::string kToDo = Lumora::ToDoAttribute::className;

// Turns away one text and odd pages; the same as another of its kind with the
// same text.
class RejectingFilter : public SearchList::Filter {
public:
    explicit RejectingFilter(std::string text) : text_(std::move(text)) {}
    // The comparison is exact, unlike that of the search text, so the text must be given in the
    // entry's own case.
    bool accepts(const Entry& entry) override { return entry->getText() != text_; }
    // Positions count from 0: of three pages, 0 and 2 pass and 1 is turned away.
    bool acceptPage(const Handle<DataModelItem>&, std::int32_t page) override {
        return page % 2 == 0;
    }
    // The converted handle is tested before its text is read, so an empty one answers false.
    bool isSameFilter(const Handle<SearchList::Filter>& other) override {
        const Handle<RejectingFilter> same(other);
        return same && same->text_ == text_;
    }

private:
    std::string text_;
};

// One keyword or to-do entry of the given text, made at `time`.
struct Labels {
    // Must stay declared before the index: members are initialised in order of declaration, and
    // the index is built from these pages.
    Lumora::PageSet pages;
    Lumora::ScribbleAttributeIndex index;

    Labels(const std::vector<Handle<Lumora::Attribute>>& labels, std::int64_t firstTime)
        : pages(Lumora::test::labelledPageSet("n", {labels}, firstTime)), index(pages) {}
    Entry at(std::int32_t i) const { return index.getEntryAt(i); }
};

}  // namespace

TEST(SearchListFilterTest, EntriesMatchTypeAndTextIgnoringCase) {
    const Labels labels({Lumora::test::keyword("Green TEA"), Lumora::test::keyword("café crème"),
                         Lumora::test::toDo("tea time")},
                        100);
    const Entry greenTea = labels.at(0);
    const Entry cafe = labels.at(1);
    const Entry teaToDo = labels.at(2);
    // The rows below rely on the index giving the entries in the order of the labels, so the test
    // stops here if the first one is not as expected.
    ASSERT_EQ(greenTea->getText(), "Green TEA");

    struct Case {
        const char* search;
        Entry entry;
        Types types;
        bool accepted;
    };
    const Types keywords{{kKeyword, 0}};
    // The text may match anywhere, even across a space: "n t" is found in "green tea", while
    // "teas" is not. Case is ignored beyond ASCII too, as the accented row shows. An empty search
    // matches every text, but an empty type map accepts no entry. The last row gives positions 3
    // and 1 to show that only the keys matter here.
    const Case cases[] = {
        {"", greenTea, keywords, true},
        {"tea", greenTea, keywords, true},
        {"n t", greenTea, keywords, true},
        {"GREEN", greenTea, keywords, true},
        {"teas", greenTea, keywords, false},
        {"CAFÉ CRÈME", cafe, keywords, true},
        {"tea", teaToDo, keywords, false},  // a type not searched for, whatever its text
        {"", teaToDo, {}, false},
        {"", teaToDo, {{"unknown.Class", 0}}, false},
        {"TEA", teaToDo, {{kToDo, 3}, {kKeyword, 1}}, true},
    };
    for (const Case& c : cases) {
        AttributeSearchListFilter filter({}, c.types, c.search);
        EXPECT_EQ(filter.accepts(c.entry), c.accepted) << c.search << " / " << c.entry->getText();
    }

    // Type and empty text would let both keywords through, so the refusal can come only from the
    // extra filter.
    AttributeSearchListFilter withExtra(makeHandle<RejectingFilter>("Green TEA"), keywords, "");
    EXPECT_FALSE(withExtra.accepts(greenTea));
    EXPECT_TRUE(withExtra.accepts(cafe));
    EXPECT_EQ(withExtra.getSearchText(), "");
    // The search text is kept in lower case, accented letters included.
    EXPECT_EQ(AttributeSearchListFilter({}, keywords, "ÀB").getSearchText(), "àb");
}

TEST(SearchListFilterTest, DateBoundsAreInclusive) {
    // Entries made at 100, 101 and 102.
    const Labels labels(
        {Lumora::test::keyword("a"), Lumora::test::keyword("b"), Lumora::test::keyword("c")}, 100);
    const Types keywords{{kKeyword, 0}};
    struct Case {
        std::int64_t start;
        std::int64_t end;
        std::vector<bool> accepted;
    };
    // A bound of 0 is open: from 101 with no end accepts 101 and 102. Equal bounds leave a single
    // moment, and the last two rows lie just after the last entry and just before the first.
    const Case cases[] = {
        {101, 0, {false, true, true}},    {0, 101, {true, true, false}},
        {101, 101, {false, true, false}}, {103, 0, {false, false, false}},
        {0, 99, {false, false, false}},
    };
    for (const Case& c : cases) {
        DatedSearchListFilter filter({}, keywords, "", c.start, c.end);
        for (std::int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(filter.accepts(labels.at(i)), c.accepted[i])
                << c.start << "-" << c.end << " entry " << i;
        }
    }
}

TEST(SearchListFilterTest, PagesPassTheExtraFilterAndTheDates) {
    Lumora::PageSet pages;
    for (std::int64_t created : {10, 20, 30}) {
        pages.addPage(Lumora::Page(Lumora::PageSize::_letterSize, created));
    }
    const Handle<DataModelItem> notebook = makeHandle<fakes::Notebook>("n", pages);
    const auto rejecting = makeHandle<RejectingFilter>("x");

    // Empty type maps don't matter for pages: this filter accepts all three, though with no types
    // it would accept no entry.
    AttributeSearchListFilter plain({}, {}, "");
    AttributeSearchListFilter oddPagesOut(rejecting, {}, "");
    DatedSearchListFilter dated({}, {}, "", 20, 30);
    // Dates and extra filter must both agree: 10 to 20 admits pages 0 and 1, and the extra filter
    // then turns away 1.
    DatedSearchListFilter datedOddPagesOut(rejecting, {}, "", 10, 20);
    const std::vector<std::pair<SearchList::Filter*, std::vector<bool>>> cases = {
        {&plain, {true, true, true}},
        {&oddPagesOut, {true, false, true}},
        {&dated, {false, true, true}},
        {&datedOddPagesOut, {true, false, false}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        for (std::int32_t page = 0; page < 3; ++page) {
            EXPECT_EQ(cases[n].first->acceptPage(notebook, page), cases[n].second[page])
                << "case " << n << " page " << page;
        }
    }
}

TEST(SearchListFilterTest, SameFilterNeedsClassDatesTextTypesAndExtraFilters) {
    const Types ab{{"a", 0}, {"b", 1}};
    const Types ba{{"a", 1}, {"b", 0}};  // the same types given in the other order
    const auto extra = [](const char* text) { return makeHandle<RejectingFilter>(text); };
    using F = Handle<SearchList::Filter>;
    // The return type is spelled out so that both kinds of filter come back as the same handle
    // type and fit one table.
    const auto attribute = [](const F& x, const Types& t, const char* s) -> F {
        return makeHandle<AttributeSearchListFilter>(x, t, s);
    };
    const auto dated = [](const F& x, const Types& t, const char* s, std::int64_t from,
                          std::int64_t to) -> F {
        return makeHandle<DatedSearchListFilter>(x, t, s, from, to);
    };

    struct Case {
        const char* what;
        F a;
        F b;
        bool same;
    };
    // Texts differing only in case are the same, but the position of each type counts. A dated
    // filter with bounds 0 and 0 still differs from an undated one, and this is asked from both
    // sides because only the first filter of a row is called. Each extra filter is a separate
    // object, so "same extras" holds only if they are compared by content. An empty handle must
    // answer false.
    const Case cases[] = {
        {"equal", attribute({}, ab, "Tea"), attribute({}, ab, "TEA"), true},
        {"text", attribute({}, ab, "tea"), attribute({}, ab, "teas"), false},
        {"order of types", attribute({}, ab, ""), attribute({}, ba, ""), false},
        {"fewer types", attribute({}, ab, ""), attribute({}, {{"a", 0}}, ""), false},
        {"class", attribute({}, ab, ""), dated({}, ab, "", 0, 0), false},
        {"class, other way", dated({}, ab, "", 0, 0), attribute({}, ab, ""), false},
        {"dates", dated({}, ab, "", 1, 5), dated({}, ab, "", 1, 5), true},
        {"start", dated({}, ab, "", 1, 5), dated({}, ab, "", 2, 5), false},
        {"end", dated({}, ab, "", 1, 5), dated({}, ab, "", 1, 6), false},
        {"extra on one side", attribute(extra("x"), ab, ""), attribute({}, ab, ""), false},
        {"extra on the other", attribute({}, ab, ""), attribute(extra("x"), ab, ""), false},
        {"same extras", attribute(extra("x"), ab, ""), attribute(extra("x"), ab, ""), true},
        {"other extras", attribute(extra("x"), ab, ""), attribute(extra("y"), ab, ""), false},
        {"dated extras", dated({}, ab, "", 1, 5), dated(extra("x"), ab, "", 1, 5), false},
        {"not a search filter", attribute({}, ab, ""), extra("x"), false},
        {"nothing", attribute({}, ab, ""), F(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a->isSameFilter(c.b), c.same) << c.what;
    }
}
