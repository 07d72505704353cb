#include "scrivo/views/SearchComparators.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"
#include "scrivo/notebook/DataModelItem.h"

namespace {

// A notebook of dated empty pages.
class DatedNotebook : public DataModelItem {
public:
    DatedNotebook(std::string name, const std::vector<std::int64_t>& dates)
        : name_(std::move(name)) {
        for (const std::int64_t date : dates) {
            pages_.addPage(Lumora::Page(Lumora::PageSize::_letterSize, date));
        }
    }
    std::string getName() const override { return name_; }
    std::string getLocation() const override { return name_; }
    Lumora::PageSet getPageSet() override { return pages_; }
    Lumora::ScribbleAttributeIndex getIndex() override { return {}; }
    bool save() override { return false; }

private:
    std::string name_;
    Lumora::PageSet pages_;
};

Lumora::Handle<DataModelItem> notebookOf(const std::string& name,
                                         const std::vector<std::int64_t>& dates = {0}) {
    return Lumora::makeHandle<DatedNotebook>(name, dates);
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

TEST(SearchComparatorsTest, LocationsOrderPagesByNameFoldedThenExactThenPage) {
    SearchLocationComparator compare;
    const struct {
        const char* a;
        int pageA;
        const char* b;
        int pageB;
        int expected;
    } cases[] = {
        {"apple", 0, "Banana", 0, -1},                             // case folded first
        {"Work", 0, "work", 0, -1},                                // then bytes: upper case first
        {"work", 0, "Work", 0, 1},     {"Work", 2, "Work", 1, 1},  // then the page
        {"Work", 1, "Work", 1, 0},     {"Work", 5, "Worksheet", 0, -1},  // a prefix orders first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(compare.comparePages(notebookOf(c.a), c.pageA, notebookOf(c.b), c.pageB)),
                  c.expected)
            << c.a << c.pageA << " " << c.b << c.pageB;
    }
}

TEST(SearchComparatorsTest, TimesPutTheNewestFirstWithoutOverflow) {
    SearchTimestampComparator compare;
    // Dates far apart: their difference does not fit an int.
    const auto pages = notebookOf("Work", {-2000000000, 2000000000, 2000000000, INT32_MAX});
    EXPECT_GT(compare.comparePages(pages, 0, pages, 1), 0);  // the old page goes after
    EXPECT_LT(compare.comparePages(pages, 1, pages, 0), 0);
    EXPECT_EQ(compare.comparePages(pages, 1, pages, 2), 0);
    EXPECT_LT(compare.comparePages(pages, 3, pages, 0), 0);
    // A page that cannot be read counts as undated.
    EXPECT_EQ(compare.comparePages(pages, 9, notebookOf("Inbox", {}), 0), 0);
}

TEST(SearchComparatorsTest, EntryOnlyKeepsPagesAndAsksItsInnerForEntries) {
    EntryOnlyComparator none({});
    const auto pages = notebookOf("Work", {1, 2});
    EXPECT_EQ(none.comparePages(pages, 0, pages, 1), 0);
    EXPECT_EQ(none.comparePages(pages, 1, notebookOf("Apple"), 0), 0);
    EXPECT_EQ(none({}, {}), 0);

    // An inner comparator that says "after" to everything.
    class After : public Lumora::OrderedScribbleAttributeList::Comparator {
    public:
        int operator()(const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>&,
                       const Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>&) override {
            return 1;
        }
    };
    EntryOnlyComparator wrapped(Lumora::makeHandle<After>());
    EXPECT_EQ(wrapped({}, {}), 1);
    EXPECT_EQ(wrapped.comparePages(pages, 1, pages, 0), 0);
}
