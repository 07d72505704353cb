/*
 * Tests SearchList, which gathers pads, folders and notebook files and lists their pages or their
 * labelled entries, against a small archive and library with known creation times. SetUp() writes
 * the files and registers them; every test then makes pads_ and a list over folders_ and *pads_,
 * starts searches with setCriteria() and compares strings built by the static helpers. Without
 * attribute types a search yields pages, with them it yields entries, and many expectations rest
 * on that difference. Changes reach the list through the folder and pad lists or by direct calls
 * to its listener methods, and Recorder keeps what the list reports in return.
 */
#include "scrivo/search/SearchList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "lumcore/attributes/tests/LabelledNotebooks.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/Page.h"
#include "platform/resources/Prompter.h"
#include "platform/testing/CoreApplication.h"
#include "quenby/bus/tests/ServedArchiveFixture.h"
#include "scrivo/notebook/tests/PadFiles.h"

namespace {

using Lumora::Handle;
using Lumora::makeHandle;
using Strings = std::vector<std::string>;
using namespace quenby::test;

// The class names of the two label kinds serve as the attribute types handed to setCriteria() and
// query().
const std::string kKeyword = Lumora::KeywordAttribute::className;
const std::string kToDo = Lumora::ToDoAttribute::className;

// A pad that also shows a labelled page of its own making, which is no page of
// its pad file, after the pad file's pages.
class MixedPad : public ArchivePad {
public:
    using ArchivePad::ArchivePad;
    // The set is put together on the first call and kept, so a page added to the pad file's set
    // later is not copied in. The extra page comes last: it is page 1 of pad 1, which has one page
    // in its file, page 0 of pad 2, which has none, and page 2 of pad 3.
    Lumora::PageSet getPageSet() override {
        if (!mixed_) {
            const Lumora::PageSet padPages = ArchivePad::getPageSet();
            mixed_.emplace();
            for (std::int32_t i = 0; i < padPages.pageCount(); ++i) {
                mixed_->addPage(padPages.pageAt(i));
            }
            Lumora::Page own(Lumora::PageSize::_letterSize, 150);
            own.addScribble(Lumora::test::labelledScribble(150, Lumora::test::keyword("pad note")));
            mixed_->addPage(own);
            // The mixed set needs the pad's location too, because an entry found in it leads back
            // to the pad by that text.
            Lumora::LocationAttribute::setLocation(*mixed_, getLocation());
        }
        return *mixed_;
    }

private:
    std::optional<Lumora::PageSet> mixed_;
};

// Handed to PadList so that the pads made through it are MixedPads.
class MixedPadCreator : public PadCreator {
public:
    Handle<ArchivePad> createPad(const std::string& file, std::int32_t number, std::int64_t start,
                                 std::int64_t end, std::int32_t) override {
        return makeHandle<MixedPad>(file, number, start, end);
    }
};

// Writes down each notification as a word, so one comparison of `events` checks kind, number and
// order together. The suffix (new) marks results that come from new criteria rather than from a
// rebuild.
class Recorder : public SearchListListener {
public:
    void resultsChanged(bool criteriaSet) override {
        events.push_back(criteriaSet ? "results(new)" : "results");
    }
    void orderChanged() override { events.push_back("order"); }
    void pagesChanged() override { events.push_back("pages"); }
    Strings events;
};

// Orders pages by their creation time and entries by their text.
class TimeComparator : public SearchList::Comparator {
public:
    // Follows std::string::compare: the sign gives the order, byte by byte, so capitals sort
    // before small letters.
    int operator()(const Handle<Lumora::ScribbleAttributeIndexEntry>& a,
                   const Handle<Lumora::ScribbleAttributeIndexEntry>& b) override {
        return a->getText().compare(b->getText());
    }
    // Compares instead of subtracting, because the difference of two 64-bit times may not fit the
    // int result. Pages made at the same time give 0, which leaves their order to the list.
    int comparePages(const Handle<DataModelItem>& itemA, std::int32_t pageA,
                     const Handle<DataModelItem>& itemB, std::int32_t pageB) override {
        const std::int64_t a = itemA->getPageSet().pageAt(pageA).getCreateDate();
        const std::int64_t b = itemB->getPageSet().pageAt(pageB).getCreateDate();
        return a < b ? -1 : (b < a ? 1 : 0);
    }
};

// Keeps only the first page of every notebook.
class FirstPageFilter : public SearchList::Filter {
public:
    bool accepts(const Handle<Lumora::ScribbleAttributeIndexEntry>&) override { return true; }
    bool acceptPage(const Handle<DataModelItem>&, std::int32_t page) override { return page == 0; }
    // The filter has no state, so another FirstPageFilter is always the same filter; the handle
    // conversion serves as the type test and gives null for other kinds.
    bool isSameFilter(const Handle<SearchList::Filter>& other) override {
        return Handle<FirstPageFilter>(other).get() != nullptr;
    }
};

// Writes one empty page per time, in the order given, so a page's number is its place in
// `created`: {10, 20, 30} makes page 1 the one created at 20.
void writeNotebook(const std::filesystem::path& path, const std::vector<std::int64_t>& created) {
    Lumora::CachedPageSet set;
    for (std::int64_t time : created) {
        set.addPage(Lumora::Page(Lumora::PageSize::_letterSize, time));
    }
    Lumora::FileStorage storage(path.string());
    set.writeToStorage(storage, nullptr);
}

// Three pads in the archive (the third live; pad 2 has no pad file) served in
// this process, and a library of the default folder "General", the folders
// "Work" and "Pad 1" and one notebook file.
class SearchListTest : public ServedArchiveFixture {
protected:
    // The archive's keys and pad files are complete before serveArchive(), and each notebook is on
    // disk before its folder or file is added to folders_. The notebooks' times do not overlap (5,
    // 7, 10 to 30, 40 and 50), so a date range picks out known pages.
    void SetUp() override {
        zoq::test::coreApplication();
        ArchiveFixture::SetUp();
        archiveKey("Archive").setDword("Pad Count", 3);
        for (int n = 1; n <= 3; ++n) {
            seedPad(n, archiveDir_ / ("p" + std::to_string(n) + ".pad"), 10, 10 * n);
        }
        notebook::test::writePad(archiveDir_ / "p1.pad", 1);
        notebook::test::writePad(archiveDir_ / "p3.pad", 2);
        archiveKey("Archive").setDword("Active Pad", 3);
        serveArchive();

        std::filesystem::create_directories(foldersDir_);
        writeNotebook(foldersDir_ / "Work.nbk", {10, 20, 30});
        writeNotebook(foldersDir_ / "General.nbk", {5});
        writeNotebook(foldersDir_ / "Pad 1.nbk", {7});
        writeNotebook(filePath_, {40, 50});
        folders_.getDefaultFolder();
        ASSERT_TRUE(folders_.addFolder("Work"));
        ASSERT_TRUE(folders_.addFolder("Pad 1"));
        ASSERT_TRUE(folders_.addFile(filePath_.string()));
    }

