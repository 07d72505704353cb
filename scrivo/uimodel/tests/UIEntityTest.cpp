/*
 * Tests the navigation tree's building blocks from menu entries up to whole bars. The menu tests
 * fill MenuInfo slots, append them to a real menu and read back what arrived. The window tests
 * register fake bar and pane classes under the names that entities ask for, then call
 * createWindows() on an entity tree and inspect the nested bars. The search test joins both sides:
 * picking a search refills the tree pane and decides which menu item is checked.
 */
#include "scrivo/uimodel/UIEntity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

#include "platform/ui/controls/TreeWnd.h"
#include "platform/ui/framework/Menu.h"
#include "scrivo/uimodel/QVUIEntity.h"
#include "scrivo/uimodel/SearchUIEntity.h"
#include "scrivo/uimodel/UIModel.h"

namespace ui = zoq::platform::ui;
using Lumora::Handle;
using MenuInfo = UIEntity::MenuInfo;

namespace {

// --- menu entries -------------------------------------------------------------

TEST(MenuInfoTest, TextsGetAMnemonicAndSlotsTakeOverEntries) {
    // A text without an ampersand gets one in front; a text that has its own mark is kept as it
    // is.
    EXPECT_EQ(MenuInfo("Pads", 1, 0).text(), "&Pads");
    EXPECT_EQ(MenuInfo("P&ads", 1, 0).text(), "P&ads");

    MenuInfo top("Top", 10, 0);
    EXPECT_EQ(top.setItemCount(3), 3);
    MenuInfo child("Child", 11, ui::MF_CHECKED);
    MenuInfo grandChild("Grand", 12, 0);
    // Added before `child` is placed, so the whole branch moves into the slot together.
    child.addItem(grandChild);
    // Valid slots are 0 to 2. A refused call leaves `child` as it was, so it can still be placed
    // below.
    EXPECT_EQ(top.setItem(3, child), nullptr);
    EXPECT_EQ(top.setItem(-1, child), nullptr);
    MenuInfo* placed = top.setItem(1, child);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->text(), "&Child");
    EXPECT_EQ(placed->commandId(), 11u);
    EXPECT_EQ(placed->flags(), unsigned(ui::MF_CHECKED));
    EXPECT_EQ(placed->itemCount(), 1);
    EXPECT_EQ(child.itemCount(), 0);  // handed over
    // Slots that were reserved but never filled read as null.
    EXPECT_EQ(top.item(0), nullptr);

    // Assignment copies deeply.
    MenuInfo copy("Other", 1, 0);
    copy = top;
    ASSERT_NE(copy.item(1), nullptr);
    // Different addresses show that the copy has entries of its own and does not share those of
    // `top`.
    EXPECT_NE(copy.item(1), top.item(1));
    EXPECT_EQ(copy.item(1)->item(0)->text(), "&Grand");
    EXPECT_EQ(copy.item(0), nullptr);
}

TEST(MenuInfoTest, BuildsPopupsSeparatorsAndChecksAndSkipsEmptySlots) {
    MenuInfo top("&View", 5, ui::MF_CHECKED);
    // Slot 2 stays empty, so the four slots give a pop-up of three items.
    top.setItemCount(4);
    MenuInfo one("One", 101, ui::MF_CHECKED);
    MenuInfo separator("", 0, ui::MF_SEPARATOR);
    MenuInfo two("Two", 102, 0);
    top.setItem(0, one);
    top.setItem(1, separator);
    top.setItem(3, two);

    ui::Menu menu;
    menu.appendItem(0, 1, "first");
    // Position 0 puts the pop-up in front of "first"; -1, used further down, adds at the end.
    top.appendTo(menu, 0);
    ASSERT_EQ(menu.itemCount(), 2);
    EXPECT_TRUE(top.flags() & ui::MF_POPUP);
    EXPECT_EQ(menu.itemText(0), "&View");
    const std::optional<ui::Menu> popup = menu.subMenu(0);
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->itemCount(), 3);
    EXPECT_EQ(popup->itemText(0), "&One");
    EXPECT_EQ(popup->itemState(101), unsigned(ui::MF_CHECKED));
    EXPECT_EQ(popup->itemId(1), 0u);  // separator
    EXPECT_EQ(popup->itemState(102), 0u);

    // Built again, the entry makes a new pop-up and the old one leaves the menu.
    top.appendTo(menu, -1);
    // Still two: the old pop-up left, "first" moved up to 0, and the new pop-up took place 1.
    EXPECT_EQ(menu.itemCount(), 2);
    EXPECT_EQ(menu.itemText(1), "&View");

    // Without slots it is a plain item again.
    top.setItemCount(0);
    top.appendTo(menu, -1);
    EXPECT_FALSE(top.flags() & ui::MF_POPUP);
    EXPECT_EQ(menu.itemId(menu.itemCount() - 1), 5u);
}

