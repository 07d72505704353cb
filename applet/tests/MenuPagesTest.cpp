/*
 * Edits the folder and label menus through their pages and checks what reaches the fake notepad.
 * The fixture fills both menus of the fake, and a test that needs other entries replaces them
 * before open(), because the page reads them then. Edits stay in the page's list until onApply(),
 * which uploads the ink, sends the menu and sets the clock; the fake's folderMenu or taskMenu then
 * shows the outcome. The helpers select() and click() differ in that only click() tells the page
 * about the new selection, which is where the page applies its own rules to it.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "applet/ComFolderMenuPage.h"
#include "applet/ComInkMenuPage.h"
#include "applet/SlatewiseRegistry.h"
#include "applet/tests/SlatewiseFixture.h"
#include "platform/registry/Registry.h"

namespace {

using namespace slatewise::testing;
namespace reg = zoq::platform::registry;
namespace ui = zoq::platform::ui;

std::vector<FakeEntry> entries(std::initializer_list<const char*> names, int firstId,
                               const char* type = "Work") {
    std::vector<FakeEntry> result;
    for (const char* name : names) {
        result.push_back({name, type, static_cast<std::int16_t>(firstId++)});
    }
    return result;
}

// Keeps the order of the items, so comparing the result checks the order of a menu as well as its
// contents.
std::vector<std::string> names(const std::vector<FakeEntry>& items) {
    std::vector<std::string> result;
    result.reserve(items.size());
    for (const auto& e : items) {
        result.push_back(e.name);
    }
    return result;
}

class MenuPagesTest : public SlatewiseTest {
protected:
    MenuPagesTest() {
        // The names are out of alphabetical order, so that a sort shows. The first entry, "Misc"
        // with id 40, takes the unfiled place: the pages show it and send it back as "Unfiled".
        notepad_->folderMenu = entries({"Misc", "Cedar", "Alder", "Birch", "Dogwood"}, 40);
        notepad_->taskMenu = entries({"Call", "Todo", "Idea"}, 20, "Task");
    }
    // Clears every row first, so `rows` becomes the whole selection and nothing is left from an
    // earlier call. The page's click handler is not run.
    void select(ComMenuPage& page, std::initializer_list<int> rows) {
        for (int row = 0; row < page.list()->getItemCount(); ++row) {
            page.list()->setItemState(row, 0, ui::LVIS_SELECTED);
        }
        for (int row : rows) {
            page.list()->setItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        }
    }
    // Passes the last listed row as the one clicked, so {0, 2} reports row 2; an empty list
    // reports -1, a click on no row.
    void click(ComMenuPage& page, std::initializer_list<int> rows) {
        select(page, rows);
        page.onListClick(rows.size() > 0 ? *(rows.end() - 1) : -1);
    }
    bool enabled(ComMenuPage& page, int id) { return page.control(id)->isEnabled(); }
    // setText() replaces the whole text and raises textChanged, but not textEdited.
    void type(ComMenuPage& page, int id, const char* text) {
        page.control<QLineEdit>(id)->setText(text);
    }
    std::vector<FakeEntry> sentFolderMenu() { return notepad_->folderMenu; }
};

TEST_F(MenuPagesTest, RemoveTakesExactlyTheSelectedRowsAndRenumbers) {
    auto sheet = open(slatewise::kFolderMenuPage);
    auto& page = sheet->folderMenu();
    select(page, {1, 3});
    page.onRemove();
    // Drops the calls made while the sheet opened, so that front() is the first call of the Apply.
    notepad_->calls.clear();
    EXPECT_TRUE(page.onApply());
    EXPECT_EQ(notepad_->calls.front(), "incrUpload") << "ink first, then the menu";
    EXPECT_EQ(notepad_->calls[1], "setDeviceMenu 2");
    // Rows 1 and 3 were Cedar and Birch. The three folders left are numbered 40, 41 and 42 without
    // gaps, so Dogwood goes from 44 to 42.
    EXPECT_EQ(names(notepad_->folderMenu),
              (std::vector<std::string>{"Unfiled", "Alder", "Dogwood"}));
    for (std::size_t i = 0; i < notepad_->folderMenu.size(); ++i) {
        EXPECT_EQ(notepad_->folderMenu[i].id, 40 + int(i));
    }
}

TEST_F(MenuPagesTest, AddGivesTheNextIdAndStaysWithinTheLimits) {
    notepad_->taskMenu = entries({"A", "B", "C", "D", "E"}, 20, "Task");
    // The permission to edit labels is read from the registry and is off without this value, in
    // which case the name field stays disabled.
    reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, slatewise::kVersionedPropertiesKey)
        .setDword("EnableActionEdit", 1);
    auto sheet = open(slatewise::kLabelMenuPage);
    auto& page = sheet->labelMenu();
    EXPECT_FALSE(enabled(page, 1066)) << "no name, no Add";
    type(page, 1063, "Phone");
    ASSERT_TRUE(enabled(page, 1066));
    page.control<QAbstractButton>(1066)->click();
    page.onApply();
    ASSERT_EQ(notepad_->taskMenu.size(), 6u);
    EXPECT_EQ(notepad_->taskMenu.back().name, "Phone");
    // The five entries hold ids 20 to 24, so the new one gets 25.
    EXPECT_EQ(notepad_->taskMenu.back().id, 25);
    EXPECT_EQ(notepad_->calls.back(), "setClock");

    // A duplicate, ignoring trailing blanks and case, is neither added nor a new name.
    click(page, {1});
    // Row 1 holds "B", so the text could serve as a new entry or as a new name for that row. Both
    // ways would repeat "Phone", and both buttons stay off.
    type(page, 1063, "phone  ");
    EXPECT_FALSE(enabled(page, 1066));
    EXPECT_FALSE(enabled(page, 1065));
    // A name with a character the notepad refuses is shortened, with a beep.
    int beeps = 0;
    ui::setBeepHookForTesting([&](unsigned) { ++beeps; });
    type(page, 1063, "Ne*w");
    // The hook refers to the local `beeps`, so it must be gone before the test returns.
    ui::setBeepHookForTesting({});
    EXPECT_EQ(page.control<QLineEdit>(1063)->text(), "New");
    EXPECT_EQ(page.control<QLineEdit>(1063)->cursorPosition(), 3);
    EXPECT_EQ(beeps, 1);
    // Full: Add stays off whatever is typed.
    for (const char* name : {"F", "G"}) {
        type(page, 1063, name);
        page.control<QAbstractButton>(1066)->click();
    }
    // Six entries after the Apply plus "F" and "G" make eight, the most the menu takes.
    EXPECT_EQ(page.list()->getItemCount(), 8);
    type(page, 1063, "Another");
    EXPECT_FALSE(enabled(page, 1066));
}

TEST_F(MenuPagesTest, FolderColumnClicksSortAndMarkPending) {
    auto sheet = open(slatewise::kFolderMenuPage);
    auto& page = sheet->folderMenu();
    const std::vector<std::vector<std::string>> expected = {
        {"Unfiled", "Alder", "Birch", "Cedar", "Dogwood"},
        {"Unfiled", "Dogwood", "Cedar", "Birch", "Alder"},
        {"Unfiled", "Alder", "Birch", "Cedar", "Dogwood"},
    };
    // The first click sorts ascending (state 2), the second descending (state 0) and the third
    // ascending again. "Unfiled" keeps row 0 in both directions.
    const int states[] = {2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        // Resets the flag, so that each pass proves its own click set it.
        page.setModified(false);
        page.onColumnClick(0);
        EXPECT_EQ(page.sortState(), states[i]);
        EXPECT_TRUE(page.isModified());
        EXPECT_TRUE(page.pendingDeviceChanges());
        std::vector<std::string> rows;
        rows.reserve(std::size_t(page.list()->getItemCount()));
        for (int row = 0; row < page.list()->getItemCount(); ++row) {
            rows.push_back(page.list()->getItemText(row, 0));
        }
        EXPECT_EQ(rows, expected[std::size_t(i)]) << i;
    }
}

TEST_F(MenuPagesTest, ReorderNumbersEachFolderOnceAndKeepsTheUnfiledFolderFirst) {
    auto sheet = open(slatewise::kFolderMenuPage);
    auto& page = sheet->folderMenu();
    // Row 0 cannot be selected, alone or with others.
    click(page, {0});
    EXPECT_EQ(page.list()->selectedRows(), std::vector<int>{});
    click(page, {0, 2});
    EXPECT_EQ(page.list()->selectedRows(), std::vector<int>{2});
    // The unfiled name is no new folder name.
    click(page, {});
    type(page, 1057, "Unfiled");
    EXPECT_FALSE(enabled(page, 1060));
    EXPECT_FALSE(enabled(page, 1059));

    ASSERT_TRUE(enabled(page, 1070));
    page.control<QAbstractButton>(1070)->click();
    ASSERT_TRUE(page.inReorderMode());
    // The rows are Unfiled, Cedar, Alder, Birch, Dogwood. Row 3 gets number 1, its second click
    // changes nothing, and rows 1, 4 and 2 get 2, 3 and 4. The rows stay where they are while they
    // are numbered; the new order shows in the menu sent afterwards.
    for (int row : {3, 3, 1, 4, 2}) {
        click(page, {row});
    }
    EXPECT_EQ(page.list()->getItemText(3, 0), "1: Birch");
    EXPECT_EQ(page.list()->getItemText(1, 0), "2: Cedar");
    EXPECT_EQ(page.list()->getColumnHeading(0), text(7036));
    page.control<QAbstractButton>(1071)->click();
    EXPECT_FALSE(page.inReorderMode());
    page.onApply();
    EXPECT_EQ(names(notepad_->folderMenu),
              (std::vector<std::string>{"Unfiled", "Birch", "Cedar", "Dogwood", "Alder"}));
}

// The unfiled folder cannot move, so a menu of two has just one movable folder and nothing to
// reorder.
TEST_F(MenuPagesTest, FolderReorderNeedsThreeItems) {
    notepad_->folderMenu = entries({"Misc", "Only"}, 40);
    auto sheet = open(slatewise::kFolderMenuPage);
    EXPECT_FALSE(enabled(sheet->folderMenu(), 1070));
}

TEST_F(MenuPagesTest, WithoutEditPermissionOnlyModeAndImmediacyChange) {
    auto sheet = open(slatewise::kLabelMenuPage);
    auto& page = sheet->labelMenu();
    EXPECT_EQ(page.list()->getItemText(0, 2), text(7025));
    EXPECT_EQ(page.list()->getItemText(0, 3), text(7028));
    click(page, {1});
    EXPECT_FALSE(enabled(page, 1063));
    EXPECT_FALSE(enabled(page, 1062));
    EXPECT_FALSE(enabled(page, 1064));
    EXPECT_FALSE(enabled(page, 1065));
    // The change button 1065 follows the difference from the stored entry: choosing the other mode
    // turns it on, and going back to the stored one turns it off again.
    page.control<QAbstractButton>(1069)->click();
    EXPECT_TRUE(enabled(page, 1065)) << "the mode changed";
    page.control<QAbstractButton>(1068)->click();
    EXPECT_FALSE(enabled(page, 1065)) << "back to the stored mode";
    page.control<QAbstractButton>(1069)->click();
    page.control<QAbstractButton>(1067)->click();
    page.control<QAbstractButton>(1065)->click();
    EXPECT_FALSE(enabled(page, 1064));
    page.onApply();
    ASSERT_EQ(notepad_->taskMenu.size(), 3u);
    EXPECT_EQ(notepad_->taskMenu[1].name, "Todo");
    EXPECT_EQ(notepad_->taskMenu[1].type, "Task");
    EXPECT_EQ(notepad_->taskMenu[1].mode, 1);
    EXPECT_EQ(notepad_->taskMenu[1].immediacy, 1);
    EXPECT_EQ(notepad_->calls[notepad_->calls.size() - 3], "setDeviceMenu 1");
}

// A failed Apply keeps the user's changes for the next one, and says which
// step failed: the upload of the ink before the menu, or the menu itself.
TEST_F(MenuPagesTest, AFailedApplyKeepsTheChangesAndSaysWhatFailed) {
    const struct {
        const char* failing;
        std::string shown;
    } cases[] = {
        {"incrUpload", text(7040)},
        {"setDeviceMenu", text(7064, {text(7017)})},
    };
    for (const auto& c : cases) {
        // The second Apply of the previous pass changed the fake's menu, so each pass starts from
        // the five folders again.
        notepad_->folderMenu = entries({"Misc", "Cedar", "Alder", "Birch", "Dogwood"}, 40);
        notepad_->calls.clear();
        auto sheet = open(slatewise::kFolderMenuPage);
        auto& page = sheet->folderMenu();
        select(page, {1});
        page.onRemove();
        type(page, 1057, "Elm");
        page.onAdd();
        // Set after the page has loaded, so that reading the menu succeeds and just the named step
        // of the Apply fails.
        notepad_->failures[c.failing] = glyphon::E_FAIL;
        notepad_->lastError = 10;
        takeShown();
        page.onApply();
        EXPECT_EQ(takeShown(), std::vector<std::string>{c.shown}) << c.failing;
        EXPECT_EQ(notepad_->folderMenu.size(), 5u);
        EXPECT_EQ(notepad_->count("setClock"), 0);
        EXPECT_EQ(page.list()->getItemCount(), 5) << "the removal and the new folder stay";
        // Five rows less Cedar plus Elm are five again, so the count alone would not show that the
        // edits stayed; the last row's text does.
        EXPECT_EQ(page.list()->getItemText(4, 0), "Elm");
        EXPECT_TRUE(page.isModified());
        EXPECT_TRUE(page.pendingDeviceChanges());

        // With the failure gone, a second Apply sends the kept edits without any of them being
        // made again.
        notepad_->failures.clear();
        page.onApply();
        EXPECT_EQ(names(notepad_->folderMenu),
                  (std::vector<std::string>{"Unfiled", "Alder", "Birch", "Dogwood", "Elm"}))
            << c.failing;
        EXPECT_FALSE(page.isModified());
    }
}

TEST_F(MenuPagesTest, TheFirstFolderOfAnEmptyMenuKeepsItsName) {
    notepad_->folderMenu.clear();
    auto sheet = open(slatewise::kFolderMenuPage);
    auto& page = sheet->folderMenu();
    EXPECT_TRUE(takeShown().empty()) << "an empty menu is no failure";
    // The first folder added to an empty menu must land below a new unfiled row. In row 0 it would
    // lose its name to "Unfiled".
    type(page, 1057, "Work");
    page.onAdd();
    page.onApply();
    EXPECT_EQ(names(notepad_->folderMenu), (std::vector<std::string>{"Unfiled", "Work"}));
    // Reads the menu back from the fake, which shows that "Work" also keeps its name and row on
    // the next load.
    page.refreshFromDevice();
    ASSERT_EQ(page.list()->getItemCount(), 2);
    EXPECT_EQ(page.list()->getItemText(1, 0), "Work");
}

}  // namespace
