/*
 * Runs label and ink display commands through an undo history against a small page, and checks
 * that page after submit, undo and redo. A Sheet bundles the page, a fake notebook item that
 * counts changes, the history and a listener that counts attribute notices. The tests keep their
 * own Scribble copies and read them again after a command has run, so the checks rely on a copy
 * sharing its attributes with the scribble on the page. A submit that returns 0 was carried out; 1
 * and 2 are failures.
 */
#include "scrivo/commands/LabelCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/base/Listener.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Point.h"
#include "scrivo/notebook/tests/NotebookFake.h"
#include "scrivo/undo/CommandHistory.h"

namespace {

// The name is a template argument, so each instantiation is a separate type that
// getAttributeOfClass finds under its own name. A string literal can't be such an argument, so the
// names have to be arrays.
template <const char* Name>
class TestLabel : public Lumora::LabelAttribute {
public:
    explicit TestLabel(const std::string& text) : LabelAttribute(text) {}
    Lumora::Handle<Lumora::Attribute> clone() override {
        return Lumora::makeHandle<TestLabel>(*this);
    }
    Lumora::Handle<Lumora::Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return Name; }
};
inline const char keywordName[] = "test.notebook.Keyword";
inline const char toDoName[] = "test.notebook.ToDo";
using Keyword = TestLabel<keywordName>;
using ToDo = TestLabel<toDoName>;

class Notices : public Lumora::PageListener {
public:
    void updateAttributeChanged(const Lumora::Page&) override {}
    void updateScribbleAdded(const Lumora::Page&, const Lumora::Scribble&) override {}
    void updateScribbleDeleted(const Lumora::Page&, const Lumora::Scribble&,
                               std::int32_t) override {}
    void updateScribbleAttributeChanged(const Lumora::Page&, const Lumora::Scribble&) override {
        ++count;
    }
    // Not reset between commands, so tests compare running totals: 2 after changing two scribbles,
    // 4 after the undo, 6 after the redo. Adding scribbles leaves it alone.
    int count = 0;
};

// Builds a scribble of one stroke from two points. Its first argument is 100 plus the whole part
// of x, so stroke(2) passes 102 and stroke(4) passes 104; distinct whole x values keep a test's
// strokes apart.
Lumora::Scribble stroke(float x) {
    Lumora::InkArray<Lumora::Point> points;
    points.add(Lumora::Point(x, 1));
    points.add(Lumora::Point(x + 0.5f, 2));
    return Lumora::Scribble(std::int64_t{100 + int(x)}, points);
}

Lumora::Scribble withDisplay(Lumora::Scribble s, std::int32_t width = 3) {
    Lumora::AttributeSet attributes;
    // A new attribute is made on each call, so scribbles don't come to share one display object
    // here.
    attributes.addAttribute(
        Lumora::makeHandle<Lumora::InkDisplayAttribute>(Lumora::Color(0, 0, 255), width));
    s.setAttributes(attributes);
    return s;
}

Lumora::InkArray<Lumora::Scribble> arrayOf(std::initializer_list<Lumora::Scribble> scribbles) {
    Lumora::InkArray<Lumora::Scribble> array;
    for (const auto& s : scribbles) {
        array.add(s);
    }
    return array;
}

// The page is not handed to the item. Commands receive both, and the tests read the effects from
// the page and the change count from the item.
struct Sheet {
    Lumora::Handle<DataModelItem> item = Lumora::makeHandle<fakes::Notebook>("n");
    Lumora::Page page;
    CommandHistory history{10};
    Lumora::Handle<Notices> notices = Lumora::makeHandle<Notices>();

    Sheet() { page.addListener(notices); }
    void add(const Lumora::Scribble& s) { page.addScribble(s); }
};

}  // namespace

TEST(LabelCommandsTest, LabellingAbsorbsLooseStrokes) {
    Sheet sheet;
    const auto first = stroke(0);
    const auto a = withDisplay(stroke(2));
    const auto b = withDisplay(stroke(4));
    const auto c = withDisplay(stroke(6));
    for (const auto& s : {first, a, b, c}) {
        sheet.add(s);
    }
    const auto keyword = Lumora::makeHandle<Keyword>("plan");
    // The array lists b before a, while the page holds a first. The joined scribble must still go
    // to index 1, the earliest place of the three; first is not in the array and stays at 0, so
    // four scribbles become two.
    ASSERT_EQ(sheet.history.submit(std::make_unique<LabelAddCommand>(
                  nullptr, sheet.item, sheet.page, arrayOf({b, a, c}), keyword)),
              0);
    ASSERT_EQ(sheet.page.scribbleCount(), 2);
    const auto labelled = sheet.page.scribbleAt(1);
    EXPECT_EQ(labelled.strokeCount(), 3);
    // Pointers are compared, so the scribble must hold the very label passed in, not a clone.
    EXPECT_EQ(labelled.getAttributes().getAttributeOfClass(keywordName).get(), keyword.get());

    ASSERT_TRUE(sheet.history.undo());
    ASSERT_EQ(sheet.page.scribbleCount(), 4);
    EXPECT_EQ(sheet.page.indexOf(a), 1);
    EXPECT_EQ(sheet.page.indexOf(c), 3);
    EXPECT_TRUE(Lumora::InkDisplayAttribute::getInkDisplayAttribute(b));
    // Undo takes back the change count too, so the item reads 0 as it did before the command.
    EXPECT_EQ(sheet.item->getChangeCount(), 0);
}

