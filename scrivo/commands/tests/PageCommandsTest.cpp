/*
 * Runs page commands (new, delete, replace, insert, rotate) through an undo history on a small
 * notebook and checks that undo restores it. Two measures are used: order() compares the identity
 * of the page values, and bytes() compares what the page set writes to a file. Commands act
 * through the item while the tests read the page set directly, so both must reach the same pages.
 * The snapshots have to be taken after the setup and before the submit.
 */
#include "scrivo/commands/PageCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Scribble.h"
#include "platform/testing/TempDir.h"
#include "scrivo/notebook/tests/NotebookFake.h"
#include "scrivo/undo/CommandHistory.h"

namespace {

struct Notebook {
    Lumora::CachedPageSet pages;
    Lumora::Handle<DataModelItem> item;
    CommandHistory history{10};

    explicit Notebook(int count) {
        for (int i = 0; i < count; ++i) {
            pages.addPage(Lumora::Page(Lumora::PageSize::_letterSize, 1000 + i));
        }
        // Made last, so the item is given a page set that already holds its pages.
        item = Lumora::makeHandle<fakes::Notebook>("n", pages);
    }

    // The pointer is borrowed and serves only to tell pages apart. Two pages with equal content
    // still differ here, so a copy put back by undo would not pass for the original.
    const Lumora::PageValue* at(int index) const {
        return pages.pageAt(index).getPageValue().get();
    }
    std::vector<const Lumora::PageValue*> order() const {
        std::vector<const Lumora::PageValue*> values;
        values.reserve(static_cast<std::size_t>(pages.pageCount()));
        for (int i = 0; i < pages.pageCount(); ++i) {
            values.push_back(at(i));
        }
        return values;
    }
    Lumora::InkArray<Lumora::Page> pagesAt(std::initializer_list<int> indexes) const {
        Lumora::InkArray<Lumora::Page> array;
        for (int i : indexes) {
            array.add(pages.pageAt(i));
        }
        return array;
    }
    // The notebook as a file holds it.
    std::string bytes() {
        zoq::test::TempDir dir;
        Lumora::FileStorage storage((dir / "n.nbk").string());
        pages.writeToStorage(storage, nullptr);
        std::ifstream in(dir / "n.nbk", std::ios::binary);
        // The empty braces make a default iterator, which marks the end of the stream, so the
        // string takes in the whole file. Binary mode keeps line ends from being translated.
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

}  // namespace

TEST(PageCommandsTest, NewPageTakesTheSizeOfItsCommand) {
    const struct {
        std::uint32_t id;
        Lumora::PageSize size;
    } cases[] = {
        {32984, Lumora::PageSize::_kwSize},     {32985, Lumora::PageSize::_letterSize},
        {32986, Lumora::PageSize::_kwLsSize},   {32987, Lumora::PageSize::_letterLsSize},
        {32991, Lumora::PageSize::_letterSize},
    };
    // A failed ASSERT leaves the whole test, not just this round, so later cases don't run then.
    // The trace adds the id of the case to the failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Notebook n(2);
        const std::string before = n.bytes();
        ASSERT_EQ(n.history.submit(std::make_unique<NewPageCommand>(c.id, n.item, 1)), 0);
        ASSERT_EQ(n.pages.pageCount(), 3);
        const Lumora::Page added = n.pages.pageAt(1);
        EXPECT_EQ(added.getPageSize(), c.size);
        EXPECT_EQ(n.item->getChangeCount(), 1);
        ASSERT_TRUE(n.history.undo());
        EXPECT_EQ(n.pages.pageCount(), 2);
        EXPECT_EQ(n.item->getChangeCount(), 0);
        EXPECT_EQ(n.bytes(), before);
        ASSERT_TRUE(n.history.redo());
        // Redo must bring back the page made by the first run; building a fresh one would give it
        // another ID.
        EXPECT_EQ(n.pages.pageAt(1).getPageID(), added.getPageID());
    }
}

TEST(PageCommandsTest, DeletingPagesInEitherOrderUndoesToTheOldOrder) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        Notebook n(7);
        const auto before = n.order();
        const std::string bytes = n.bytes();
        const auto pages = reversed ? n.pagesAt({5, 2}) : n.pagesAt({2, 5});
        // Deleting page 2 first moves page 5 to index 4, while deleting 5 first moves nothing
        // before it. Both orders must leave 0, 1, 3, 4 and 6, so indexes noted up front would not
        // do for the first order.
        ASSERT_EQ(n.history.submit(std::make_unique<DeletePagesCommand>(n.item, pages)), 0);
        EXPECT_EQ(n.order(), (std::vector{before[0], before[1], before[3], before[4], before[6]}));
        EXPECT_EQ(n.item->getChangeCount(), 2);
        ASSERT_TRUE(n.history.undo());
        EXPECT_EQ(n.order(), before);
        EXPECT_EQ(n.bytes(), bytes);
        ASSERT_TRUE(n.history.redo());
        EXPECT_EQ(n.pages.pageCount(), 5);
    }
}