    // Criteria ask for a pad by this name, while its results show getLocation(). Needs pads_ to
    // have been made; a number that no pad has gives an empty string.
    std::string padName(int number) const {
        for (Handle<ArchivePad> pad = pads_->getFirstPad(); pad; pad = pad->getNext()) {
            if (pad->getPadNumber() == number) {
                return pad->getName();
            }
        }
        return {};
    }
    Handle<ScrivelloFolder> folder(const std::string& name) const {
        return folders_.find(name).get();
    }
    // Adds a page carrying the labels to a folder.
    void addLabelledPage(const std::string& name,
                         const std::vector<Handle<Lumora::Attribute>>& labels, std::int64_t time) {
        // The folder must already be in folders_, since the handle is used without a test. The
        // page goes in after those present, so the first one added to "Work" is page 3.
        Lumora::PageSet pages = folder(name)->getPageSet();
        Lumora::Page page(Lumora::PageSize::_letterSize, time);
        for (const auto& label : labels) {
            // The page and its first label share the starting time, and later labels follow by one
            // each. With 100 and two labels, the page and the first label get 100 and the second
            // gets 101.
            page.addScribble(Lumora::test::labelledScribble(time++, label));
        }
        pages.addPage(page);
    }

    static Strings itemsOf(const SearchList& list) {
        Strings names;
        for (const auto& item : list.getItems()) {
            names.push_back(item->getLocation());
        }
        return names;
    }
    // Each result as "location:page".
    static Strings resultsOf(const SearchList& list) {
        // An entry search gives one line for each entry, so a page with two matching labels
        // appears twice.
        Strings results;
        const std::int32_t count = list.getResultCount();
        const PageLocator locator = list.getPageLocator();
        for (std::int32_t i = 0; i < count; ++i) {
            results.push_back(locator.getLocation(i) + ":" +
                              std::to_string(locator.getPageNumber(i)));
        }
        return results;
    }
    // Only for entry searches: in a page search getResult() gives null, which would be
    // dereferenced here.
    static Strings textsOf(const SearchList& list) {
        Strings texts;
        for (std::int32_t i = 0; i < list.getResultCount(); ++i) {
            texts.push_back(list.getResult(i)->getText());
        }
        return texts;
    }