TEST(LabelCommandsTest, LabellingKeepsScribblesOfSeveralStrokes) {
    Sheet sheet;
    auto pair = Lumora::unionOf(std::int64_t{5}, arrayOf({stroke(0), stroke(1)}));
    Lumora::AttributeSet marked;
    marked.addAttribute(Lumora::makeHandle<ToDo>("call"));
    pair.setAttributes(marked);
    const auto loose = stroke(4);
    sheet.add(pair);
    sheet.add(loose);
    ASSERT_EQ(sheet.history.submit(std::make_unique<LabelAddCommand>(
                  nullptr, sheet.item, sheet.page, arrayOf({pair, loose}),
                  Lumora::makeHandle<Keyword>("k"))),
              0);
    // The labelled scribble takes in 2 + 1 strokes, but only loose is absorbed. The pair stays on
    // the page and moves from index 0 to 1, so the count is 2 again.
    ASSERT_EQ(sheet.page.scribbleCount(), 2);
    EXPECT_EQ(sheet.page.scribbleAt(0).strokeCount(),
              3);  // the labelled one, at the earliest place
    EXPECT_EQ(sheet.page.indexOf(pair), 1);

    // Now break the labelled scribble up again: the pair's strokes stay with the pair.
    const auto labelled = sheet.page.scribbleAt(0);
    const auto label = labelled.getAttributes().getAttributeOfClass(keywordName);
    // Two of the three strokes still belong to the pair, so only the one from loose becomes a
    // scribble again. Splitting off all three would leave four scribbles instead of two.
    ASSERT_EQ(sheet.history.submit(std::make_unique<LabelRemoveCommand>(
                  nullptr, sheet.item, sheet.page, labelled, label)),
              0);
    ASSERT_EQ(sheet.page.scribbleCount(), 2);
    EXPECT_EQ(sheet.page.indexOf(pair), 1);
    EXPECT_EQ(sheet.page.scribbleAt(0).strokeCount(), 1);
}

TEST(LabelCommandsTest, AddingToAScribbleNoLongerOnThePageUndoesThePreparation) {
    Sheet sheet;
    const auto a = withDisplay(stroke(0));
    sheet.add(a);
    EXPECT_EQ(sheet.history.submit(std::make_unique<LabelAddCommand>(
                  nullptr, sheet.item, sheet.page, arrayOf({a, stroke(9)}),
                  Lumora::makeHandle<Keyword>("k"))),
              2);
    // The array names a before the stroke that is not on the page. Whatever was done to a by then
    // must be reversed, so its display attribute has to be there after the failure.
    EXPECT_TRUE(Lumora::InkDisplayAttribute::getInkDisplayAttribute(a));
    EXPECT_EQ(sheet.page.scribbleCount(), 1);
    // A failed command is not recorded, so there is no step to undo.
    EXPECT_FALSE(sheet.history.canUndo());
    EXPECT_EQ(sheet.history.submit(std::make_unique<LabelAddCommand>(
                  nullptr, sheet.item, sheet.page, arrayOf({}), Lumora::makeHandle<Keyword>("k"))),
              1);
}