// A window whose command, chosen in a pop-up, builds that pop-up's entry again
// (as choosing a folder does through the active entity and the menu).
class Rebuilding : public QWidget, public ui::Window {
public:
    Rebuilding(MenuInfo& entry, ui::Menu& menu) {
        // Runs while the chosen action is still sending its signal, so clear() takes away the very
        // pop-up that is being used. The references need `entry` and `menu` to outlive this
        // window.
        onCommand(101, [&entry, &menu] {
            menu.clear();
            entry.appendTo(menu, -1);
        });
    }
    QWidget* widget() override { return this; }
};

TEST(MenuInfoTest, ACommandChosenInAPopupMayRebuildIt) {
    MenuInfo top("View", 5, 0);
    top.setItemCount(1);
    MenuInfo one("One", 101, 0);
    top.setItem(0, one);
    ui::Menu menu;
    // Declared last and so destroyed first, before the entry and the menu it refers to.
    Rebuilding owner(top, menu);
    menu.setOwner(&owner);
    top.appendTo(menu, -1);

    // These pointers turn null when Qt deletes the objects, which lets the test see when that
    // happens.
    const QPointer<QMenu> first = menu.subMenu(0)->qmenu();
    const QPointer<QAction> chosen = first->actions().at(0);
    chosen->trigger();
    // The chosen item outlives its own signal; the menu shows the new pop-up.
    EXPECT_TRUE(chosen);
    // trigger() returns only after the command has run, so the rebuilt menu can be checked at
    // once.
    ASSERT_EQ(menu.itemCount(), 1);
    EXPECT_NE(menu.subMenu(0)->qmenu(), first.data());
    // No event loop runs in this test, so the postponed deletions have to be carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(chosen);
}

// --- the entity tree ----------------------------------------------------------

class Plain : public UIEntity {
public:
    explicit Plain(long id) : UIEntity(id, kFolderList) {}
};

TEST(UIEntityTest, ChildrenAndCommands) {
    Handle<UIEntity> root(new Plain(200));
    // An empty handle is ignored instead of taking up a place among the children.
    root->addChild({});
    EXPECT_EQ(root->getChildCount(), 0);
    const Handle<UIEntity> child(new Plain(201));
    root->addChild(child);
    EXPECT_EQ(root->getChild(0), child);
    // An index outside the list, above or below, gives an empty handle.
    EXPECT_FALSE(root->getChild(1));
    EXPECT_FALSE(root->getChild(-1));
    // The search includes the entity it starts from, not just its children.
    EXPECT_EQ(root->findEntity(200), root);
    EXPECT_EQ(root->findEntity(201), child);

    child->addCommand(32770);
    child->addCommand(32771);
    child->setCommandId(32771);
    EXPECT_TRUE(child->hasCommand(32770));
    // Only ids added before count; 32772 was never added.
    EXPECT_FALSE(child->hasCommand(32772));
    EXPECT_EQ(child->getCommandId(), 32771);

    // Nothing of its own and no children: nothing in the menu.
    ui::Menu menu;
    child->appendMenus(menu);
    EXPECT_EQ(menu.itemCount(), 0);
}