    // The order of declaration matters: installed_ refers to prompter_, and folders_ is built from
    // foldersDir_. pads_ comes after creator_, so it is destroyed first; it stays null until a
    // test makes it.
    zoq::platform::ScriptedPrompter prompter_;
    zoq::platform::ScopedPrompter installed_{prompter_};
    std::filesystem::path foldersDir_ = home_.path() / "Folders";
    std::filesystem::path filePath_ = home_.path() / "elsewhere.nbk";
    FolderList folders_{foldersDir_.string(), "General"};
    MixedPadCreator creator_;
    std::unique_ptr<PadList> pads_;
};

}  // namespace

TEST_F(SearchListTest, GathersAndFindsPages) {
    pads_ = std::make_unique<PadList>(creator_);
    ASSERT_TRUE(pads_->getLivePad());
    ASSERT_EQ(pads_->getLivePad()->getPadNumber(), 3);
    SearchList list(folders_, *pads_);
    const std::string pad1 = padName(1);
    const std::string pad3 = padName(3);
    const std::string file = filePath_.string();

    // A start or end of 0 leaves that side open: "Work" from 20 with end 0 keeps the pages made at
    // 20 and 30. A scope adds to the named locations: 6 brings in the live pad and every folder
    // and file, 1 brings in every pad.
    struct Case {
        const char* what;
        Strings locations;
        std::int64_t start;
        std::int64_t end;
        std::uint32_t scope;
        Strings items;
        Strings results;
    };
    // With the dates 20 to 40, the pages of "Work" made at 20 and 30 and the file's first page at
    // 40 stay, while those at 10 and 50 drop out. Named by itself, "Pad 1" means the folder. Named
    // next to the pad with the same location it is skipped, yet scope 6 takes in both.
    const Case cases[] = {
        {"one folder, every page in order",
         {"Work"},
         0,
         0,
         0,
         {"Work"},
         {"Work:0", "Work:1", "Work:2"}},
        {"a location named twice",
         {"Work", "Work"},
         0,
         0,
         0,
         {"Work"},
         {"Work:0", "Work:1", "Work:2"}},
        {"inclusive dates",
         {"Work", file},
         20,
         40,
         0,
         {"Work", file},
         {"Work:1", "Work:2", file + ":0"}},
        {"start only", {"Work"}, 20, 0, 0, {"Work"}, {"Work:1", "Work:2"}},
        {"end only", {"Work"}, 0, 10, 0, {"Work"}, {"Work:0"}},
        // The pad's own page made at 150 is no page of its pad file.
        {"pad pages", {pad3}, 0, 0, 0, {"Pad 3"}, {"Pad 3:0", "Pad 3:1"}},
        // The pad's location text keeps the folder "Pad 1" out.
        {"pads first", {"Pad 1", pad1}, 0, 0, 0, {"Pad 1"}, {"Pad 1:0"}},
        {"folder by name", {"Pad 1"}, 0, 0, 0, {"Pad 1"}, {"Pad 1:0"}},
        {"scope 6", {pad1}, 0, 0, 6, {"Pad 1", "Pad 3", "General", "Pad 1", "Work", file}, {}},
        // The live pad is named, and taken once.
        {"scope 6, live pad named",
         {pad3},
         0,
         0,
         6,
         {"Pad 3", "General", "Pad 1", "Work", file},
         {}},
        {"scope 1 ignores pad names",
         {pad3, "Work"},
         0,
         0,
         1,
         {"Pad 1", "Pad 2", "Pad 3", "Work"},
         {}},
        {"unknown names", {"Nowhere"}, 0, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        list.setCriteria(c.locations, c.start, c.end, {}, "", {}, c.scope);
        EXPECT_EQ(itemsOf(list), c.items) << c.what;
        // The scope cases check items only, so their empty `results` is not an expectation. An
        // empty list counts as one only where no items are expected either, as for unknown names.
        if (!c.results.empty() || c.items.empty()) {
            EXPECT_EQ(resultsOf(list), c.results) << c.what;
        }
        // A page search has no entries, so even a valid position gives a null handle, and looking
        // that handle up gives -1.
        EXPECT_FALSE(list.getResult(0)) << c.what;
        EXPECT_EQ(list.indexOfEntry(list.getResult(0)), -1) << c.what;
    }

    // Pad 2 has no pad file, so none of its pages is its own.
    list.setCriteria({}, 0, 0, {}, "", {}, SearchList::kAllPads);
    EXPECT_EQ(resultsOf(list), (Strings{"Pad 1:0", "Pad 3:0", "Pad 3:1"}));

    // Page results follow the order in which the locations were named, here "Work" before
    // "General". Taking the filter away with an empty handle repeats the same search at once,
    // which goes from two results to four.
    list.setCriteria({"Work", "General"}, 0, 0, {}, "", makeHandle<FirstPageFilter>(), 0);
    EXPECT_EQ(resultsOf(list), (Strings{"Work:0", "General:0"}));
    list.setExtraFilter({});
    EXPECT_EQ(resultsOf(list), (Strings{"Work:0", "Work:1", "Work:2", "General:0"}));
    EXPECT_EQ(list.getPage(1).getCreateDate(), 20);
    EXPECT_EQ(list.getPage(1), list.getPageSet().pageAt(1));

    // Positions just outside 0 to 3. getPage() answers with an empty page, and indexOf() gives 4,
    // the number of pages, for a page that the set does not hold.
    for (std::int32_t outside : {-1, 4}) {
        const Lumora::Page page = list.getPage(outside);
        EXPECT_EQ(page.scribbleCount(), 0) << outside;
        EXPECT_EQ(list.getPageSet().indexOf(page), 4) << outside;  // not among the results
    }

    // Removing the folder "Pad 1" leaves the pad that holds that location.
    list.setCriteria({pad1, "Work"}, 0, 0, {kKeyword}, "", {}, 0);
    ASSERT_EQ(textsOf(list), Strings{"pad note"});
    ASSERT_TRUE(folders_.removeFolder("Pad 1"));
    EXPECT_EQ(itemsOf(list), (Strings{"Pad 1", "Work"}));
    EXPECT_EQ(list.getPageLocator().getItem(0).get(), pads_->getFirstPad().get());
}

TEST_F(SearchListTest, ListenersCurrentPageAndListChanges) {
    pads_ = std::make_unique<PadList>(creator_);
    SearchList list(folders_, *pads_);
    // No search has run yet, so there is no current page; the first setCriteria() makes it 0.
    EXPECT_EQ(list.getCurrentPage(), -1);
    Recorder recorder;
    // Adding the same listener twice registers it twice: the return value is the new count, and
    // the event of the next search arrives twice. A single removeListener() further down ends both
    // registrations.
    EXPECT_EQ(list.addListener(&recorder), 1u);
    EXPECT_EQ(list.addListener(&recorder), 2u);

    list.setCriteria({"Work"}, 0, 0, {}, "", {}, 0);
    EXPECT_EQ(recorder.events, (Strings{"results(new)", "results(new)"}));
    EXPECT_EQ(list.getCurrentPage(), 0);

    struct Case {
        std::int32_t page;
        std::int32_t stored;
    };
    // Three results allow 0 to 2, and the other values store 0. Both -1 and 3 come after a page
    // other than 0, so the expected 0 shows a reset and not an untouched value.
    for (const Case c : {Case{2, 2}, Case{-1, 0}, Case{1, 1}, Case{3, 0}, Case{99, 0}}) {
        list.setCurrentPage(c.page);
        EXPECT_EQ(list.getCurrentPage(), c.stored) << c.page;
    }

    list.removeListener(&recorder);
    list.setCriteria({"Work"}, 0, 0, {}, "", {}, 0);
    EXPECT_EQ(recorder.events.size(), 2u);

    list.addListener(&recorder);
    recorder.events.clear();
    // Four results, of which number 3 is "Pad 1:0". Without "Work" just one is left, so position 3
    // no longer exists and the current page goes to 0.
    list.setCriteria({"Work", "Pad 1"}, 0, 0, {}, "", {}, 0);
    list.setCurrentPage(3);
    // Removing a searched folder takes it out; the current page stays inside.
    ASSERT_TRUE(folders_.removeFolder("Work"));
    EXPECT_EQ(itemsOf(list), Strings{"Pad 1"});
    EXPECT_EQ(resultsOf(list), Strings{"Pad 1:0"});
    EXPECT_EQ(list.getCurrentPage(), 0);
    // A folder added without scope 2 changes nothing.
    ASSERT_TRUE(folders_.removeFolder("Pad 1"));
    // "Work" is named in the criteria, yet its return is not picked up: the two "results" come
    // from the two removals.
    ASSERT_TRUE(folders_.addFolder("Work"));
    EXPECT_EQ(recorder.events, (Strings{"results(new)", "results", "results"}));

    // Under the folder scope an added folder is gathered at its place in the list's order. A
    // changed pad then causes a rebuild as well, although this search takes in no pad.
    list.setCriteria({}, 0, 0, {}, "", {}, SearchList::kAllFolders);
    recorder.events.clear();
    ASSERT_TRUE(folders_.addFolder("Pad 1"));
    EXPECT_EQ(recorder.events, Strings{"results"});
    EXPECT_EQ(itemsOf(list), (Strings{"General", "Pad 1", "Work", filePath_.string()}));
    pads_->notifyPadChanged(pads_->getFirstPad());
    EXPECT_EQ(recorder.events, (Strings{"results", "results"}));
    list.removeListener(&recorder);
}

TEST_F(SearchListTest, ListEventsAndTheExtraFilterRebuildByScope) {
    pads_ = std::make_unique<PadList>(creator_);
    SearchList list(folders_, *pads_);
    Recorder recorder;
    list.addListener(&recorder);
    const Handle<ArchivePad> pad = pads_->getFirstPad();
    const Handle<ScrivelloFolder> work = folder("Work");

    // Marks events that rebuild under every scope, 0 included. With scope 0 the bit test gives 0
    // even for a full mask, so the loop compares with this value first.
    constexpr std::uint32_t kAlways = ~0u;
    struct Case {
        const char* event;
        std::function<void()> send;
        std::uint32_t scopes;  // the scope bits under which the event rebuilds
    };
    // The list is itself a listener of the pads and folders. Calling its listener methods directly
    // sends one event at a time while the pads and folders stay as they are. Eleven events under
    // four scopes make 44 checks.
    const Case cases[] = {
        {"pad added", [&] { list.padAdded(pad); }, SearchList::kAllPads},
        {"pad removed", [&] { list.padRemoved(pad); }, SearchList::kAllPads},
        {"live pad", [&] { list.livePadChanged(pad); }, SearchList::kLivePad},
        {"pad changed", [&] { list.padChanged(pad); }, kAlways},
        {"active pad", [&] { list.activePadChanged(pad); }, 0},
        {"folder added", [&] { list.folderAdded(work); }, SearchList::kAllFolders},
        {"file added", [&] { list.fileAdded(work); }, SearchList::kAllFolders},
        {"renamed", [&] { list.folderRenamed(work, "Old"); }, 0},
        {"item changed", [&] { list.itemChanged(work, "Work"); }, 0},
        {"active item", [&] { list.activeItemChanged(work); }, 0},
        {"extra filter", [&] { list.setExtraFilter({}); }, kAlways},
    };
    for (const Case& c : cases) {
        for (const std::uint32_t scope :
             {0u, SearchList::kAllPads, SearchList::kAllFolders, SearchList::kLivePad}) {
            list.setCriteria({"Work"}, 0, 0, {}, "", {}, scope);
            // Drops the "results(new)" of the search just made, leaving only what the event
            // causes.
            recorder.events.clear();
            c.send();
            const bool rebuilds = c.scopes == kAlways || (c.scopes & scope) != 0;
            EXPECT_EQ(recorder.events, rebuilds ? Strings{"results"} : Strings{})
                << c.event << ", scope " << scope;
        }
    }

    // The pads are gathered again, without the one that went.
    list.setCriteria({}, 0, 0, {}, "", {}, SearchList::kAllPads);
    // This time the event comes by way of PadList, with the pad really gone from it.
    pads_->removePad(pad);
    EXPECT_EQ(itemsOf(list), (Strings{"Pad 2", "Pad 3"}));
    list.removeListener(&recorder);
}

TEST_F(SearchListTest, PageResultsInsertInOrderKeepingEqualPagesAsFound) {
    // Time 3 occurs at pages 1, 3, 6 and 12 and time 9 at pages 2 and 9, so the sorting has ties
    // to keep in order.
    const std::vector<std::int64_t> times = {5, 3, 9, 3, 1, 7, 3, 8, 2, 9, 10, 4, 3, 6};
    writeNotebook(foldersDir_ / "Mixed.nbk", times);
    ASSERT_TRUE(folders_.addFolder("Mixed"));
    pads_ = std::make_unique<PadList>(creator_);
    SearchList list(folders_, *pads_);
    Recorder recorder;
    list.addListener(&recorder);

    const auto expected = [&](bool descending) {
        std::vector<int> order(times.size());
        std::iota(order.begin(), order.end(), 0);
        // Ties keep the order in which they were found in both directions, so descending is not
        // ascending reversed: the pages made at 3 read 1, 3, 6, 12 either way.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return descending ? times[a] > times[b] : times[a] < times[b];
        });
        Strings results;
        for (int page : order) {
            results.push_back("Mixed:" + std::to_string(page));
        }
        return results;
    };

    // A comparator set before there is a search still reports "order", and the search then uses
    // it. Turning the direction later sorts the finished results again and sends "order" alone,
    // with no further "results".
    list.setComparator(makeHandle<TimeComparator>(), false);
    EXPECT_EQ(recorder.events, Strings{"order"});
    list.setCriteria({"Mixed"}, 0, 0, {}, "", {}, 0);
    EXPECT_EQ(resultsOf(list), expected(false));
    list.setSortDescending(true);
    EXPECT_EQ(resultsOf(list), expected(true));
    EXPECT_EQ(recorder.events, (Strings{"order", "results(new)", "order"}));
}

