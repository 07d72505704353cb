/*
 * Runs the ink and highlight commands through a history on a small page and compares scribble
 * positions and highlight boxes after submit, undo and redo. Sheet supplies the notebook, the
 * page, its highlights, the history and a log for final operations. Highlight regions are compared
 * as text, in which a star separates regions in the default colour from those the sheet made. As
 * the tests use it, submit() gives 0 for a change made, 1 when there was nothing to change and 2
 * when the command failed and was taken back.
 */
#include "scrivo/commands/InkCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lumcore/model/Point.h"
#include "scrivo/notebook/tests/NotebookFake.h"
#include "scrivo/undo/CommandHistory.h"
#include "scrivo/undo/tests/CommandFakes.h"

namespace {

using Lumora::BoundingBox;

// Two points at opposite corners are enough to give the scribble the bounding box (lx, ly, ux,
// uy).
Lumora::Scribble scribble(float lx, float ly, float ux, float uy) {
    Lumora::InkArray<Lumora::Point> points;
    points.add(Lumora::Point(lx, ly));
    points.add(Lumora::Point(ux, uy));
    return Lumora::Scribble(std::int64_t{100}, points);
}

// Writes coordinates as whole tenths so that boxes compare as text: (0.5, 0.5, 6.5, 2.5) becomes
// "5,5,65,25". Digits beyond the first decimal are cut off.
std::string boxText(const BoundingBox& b) {
    return std::to_string(int(b.lx() * 10)) + "," + std::to_string(int(b.ly() * 10)) + "," +
           std::to_string(int(b.ux() * 10)) + "," + std::to_string(int(b.uy() * 10));
}

// A page with three words a, b, c side by side and highlights over them.
struct Sheet {
    Lumora::Handle<DataModelItem> item = Lumora::makeHandle<fakes::Notebook>("n");
    Lumora::Page page;
    CommandHistory history{10};
    Lumora::Handle<Lumora::HighlightAttribute> highlights =
        Lumora::makeHandle<Lumora::HighlightAttribute>();
    fakes::Log log;

    explicit Sheet(const std::vector<BoundingBox>& regions) {
        // The words lie at x 1 to 2, 3 to 4 and 5 to 6, all at y 1 to 2; the expected boxes in the
        // tests follow from these numbers.
        page.addScribble(scribble(1, 1, 2, 2));
        page.addScribble(scribble(3, 1, 4, 2));
        page.addScribble(scribble(5, 1, 6, 2));
        for (const auto& box : regions) {
            // This colour differs from the default, so a star in regions() marks a region that a
            // command made anew.
            highlights->addHighlight(
                Lumora::makeHandle<Lumora::HighlightRegion>(box, Lumora::Color(200, 0, 0)));
        }
        Lumora::AttributeSet attributes;
        attributes.addAttribute(highlights);
        page.setAttributes(attributes);
    }

    std::unique_ptr<FinalOperation> final() {
        return std::make_unique<fakes::LoggedFinal>(log, "final");
    }
    Lumora::InkArray<Lumora::Scribble> at(std::initializer_list<int> indexes) const {
        Lumora::InkArray<Lumora::Scribble> array;
        for (int i : indexes) {
            array.add(page.scribbleAt(i));
        }
        return array;
    }
    // Each region's box, and "*" for one in the default colour.
    std::vector<std::string> regions() const {
        std::vector<std::string> out;
        const auto current = Lumora::HighlightAttribute::getHighlightAttribute(page);
        // The check of current makes a page without a highlight attribute give an empty list.
        for (int n = 0; current && n < current->highlightCount(); ++n) {
            const auto region = current->highlightAt(n);
            out.push_back(boxText(region->bound()) +
                          (region->getColor() == Lumora::HighlightRegion::defaultColor ? "*" : ""));
        }
        return out;
    }
};

using Regions = std::vector<std::string>;

}  // namespace

// The page starts with three scribbles, so the added ones land at 3 and 4, and at the same places
// after a redo. Submitting an empty array gives 1.
TEST(InkCommandsTest, AddedScribblesAppendInOrder) {
    Sheet s({});
    Lumora::InkArray<Lumora::Scribble> added;
    added.add(scribble(7, 1, 8, 2));
    added.add(scribble(9, 1, 10, 2));
    ASSERT_EQ(
        s.history.submit(std::make_unique<ScribbleAddCommand>(nullptr, s.item, s.page, added)), 0);
    ASSERT_EQ(s.page.scribbleCount(), 5);
    EXPECT_EQ(s.page.indexOf(added.at(0)), 3);
    EXPECT_EQ(s.page.indexOf(added.at(1)), 4);
    ASSERT_TRUE(s.history.undo());
    EXPECT_EQ(s.page.scribbleCount(), 3);
    ASSERT_TRUE(s.history.redo());
    EXPECT_EQ(s.page.indexOf(added.at(1)), 4);
    EXPECT_EQ(s.history.submit(std::make_unique<ScribbleAddCommand>(
                  nullptr, s.item, s.page, Lumora::InkArray<Lumora::Scribble>())),
              1);
}

