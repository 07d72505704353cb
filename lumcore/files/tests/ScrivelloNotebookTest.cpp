/*
 * Checks that a notebook's sections stay in step with its page set while pages and sections are
 * added, moved, copied and removed, and that sections and properties survive a write and a read. A
 * ScrivelloSection acts as a view: changes made through it show up in the notebook, and views
 * taken earlier report the new positions. Pages are told apart by their creation times, which
 * times() lists in page-set order. The storage tests write to a temporary directory and open the
 * file again, both as a notebook and as a plain page set.
 */
#include "lumcore/files/ScrivelloNotebook.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "lumcore/attributes/NotebookPropertiesAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/io/Storage.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"

namespace Lumora {
namespace {

// The creation time serves as the page's label, so a list such as 1, 2, 3 shows the order of the
// pages at a glance.
Page pageAt(std::int64_t time) {
    return Page(PageSize::_letterSize, time);
}

InkArray<Page> pages(std::initializer_list<std::int64_t> times) {
    InkArray<Page> result;
    for (const std::int64_t t : times) {
        result.add(pageAt(t));
    }
    return result;
}

// Creation times of the notebook's pages in page-set order.
std::vector<std::int64_t> times(const ScrivelloNotebook& notebook) {
    std::vector<std::int64_t> result;
    result.reserve(static_cast<std::size_t>(notebook.pageCount()));
    for (std::int32_t i = 0; i < notebook.pageCount(); ++i) {
        result.push_back(notebook.pageAt(i).getCreateDate());
    }
    return result;
}

// "General" with pages 1, 2, 3; "Second" empty; "Third" with 7, 8.
struct ThreeSections {
    // The sections can be filled through temporaries because they write to the notebook behind
    // them. The first pages end up at 0, -1 and 3, where -1 stands for an empty section.
    ThreeSections() : notebook("nb") {
        notebook.sectionAt(0).addPages(pages({1, 2, 3}));
        notebook.addSection("Second");
        notebook.addSection("Third").addPages(pages({7, 8}));
    }
    ScrivelloNotebook notebook;
};

TEST(ScrivelloNotebookTest, NewNotebookHasOneEmptyGeneralSectionAndDefaultProperties) {
    const ScrivelloNotebook notebook("Ideas");
    EXPECT_EQ(notebook.getName(), "Ideas");
    ASSERT_EQ(notebook.sectionCount(), 1);
    EXPECT_EQ(notebook.sectionAt(0).sectionName(), "General");
    // An empty section has no first page, which is told by -1 and not by the position where its
    // pages would go.
    EXPECT_EQ(notebook.sectionAt(0).firstPage(), -1);
    EXPECT_EQ(notebook.sectionAt(0).pageCount(), 0);
    EXPECT_EQ(notebook.getDescription(), "");
    EXPECT_EQ(notebook.getColor(), NotebookPropertiesAttribute::getDefaultColor());
}

TEST(ScrivelloNotebookTest, PropertiesAreMadeOnceAndChangedInPlace) {
    ScrivelloNotebook notebook("nb");
    // The first setter creates the properties attribute, with the description at its default. The
    // second must change that same attribute; a fresh one would lose the color or raise the count
    // below to 2.
    notebook.setColor(Color(1, 2, 3));
    EXPECT_EQ(notebook.getDescription(), "");
    notebook.setDescription("plans");
    EXPECT_EQ(notebook.getColor(), Color(1, 2, 3));
    EXPECT_EQ(notebook.getDescription(), "plans");
    EXPECT_EQ(notebook.getPageSet()
                  .getAttributes()
                  .getAttributeSetOfClass(NotebookPropertiesAttribute::className)
                  .attributeCount(),
              1);
}

TEST(ScrivelloNotebookTest, PagesIntoAnEmptyLaterSectionStartWhereItBegins) {
    ThreeSections t;
    ScrivelloSection second = t.notebook.sectionAt(1);
    // The section has -1 as its first page, so the place has to come from the sections before it:
    // General holds 3 pages, so the new ones start at 3. Third moves from 3 to 5.
    second.addPages(pages({4, 5}));
    EXPECT_EQ(second.firstPage(), 3);
    EXPECT_EQ(second.pageCount(), 2);
    EXPECT_EQ(t.notebook.sectionAt(0).firstPage(), 0);
    EXPECT_EQ(t.notebook.sectionAt(0).pageCount(), 3);
    EXPECT_EQ(t.notebook.sectionAt(2).firstPage(), 5);
    EXPECT_EQ(times(t.notebook), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 7, 8}));
    second.addPages(InkArray<Page>());
    EXPECT_EQ(t.notebook.pageCount(), 7);
}