TEST_F(SearchListTest, EntrySearchThroughOneIndex) {
    // Gives "Work" a page 3 with labels made at 100 and 101, and the folder "Pad 1" a page 1 with
    // labels made at 200 and 201.
    addLabelledPage("Work", {Lumora::test::keyword("Green tea"), Lumora::test::toDo("buy TEA")},
                    100);
    addLabelledPage("Pad 1", {Lumora::test::keyword("teapot"), Lumora::test::keyword("coffee")},
                    200);
    pads_ = std::make_unique<PadList>(creator_);
    SearchList list(folders_, *pads_);

    // The text matches inside words and without regard to case, so "TEA" finds "teapot", and
    // "coffee" is the one label left out. The types come back in another order than they were
    // passed in, while kToDo, passed first, has 0 in the map.
    list.setCriteria({"Work", "Pad 1"}, 0, 0, {kToDo, kKeyword}, "TEA", {}, 0);
    EXPECT_EQ(list.getAttributeTypes(), (Strings{kKeyword, kToDo}));
    EXPECT_EQ(list.getAttributeTypeMap().at(kToDo), 0);
    // In location order: "Pad 1" before "Work", then by page and scribble.
    EXPECT_EQ(textsOf(list), (Strings{"teapot", "Green tea", "buy TEA"}));
    EXPECT_EQ(resultsOf(list), (Strings{"Pad 1:1", "Work:3", "Work:3"}));
    // The page set runs parallel to the results, one page for each entry, so the "Work" page
    // stands at 1 and at 2. The index holds all four labels: the text narrows the results, not the
    // index.
    ASSERT_EQ(list.getPageSet().pageCount(), 3);
    EXPECT_EQ(list.getPage(1), list.getPage(2));
    EXPECT_EQ(list.getIndex().size(), 4);
    EXPECT_EQ(list.indexOfEntry(list.getResult(2)), 2);
    EXPECT_FALSE(list.getResult(3));

    // Empty text lets every label of the given type through; the to-do is left out by its type.
    list.setCriteria({"Work", "Pad 1"}, 0, 0, {kKeyword}, "", {}, 0);
    EXPECT_EQ(textsOf(list), (Strings{"teapot", "coffee", "Green tea"}));
    // A notebook that cannot be read is left out of both kinds of search.
    writeNotebook(foldersDir_ / "Gone.nbk", {1});
    ASSERT_TRUE(folders_.addFolder("Gone"));
    // The file goes after the folder was added, so the folder is still listed while its notebook
    // cannot be read.
    std::filesystem::remove(foldersDir_ / "Gone.nbk");
    list.setCriteria({"Gone", "Work"}, 0, 0, {kKeyword}, "", {}, 0);
    EXPECT_EQ(textsOf(list), Strings{"Green tea"});
    list.setCriteria({"Gone", "Work"}, 0, 0, {}, "", {}, 0);
    // The three pages from SetUp() and the labelled one.
    EXPECT_EQ(list.getResultCount(), 4);

    // Each pad's results lead back to the pad by its location.
    list.setCriteria({}, 0, 0, {kKeyword}, "", {}, SearchList::kAllPads);
    EXPECT_EQ(textsOf(list), (Strings{"pad note", "pad note", "pad note"}));
    EXPECT_EQ(resultsOf(list), (Strings{"Pad 1:1", "Pad 2:0", "Pad 3:2"}));
    EXPECT_EQ(list.getPageLocator().getItem(1).get(), pads_->getFirstPad()->getNext().get());
    // Entry dates: the labels were made at 100, 101, 200 and 201.
    list.setCriteria({"Work", "Pad 1"}, 101, 200, {kKeyword, kToDo}, "", {}, 0);
    EXPECT_EQ(textsOf(list), (Strings{"teapot", "buy TEA"}));
}