// --- windows against a fake shortcut bar ---------------------------------------

class FakeQVBar : public ui::Bar {
    ZOQ_UI_DECLARE_CLASS(FakeQVBar)
};
// Classes are found by this name, not by the C++ name, so the fake is created wherever "CQVBar" is
// asked for.
const ui::RuntimeClass FakeQVBar::classObject{
    "CQVBar", &ui::Bar::classObject,
    []() -> std::unique_ptr<ui::Object> { return std::make_unique<FakeQVBar>(); }};

class FakeInkBar : public ui::ShortcutBar {
    ZOQ_UI_DECLARE_CLASS(FakeInkBar)

public:
    // Counted, so that a test can tell one call from none or several.
    void initBarFont() override { ++fontInits; }
    int fontInits = 0;
};
const ui::RuntimeClass FakeInkBar::classObject{
    "CInkBarWnd", &ui::ShortcutBar::classObject,
    []() -> std::unique_ptr<ui::Object> { return std::make_unique<FakeInkBar>(); }};

class FakeTree : public ui::TreeWnd {
    ZOQ_UI_DECLARE_CLASS(FakeTree)

public:
    // Reports success without measuring anything; only the number of calls matters here.
    bool updateBarSizeHints() override {
        ++sizings;
        return true;
    }
    bool fill() override {
        ++fills;
        return true;
    }
    int sizings = 0;
    int fills = 0;
};
const ui::RuntimeClass FakeTree::classObject{
    "CSearchTreeWnd", &ui::TreeWnd::classObject,
    []() -> std::unique_ptr<ui::Object> { return std::make_unique<FakeTree>(); }};

// An entity with a bar of any pane class.
class BarEntity : public QVUIEntity {
public:
    // Sets the bar's description straight from the arguments, so a test can choose any pane class,
    // including one that does not exist.
    BarEntity(long id, std::string paneClass, int style, int toggle, int alignment)
        : QVUIEntity(id, kFolderList) {
        auto info = std::make_unique<BarInfo>();
        info->paneClassName = std::move(paneClass);
        info->caption = "Bar " + std::to_string(id);
        info->style = style;
        info->toggleState = toggle;
        info->iconAlignment = alignment;
        setBarInfo(std::move(info));
    }
};

QIcon dot() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

class CreateWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const ui::RuntimeClass* cls :
             {&FakeQVBar::classObject, &FakeInkBar::classObject, &FakeTree::classObject,
              &ui::PlainWindow::classObject}) {
            // Has to happen before createWindows(), which looks classes up by name.
            ui::RuntimeClass::registerClass(*cls);
        }
        outer.resize(200, 600);
        // An unusual colour, like the font size 17 below, so that finding it in a nested bar means
        // it was passed on from here.
        outer.setBackgroundColor(QColor(1, 2, 3));
        QFont font = outer.font();
        font.setPointSize(17);
        outer.setFont(font);
    }

    ui::ShortcutBar outer;
    ui::CreateContext context;
};