TEST(ScrivelloNotebookTest, InsertPositionsRunFromZeroToTheCount) {
    ThreeSections t;
    ScrivelloSection first = t.notebook.sectionAt(0);
    // Inserting at the count appends: 1, 2, 3, 9. The insert at 0 then gives 6, 1, 2, 3, 9, still
    // within the first section, and Third moves from 3 to 5.
    first.insertPageAt(pageAt(9), first.pageCount());
    first.insertPageAt(pageAt(6), 0);
    EXPECT_EQ(times(t.notebook), (std::vector<std::int64_t>{6, 1, 2, 3, 9, 7, 8}));
    EXPECT_EQ(t.notebook.sectionAt(2).firstPage(), 5);
    // The section holds 5 pages by now, so the refused positions are 6 and -1. The count checked
    // after the loop shows that a refused insert changes nothing.
    for (const std::int32_t bad : {first.pageCount() + 1, -1}) {
        try {
            first.insertPageAt(pageAt(99), bad);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "invalid page index");
        }
    }
    EXPECT_EQ(t.notebook.pageCount(), 7);
}

TEST(ScrivelloNotebookTest, RemovingPagesCutsTheCountAndMovesLaterSectionsUp) {
    ScrivelloNotebook notebook("nb");
    ScrivelloSection first = notebook.sectionAt(0);
    first.addPages(pages({1, 2, 3, 4}));
    notebook.addSection("Empty");
    ScrivelloSection last = notebook.addSection("Last");
    last.addPage(pageAt(5));

    // A count of zero or less does nothing, even with index 7, which is outside the section: no
    // exception may come from these two calls.
    first.removePagesAt(1, 0);
    first.removePagesAt(7, -2);
    EXPECT_EQ(first.pageCount(), 4);
    // The count is cut to what the section holds. From index 1 of 4 pages only 3 can go, so page
    // 5, which belongs to the last section, stays and moves up to position 1.
    first.removePagesAt(1, 10);
    EXPECT_EQ(times(notebook), (std::vector<std::int64_t>{1, 5}));
    EXPECT_EQ(first.pageCount(), 1);
    EXPECT_EQ(last.firstPage(), 1);

    // Takes the last page out of the section, which goes back to -1 like the empty one after it,
    // while the last section now starts at 0.
    first.removePage(first.pageAt(0));
    EXPECT_EQ(first.firstPage(), -1);
    EXPECT_EQ(notebook.sectionAt(1).firstPage(), -1);
    EXPECT_EQ(last.firstPage(), 0);
    EXPECT_TRUE(notebook.getPageSet().getAttributes().attributeCount() > 0);
}

TEST(ScrivelloNotebookTest, PagesOutsideTheSectionAreRefusedAndUpdatesComeBack) {
    ThreeSections t;
    ScrivelloSection first = t.notebook.sectionAt(0);
    ScrivelloSection third = t.notebook.sectionAt(2);
    // Runs a call that must throw. ADD_FAILURE is reached only if it does not, and the message
    // check tells this refusal from other exceptions.
    const auto expectNotInSection = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "page not in section");
        }
    };
    expectNotInSection([&] { first.removePage(third.pageAt(0)); });
    expectNotInSection([&] { first.removePage(pageAt(42)); });
    // Index 3 is one past the section but a valid position in the notebook, where Third begins.
    // Without the check against the section, this would remove a page that belongs to another one.
    expectNotInSection([&] { first.removePageAt(3); });
    expectNotInSection([&] { first.removePagesAt(-1, 1); });
    expectNotInSection([&] { first.pageAt(3); });
    expectNotInSection([&] { t.notebook.sectionAt(1).removePageAt(0); });
    EXPECT_EQ(t.notebook.pageCount(), 5);
    // The attribute follows page-set changes made around the sections again.
    t.notebook.getPageSet().addPage(pageAt(9));
    EXPECT_EQ(third.pageCount(), 3);
}