TEST_F(SearchListTest, NewEntryListsStartAscending) {
    addLabelledPage(
        "Work",
        {Lumora::test::keyword("b"), Lumora::test::keyword("a"), Lumora::test::keyword("c")}, 100);
    pads_ = std::make_unique<PadList>(creator_);
    SearchList list(folders_, *pads_);
    Recorder recorder;
    list.addListener(&recorder);

    // Stores the direction before there are entries. The new entry search still comes out
    // ascending while isSortDescending() says true, so flag and order can differ after
    // setCriteria().
    list.setSortDescending(true);
    list.setCriteria({"Work"}, 0, 0, {kKeyword}, "", {}, 0);
    EXPECT_TRUE(list.isSortDescending());
    EXPECT_EQ(textsOf(list), (Strings{"b", "a", "c"}));  // by location, ascending
    // Setting the value it already has is not without effect: it sorts the present entries,
    // turning b, a, c into c, a, b.
    list.setSortDescending(true);
    EXPECT_EQ(textsOf(list), (Strings{"c", "a", "b"}));

    // Entries now go by text, descending. The next search keeps this comparator but starts
    // ascending again.
    list.setComparator(makeHandle<TimeComparator>(), true);
    EXPECT_EQ(textsOf(list), (Strings{"c", "b", "a"}));
    list.setCriteria({"Work"}, 0, 0, {kKeyword}, "", {}, 0);
    EXPECT_EQ(textsOf(list), (Strings{"a", "b", "c"}));
    // A page search applies the stored direction at once.
    list.setCriteria({"Work"}, 0, 0, {}, "", {}, 0);
    // Pages go by creation time through the same comparator, newest first: 100, 30, 20, 10.
    EXPECT_EQ(resultsOf(list), (Strings{"Work:3", "Work:2", "Work:1", "Work:0"}));
    EXPECT_EQ(recorder.events,
              (Strings{"order", "results(new)", "order", "order", "results(new)", "results(new)"}));
}