// A highlight that loses part of its ink shrinks to the ink that stays. In the first case c goes,
// so the wide region is replaced by the box around a and b, (1, 1, 4, 2), in the default colour
// and behind the untouched region. With all ink gone the region goes too. In the last case the
// region already equals the box of a and b, so it stays in its own colour although the selection
// reaches into it.
TEST(InkCommandsTest, RemovingInkTrimsTheHighlights) {
    const BoundingBox all(0.5f, 0.5f, 6.5f, 2.5f);
    const BoundingBox aside(20, 20, 21, 21);
    const BoundingBox exact(1, 1, 4, 2);
    const struct {
        const char* name;
        std::vector<BoundingBox> regions;
        std::vector<int> removed;
        BoundingBox selection;
        Regions after;
    } cases[] = {
        {"half a highlighted line",
         {all, aside},
         {2},
         BoundingBox(4.5f, 0, 7, 3),
         {"200,200,210,210", "10,10,40,20*"}},
        {"all ink under a highlight",
         {aside, all},
         {0, 1, 2},
         BoundingBox(0, 0, 7, 3),
         {"200,200,210,210"}},
        {"a highlight that fits the ink that stays",
         {exact},
         {2},
         BoundingBox(3.5f, 0, 7, 3),
         {"10,10,40,20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s(c.regions);
        const Regions before = s.regions();
        // Kept to compare by identity after the undo: the same region object has to return, not an
        // equal copy.
        const auto first = s.highlights->highlightAt(0);
        Lumora::InkArray<Lumora::Scribble> removed;
        for (int i : c.removed) {
            removed.add(s.page.scribbleAt(i));
        }
        ASSERT_EQ(s.history.submit(std::make_unique<ScribbleRemoveCommand>(nullptr, s.item, s.page,
                                                                           removed, c.selection)),
                  0);
        EXPECT_EQ(s.page.scribbleCount(), 3 - int(c.removed.size()));
        EXPECT_EQ(s.regions(), c.after);
        ASSERT_TRUE(s.history.undo());
        EXPECT_EQ(s.regions(), before);
        EXPECT_EQ(s.highlights->highlightAt(0).get(), first.get());
        EXPECT_EQ(s.page.scribbleCount(), 3);
    }
}

// The third scribble was never added to the page, so the removal fails after two valid entries.
// The result is 2, and the page must look untouched: both scribbles back at 0 and 1, highlights as
// before, nothing to undo and a change count of 0.
TEST(InkCommandsTest, RemovingAScribbleNoLongerOnThePageUndoesItself) {
    Sheet s({BoundingBox(0.5f, 0.5f, 6.5f, 2.5f)});
    const Regions before = s.regions();
    auto removed = s.at({0, 1});
    removed.add(scribble(30, 30, 31, 31));
    EXPECT_EQ(s.history.submit(std::make_unique<ScribbleRemoveCommand>(
                  s.final(), s.item, s.page, removed, BoundingBox(0, 0, 40, 40))),
              2);
    EXPECT_EQ(s.page.scribbleCount(), 3);
    EXPECT_EQ(s.page.indexOf(removed.at(0)), 0);
    EXPECT_EQ(s.page.indexOf(removed.at(1)), 1);
    EXPECT_EQ(s.regions(), before);
    EXPECT_FALSE(s.history.canUndo());
    EXPECT_EQ(s.item->getChangeCount(), 0);
}

// The offset is taken away from the coordinates: with (1, 0), word c goes from x 5 to 6 to x 4 to
// 5. Both highlights cover c, so each yields a region at its new place, and the one that also
// covered b leaves a region around b. The new regions have the default colour; undo brings back
// the two original boxes.
TEST(InkCommandsTest, MovedInkTakesItsHighlightsAlong) {
    Sheet s({BoundingBox(4.8f, 0.8f, 6.2f, 2.2f), BoundingBox(2.8f, 0.8f, 6.2f, 2.2f)});
    auto moved = s.page.scribbleAt(2);
    // An empty attribute serves as a mark on the scribble, to show that the moved ink keeps its
    // attributes.
    Lumora::AttributeSet mark;
    mark.addAttribute(Lumora::makeHandle<Lumora::HighlightAttribute>());
    moved.setAttributes(mark);
    ASSERT_EQ(s.history.submit(std::make_unique<MoveInkCommand>(
                  nullptr, s.item, s.page, std::vector<std::int32_t>{2}, Lumora::Point(1, 0),
                  BoundingBox(4.5f, 0, 7, 3), nullptr)),
              0);
    const auto now = s.page.scribbleAt(2);
    EXPECT_EQ(boxText(now.bound()), "40,10,50,20");
    EXPECT_EQ(now.getAttributes().attributeCount(), 1);
    EXPECT_EQ(s.regions(), (Regions{"30,10,40,20*", "40,10,50,20*", "40,10,50,20*"}));
    ASSERT_TRUE(s.history.undo());
    // Undo has to bring back the scribble itself, not one moved back into place.
    EXPECT_TRUE(s.page.scribbleAt(2) == moved);
    EXPECT_EQ(s.regions(), (Regions{"48,8,62,22", "28,8,62,22"}));
}

namespace {

// Leaves the minimum and the redraw flag out of the text, since the test below concerns who makes
// the calls.
struct Window : ScrollBarWindow {
    std::vector<std::string> calls;
    void setScrollRange(int bar, int, int maximum, bool) override {
        calls.push_back("range " + std::to_string(bar) + " " + std::to_string(maximum));
    }
    void setScrollPos(int bar, int position, bool) override {
        calls.push_back("pos " + std::to_string(bar) + " " + std::to_string(position));
    }
};

}  // namespace

// Cloning hands the scroll bar change over to the copy, so executing the original afterwards makes
// no window calls. The copy sets bar 1 to the later state, maximum 200 and position 50, and its
// undo ends at the earlier position 0. The horizontal states are left unset and cause no calls.
TEST(InkCommandsTest, AMoveCloneTakesOverTheScrollBars) {
    Sheet s({});
    Window window;
    auto change = std::make_unique<ScrollBarChange>();
    change->window = &window;
    change->earlierVertical = {{0, 0, 100}};
    change->laterVertical = {{50, 0, 200}};
    MoveInkCommand original(nullptr, s.item, s.page, {0}, Lumora::Point(1, 0),
                            BoundingBox(0, 0, 3, 3), std::move(change));
    auto copy = original.clone();
    original.execute();
    EXPECT_TRUE(window.calls.empty());
    copy->execute();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"range 1 200", "pos 1 50"}));
    copy->undo();
    EXPECT_EQ(window.calls.back(), "pos 1 0");
}