TEST(PageCommandsTest, SinglePageCommandsUndoExactly) {
    Notebook n(3);
    const auto before = n.order();
    const std::string bytes = n.bytes();

    ASSERT_EQ(n.history.submit(std::make_unique<DeletePageCommand>(n.item, 1)), 0);
    EXPECT_EQ(n.order(), (std::vector{before[0], before[2]}));
    ASSERT_TRUE(n.history.undo());
    EXPECT_EQ(n.order(), before);

    const Lumora::Page replacement(Lumora::PageSize::_kwSize, 5);
    ASSERT_EQ(n.history.submit(std::make_unique<ReplacePageCommand>(n.item, replacement, 0)), 0);
    // Replacing swaps the page in place, so the count stays at 3; an insertion would make it 4.
    EXPECT_EQ(n.pages.pageCount(), 3);
    EXPECT_EQ(n.pages.pageAt(0).getPageSize(), Lumora::PageSize::_kwSize);
    EXPECT_NE(n.at(0), replacement.getPageValue().get());  // a copy
    ASSERT_TRUE(n.history.undo());
    EXPECT_EQ(n.order(), before);
    EXPECT_EQ(n.bytes(), bytes);
}

TEST(PageCommandsTest, InsertedPagesAreIndependentCopiesInOrder) {
    Notebook n(2);
    Notebook source(3);
    const auto pages = source.pagesAt({0, 1, 2});
    const std::string bytes = n.bytes();
    ASSERT_EQ(n.history.submit(std::make_unique<InsertPagesCommand>(n.item, pages, 1)), 0);
    ASSERT_EQ(n.pages.pageCount(), 5);
    for (int k = 0; k < 3; ++k) {
        // The three copies stand at 1 to 3, between the two old pages. They keep the creation date
        // of their source but get IDs of their own.
        EXPECT_EQ(n.pages.pageAt(1 + k).getCreateDate(), pages.at(k).getCreateDate());
        EXPECT_NE(n.pages.pageAt(1 + k).getPageID(), pages.at(k).getPageID());
    }
    // Writes to the source after the insertion. The copy at index 1 must not show the scribble, so
    // the two may not share their content.
    pages.at(0).addScribble(Lumora::Scribble(std::int64_t{7}));
    EXPECT_EQ(n.pages.pageAt(1).scribbleCount(), 0);
    ASSERT_TRUE(n.history.undo());
    EXPECT_EQ(n.bytes(), bytes);
}

