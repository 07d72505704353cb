#include "scrivo/shell/UnfiledPagesFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "platform/testing/TempDir.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/notebook/ScrivelloPad.h"
#include "scrivo/notebook/tests/PadFiles.h"
#include "scrivo/shell/LabelFilter.h"

namespace fs = std::filesystem;
using Entry = Lumora::Handle<Lumora::ScribbleAttributeIndexEntry>;
using FilterHandle = Lumora::Handle<SearchList::Filter>;

namespace {

// Turns away entries of one text and every page but the first.
class RejectingFilter : public SearchList::Filter {
public:
    explicit RejectingFilter(std::string text) : text_(std::move(text)) {}
    bool accepts(const Entry& entry) override { return entry->getText() != text_; }
    bool acceptPage(const Lumora::Handle<DataModelItem>&, std::int32_t page) override {
        return page == 0;
    }
    bool isSameFilter(const FilterHandle& other) override {
        const auto* same = dynamic_cast<RejectingFilter*>(other.get());
        return same != nullptr && same->text_ == text_;
    }

private:
    std::string text_;
};

class EntryRejecter : public Lumora::ScribbleAttributeIndexEntryFilter {
public:
    bool accepts(const Entry& entry) override { return entry->getText() != "no"; }
};

// A notebook that is no pad.
class UnfiledNotebook : public DataModelItem {
public:
    std::string getName() const override { return "Work"; }
    std::string getLocation() const override { return "Work"; }
    Lumora::PageSet getPageSet() override { return pages_; }
    Lumora::ScribbleAttributeIndex getIndex() override {
        return Lumora::ScribbleAttributeIndex(pages_);
    }
    bool save() override { return false; }

private:
    Lumora::PageSet pages_;
};

FilterHandle unfiled(PadList* pads, FilterHandle inner = {}) {
    return FilterHandle(Lumora::makeHandle<UnfiledPagesFilter>(pads, std::move(inner)));
}

// Pad 3 of three pages (page 1 filed) in the pad list.
class UnfiledPagesFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        notebook::test::writePad(home.path() / "3.pad", 3);
        pad = Lumora::makeHandle<ScrivelloPad>((home.path() / "3.pad").string(),
                                               (home.path() / "3.ppi").string(), 3, 1, 2, 10);
        ASSERT_EQ(pad->getPadPageSet().pageCount(), 3);
        pad->setPageFiled(1, true);
        pads.addPad(Lumora::Handle<ArchivePad>(pad));
    }

    zoq::test::TempHome home;
    PadList pads{PadCreator::defaultInstance()};
    Lumora::Handle<ScrivelloPad> pad;
    Lumora::Handle<DataModelItem> notebook{Lumora::makeHandle<UnfiledNotebook>()};
};

}  // namespace

TEST_F(UnfiledPagesFilterTest, FiledPadPagesAndEntriesStayOut) {
    const FilterHandle bare = unfiled(&pads);
    const FilterHandle inner =
        unfiled(&pads, FilterHandle(Lumora::makeHandle<RejectingFilter>("x")));
    const Lumora::Handle<DataModelItem> padItem(pad);
    const struct {
        const FilterHandle& filter;
        const Lumora::Handle<DataModelItem>& item;
        std::int32_t page;
        bool accepted;
    } rows[] = {
        {bare, padItem, 0, true},    {bare, padItem, 1, false}, {bare, padItem, 2, true},
        {bare, notebook, 1, true},   {inner, padItem, 0, true}, {inner, padItem, 2, false},
        {inner, notebook, 1, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.filter->acceptPage(row.item, row.page), row.accepted)
            << row.item->getName() << " page " << row.page;
    }

    // Entries of the pad by the pad's location, of a notebook by its own.
    using Lumora::test::keyword;
    Lumora::PageSet padLabels = Lumora::test::labelledPageSet(
        pad->getLocation(), {{keyword("a")}, {keyword("b")}, {keyword("x")}});
    const Lumora::ScribbleAttributeIndex padIndex(padLabels);
    Lumora::PageSet workLabels = Lumora::test::labelledPageSet("Work", {{keyword("b")}});
    const Lumora::ScribbleAttributeIndex workIndex(workLabels);
    ASSERT_EQ(padIndex.size(), 3);
    EXPECT_TRUE(bare->accepts(padIndex.getEntryAt(0)));
    EXPECT_FALSE(bare->accepts(padIndex.getEntryAt(1)));  // on the filed page
    EXPECT_TRUE(bare->accepts(workIndex.getEntryAt(0)));
    EXPECT_FALSE(inner->accepts(padIndex.getEntryAt(2)));
    EXPECT_FALSE(bare->accepts(Entry()));
}