TEST(InkCommandsTest, HighlightCommands) {
    Sheet s({});
    // Sheet sets a highlight attribute even without regions. Clearing it makes the add command
    // create one, and undo must then remove the whole attribute, not just the region.
    s.page.setAttributes(Lumora::AttributeSet());
    auto region = Lumora::makeHandle<Lumora::HighlightRegion>(
        BoundingBox(1, 1, 2, 2), Lumora::HighlightRegion::defaultColor);
    ASSERT_EQ(s.history.submit(
                  std::make_unique<HighlightRegionAddCommand>(s.final(), s.item, s.page, region)),
              0);
    EXPECT_EQ(s.regions(), (Regions{"10,10,20,20*"}));
    EXPECT_EQ(s.log, (fakes::Log{"run final"}));
    ASSERT_TRUE(s.history.undo());
    EXPECT_FALSE(Lumora::HighlightAttribute::getHighlightAttribute(s.page));
    ASSERT_TRUE(s.history.redo());

    // The log is emptied so that the next check sees the final operation of the following submit
    // alone.
    s.log.clear();
    // No region lies in this box, so the result is 1 and the change count stays at 1 from the
    // redone add.
    EXPECT_EQ(s.history.submit(std::make_unique<HighlightRegionsRemoveCommand>(
                  s.final(), s.item, s.page, BoundingBox(5, 5, 9, 9))),
              1);
    EXPECT_EQ(s.log, (fakes::Log{"run final"}));  // the page still hears of it
    EXPECT_EQ(s.item->getChangeCount(), 1);
    ASSERT_EQ(s.history.submit(std::make_unique<HighlightRegionsRemoveCommand>(
                  nullptr, s.item, s.page, BoundingBox(0, 0, 9, 9))),
              0);
    EXPECT_EQ(s.regions(), Regions{});
    ASSERT_TRUE(s.history.undo());
    EXPECT_EQ(s.regions(), (Regions{"10,10,20,20*"}));
}