TEST_F(CreateWindowsTest, BarsTakeTheirSettingsAndSitOneLevelDeeperPerGeneration) {
    Handle<UIEntity> ink(new InkUIEntity(200, dot()));
    const Handle<UIEntity> live(
        new BarEntity(201, "PlainWindow", ui::Bar::LabelOnly, 0, ui::Bar::IconAfterIndent));
    const Handle<UIEntity> searches(new SearchUIEntity(204, UIEntity::kSearchList, dot()));
    // The tree is completed first, since createWindows() makes bars for the children present when
    // it runs.
    ink->addChild(live);
    ink->addChild(searches);

    ASSERT_TRUE(ink->createWindows(&outer, &context, 0));
    ASSERT_EQ(outer.barCount(), 1);
    ui::Bar* inkBar = outer.bar(0);
    // The bar itself comes from the registry too, not only its pane.
    EXPECT_TRUE(inkBar->isKindOf(FakeQVBar::classObject));
    EXPECT_EQ(inkBar->id(), 200);
    EXPECT_EQ(inkBar->caption(), "Ink");
    EXPECT_EQ(inkBar->barStyle(), ui::Bar::Toggle);
    EXPECT_EQ(inkBar->toggleState(), 1);
    EXPECT_EQ(inkBar->iconAlignment(), ui::Bar::IconRight);
    EXPECT_FALSE(inkBar->icon().isNull());
    EXPECT_EQ(inkBar->indent(), 0);

    auto* nested = dynamic_cast<FakeInkBar*>(inkBar->pane());
    ASSERT_NE(nested, nullptr);
    // The inner shortcut bar takes its background and font from the one around it.
    EXPECT_EQ(nested->backgroundColor(), QColor(1, 2, 3));
    EXPECT_EQ(nested->font().pointSize(), 17);
    EXPECT_EQ(nested->fontInits, 1);
    ASSERT_EQ(nested->barCount(), 2);

    ui::Bar* liveBar = nested->bar(0);
    EXPECT_EQ(liveBar->id(), 201);
    EXPECT_EQ(liveBar->barStyle(), ui::Bar::LabelOnly);
    EXPECT_EQ(liveBar->toggleState(), 0);
    EXPECT_EQ(liveBar->iconAlignment(), ui::Bar::IconAfterIndent);
    // One generation deeper adds 10 to the 0 the parent was given.
    EXPECT_EQ(liveBar->indent(), 10);

    ui::Bar* searchBar = nested->bar(1);
    EXPECT_EQ(searchBar->caption(), "Searches");
    EXPECT_EQ(searchBar->toggleState(), 0);
    auto* tree = dynamic_cast<FakeTree*>(searchBar->pane());
    ASSERT_NE(tree, nullptr);
    // The tree sits 16 further in than its bar: 10 + 16.
    EXPECT_EQ(tree->indent(), 26);
    EXPECT_EQ(tree->sizings, 1);
    EXPECT_EQ(dynamic_cast<QVUIEntity&>(*searches).bar(), searchBar);
}

TEST_F(CreateWindowsTest, AFailingChildStopsItsParentAndTheChildrenAfterIt) {
    Handle<UIEntity> parent(new BarEntity(200, "CInkBarWnd", ui::Bar::Toggle, 1, 2));
    parent->addChild(Handle<UIEntity>(new BarEntity(201, "CSearchTreeWnd", 32, 1, 2)));
    parent->addChild(Handle<UIEntity>(new BarEntity(202, "NoSuchWindow", 32, 1, 2)));
    parent->addChild(Handle<UIEntity>(new BarEntity(203, "CSearchTreeWnd", 32, 1, 2)));

    // A failure in one child becomes the result of the whole call.
    EXPECT_FALSE(parent->createWindows(&outer, &context, 0));
    auto* nested = dynamic_cast<ui::ShortcutBar*>(outer.bar(0)->pane());
    ASSERT_NE(nested, nullptr);
    // The bar made before the failure stays, the failing child leaves none, and 203 is never
    // reached.
    ASSERT_EQ(nested->barCount(), 1);
    EXPECT_EQ(nested->bar(0)->id(), 201);
}

