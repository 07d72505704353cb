/*
 * Exercises the two kinds of bar a frame can hold. The first test opens a document in a main
 * window, docks a dialog bar in the child frame and follows a button click from the bar to the
 * handler that takes it, with the idle pass deciding which buttons are enabled. The shortcut bar
 * tests build bars from small records, nest one shortcut bar in another, and check how size hints,
 * toggling and removal change the layout. The fake classes carry runtime class objects, because
 * bars, panes and views are created from those and not by constructor calls.
 */
#include <gtest/gtest.h>

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/controls/ShortcutBar.h"
#include "platform/ui/controls/TreeWnd.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/ControlBar.h"
#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/View.h"

namespace ui = zoq::platform::ui;

namespace {

// The smallest view that a document template can create. The class macros supply the classObject
// handed to DocTemplate below.
class PlainView : public ui::View {
    ZOQ_UI_DECLARE_CLASS(PlainView)
};
ZOQ_UI_IMPLEMENT_CREATABLE(PlainView, ui::View)

class SearchBar : public ui::DialogBar {
public:
    // One exchange serves both directions: updateData(false) writes the member into control 1040,
    // and updateData(true) reads the control back into it.
    void doDataExchange(ui::DataExchange& dx) override { dx.text(1040, text); }
    std::string text = "to-do";
};

TEST(DialogBarTest, ButtonsSendCommandsToTheFrameAndFollowItsUpdateHandlers) {
    ui::UiScript script;
    ui::App app;
    ASSERT_TRUE(app.loadResourceLibrary("ZoqUiTestRes", "missing %s"));
    app.setMainWindow(std::make_unique<ui::MdiFrame>());
    auto* main = static_cast<ui::MdiFrame*>(app.mainWindow());
    app.addDocTemplate(std::make_unique<ui::DocTemplate>(
        1, ui::Document::classObject, ui::ChildFrame::classObject, PlainView::classObject));
    // Opening without a path yields a new document together with its child frame, which
    // activeChild() has to find afterwards.
    ui::Document* document = app.firstDocTemplate()->openDocumentFile(std::nullopt);
    ASSERT_NE(document, nullptr);
    ui::ChildFrame* child = main->activeChild();
    ASSERT_NE(child, nullptr);

    auto* bar = new SearchBar;  // the frame takes it
    ASSERT_TRUE(bar->createBar(child, 3020, 0xE801));
    // The same call with 4040 has to report failure. The bar here is a temporary that dies at the
    // end of the statement.
    EXPECT_FALSE(SearchBar().createBar(child, 4040, 0xE802));
    // A bar wider than the frame is cut at its edge: as a maximised child the
    // frame would otherwise push the main window's docked bars aside.
    auto* wide = new QWidget;  // the bar's layout takes it
    wide->setMinimumWidth(2000);
    bar->layout()->addWidget(wide);
    main->show();
    child->showMaximized();
    EXPECT_LT(main->minimumSizeHint().width(), 2000);
    EXPECT_TRUE(bar->updateData(false));
    EXPECT_EQ(static_cast<QLineEdit*>(bar->control(1040))->text(), "to-do");

    int searches = 0;
    // The handler sits on the child frame, not on the bar, so a click counted here has travelled
    // from the bar to the frame.
    child->onCommand(32808, [&] {
        bar->updateData(true);
        ++searches;
    });
    // Typing changes the control alone. The member still holds "to-do" until the click runs the
    // handler and its updateData(true).
    static_cast<QLineEdit*>(bar->control(1040))->setText("keyword");
    static_cast<QPushButton*>(bar->control(32808))->click();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(bar->text, "keyword");

    // Button states are brought up to date in the idle pass. 32808 has a handler on the frame and
    // stays enabled, while 32809 has none yet and is greyed.
    app.runIdle();
    EXPECT_TRUE(bar->control(32808)->isEnabled());
    EXPECT_FALSE(bar->control(32809)->isEnabled());  // no handler anywhere

    // A command the bar handles itself never reaches the frame.
    int folds = 0;
    int frameFolds = 0;
    bar->onCommand(32809, [&] { ++folds; });
    child->onCommand(32809, [&] { ++frameFolds; });
    // A second idle pass must run before the click: the button was disabled above, and Qt ignores
    // click() on a disabled button.
    app.runIdle();
    EXPECT_TRUE(bar->control(32809)->isEnabled());
    static_cast<QPushButton*>(bar->control(32809))->click();
    EXPECT_EQ(folds, 1);
    EXPECT_EQ(frameFolds, 0);
}

// A stand-in for the navigation model's entities: each makes a bar in the
// shortcut bar as the program's entities do, through the bases alone.
class FakeTree : public ui::TreeWnd {
    ZOQ_UI_DECLARE_CLASS(FakeTree)

public:
    // Only appends, so refresh() has to empty the tree before calling this. The check for 25 after
    // names.clear() depends on that.
    bool fill() override {
        for (const char* name : names) {
            addTopLevelItem(new QTreeWidgetItem(QStringList{name}));  // owned by the tree
        }
        return true;
    }
    // Gives the owning bar a minimum, preferred and maximum height from the item count. Three
    // items give 20, 55 and 65; an empty tree counts as one and gives 20, 25 and 35. Without an
    // owning bar there is nothing to size, and the result is false.
    bool updateBarSizeHints() override {
        ui::Bar* owner = bar();
        if (owner == nullptr) {
            return false;
        }
        const int n = std::max(itemCountAllLevels(), 1);
        owner->setSizeHints(20, 15 * n + 10, 15 * n + 20);
        return true;
    }
    std::string emptyAreaTip() const override { return "Click a search"; }
    std::vector<const char*> names = {"Pad 1", "Pad 2", "Pad 3"};
};
ZOQ_UI_IMPLEMENT_CREATABLE(FakeTree, ui::TreeWnd)

class FakeBar : public ui::Bar {
    ZOQ_UI_DECLARE_CLASS(FakeBar)
};
ZOQ_UI_IMPLEMENT_CREATABLE(FakeBar, ui::Bar)

class NestedBar : public ui::ShortcutBar {
    ZOQ_UI_DECLARE_CLASS(NestedBar)

public:
    // Replaces the base step with a counter, so the test can tell that a call through the base
    // reached the override.
    void initBarFont() override { ++fontInits; }
    int fontInits = 0;
};
ZOQ_UI_IMPLEMENT_CREATABLE(NestedBar, ui::ShortcutBar)

struct FakeEntity {
    int id;
    const ui::RuntimeClass& paneClass;
    const char* caption;
    int style;
    int toggle;
    int iconAlignment;