TEST(PageCommandsTest, RotationTurnsHighlightsWithThePage) {
    const float w = Lumora::PageSize::_letterSize.width();
    const float h = Lumora::PageSize::_letterSize.height();
    const Lumora::BoundingBox box(1, 2, 5, 7);
    // The box runs from (1, 2) to (5, 7). The first case maps (x, y) to (y, w - x), the second to
    // (h - y, x), the third to (w - x, h - y). Subtracting swaps the ends: x = 5 gives the lower
    // bound w - 5 and x = 1 the upper bound w - 1. The box lies off centre, so the three results
    // differ.
    const struct {
        std::uint32_t id;
        Lumora::BoundingBox expected;
    } cases[] = {
        {32989, Lumora::BoundingBox(2, w - 5, 7, w - 1)},
        {32990, Lumora::BoundingBox(h - 7, 1, h - 2, 5)},
        {32991, Lumora::BoundingBox(w - 5, h - 7, w - 1, h - 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Notebook n(2);
        Lumora::Page page = n.pages.pageAt(1);
        auto highlight = Lumora::makeHandle<Lumora::HighlightAttribute>();
        highlight->addHighlight(
            Lumora::makeHandle<Lumora::HighlightRegion>(box, Lumora::Color(1, 2, 3)));
        auto location = Lumora::makeHandle<Lumora::LocationAttribute>("elsewhere");
        Lumora::AttributeSet attributes;
        attributes.addAttribute(highlight);
        attributes.addAttribute(location);
        page.setAttributes(attributes);
        // Both snapshots come after the attributes are set, so undo has to bring back the page
        // with its highlight and location.
        const auto before = n.order();
        const std::string bytes = n.bytes();

        ASSERT_EQ(n.history.submit(std::make_unique<RotatePageCommand>(c.id, n.item, 1)), 0);
        const Lumora::Page rotated = n.pages.pageAt(1);
        const auto turned = Lumora::HighlightAttribute::getHighlightAttribute(rotated);
        ASSERT_TRUE(turned);
        ASSERT_EQ(turned->highlightCount(), 1);
        const Lumora::BoundingBox got = turned->highlightAt(0)->bound();
        EXPECT_FLOAT_EQ(got.lx(), c.expected.lx());
        EXPECT_FLOAT_EQ(got.ly(), c.expected.ly());
        EXPECT_FLOAT_EQ(got.ux(), c.expected.ux());
        EXPECT_FLOAT_EQ(got.uy(), c.expected.uy());
        EXPECT_EQ(turned->highlightAt(0)->getColor(), Lumora::Color(1, 2, 3));
        EXPECT_EQ(highlight->highlightAt(0)->bound().lx(), 1);  // the old page is untouched

        const auto copied =
            rotated.getAttributes().getAttributeOfClass(Lumora::LocationAttribute::className);
        ASSERT_TRUE(copied);
        // Attributes that don't depend on the page's direction go along too, but as separate
        // objects.
        EXPECT_NE(copied.get(), location.get());

        ASSERT_TRUE(n.history.undo());
        EXPECT_EQ(n.order(), before);
        EXPECT_EQ(n.bytes(), bytes);
    }
}

TEST(PageCommandsTest, RotatingSeveralPagesFindsEachWhereItStands) {
    Notebook n(3);
    const auto pages = n.pagesAt({2, 0});
    // The pages are given as 2, then 0, and page 1 must stay as it is. Each turned page adds one
    // change, giving 2, and a single undo takes both back.
    ASSERT_EQ(n.history.submit(std::make_unique<RotatePagesCommand>(32990, n.item, pages)), 0);
    EXPECT_EQ(n.pages.pageAt(0).getPageSize(), Lumora::PageSize::_letterLsSize);
    EXPECT_EQ(n.pages.pageAt(1).getPageSize(), Lumora::PageSize::_letterSize);
    EXPECT_EQ(n.pages.pageAt(2).getPageSize(), Lumora::PageSize::_letterLsSize);
    EXPECT_EQ(n.item->getChangeCount(), 2);
    ASSERT_TRUE(n.history.undo());
    EXPECT_EQ(n.item->getChangeCount(), 0);
    EXPECT_EQ(n.pages.pageAt(0).getPageSize(), Lumora::PageSize::_letterSize);
}