TEST_F(CreateWindowsTest, OutsideAShortcutBarOnlyTheChildrenAreAskedOneLevelDeeper) {
    QWidget plain;
    Handle<UIEntity> top(new BarEntity(206, "CSearchTreeWnd", 32, 1, 2));
    Handle<UIEntity> child(new BarEntity(207, "CSearchTreeWnd", 32, 1, 2));
    top->addChild(child);
    // A parent that is no shortcut bar is not an error: the call succeeds and neither entity gets
    // a bar.
    EXPECT_TRUE(top->createWindows(&plain, &context, 5));
    EXPECT_EQ(dynamic_cast<QVUIEntity&>(*top).bar(), nullptr);
    EXPECT_EQ(dynamic_cast<QVUIEntity&>(*child).bar(), nullptr);

    // A bare shortcut bar inside: the child's bar sits at indent 15.
    auto* inner = new ui::ShortcutBar;  // owned by `plain`
    inner->setParent(&plain);
    EXPECT_TRUE(top->createWindows(inner, &context, 5));
    // Only one bar is made here: a tree pane is no shortcut bar, so the child gets none inside it.
    ASSERT_EQ(inner->barCount(), 1);
    // The bar uses the indent passed in, 5, and its tree lies 16 further in, at 21.
    EXPECT_EQ(inner->bar(0)->indent(), 5);
    auto* tree = dynamic_cast<ui::TreeWnd*>(inner->bar(0)->pane());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->indent(), 21);
}

// --- predefined searches --------------------------------------------------------

TEST_F(CreateWindowsTest, SearchesNeedBothIconsAndSelectionRefillsTheTree) {
    Handle<UIEntity> handle(new TaskUIEntity(205, UIEntity::kSearchList, dot()));
    auto& tasks = dynamic_cast<SearchUIEntity&>(*handle);
    EXPECT_EQ(tasks.barInfo()->caption, "Tasks");
    // With either icon missing the search is refused as a whole, and no single image is left
    // behind.
    EXPECT_FALSE(tasks.addSearch("To-do", 32872, dot(), QIcon()));
    EXPECT_FALSE(tasks.addSearch("To-do", 32872, QIcon(), dot()));
    EXPECT_TRUE(tasks.searches().empty());
    EXPECT_TRUE(tasks.images().empty());
    EXPECT_TRUE(tasks.addSearch("&To-do", 32872, dot(), dot()));
    EXPECT_TRUE(tasks.addSearch("Calls", 32873, dot(), dot()));
    // A command id that is already in use is accepted again.
    EXPECT_TRUE(tasks.addSearch("Calls again", 32873, dot(), dot()));
    // Two images for each accepted search, so three searches make six.
    EXPECT_EQ(tasks.images().size(), 6u);
    EXPECT_EQ(tasks.getItemName(0), "&To-do");
    // Index 3 is one past the last search and gives an empty name.
    EXPECT_EQ(tasks.getItemName(3), "");

    ASSERT_TRUE(handle->createWindows(&outer, &context, 0));
    auto* tree = dynamic_cast<FakeTree*>(tasks.bar()->pane());
    ASSERT_NE(tree, nullptr);
    // No search has this id, so the selection stays at -1 and the tree is not filled.
    tasks.selectSearch(40000);
    EXPECT_EQ(tasks.selectedIndex(), -1);
    EXPECT_EQ(tree->fills, 0);
    tasks.selectSearch(32873);
    // Searches 1 and 2 share the id; the first match wins.
    EXPECT_EQ(tasks.selectedIndex(), 1);
    EXPECT_EQ(tree->fills, 1);

    // The menu lists the searches after a separator; the current one is
    // checked only while the entity is active.
    auto menuOf = [&] {
        ui::Menu menu;
        handle->appendMenus(menu);
        return menu;
    };
    ui::Menu inactive = menuOf();
    // The separator and three searches.
    ASSERT_EQ(inactive.itemCount(), 4);
    EXPECT_EQ(inactive.itemId(0), 0u);
    EXPECT_EQ(inactive.itemText(1), "&To-do");
    EXPECT_EQ(inactive.itemText(2), "&Calls");
    // The search is selected, but the entity is not active yet.
    EXPECT_EQ(inactive.itemState(32873), 0u);
    UIModel::instance().setActiveEntity(handle);
    ui::Menu active = menuOf();
    EXPECT_TRUE(active.itemState(32873) & ui::MF_CHECKED);
    // The model is shared between tests and would otherwise keep this entity after `outer`, which
    // holds its bar, is gone.
    UIModel::instance().setActiveEntity(Handle<UIEntity>(new Plain(1)));
}

}  // namespace