TEST_F(UnfiledPagesFilterTest, AFiledPageLeavesTheUnfiledResultsOnly) {
    const fs::path folders = home.path() / "Folders";
    fs::create_directories(folders);
    Lumora::CachedPageSet general;
    general.addPage(Lumora::Page());
    Lumora::FileStorage storage((folders / "General.nbk").string());
    general.writeToStorage(storage, nullptr);
    FolderList folderList(folders.string(), "General");
    folderList.getDefaultFolder();
    SearchList list(folderList, pads);
    const auto results = [&list] {
        std::vector<std::string> found;
        found.reserve(std::size_t(list.getResultCount()));
        const PageLocator locator = list.getPageLocator();
        for (std::int32_t i = 0; i < list.getResultCount(); ++i) {
            found.push_back(locator.getLocation(i) + ":" +
                            std::to_string(locator.getPageNumber(i)));
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::uint32_t everything = SearchList::kAllPads | SearchList::kAllFolders;
    const std::string padAt = pad->getLocation() + ":";
    list.setCriteria({}, 0, 0, {}, "", {}, everything);
    EXPECT_EQ(results(),
              (std::vector<std::string>{"General:0", padAt + "0", padAt + "1", padAt + "2"}));
    list.setCriteria({}, 0, 0, {}, "", unfiled(&pads), everything);
    EXPECT_EQ(results(), (std::vector<std::string>{"General:0", padAt + "0", padAt + "2"}));
}

TEST_F(UnfiledPagesFilterTest, ALabelSearchWithoutARecordFilterListsEveryEntryOfItsType) {
    const fs::path folders = home.path() / "Folders";
    fs::create_directories(folders);
    {
        Lumora::CachedPageSet general;
        Lumora::FileStorage storage((folders / "General.nbk").string());
        general.writeToStorage(storage, nullptr);
    }
    FolderList folderList(folders.string(), "General");
    Lumora::PageSet pages = folderList.getDefaultFolder()->getPageSet();
    using Lumora::test::keyword;
    Lumora::Page page;
    for (const auto& label : {keyword("tea"), keyword("milk"), Lumora::test::toDo("buy")}) {
        page.addScribble(Lumora::test::labelledScribble(5, label));
    }
    pages.addPage(page);
    SearchList list(folderList, pads);
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter> none;
    list.setCriteria({}, 0, 0, {Lumora::KeywordAttribute::className}, "",
                     unfiled(&pads, FilterHandle(Lumora::makeHandle<LabelFilter>(none))),
                     SearchList::kAllFolders | SearchList::kAllPads);
    std::vector<std::string> texts;
    texts.reserve(std::size_t(list.getResultCount()));
    for (std::int32_t i = 0; i < list.getResultCount(); ++i) {
        texts.push_back(list.getResult(i)->getText());
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"milk", "tea"}));
}

TEST(SearchFilterSameness, UnfiledAndLabelFiltersCompareTheirInnerFilters) {
    const FilterHandle x(Lumora::makeHandle<RejectingFilter>("x"));
    const FilterHandle otherX(Lumora::makeHandle<RejectingFilter>("x"));
    const FilterHandle y(Lumora::makeHandle<RejectingFilter>("y"));
    EXPECT_TRUE(unfiled(nullptr)->isSameFilter(unfiled(nullptr)));
    EXPECT_FALSE(unfiled(nullptr)->isSameFilter(unfiled(nullptr, x)));
    EXPECT_FALSE(unfiled(nullptr, x)->isSameFilter(unfiled(nullptr)));
    EXPECT_TRUE(unfiled(nullptr, x)->isSameFilter(unfiled(nullptr, otherX)));
    EXPECT_FALSE(unfiled(nullptr, x)->isSameFilter(unfiled(nullptr, y)));
    EXPECT_FALSE(unfiled(nullptr)->isSameFilter(x));
    EXPECT_FALSE(unfiled(nullptr)->isSameFilter({}));
    EXPECT_EQ(UnfiledPagesFilter::unwrap(unfiled(nullptr, x)).get(), x.get());
    EXPECT_EQ(UnfiledPagesFilter::unwrap(x).get(), x.get());

    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter> noEntryFilter;
    const Lumora::Handle<Lumora::ScribbleAttributeIndexEntryFilter> rejecter(
        Lumora::makeHandle<EntryRejecter>());
    const FilterHandle none(Lumora::makeHandle<LabelFilter>(noEntryFilter));
    const FilterHandle some(Lumora::makeHandle<LabelFilter>(rejecter));
    EXPECT_TRUE(none->isSameFilter(FilterHandle(Lumora::makeHandle<LabelFilter>(noEntryFilter))));
    EXPECT_FALSE(none->isSameFilter(some));
    EXPECT_TRUE(some->isSameFilter(FilterHandle(Lumora::makeHandle<LabelFilter>(rejecter))));
    EXPECT_FALSE(some->isSameFilter(unfiled(nullptr)));

    using Lumora::test::keyword;
    Lumora::PageSet labels = Lumora::test::labelledPageSet("n", {{keyword("no"), keyword("ok")}});
    const Lumora::ScribbleAttributeIndex index(labels);
    ASSERT_EQ(index.size(), 2);
    EXPECT_TRUE(none->accepts(index.getEntryAt(0)));
    EXPECT_NE(some->accepts(index.getEntryAt(0)), some->accepts(index.getEntryAt(1)));
    EXPECT_TRUE(some->acceptPage({}, 7));
}
