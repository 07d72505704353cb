/*
 * Tests the single steps that commands are built from: changes to scribbles, pages, attributes,
 * highlight regions, ink colour and width, and the notices to page listeners. The usual pattern is
 * apply, undo, then the same through a clone, with the result read from the object changed. Many
 * checks compare by identity, since undo must bring back the very object and a clone must act on
 * the same target. The spell() helpers turn contents into letters, so an order can be checked as
 * one string. The last test joins operations into a command and runs it through a history.
 */
#include "scrivo/commands/InkOperations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/base/Listener.h"
#include "lumcore/model/Attribute.h"
#include "scrivo/commands/ChangeCountOperation.h"
#include "scrivo/notebook/tests/NotebookFake.h"
#include "scrivo/undo/CommandHistory.h"

namespace {

using Lumora::AttributeSet;
using Lumora::Handle;

// Both copying methods return a new Tag, so comparing addresses tells a shared attribute from a
// copied one.
class Tag : public Lumora::Attribute {
public:
    Handle<Lumora::Attribute> clone() override { return Lumora::makeHandle<Tag>(); }
    Handle<Lumora::Attribute> deepclone() override { return Lumora::makeHandle<Tag>(); }
    const char* getAttributeName() const override { return "Tag"; }
};

// The first attribute of the scribble's set, to compare by identity.
Handle<Lumora::Attribute> firstAttribute(const Lumora::Scribble& scribble) {
    return scribble.getAttributes().getAttributeOfClass("Tag");
}

// The set found at apply comes back on undo, checked by the address of its tag: after, before,
// then the same again through a clone made once the first operation was undone.
TEST(SetScribbleAttributesOperationTest, SavesOnEveryApplyAndRestoresOnUndo) {
    Lumora::Scribble scribble(1);
    const auto before = Lumora::makeHandle<Tag>();
    AttributeSet original;
    original.addAttribute(before);
    scribble.setAttributes(original);

    const auto after = Lumora::makeHandle<Tag>();
    AttributeSet replacement;
    replacement.addAttribute(after);
    SetScribbleAttributesOperation operation(scribble, replacement);

    operation.apply();
    EXPECT_EQ(firstAttribute(scribble).get(), after.get());
    operation.undo();
    EXPECT_EQ(firstAttribute(scribble).get(), before.get());

    // A redo saves what it finds then, and a clone acts on the same scribble.
    const auto redone = operation.clone();
    redone->apply();
    EXPECT_EQ(firstAttribute(scribble).get(), after.get());
    redone->undo();
    EXPECT_EQ(firstAttribute(scribble).get(), before.get());
}

// Spells a page's scribbles, or a page set's pages, by the letter each known
// object has; '?' for an object the test did not make.
template <class Item>
std::string spell(const std::vector<Item>& known, const Lumora::InkArray<Item>& items) {
    // Letters follow the position in known, not in items: with known {a, b, c, x}, the object x is
    // spelled 'd'.
    std::string text;
    for (std::int32_t i = 0; i < items.size(); ++i) {
        char letter = '?';
        for (std::size_t k = 0; k < known.size(); ++k) {
            if (known[k] == items.at(i)) {
                letter = static_cast<char>('a' + k);
            }
        }
        text += letter;
    }
    return text;
}

// A case holds a function instead of a finished operation, because the page it acts on is created
// anew for each case.
struct PageCase {
    const char* name;
    // Builds the operation on a page holding a..e; f is not on it.
    std::function<std::unique_ptr<Operation>(const Lumora::Page&, const Lumora::Scribble& f)> make;
    const char* applied;
};

// Every case starts from "abcde" and has to return there after undo. An insertion may use index 5,
// the count, which appends; the sixth scribble f is kept off the page for the cases that add one.
TEST(PageOperationsTest, ApplyUndoAndRedoOnTheScribbles) {
    const std::vector<PageCase> cases = {
        {"add appends at the count",
         [](const auto& page, const auto& f) {
             return std::make_unique<AddScribbleOperation>(page, f);
         },
         "abcdef"},
        {"delete in the middle",
         [](const auto& page, const auto&) {
             return std::make_unique<DeleteScribbleOperation>(page, 1);
         },
         "acde"},
        {"delete the last",
         [](const auto& page, const auto&) {
             return std::make_unique<DeleteScribbleOperation>(page, 4);
         },
         "abcd"},
        {"insert at the front",
         [](const auto& page, const auto& f) {
             return std::make_unique<InsertScribbleOperation>(page, f, 0);
         },
         "fabcde"},
        {"insert at the count",
         [](const auto& page, const auto& f) {
             return std::make_unique<InsertScribbleOperation>(page, f, 5);
         },
         "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Lumora::Scribble> scribbles;
        Lumora::Page page;
        for (int k = 0; k < 6; ++k) {
            scribbles.emplace_back(k + 1);
            if (k < 5) {
                page.addScribble(scribbles.back());
            }
        }
        const auto operation = c.make(page, scribbles[5]);
        operation->apply();
        EXPECT_EQ(spell(scribbles, page.scribbles()), c.applied);
        operation->undo();
        EXPECT_EQ(spell(scribbles, page.scribbles()), "abcde");
        // A clone acts on the same page and object.
        const auto redo = operation->clone();
        redo->apply();
        EXPECT_EQ(spell(scribbles, page.scribbles()), c.applied);
        redo->undo();
        EXPECT_EQ(spell(scribbles, page.scribbles()), "abcde");
    }
}

// An operation must not rely on what its first run saved. With x inserted at 1 the page reads
// "adbc", so the second removal takes x instead of b, and its undo has to put x back. The add
// first ran on four scribbles, but its second run finds three: undo must delete at index 3, as the
// old count 4 lies beyond the end.
TEST(PageOperationsTest, ARedoSavesWhatItFindsThen) {
    const Lumora::Scribble a(1), b(2), c(3), x(4);
    const std::vector<Lumora::Scribble> known{a, b, c, x};
    Lumora::Page page;
    page.addScribble(a);
    page.addScribble(b);
    page.addScribble(c);

    DeleteScribbleOperation remove(page, 1);
    remove.apply();
    remove.undo();
    page.insertScribbleAt(x, 1);  // another change in between
    remove.apply();
    EXPECT_EQ(spell(known, page.scribbles()), "abc");
    remove.undo();
    EXPECT_EQ(spell(known, page.scribbles()), "adbc");

    // The add saves the count found at the redo, so its undo deletes its own.
    AddScribbleOperation add(page, x);
    add.apply();
    add.undo();
    page.deleteScribbleAt(1);
    add.apply();
    add.undo();
    EXPECT_EQ(spell(known, page.scribbles()), "abc");
}

// With one scribble on the page, deletion allows index 0 alone and insertion allows 0 and 1. Index
// 1 for the delete and 2 for the insert are therefore the first values to fail, and the page keeps
// its one scribble.
TEST(PageOperationsTest, ABadIndexFailsInTheInkLibrary) {
    Lumora::Page page;
    page.addScribble(Lumora::Scribble(1));
    DeleteScribbleOperation remove(page, 1);
    EXPECT_THROW(remove.apply(), Lumora::Exception);
    InsertScribbleOperation insert(page, Lumora::Scribble(2), 2);
    try {
        insert.apply();
        // Reached only if apply() returns without throwing, which would otherwise let the test
        // pass unnoticed.
        FAIL() << "inserted beyond the count";
    } catch (const Lumora::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("element at index > size()!"), std::string::npos);
    }
    EXPECT_EQ(page.scribbleCount(), 1);
}

TEST(PageOperationsTest, SetPageAttributesRestoresTheOldSet) {
    Lumora::Page page;
    const auto before = Lumora::makeHandle<Tag>();
    AttributeSet original;
    original.addAttribute(before);
    page.setAttributes(original);

    const auto after = Lumora::makeHandle<Tag>();
    AttributeSet replacement;
    replacement.addAttribute(after);
    SetPageAttributesOperation operation(page, replacement);
    // Reads the page anew at each call, so each check sees the attributes as they are at that
    // moment.
    const auto tag = [&] { return page.getAttributes().getAttributeOfClass("Tag"); };
    operation.apply();
    EXPECT_EQ(tag().get(), after.get());
    operation.undo();
    EXPECT_EQ(tag().get(), before.get());
    operation.clone()->apply();
    EXPECT_EQ(tag().get(), after.get());
}

// Seven pages a to g are in the set and h is the spare one. Operations that have been undone leave
// "abcdefg", which the next step builds on.
TEST(PageSetOperationsTest, DeleteAndInsertPages) {
    // This form of the constructor default-constructs each element separately, giving eight
    // distinct pages. Filling the vector with copies of one page could make them compare equal and
    // spoil the spelling.
    std::vector<Lumora::Page> pages(8);
    Lumora::PageSet set;
    for (std::size_t k = 0; k < 7; ++k) {
        set.addPage(pages[k]);
    }
    const Lumora::Page& extra = pages[7];

    // Deleting page 3: undo puts the very page object back at 3.
    DeletePageOperation remove(set, pages[3], 3);
    remove.apply();
    EXPECT_EQ(spell(pages, set.pages()), "abcefg");
    remove.undo();
    EXPECT_EQ(spell(pages, set.pages()), "abcdefg");

    InsertPageOperation insert(set, extra, 2);
    insert.apply();
    EXPECT_EQ(spell(pages, set.pages()), "abhcdefg");
    insert.undo();
    EXPECT_EQ(spell(pages, set.pages()), "abcdefg");
    const auto redo = insert.clone();
    redo->apply();
    EXPECT_EQ(set.pageAt(2), extra);  // the same page, not a copy
    redo->undo();

    InsertPageOperation append(set, extra, 7);
    append.apply();
    EXPECT_EQ(spell(pages, set.pages()), "abcdefgh");
    // The append above was not undone, so the set holds eight pages; index 8 would still append
    // and 9 is the first to fail.
    EXPECT_THROW(InsertPageOperation(set, extra, 9).apply(), Lumora::Exception);
}

// Spells a highlight attribute's regions by the letter each known region has.
std::string spell(const std::vector<Handle<Lumora::HighlightRegion>>& known,
                  const Lumora::HighlightAttribute& attribute) {
    std::string text;
    for (std::int32_t i = 0; i < attribute.highlightCount(); ++i) {
        char letter = '?';
        for (std::size_t k = 0; k < known.size(); ++k) {
            // Compares handles, so an equal region that is another object would be spelled '?'.
            if (known[k] == attribute.highlightAt(i)) {
                letter = static_cast<char>('a' + k);
            }
        }
        text += letter;
    }
    return text;
}

// Set applied for a case that succeeds and error for one that fails; the test chooses its path by
// whether applied is null.
struct RegionCase {
    const char* name;
    // Builds the operation on an attribute holding a and b; c is not in it.
    std::function<std::unique_ptr<Operation>(const Handle<Lumora::HighlightAttribute>&,
                                             const Handle<Lumora::HighlightRegion>& c)>
        make;
    const char* applied;  // null: apply throws this error and changes nothing
    const char* error = nullptr;
};

// Starting from "ab", insertion takes indexes 0 to 2 and removal 0 to 1. The failing cases use the
// values just outside, 3 and -1 for insertion and 2 for removal, and the error text must match
// exactly.
TEST(RegionOperationsTest, InsertAndRemoveRegions) {
    const std::vector<RegionCase> cases = {
        {"insert at the front",
         [](const auto& a, const auto& c) {
             return std::make_unique<InsertRegionOperation>(a, c, 0);
         },
         "cab"},
        {"insert at the count appends",
         [](const auto& a, const auto& c) {
             return std::make_unique<InsertRegionOperation>(a, c, 2);
         },
         "abc"},
        {"insert beyond the count",
         [](const auto& a, const auto& c) {
             return std::make_unique<InsertRegionOperation>(a, c, 3);
         },
         nullptr, "Attempt to access HandleVector<> element at index > size()!"},
        {"insert before the front",
         [](const auto& a, const auto& c) {
             return std::make_unique<InsertRegionOperation>(a, c, -1);
         },
         nullptr, "Attempt to access HandleVector<> element at negative index!"},
        {"remove the first",
         [](const auto& a, const auto&) { return std::make_unique<RemoveRegionOperation>(a, 0); },
         "b"},
        {"remove the last",
         [](const auto& a, const auto&) { return std::make_unique<RemoveRegionOperation>(a, 1); },
         "a"},
        {"remove outside the regions",
         [](const auto& a, const auto&) { return std::make_unique<RemoveRegionOperation>(a, 2); },
         nullptr, "Attempt to access HandleVector<> element at index > size()!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Handle<Lumora::HighlightRegion>> regions;
        const auto attribute = Lumora::makeHandle<Lumora::HighlightAttribute>();
        for (int k = 0; k < 3; ++k) {
            // The third region is created like the others but stays out of the attribute, so that
            // the insert cases have one to add.
            regions.push_back(Lumora::makeHandle<Lumora::HighlightRegion>(
                Lumora::BoundingBox(k, k, k + 1, k + 1), Lumora::Color::green));
            if (k < 2) {
                attribute->addHighlight(regions.back());
            }
        }
        const auto operation = c.make(attribute, regions[2]);
        if (c.applied == nullptr) {
            try {
                operation->apply();
                ADD_FAILURE() << "applied";
            } catch (const Lumora::Exception& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            // A failed apply must leave the regions as they were; there is nothing to undo, so the
            // case ends here.
            EXPECT_EQ(spell(regions, *attribute), "ab");
            continue;
        }
        operation->apply();
        EXPECT_EQ(spell(regions, *attribute), c.applied);
        operation->undo();
        EXPECT_EQ(spell(regions, *attribute), "ab");
        const auto redo = operation->clone();
        redo->apply();
        EXPECT_EQ(spell(regions, *attribute), c.applied);
        redo->undo();
        EXPECT_EQ(spell(regions, *attribute), "ab");
        EXPECT_EQ(attribute->highlightAt(0)->getColor(), Lumora::Color::green);
    }
}

// Undo returns to the value found at the latest apply. Red turns blue and back to red; the test
// then sets green directly, so undoing the clone's run has to give green and not the red saved
// earlier. The width goes from 2 to 5 and back.
TEST(InkDisplayOperationsTest, ColourAndWidthComeBackOnUndo) {
    const auto ink = Lumora::makeHandle<Lumora::InkDisplayAttribute>(Lumora::Color::red, 2);

    SetInkColorOperation colour(ink, Lumora::Color::blue);
    colour.apply();
    EXPECT_EQ(ink->getColor(), Lumora::Color::blue);
    colour.undo();
    EXPECT_EQ(ink->getColor(), Lumora::Color::red);
    ink->setColor(Lumora::Color::green);
    const auto redo = colour.clone();
    redo->apply();
    EXPECT_EQ(ink->getColor(), Lumora::Color::blue);
    redo->undo();  // back to the colour found at the redo
    EXPECT_EQ(ink->getColor(), Lumora::Color::green);

    SetInkWidthOperation width(ink, 5);
    width.apply();
    EXPECT_EQ(ink->getWidth(), 5);
    width.undo();
    EXPECT_EQ(ink->getWidth(), 2);

    // The attribute refuses a width below 1 and keeps its own.
    SetInkWidthOperation none(ink, 0);
    EXPECT_THROW(none.apply(), Lumora::AttributeCreationException);
    EXPECT_EQ(ink->getWidth(), 2);
}

// Writes what a page tells it.
class PageLog : public Lumora::PageListener {
public:
    // Attribute notices are logged; additions and deletions of scribbles are ignored. For a
    // scribble notice the log tells whether it concerned the watched one, which shows that the
    // right scribble was passed on.
    void updateAttributeChanged(const Lumora::Page&) override { calls.emplace_back("attributes"); }
    void updateScribbleAdded(const Lumora::Page&, const Lumora::Scribble&) override {}
    void updateScribbleDeleted(const Lumora::Page&, const Lumora::Scribble&,
                               std::int32_t) override {}
    void updateScribbleAttributeChanged(const Lumora::Page&,
                                        const Lumora::Scribble& scribble) override {
        calls.push_back(scribble == watched ? "watched scribble" : "other scribble");
    }

    std::vector<std::string> calls;
    Lumora::Scribble watched;
};

// Each run has to reach the listener, through the original and through the clone, so the pair of
// notices appears twice in the same order.
TEST(PageNotifyOperationTest, TellsThePageListenersEachRun) {
    Lumora::Page page;
    const auto log = Lumora::makeHandle<PageLog>();
    log->watched = Lumora::Scribble(1);
    page.addListener(log);

    PageNotifyOperation attributes(page);
    ScribbleNotifyOperation scribble(page, log->watched);
    attributes.run();
    scribble.run();
    attributes.clone()->run();
    scribble.clone()->run();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"attributes", "watched scribble", "attributes",
                                                    "watched scribble"}));
    page.removeListener(log);
}