TEST_F(SearchListTest, IndexChangesRebuildThePagesOnceOnNextAccess) {
    addLabelledPage("Work", {Lumora::test::keyword("one")}, 100);
    pads_ = std::make_unique<PadList>(creator_);
    SearchList list(folders_, *pads_);
    Recorder recorder;
    list.addListener(&recorder);
    list.setCriteria({"Work"}, 0, 0, {kKeyword}, "", {}, 0);
    ASSERT_EQ(list.getResultCount(), 1);
    recorder.events.clear();

    // The page is reached through the folder, not through the list: page 3, after the three from
    // SetUp(). Its new labels enter the list's index all the same.
    Lumora::Page page = folder("Work")->getPageSet().pageAt(3);
    page.addScribble(Lumora::test::labelledScribble(300, Lumora::test::keyword("two")));
    page.addScribble(Lumora::test::labelledScribble(301, Lumora::test::keyword("three")));
    // Two labels went in, but the list stays silent until something asks for its pages; that
    // access rebuilds them once and sends a single "pages". The three pages counted are the same
    // page, once for each label.
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(list.getPageSet().pageCount(), 3);
    EXPECT_EQ(recorder.events, Strings{"pages"});
    EXPECT_EQ(resultsOf(list), (Strings{"Work:3", "Work:3", "Work:3"}));
    EXPECT_EQ(list.getPageLocator().getItem(2).get(), folder("Work").get());
    // Reading the results and the locator after the rebuild does not start another one.
    EXPECT_EQ(recorder.events, Strings{"pages"});
}