TEST(ScrivelloNotebookTest, AViewOfARemovedSectionIgnoresNewPages) {
    ThreeSections t;
    ScrivelloSection third = t.notebook.sectionAt(2);
    // Removing the section takes its pages 7 and 8 along. The view is still there but has no
    // section behind it: adding a page is ignored without an error, while removing one throws.
    t.notebook.removeSection(third);
    third.addPage(pageAt(9));
    EXPECT_EQ(times(t.notebook), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_THROW(third.removePageAt(0), Exception);
    // A section that is not in the notebook gives the section count as its index, one past the
    // last valid one, and not -1.
    EXPECT_EQ(t.notebook.indexOfSection(third), t.notebook.sectionCount());
}

TEST(ScrivelloNotebookTest, CopyingASectionMakesNewPagesInTheTarget) {
    ThreeSections t;
    ScrivelloNotebook target("target");
    // Index 0 puts the copy in front of the target's own General section, so the target has two
    // sections.
    const ScrivelloSection copy = t.notebook.sectionAt(2).copySectionTo(target, 0);
    EXPECT_EQ(target.sectionCount(), 2);
    EXPECT_EQ(target.indexOfSection(copy), 0);
    EXPECT_EQ(copy.sectionName(), "Third");
    ASSERT_EQ(copy.pageCount(), 2);
    for (std::int32_t i = 0; i < 2; ++i) {
        const Page source = t.notebook.sectionAt(2).pageAt(i);
        EXPECT_EQ(copy.pageAt(i).getCreateDate(), source.getCreateDate());
        // The copies keep the creation dates but get page IDs of their own, so a copied page is
        // not taken for its source.
        EXPECT_NE(copy.pageAt(i).getPageID(), source.getPageID());
    }
    EXPECT_EQ(t.notebook.pageCount(), 5);
}

// A storage that can be read, as an empty stream, but returns null when asked for an output
// stream.
class NoOutputStorage : public Storage {
public:
    std::unique_ptr<std::istream> createInputStream() override {
        return std::make_unique<std::istringstream>();
    }
    std::unique_ptr<std::ostream> createOutputStream() override { return nullptr; }
};

TEST(ScrivelloNotebookTest, WritingNeedsAnOutputStream) {
    ScrivelloNotebook notebook("nb");
    NoOutputStorage storage;
    try {
        notebook.writeToStorage(storage);
        ADD_FAILURE() << "no error";
    } catch (const IOException& e) {
        EXPECT_STREQ(e.what(), "bad output stream");
    }
    try {
        // Without an argument the notebook writes to the storage it was opened from. This one was
        // made by name only and has none, which is a different error from a storage without a
        // stream.
        notebook.writeToStorage();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cached page set has no storage!");
    }
}

TEST(ScrivelloNotebookTest, AWrittenNotebookReadsBackWithSectionsAndProperties) {
    const zoq::test::TempDir dir;
    const std::string path = (dir.path() / "nb.nbk").string();
    {
        // The notebook and its storage are gone before the file is opened again, so what is read
        // below can only come from the file.
        ThreeSections t;
        t.notebook.setDescription("trip");
        t.notebook.setColor(Color(10, 20, 30));
        FileStorage storage(path);
        t.notebook.writeToStorage(storage);
    }
    FileStorage storage(path);
    const ScrivelloNotebook read("renamed", storage, nullptr);
    EXPECT_EQ(read.getName(), "renamed");
    EXPECT_EQ(read.getDescription(), "trip");
    EXPECT_EQ(read.getColor(), Color(10, 20, 30));
    ASSERT_EQ(read.sectionCount(), 3);
    const char* names[] = {"General", "Second", "Third"};
    // The empty section must come back as -1 with 0 pages, and the third starts at 3, right after
    // the pages of the first.
    const std::int32_t firsts[] = {0, -1, 3};
    const std::int32_t counts[] = {3, 0, 2};
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.sectionAt(i).sectionName(), names[i]);
        EXPECT_EQ(read.sectionAt(i).firstPage(), firsts[i]);
        EXPECT_EQ(read.sectionAt(i).pageCount(), counts[i]);
    }
    EXPECT_EQ(times(read), (std::vector<std::int64_t>{1, 2, 3, 7, 8}));
}

// The name is not stored: a notebook is named by whoever opens it.
TEST(ScrivelloNotebookTest, TheWrittenFileHoldsTheSectionTable) {
    const zoq::test::TempDir dir;
    const std::string path = (dir.path() / "nb.nbk").string();
    FileStorage target(path);
    // The temporary lives until the end of the full expression, so the notebook exists for the
    // whole write.
    ThreeSections().notebook.writeToStorage(target);
    FileStorage storage(path);
    // Opened as a plain page set, so the checks see the attribute as stored and not what a
    // ScrivelloNotebook might add when it opens a file.
    const CachedPageSet raw(storage, nullptr);
    const Handle<ScrivelloNotebookAttribute> stored(
        raw.getAttributes().getAttributeOfClass(ScrivelloNotebookAttribute::className));
    ASSERT_FALSE(stored.isNull());
    ASSERT_EQ(stored->sectionCount(), 3);
    EXPECT_EQ(stored->sectionAt(2)->name, "Third");
    EXPECT_EQ(stored->sectionAt(2)->firstPage, 3);
}

// A storage hands out fresh streams, so a second open while the first is
// alive must read the same page-set attributes.
TEST(ScrivelloNotebookTest, TwoOpensOfOneStorageReadTheSameAttributes) {
    const zoq::test::TempDir dir;
    const std::string path = (dir.path() / "nb.nbk").string();
    {
        ThreeSections t;
        t.notebook.setDescription("trip");
        FileStorage target(path);
        t.notebook.writeToStorage(target);
    }
    FileStorage storage(path);
    const CachedPageSet first(storage, nullptr);
    const CachedPageSet second(storage, nullptr);
    for (const CachedPageSet* set : {&first, &second}) {
        const Handle<NotebookPropertiesAttribute> properties(
            set->getAttributes().getAttributeOfClass(NotebookPropertiesAttribute::className));
        ASSERT_FALSE(properties.isNull());
        EXPECT_EQ(properties->getDescription(), "trip");
    }
    EXPECT_EQ(first.getAttributes().attributeCount(), second.getAttributes().attributeCount());
    // A save in place by one open leaves the description for the next.
    ScrivelloNotebook notebook("again", storage, nullptr);
    // This notebook was opened from a storage, so the call without an argument writes back to that
    // file, while first and second are still open on it.
    notebook.writeToStorage();
    const ScrivelloNotebook third("third", storage, nullptr);
    EXPECT_EQ(third.getDescription(), "trip");
    EXPECT_EQ(third.sectionCount(), 3);
}

}  // namespace
}  // namespace Lumora