// Inserts a page into a notebook the way the page commands do: the change,
// then the change count, then the page is told.
class InsertPage : public SimpleCommand {
public:
    // The notice goes to the base class as the final operation, apart from the steps added in
    // perform(). The command holds a full handle to the notebook; in the test below the history is
    // a local variable and not the notebook's own, so no ring of ownership arises.
    InsertPage(Handle<DataModelItem> item, const Lumora::Page& page, std::int32_t index)
        : SimpleCommand("Insert page", std::make_unique<PageNotifyOperation>(page)),
          item_(std::move(item)),
          page_(page),
          index_(index) {}

    std::unique_ptr<Command> clone() const override { return std::make_unique<InsertPage>(*this); }

private:
    void perform() override {
        // The page set is asked for when the command performs, not when it is constructed.
        add(std::make_unique<InsertPageOperation>(item_->getPageSet(), page_, index_));
        add(std::make_unique<ChangeCountOperation>(item_->link()));
    }

    Handle<DataModelItem> item_;
    Lumora::Page page_;
    std::int32_t index_;
};

// Runs the whole chain: after submit the new page is at 0 and the notebook counts as changed; undo
// leaves the first page alone in the set and the notebook unchanged; redo brings the same page
// object back with a change count of 1.
TEST(PageOperationsTest, ACommandOfThemUndoesToAnUnchangedNotebook) {
    const auto item = Lumora::makeHandle<fakes::Notebook>("Work");
    const Lumora::Page first;
    Lumora::Page inserted;
    item->getPageSet().addPage(first);
    const auto log = Lumora::makeHandle<PageLog>();
    // The listener sits on the inserted page, because that is the page the command's final
    // operation tells.
    inserted.addListener(log);

    CommandHistory history(10);
    ASSERT_EQ(history.submit(std::make_unique<InsertPage>(item, inserted, 0)), 0);
    EXPECT_EQ(item->getPageSet().pageAt(0), inserted);
    EXPECT_TRUE(item->hasUnsavedChanges());

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(item->getPageSet().pageCount(), 1);
    EXPECT_EQ(item->getPageSet().pageAt(0), first);
    EXPECT_FALSE(item->hasUnsavedChanges());

    ASSERT_TRUE(history.redo());
    EXPECT_EQ(item->getPageSet().pageAt(0), inserted);
    EXPECT_EQ(item->getChangeCount(), 1);
    EXPECT_EQ(log->calls.size(), 3U);  // execute, undo and redo
    inserted.removeListener(log);
}

}  // namespace
