/*
 * Drives a ScrivelloNotebookAttribute together with a real PageSet and checks how the pages are
 * divided among its sections. The Notebook fixture writes a payload for the given section sizes,
 * fills a page set to match and demarshalls the attribute from it. The tests then edit either the
 * page set or the attribute, and compare ranges() for the division and order() for the sequence of
 * pages. The payload tests at the end check the stored bytes, clones and damaged input.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lumcore/attributes/ScrivelloNotebookAttribute.h"
#include "lumcore/attributes/tests/HexBytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/PageSet.h"

namespace Lumora {
namespace {

using Attribute_ = Handle<ScrivelloNotebookAttribute>;

// A notebook of consecutive sections with the given page counts, read from
// a payload as a notebook file gives it, and its pages in their first order.
struct Notebook {
    // Writes the section count, then name, first page and page count for each section. Sizes {2,
    // 0, 1} give s0 at 0 with 2 pages, s1 at -1 with 0, and s2 at 2 with 1, plus three pages.
    explicit Notebook(const std::vector<int>& sizes) {
        BytesStream bytes;
        InkOutputStream out(bytes);
        out.writeInt(static_cast<std::int32_t>(sizes.size()));
        int first = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            out.writeUTF("s" + std::to_string(i));
            out.writeInt(sizes[i] > 0 ? first : -1);
            out.writeInt(sizes[i]);
            first += sizes[i];
        }
        // By now first is the sum of all sizes, so the page set gets exactly the pages the
        // payload's ranges cover.
        for (int i = 0; i < first; ++i) {
            pages.push_back(Page());
            pageSet.addPage(pages.back());
        }
        attribute = Attribute_(ScrivelloNotebookAttribute::factory.createAttribute());
        // The page set has to be full before this call: once attached, the attribute would take
        // each added page as an append and grow its last section.
        attribute->demarshall(bytes.getBytes(), 0, pageSet);
    }

    // "[0,3) - [3,5)": each section's range, "-" for an empty one.
    std::string ranges() const {
        std::string text;
        for (int i = 0; i < attribute->sectionCount(); ++i) {
            const auto section = attribute->sectionAt(i);
            text += text.empty() ? "" : " ";
            // The "?" marks a section with no first page but a nonzero count, so such a
            // contradiction fails a comparison instead of passing as empty. The end is exclusive:
            // first page 3 with 2 pages gives "[3,5)".
            text += section->firstPage == -1
                        ? (section->pageCount == 0 ? "-" : "?")
                        : "[" + std::to_string(section->firstPage) + "," +
                              std::to_string(section->firstPage + section->pageCount) + ")";
        }
        return text;
    }

    // The page set's pages as their first positions: "1 2 0".
    std::string order() const {
        // Relies on == telling one blank page from another, which lets the result show where each
        // original page went. Pages added after construction match nothing and leave no trace in
        // the text.
        std::string text;
        for (int i = 0; i < pageSet.pageCount(); ++i) {
            for (std::size_t k = 0; k < pages.size(); ++k) {
                if (pageSet.pageAt(i) == pages[k]) {
                    text += (text.empty() ? "" : " ") + std::to_string(k);
                }
            }
        }
        return text;
    }

    std::vector<Page> pages;
    PageSet pageSet;
    Attribute_ attribute;
};

TEST(ScrivelloNotebookAttribute, StartsWithOneGeneralSection) {
    PageSet empty;
    const auto forEmpty = makeHandle<ScrivelloNotebookAttribute>("n", empty);
    // Stops the test on a wrong count, so sectionAt(0) is not reached without a section.
    ASSERT_EQ(forEmpty->sectionCount(), 1);
    EXPECT_EQ(forEmpty->sectionAt(0)->name, "General");
    EXPECT_EQ(forEmpty->sectionAt(0)->firstPage, -1);
    EXPECT_EQ(forEmpty->getName(), "n");

    PageSet five;
    for (int i = 0; i < 5; ++i) {
        five.addPage(Page());
    }
    const auto forFive = makeHandle<ScrivelloNotebookAttribute>("n", five);
    EXPECT_EQ(forFive->sectionAt(0)->firstPage, 0);
    EXPECT_EQ(forFive->sectionAt(0)->pageCount, 5);
    // Its listener keeps it alive and following the page set.
    five.addPage(Page());
    EXPECT_EQ(forFive->sectionAt(0)->pageCount, 6);
}

// Edits go to the page set alone, so the attribute learns of them just through its listener.
TEST(ScrivelloNotebookAttribute, FollowsPageSetEdits) {
    struct Case {
        std::vector<int> sizes;
        std::function<void(PageSet&)> edit;
        const char* expected;
    };
    // An append joins the last section, even an empty one. An insert on a boundary joins the
    // section just before it: with {3, 2}, position 3 gives [0,4), and with {2, 0, 2}, position 2
    // fills the empty middle section. A move ends like a delete followed by an insert: in {2, 2,
    // 2}, taking out page 5 leaves [0,2) [2,4) [4,5), and inserting at boundary 2 then extends the
    // first section. A section that loses its last page stays, as "-".
    const Case cases[] = {
        {{3, 2}, [](PageSet& p) { p.addPage(Page()); }, "[0,3) [3,6)"},
        {{2, 0}, [](PageSet& p) { p.addPage(Page()); }, "[0,2) [2,3)"},
        {{0, 0}, [](PageSet& p) { p.addPage(Page()); }, "- [0,1)"},
        {{3, 2}, [](PageSet& p) { p.insertPageAt(Page(), 3); }, "[0,4) [4,6)"},
        {{3, 2}, [](PageSet& p) { p.insertPageAt(Page(), 0); }, "[0,4) [4,6)"},
        {{2, 0, 2}, [](PageSet& p) { p.insertPageAt(Page(), 2); }, "[0,2) [2,3) [3,5)"},
        {{1, 2}, [](PageSet& p) { p.deletePageAt(0); }, "- [0,2)"},
        {{2, 2}, [](PageSet& p) { p.deletePageAt(3); }, "[0,2) [2,3)"},
        {{3, 2}, [](PageSet& p) { p.movePageAt(0, 4); }, "[0,2) [2,5)"},
        {{3, 2}, [](PageSet& p) { p.movePageAt(4, 0); }, "[0,4) [4,5)"},
        {{2, 2, 2}, [](PageSet& p) { p.movePageAt(5, 2); }, "[0,3) [3,5) [5,6)"},
        {{2, 0, 1}, [](PageSet& p) { p.movePageAt(0, 2); }, "[0,1) - [1,3)"},
        {{1, 2}, [](PageSet& p) { p.movePageAt(0, 1); }, "- [0,3)"},
        {{3, 2}, [](PageSet& p) { p.movePageAt(1, 2); }, "[0,3) [3,5)"},
    };
    for (const Case& c : cases) {
        Notebook notebook(c.sizes);
        c.edit(notebook.pageSet);
        // The edited notebook no longer shows its starting state, so a failure prints the ranges
        // of a fresh one with the same sizes.
        EXPECT_EQ(notebook.ranges(), c.expected) << Notebook(c.sizes).ranges();
    }
}

// With updates on, the append would give [0,2) [2,4) and the delete then [0,1) [1,3). With them
// off, both edits leave the ranges as they were.
TEST(ScrivelloNotebookAttribute, IgnoresThePageSetWhileUpdatesAreOff) {
    Notebook notebook({2, 1});
    notebook.attribute->disableUpdates();
    notebook.pageSet.addPage(Page());
    notebook.pageSet.deletePageAt(0);
    EXPECT_EQ(notebook.ranges(), "[0,2) [2,3)");
}

TEST(ScrivelloNotebookAttribute, FindsPagesPastEmptySections) {
    Notebook notebook({2, 0, 3});
    const auto& a = *notebook.attribute;
    for (const auto& [page, section] : {std::pair{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 2}}) {
        EXPECT_EQ(a.sectionIndexOf(page), section) << page;
    }
    // Uses a try block because the message is checked as well as the type. Page 5 is one past the
    // end, since 2 + 0 + 3 pages end at 4.
    try {
        a.sectionIndexOf(5);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "page not contained in any section!");
    }
    EXPECT_THROW(a.sectionIndexOf(-1), Exception);
    // An empty section has no first page, yet it has a location: the number of pages before it,
    // here the 2 of section 0.
    EXPECT_EQ(a.locationOfSection(1), 2);
    EXPECT_EQ(a.locationOfSection(a.sectionAt(2)), 2);
    // The temporary notebook lives until the end of the full expression, so its attribute can be
    // used within it.
    EXPECT_EQ(Notebook({0, 2}).attribute->locationOfSection(0), 0);
    EXPECT_EQ(Notebook({0, 0, 0, 0, 0, 1}).attribute->sectionIndexOf(0), 5);
}

// New sections take no pages, so s0 keeps its two wherever it ends up. The steps give s0 a, then
// s0 a b, then c s0 a b.
TEST(ScrivelloNotebookAttribute, AddsAndInsertsEmptySections) {
    Notebook notebook({2});
    notebook.attribute->addSection("a");
    // An index equal to the section count is accepted and appends.
    notebook.attribute->insertSectionAt("b", notebook.attribute->sectionCount());
    notebook.attribute->insertSectionAt("c", 0);
    EXPECT_EQ(notebook.ranges(), "- [0,2) - -");
    EXPECT_EQ(notebook.attribute->sectionAt(3)->name, "b");
    // With four sections, 4 is the last valid insert position; 5 and -1 throw and add nothing.
    EXPECT_THROW(notebook.attribute->insertSectionAt("d", 5), Exception);
    EXPECT_THROW(notebook.attribute->insertSectionAt("d", -1), Exception);
    EXPECT_EQ(notebook.attribute->sectionCount(), 4);
}

// Section 1 owns pages 2 and 3. Both leave the page set, and the last section slides from [4,5) to
// [2,3).
TEST(ScrivelloNotebookAttribute, RemovingASectionDeletesItsPages) {
    Notebook notebook({2, 2, 1});
    notebook.attribute->removeSectionAt(1, notebook.pageSet);
    EXPECT_EQ(notebook.ranges(), "[0,2) [2,3)");
    EXPECT_EQ(notebook.order(), "0 1 4");
    EXPECT_THROW(notebook.attribute->removeSectionAt(2, notebook.pageSet), Exception);
    EXPECT_EQ(notebook.pageSet.pageCount(), 3);

    // Removing the sole section leaves an empty General one in its place, so pages added later
    // still have a section to join.
    Notebook only({3});
    only.attribute->removeSection(only.attribute->sectionAt(0), only.pageSet);
    EXPECT_EQ(only.pageSet.pageCount(), 0);
    ASSERT_EQ(only.attribute->sectionCount(), 1);
    EXPECT_EQ(only.attribute->sectionAt(0)->name, "General");
    EXPECT_EQ(only.ranges(), "-");
    // Updates are back on afterwards.
    only.pageSet.addPage(Page());
    EXPECT_EQ(only.ranges(), "[0,1)");
}

// The target is the section's index after the move. Moving the first of sizes {2, 3, 1} to index 2
// gives sizes 3, 1, 2, with pages 0 and 1 now at the end.
TEST(ScrivelloNotebookAttribute, MovesASectionWithItsPages) {
    Notebook forward({2, 3, 1});
    // Taken before the move, to check that the same section arrives at index 2 and not a new one
    // like it.
    const auto first = forward.attribute->sectionAt(0);
    forward.attribute->moveSection(first, 2, forward.pageSet);
    EXPECT_EQ(forward.attribute->sectionAt(2), first);
    EXPECT_EQ(forward.ranges(), "[0,3) [3,4) [4,6)");
    EXPECT_EQ(forward.order(), "2 3 4 5 0 1");

    Notebook back({2, 3, 1});
    back.attribute->moveSectionAt(2, 0, back.pageSet);
    EXPECT_EQ(back.ranges(), "[0,1) [1,3) [3,6)");
    EXPECT_EQ(back.order(), "5 0 1 2 3 4");

    // An empty section has no pages to carry, so just the order of the sections changes.
    Notebook empty({2, 0});
    empty.attribute->moveSectionAt(1, 0, empty.pageSet);
    EXPECT_EQ(empty.ranges(), "- [0,2)");

    // A bad target loses no section.
    Notebook bad({2, 0});
    EXPECT_THROW(bad.attribute->moveSectionAt(1, 2, bad.pageSet), Exception);
    EXPECT_EQ(bad.ranges(), "[0,2) -");
    EXPECT_TRUE(bad.attribute->updatesEnabled());
}

// The position counts within the target section, and naming the section settles what a boundary
// leaves open. Page 0 lands at index 2 and belongs to section 1 here, while the page set's own
// move from 1 to 2 keeps the page in section 0.
TEST(ScrivelloNotebookAttribute, MovesAPageIntoASection) {
    Notebook later({3, 2});
    later.attribute->movePageAt(0, 1, 0, later.pageSet);
    EXPECT_EQ(later.ranges(), "[0,2) [2,5)");
    EXPECT_EQ(later.order(), "1 2 0 3 4");

    Notebook earlier({3, 2});
    // Position 3 equals the page count of section 0, which puts the page after its last one.
    earlier.attribute->movePageAt(4, 0, 3, earlier.pageSet);
    EXPECT_EQ(earlier.ranges(), "[0,4) [4,5)");
    EXPECT_EQ(earlier.order(), "0 1 2 4 3");

    Notebook intoEmpty({1, 0});
    intoEmpty.attribute->movePageAt(0, 1, 0, intoEmpty.pageSet);
    EXPECT_EQ(intoEmpty.ranges(), "- [0,1)");
    EXPECT_TRUE(intoEmpty.attribute->updatesEnabled());
}

TEST(ScrivelloNotebookAttribute, RefusesABadPageMoveBeforeChangingAnything) {
    struct Case {
        std::int32_t page, section, position;
    };
    // On sizes {3, 2}, in order: a position past section 1's two pages, a negative one, a position
    // past the two pages left in section 0 once page 0 is out, a page beyond the last, and a
    // section that does not exist.
    for (const Case& c :
         {Case{0, 1, 3}, Case{0, 1, -1}, Case{0, 0, 3}, Case{5, 1, 0}, Case{0, 2, 0}}) {
        Notebook notebook({3, 2});
        EXPECT_THROW(
            notebook.attribute->movePageAt(c.page, c.section, c.position, notebook.pageSet),
            Exception);
        EXPECT_EQ(notebook.ranges(), "[0,3) [3,5)");
        EXPECT_EQ(notebook.order(), "0 1 2 3 4");
    }
}

TEST(ScrivelloNotebookAttributePayload, SectionsWithoutTheName) {
    Notebook notebook({1, 0});
    notebook.attribute->setName("kept out");
    const Bytes payload = notebook.attribute->marshall(notebook.pageSet);
    // The layout matches what the Notebook constructor writes, and the name set above appears
    // nowhere in it. The empty section's first page, -1, is stored as FF FF FF FF.
    EXPECT_EQ(test::hexOf(payload),
              "00 00 00 02 00 02 73 30 00 00 00 00 00 00 00 01 00 02 73 31 FF FF FF FF 00 00 "
              "00 00");
    PageSet other;
    other.addPage(Page());
    const Attribute_ read(ScrivelloNotebookAttribute::factory.createAttribute());
    read->demarshall(payload, 0, other);
    EXPECT_EQ(read->getName(), "");
    ASSERT_EQ(read->sectionCount(), 2);
    EXPECT_EQ(read->sectionAt(1)->name, "s1");
    EXPECT_EQ(read->marshall(other), payload);

    const Attribute_ copy(read->clone());
    copy->addSection("x");
    EXPECT_EQ(read->sectionCount(), 2);
    // s1 is the last section of read, so the new page goes there. The copy's s1 stays at 0, which
    // shows that a clone has section objects of its own.
    other.addPage(Page());
    EXPECT_EQ(copy->sectionAt(1)->pageCount, 0);
    EXPECT_EQ(read->sectionAt(1)->pageCount, 1);
}

TEST(ScrivelloNotebookAttributePayload, ANotebookWithoutSectionsGetsGeneral) {
    Notebook notebook({});
    ASSERT_EQ(notebook.attribute->sectionCount(), 1);
    EXPECT_EQ(notebook.attribute->sectionAt(0)->name, "General");
    notebook.pageSet.addPage(Page());
    EXPECT_EQ(notebook.ranges(), "[0,1)");
}

TEST(ScrivelloNotebookAttributePayload, TruncatedOrHugeCountsEndAtTheData) {
    PageSet pageSet;
    const Attribute_ read(ScrivelloNotebookAttribute::factory.createAttribute());
    // Returns the exception's message, or a fixed text when the read succeeds. Both returns must
    // deduce to std::string, hence the explicit construction at the end.
    const auto failure = [&](const char* payload) {
        try {
            read->demarshall(test::hex(payload), 0, pageSet);
        } catch (const AttributeCreationException& e) {
            return e.getMessage();
        }
        return std::string("nothing thrown");
    };
    const std::string prefix = "Error in demarshalling lumora.util.ScrivelloNotebookAttribute: ";
    // The count claims 2147483647 sections but the data stops after one empty name, so the read
    // ends there. The other two payloads are complete but hold a huge page count and a first page
    // of -2.
    EXPECT_EQ(failure("7F FF FF FF 00 00"), prefix + "end of file");
    EXPECT_EQ(failure("00 00 00 01 00 00 00 00 00 00 7F FF FF FF"), prefix + "invalid section");
    EXPECT_EQ(failure("00 00 00 01 00 00 FF FF FF FE 00 00 00 01"), prefix + "invalid section");
    // All three failed reads used this one attribute, and none left a section behind.
    EXPECT_EQ(read->sectionCount(), 0);
}

}  // namespace
}  // namespace Lumora