TEST_F(SearchListTest, QueryAnswersDistinctWordsInByteOrder) {
    // The four labels get the times 100 to 103 in this order.
    addLabelledPage("Work",
                    {Lumora::test::keyword("tea,time"), Lumora::test::keyword("tea-time"),
                     Lumora::test::keyword("Tea (hot!)"), Lumora::test::toDo("call Bob")},
                    100);
    addLabelledPage("General", {Lumora::test::keyword("zebra")}, 200);
    pads_ = std::make_unique<PadList>(creator_);
    SearchList list(folders_, *pads_);
    list.setCriteria({"General"}, 0, 0, {kKeyword}, "zeb", {}, 0);

    // Labels are split at commas, hyphens, blanks, brackets and the exclamation mark. "tea,time"
    // and "tea-time" give the same two words, listed once. Case is kept, and in byte order "Tea"
    // comes before "hot".
    EXPECT_EQ(list.query({"Work"}, 0, 0, {kKeyword}, {}, 0),
              (Strings{"Tea", "hot", "tea", "time"}));
    EXPECT_EQ(list.query({"Work"}, 0, 0, {kToDo, kKeyword}, {}, 0),
              (Strings{"Bob", "Tea", "call", "hot", "tea", "time"}));
    // An end of 101 leaves "tea,time" and "tea-time"; "Tea (hot!)" from 102 and "zebra" from 200
    // are too late.
    EXPECT_EQ(list.query({}, 0, 101, {kKeyword}, {}, SearchList::kAllFolders),
              (Strings{"tea", "time"}));
    // Without types a query has no words to give, unlike setCriteria(), which then lists pages.
    EXPECT_TRUE(list.query({"Work"}, 0, 0, {}, {}, 0).empty());
    // The list's own search is left as it was.
    EXPECT_EQ(textsOf(list), Strings{"zebra"});
    EXPECT_EQ(itemsOf(list), Strings{"General"});
}