    // Makes the bar first, then sets up the bar and its pane. Returns the pane and not the bar, or
    // nullptr if addBar made nothing.
    QWidget* createBar(ui::ShortcutBar& parent, ui::CreateContext* context, int indent) const {
        // Must come before addBar, which creates the bar from the class set here; the test checks
        // that the bar is a FakeBar.
        parent.setBarClass(FakeBar::classObject);
        ui::Bar* bar = parent.addBar(paneClass, caption, context, id);
        if (bar == nullptr) {
            return nullptr;
        }
        bar->setBarStyle(style);
        bar->setToggleState(toggle);
        bar->setIcon(QIcon(), iconAlignment);
        bar->setIndent(indent);
        // The tree is indented 16 further than its bar, so an indent of 10 gives 26. The refresh
        // then fills it and sets the size hints.
        if (auto* tree = dynamic_cast<ui::TreeWnd*>(bar->pane())) {
            tree->setIndent(indent + 16);
            tree->refresh();
        }
        // A nested shortcut bar takes its colour and font from the parent, so these must be set on
        // the parent before the entity is built.
        if (auto* nested = dynamic_cast<ui::ShortcutBar*>(bar->pane())) {
            nested->setBackgroundColor(parent.backgroundColor());
            nested->setFont(parent.font());
        }
        return bar->pane();
    }
};

TEST(ShortcutBarTest, FakeUiModelBuildsBarsThroughTheBases) {
    ui::ShortcutBar outer;
    outer.resize(150, 400);
    outer.setBackgroundColor(QColor(250, 250, 240));
    ui::CreateContext context;

    const FakeEntity ink{200, NestedBar::classObject, "Ink", ui::Bar::Toggle,
                         1,   ui::Bar::IconRight};
    const FakeEntity pads{202, FakeTree::classObject, "Pads", ui::Bar::Toggle,
                          1,   ui::Bar::IconRight};
    const FakeEntity live{201, ui::Window::classObject, "Live pad", ui::Bar::LabelOnly,
                          0,   ui::Bar::IconAfterIndent};

    auto* inkPane = dynamic_cast<NestedBar*>(ink.createBar(outer, &context, 0));
    ASSERT_NE(inkPane, nullptr);
    EXPECT_EQ(inkPane->backgroundColor(), QColor(250, 250, 240));
    EXPECT_EQ(inkPane->controlId(), 200);
    // An abstract pane class makes no bar.
    EXPECT_EQ(live.createBar(*inkPane, &context, 10), nullptr);
    // The failed attempt must leave no empty bar behind, since the pads bar is expected at index 0
    // below.
    EXPECT_EQ(inkPane->barCount(), 0);
    auto* tree = dynamic_cast<FakeTree*>(pads.createBar(*inkPane, &context, 10));
    ASSERT_NE(tree, nullptr);
    inkPane->initBarFont();
    EXPECT_EQ(inkPane->fontInits, 1);

    ui::Bar* padBar = inkPane->bar(0);
    ASSERT_NE(padBar, nullptr);
    EXPECT_TRUE(padBar->isKindOf(FakeBar::classObject));
    EXPECT_EQ(padBar->id(), 202);
    EXPECT_EQ(padBar->indent(), 10);
    EXPECT_EQ(tree->indent(), 26);
    EXPECT_EQ(tree->bar(), padBar);
    int minimum = 0;
    int preferred = 0;
    int maximum = 0;
    ASSERT_TRUE(padBar->sizeHints(minimum, preferred, maximum));
    // Three names: 15 * 3 + 10 = 55.
    EXPECT_EQ(preferred, 55);

    // Refresh fills again and sizes for the new contents; an empty tree counts as one item.
    tree->names.clear();
    tree->refresh();
    padBar->sizeHints(minimum, preferred, maximum);
    EXPECT_EQ(preferred, 25);
    EXPECT_EQ(maximum, 35);

    // Toggling closes the pane; the layout gives it no height then.
    EXPECT_EQ(padBar->toggleBar(), 0);
    inkPane->resize(150, 300);
    inkPane->layoutBars();
    EXPECT_EQ(tree->height(), 0);
    EXPECT_EQ(padBar->toggleBar(), 1);
    inkPane->layoutBars();
    // The only bar, once open, takes all the height below its label, even though its maximum hint
    // is now 35.
    EXPECT_EQ(tree->height(), 300 - padBar->labelHeight());

    outer.activateBar(0);
    EXPECT_EQ(outer.activeBarIndex(), 0);
    outer.removeBar(0);
    EXPECT_EQ(outer.barCount(), 0);
    // Removing the active bar must also reset the active index, which would otherwise point at a
    // bar that is gone.
    EXPECT_EQ(outer.activeBarIndex(), -1);
}

TEST(ShortcutBarTest, TreeSelectsByIndexAndTipsOnEmptySpace) {
    FakeTree tree;
    tree.resize(100, 200);
    tree.refresh();
    tree.selectIndex(1);
    EXPECT_EQ(tree.selectedIndex(), 1);
    tree.selectIndex(-1);
    EXPECT_EQ(tree.selectedIndex(), -1);
    EXPECT_EQ(tree.itemCountAllLevels(), 3);
    const QRect first = tree.visualItemRect(tree.topLevelItem(0));
    EXPECT_FALSE(ui::toolHitAt(tree.viewport(), first.center()).has_value());
    // The three rows sit at the top of a tree 200 high, so y = 190 falls on empty space below
    // them. Over an item no tip is offered.
    const auto tip = ui::toolHitAt(tree.viewport(), QPoint(50, 190));
    ASSERT_TRUE(tip.has_value());
    EXPECT_EQ(tip->text, "Click a search");
    EXPECT_FALSE(tree.updateBarSizeHints());  // not in a shortcut bar
}

}  // namespace

namespace {

TEST(ShortcutBarTest, PlainPaneHoldsALabelOnlyBarWithoutHeight) {
    ui::ShortcutBar outer;
    outer.resize(150, 200);
    // PlainWindow can be created from its class object, unlike the abstract ui::Window in the test
    // above. The last argument becomes the control id of the pane, and no creation context is
    // needed.
    ui::Bar* bar = outer.addBar(ui::PlainWindow::classObject, "Live pad", nullptr, 201);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->pane(), nullptr);
    EXPECT_EQ(ui::windowOf(bar->pane())->controlId(), 201);
    bar->setBarStyle(ui::Bar::LabelOnly);
    outer.layoutBars();
    EXPECT_FALSE(bar->isPaneOpen());
    EXPECT_EQ(bar->pane()->height(), 0);
}

}  // namespace