TEST(LabelCommandsTest, RemovingLabels) {
    // A keyword beside a to-do: only the keyword goes.
    {
        Sheet sheet;
        auto s = stroke(0);
        const auto keyword = Lumora::makeHandle<Keyword>("k");
        Lumora::AttributeSet attributes;
        attributes.addAttribute(keyword);
        attributes.addAttribute(Lumora::makeHandle<ToDo>("t"));
        s.setAttributes(attributes);
        sheet.add(s);
        // The to-do still labels s, so the scribble stays whole and loses just the keyword. The
        // checks read s itself and see the change through the shared attributes.
        ASSERT_EQ(sheet.history.submit(std::make_unique<LabelRemoveCommand>(
                      nullptr, sheet.item, sheet.page, s, keyword)),
                  0);
        EXPECT_EQ(sheet.page.scribbleCount(), 1);
        EXPECT_FALSE(s.getAttributes().getAttributeOfClass(keywordName));
        EXPECT_TRUE(s.getAttributes().getAttributeOfClass(toDoName));

        // An equal label that is another object is not this scribble's.
        EXPECT_EQ(sheet.history.submit(std::make_unique<LabelRemoveCommand>(
                      nullptr, sheet.item, sheet.page, s, Lumora::makeHandle<ToDo>("t"))),
                  2);
        // Codes belong to the command. Here 1 means the scribble is not on the page and 2 that it
        // doesn't hold this label object, while LabelAddCommand returns 2 for a missing scribble
        // and 1 for an empty array.
        EXPECT_EQ(sheet.history.submit(std::make_unique<LabelRemoveCommand>(
                      nullptr, sheet.item, sheet.page, stroke(9), keyword)),
                  1);
    }
    // The only label of a three-stroke scribble with a look: three strokes, each with its own look.
    {
        Sheet sheet;
        // Neighbours on both sides show where the pieces land: three leaves index 1, its strokes
        // take 1 to 3, and 3 - 1 + 3 gives five scribbles.
        sheet.add(stroke(20));
        auto three = Lumora::unionOf(std::int64_t{5}, arrayOf({stroke(0), stroke(1), stroke(2)}));
        const auto keyword = Lumora::makeHandle<Keyword>("k");
        const auto display =
            Lumora::makeHandle<Lumora::InkDisplayAttribute>(Lumora::Color(1, 2, 3), 4);
        Lumora::AttributeSet attributes;
        attributes.addAttribute(keyword);
        attributes.addAttribute(display);
        three.setAttributes(attributes);
        sheet.add(three);
        sheet.add(stroke(30));
        ASSERT_EQ(sheet.history.submit(std::make_unique<LabelRemoveCommand>(
                      nullptr, sheet.item, sheet.page, three, keyword)),
                  0);
        ASSERT_EQ(sheet.page.scribbleCount(), 5);
        for (int i = 1; i <= 3; ++i) {
            const auto piece = sheet.page.scribbleAt(i);
            EXPECT_EQ(piece.strokeCount(), 1);
            const auto look = Lumora::InkDisplayAttribute::getInkDisplayAttribute(piece);
            ASSERT_TRUE(look);
            // The look is carried over by value, width 4 included, but in another object than the
            // one three holds, which undo brings back.
            EXPECT_NE(look.get(), display.get());
            EXPECT_EQ(look->getWidth(), 4);
            EXPECT_FALSE(piece.getAttributes().getAttributeOfClass(keywordName));
        }
        ASSERT_TRUE(sheet.history.undo());
        ASSERT_EQ(sheet.page.scribbleCount(), 3);
        EXPECT_EQ(sheet.page.indexOf(three), 1);
    }
}

TEST(LabelCommandsTest, InkDisplayCommands) {
    Sheet sheet;
    const auto a = withDisplay(stroke(0), 2);
    const auto b = withDisplay(stroke(2), 5);
    const auto plain = stroke(4);
    for (const auto& s : {a, b, plain}) {
        sheet.add(s);
    }
    ASSERT_EQ(sheet.history.submit(std::make_unique<WidthChangeCommand>(
                  nullptr, sheet.item, sheet.page, arrayOf({a, b}), 9)),
              0);
    EXPECT_EQ(Lumora::InkDisplayAttribute::getInkDisplayAttribute(a)->getWidth(), 9);
    EXPECT_EQ(Lumora::InkDisplayAttribute::getInkDisplayAttribute(b)->getWidth(), 9);
    EXPECT_EQ(sheet.notices->count, 2);
    // The old widths differ, so undo needs one remembered for each scribble; a single old value
    // could not give back both 2 and 5.
    ASSERT_TRUE(sheet.history.undo());
    EXPECT_EQ(Lumora::InkDisplayAttribute::getInkDisplayAttribute(a)->getWidth(), 2);
    EXPECT_EQ(Lumora::InkDisplayAttribute::getInkDisplayAttribute(b)->getWidth(), 5);
    EXPECT_EQ(sheet.notices->count, 4);
    ASSERT_TRUE(sheet.history.redo());
    EXPECT_EQ(sheet.notices->count, 6);

    const Lumora::Color red(255, 0, 0);
    ASSERT_EQ(sheet.history.submit(std::make_unique<ColorChangeCommand>(
                  nullptr, sheet.item, sheet.page, arrayOf({plain}), red)),
              0);
    // There was no display attribute to recolor, so the command adds one with the new color and
    // the default width. Undo must remove it again, not just reset its color.
    const auto added = Lumora::InkDisplayAttribute::getInkDisplayAttribute(plain);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->getColor(), red);
    EXPECT_EQ(added->getWidth(), Lumora::InkDisplayAttribute().getWidth());
    ASSERT_TRUE(sheet.history.undo());
    EXPECT_FALSE(Lumora::InkDisplayAttribute::getInkDisplayAttribute(plain));

    // Nothing to remove is still an undo step, changing nothing.
    const int changes = sheet.item->getChangeCount();
    ASSERT_EQ(sheet.history.submit(std::make_unique<RemoveInkDisplayAttributeCommand>(
                  nullptr, sheet.item, sheet.page, arrayOf({plain}))),
              0);
    EXPECT_EQ(sheet.item->getChangeCount(), changes);
    EXPECT_TRUE(sheet.history.canUndo());
    // Mixed input is accepted: a has the attribute and plain does not. Undo returns it to a.
    ASSERT_EQ(sheet.history.submit(std::make_unique<RemoveInkDisplayAttributeCommand>(
                  nullptr, sheet.item, sheet.page, arrayOf({a, plain}))),
              0);
    EXPECT_FALSE(Lumora::InkDisplayAttribute::getInkDisplayAttribute(a));
    ASSERT_TRUE(sheet.history.undo());
    EXPECT_TRUE(Lumora::InkDisplayAttribute::getInkDisplayAttribute(a));
}
