/*
 * Edits the notepad's folder menu, whose first entry is always treated as the unfiled folder: it
 * is named by the page, cannot be selected and is left out of the folder count. Changes go to
 * workingMenu_, and the list is rebuilt from it after a sort or a reorder. In normal mode a click
 * on a row loads the folder into the edit fields and a click on the first heading sorts. In
 * reorder mode clicks number the folders through their menu ids, until onFinishReorder applies the
 * numbers and endReorderMode resets the ids.
 */
#include "applet/ComFolderMenuPage.h"

#include <QAbstractButton>
#include <QLineEdit>

#include "applet/SlatewiseIds.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"

namespace {

using zoq::platform::formatMessage;
using zoq::platform::resourceString;
using zoq::platform::ui::Notify;

enum Control {
    kType = 1056,
    kName = 1057,
    kRemove = 1058,
    kModify = 1059,
    kAdd = 1060,
    kList = 1055,
    kReorder = 1070,
    kFinish = 1071,
};

enum Message : unsigned {
    kTypeHeader = 7023,
    kNameHeader = 7024,
    kReorderOff = 7032,
    kReorderHeader = 7033,
    kReorderOn = 7034,
    kNextNumber = 7035,
    kAllNumbered = 7036,
};

// Values of sortState_, which onColumnClick uses to choose the next direction.
constexpr int kSortedAscending = 2;
constexpr int kSortedDescending = 0;
constexpr int kUnsorted = 1;

}  // namespace

ComFolderMenuPage::ComFolderMenuPage(bool bringToFront, const SlatewiseServices& services)
    : ComMenuPage(kTemplate, kIdBase, kMaxItems, bringToFront, services, "Dpfoldme.htm",
                  {kModify, kRemove, kAdd, kName, kType, kList}) {}

bool ComFolderMenuPage::onInitDialog() {
    onNotify(kReorder, Notify::Clicked, [this] { onReorderClicked(); });
    onNotify(kFinish, Notify::Clicked, [this] { onFinishReorder(); });
    ComMenuPage::onInitDialog();
    if (list() != nullptr) {
        list()->columnClicked = [this](int column) { onColumnClick(column); };
    }
    showControl(kFinish, false);
    // The order does not matter to the count: an empty menu gives 0, and so does one that has just
    // been given the unfiled folder.
    folderCount_ = currentFolderCount();
    renameFirstToUnfiled();
    return true;
}

// The folders after the unfiled one now: sorting and reordering take the menu
// as it is, with the folders added or removed since the page was made.
int ComFolderMenuPage::currentFolderCount() const {
    // A menu of 4 entries gives 3 folders; an empty or absent menu would give -1 and is held at 0.
    const std::int32_t count =
        workingMenu_ ? readOr(*workingMenu_, &glyphon::IDuvAdedozMenu::get_Count, 0) : 0;
    return std::max(0, count - 1);
}

std::string ComFolderMenuPage::unfiledName() const {
    std::string name;
    checkCom(createGlyphon(services())->GetUnfiledFolder(&name), "IApplication");
    return name;
}

void ComFolderMenuPage::renameFirstToUnfiled() {
    // Without a menu the notepad was not reached, which the page has said.
    if (!workingMenu_) {
        return;
    }
    try {
        // The first folder is the unfiled one: an empty menu gets it first,
        // so that the user's first folder keeps its name.
        if (readOr(*workingMenu_, &glyphon::IDuvAdedozMenu::get_Count, 0) == 0) {
            const auto [mode, immediacy] = getModeAndImmediacy();
            std::shared_ptr<glyphon::IDuvAdedozMenuItem> unfiled;
            comObject(workingMenu_->AddMenuItem(unfiledName(), "", mode, immediacy,
                                                static_cast<std::int16_t>(idBase()), &unfiled),
                      unfiled, "IDuvAdedozMenu");
            return;
        }
        menuItem(*workingMenu_, 0);
        // Item numbers in this call start at 1, while menuItem and the list rows start at 0; both
        // lines mean the first folder.
        checkCom(workingMenu_->setItemNameTo(1, unfiledName()), "IDuvAdedozMenu");
    } catch (const std::exception& failure) {
        showMenuFailure(failure);
    }
}

// The check box is the only record of the mode, so code that leaves the mode must untick it as
// well.
bool ComFolderMenuPage::inReorderMode() const {
    return isChecked(kReorder);
}

// Names the first entry again before counting, since that can add the unfiled folder to an empty
// menu. Reordering needs 3 entries: the unfiled folder and two others to swap.
void ComFolderMenuPage::enableItemControls(bool enabled) {
    renameFirstToUnfiled();
    const std::int32_t count =
        workingMenu_ ? readOr(*workingMenu_, &glyphon::IDuvAdedozMenu::get_Count, 0) : 0;
    enableControl(kReorder, enabled && count >= 3);
}

// Needs a working menu, which is used without a test. The ids are reset after the removal, and the
// reorder box follows the same limit of 3 entries as in enableItemControls.
void ComFolderMenuPage::itemsRemoved() {
    checkCom(workingMenu_->resetMenuIds(idBase()), "IDuvAdedozMenu");
    const std::int32_t count = readOr(*workingMenu_, &glyphon::IDuvAdedozMenu::get_Count, 0);
    enableControl(kReorder, count > 2);
}

void ComFolderMenuPage::insertColumns() {
    list()->insertColumn(0, resourceString(kNameHeader), zoq::platform::ui::LVCFMT_LEFT, 240);
    list()->insertColumn(1, resourceString(kTypeHeader), zoq::platform::ui::LVCFMT_LEFT, 80);
}

// `rowNumber` starts at 1 and list rows at 0, so number 1 becomes row 0, the unfiled folder.
void ComFolderMenuPage::addItemRow(glyphon::IDuvAdedozMenuItem& item, int rowNumber) {
    const std::string name = readOr(item, &glyphon::IDuvAdedozMenuItem::get_Name, std::string());
    const std::string type = readOr(item, &glyphon::IDuvAdedozMenuItem::get_Type, std::string());
    const int row = list()->insertItem(rowNumber - 1, name);
    list()->setItemText(row, 1, type);
    if (row == 0) {
        // The unfiled folder can never be selected.
        list()->setItemSelectable(0, false);
    }
}

// Keeps the user from giving a folder the unfiled folder's name: on an exact match both Add and
// Modify are disabled. This comes after the base class's handling, so that it has the last word on
// the buttons. When the name cannot be fetched, no comparison is made.
void ComFolderMenuPage::onNameChanged() {
    std::string unfiled;
    try {
        unfiled = unfiledName();
    } catch (const std::exception&) {
        unfiled.clear();  // nothing to compare with
    }
    const std::string text = nameText();
    ComMenuPage::onNameChanged();
    if (!unfiled.empty() && text == unfiled) {
        enableControl(kAdd, false);
        enableControl(kModify, false);
    }
}

// Handles a click according to the mode: in normal mode a single selected row fills the edit
// fields, and any other number of rows clears them; in reorder mode a single selected row gets the
// next number.
void ComFolderMenuPage::onListClick(int row) {
    // Deselects the unfiled folder before the selection is read, so that it is not among `rows`.
    list()->setItemState(0, 0, zoq::platform::ui::LVIS_SELECTED);
    const std::vector<int> rows = list()->selectedRows();
    if (row == 0) {
        clearItemFields();
        updateItemButtons(false);
        if (rows.size() > 1) {
            list()->setFocus();
        }
    }
    if (!deviceOk_ || row == 0 || !workingMenu_) {
        return;
    }
    if (!inReorderMode()) {
        if (rows.size() == 1) {
            const auto item = menuItem(*workingMenu_, rows.front());
            selectedName_ = readOr(*item, &glyphon::IDuvAdedozMenuItem::get_Name, std::string());
            setNameText(selectedName_);
            selectTypeByPrefix(
                readOr(*item, &glyphon::IDuvAdedozMenuItem::get_Type, std::string()));
            updateItemButtons(true);
            if (QWidget* edit = control(kName)) {
                edit->setFocus();
            }
        } else {
            clearItemFields();
            updateItemButtons(false);
        }
        return;
    }
    if (rows.size() != 1) {
        return;
    }
    const int selected = rows.front();
    const auto item = menuItem(*workingMenu_, selected);
    // Entering the mode set the ids to 0, so 0 means not numbered yet. The fallback of -1 makes an
    // item whose id cannot be read count as numbered, and it is left alone.
    if (readOr(*item, &glyphon::IDuvAdedozMenuItem::get_Id, std::int16_t{-1}) != 0) {
        return;  // numbered already
    }
    ++numberedCount_;
    // Row 3 is item 4 here, as item numbers start at 1. If rows 3 and 1 are clicked in that order,
    // item 4 gets id 1 and item 2 gets id 2.
    checkCom(workingMenu_->setItemIdTo(selected + 1, static_cast<std::int16_t>(numberedCount_)),
             "IDuvAdedozMenu");
    const std::string name = readOr(*item, &glyphon::IDuvAdedozMenuItem::get_Name, std::string());
    list()->setItemText(selected, 0, formatMessage("%d: %s", {numberedCount_, name}));
    // With 3 folders, the heading asks for number 3 after the second click and says after the
    // third that all are numbered.
    const std::string header =
        numberedCount_ < folderCount_
            ? formatMessage(resourceString(kNextNumber), {numberedCount_ + 1})
            : resourceString(kAllNumbered);
    list()->setColumnHeading(0, header);
}

void ComFolderMenuPage::onColumnClick(int column) {
    if (!deviceOk_ || column != 0 || !workingMenu_) {
        return;
    }
    // In reorder mode the heading does not sort: it finishes the reorder, and only once each
    // folder has a number.
    if (inReorderMode()) {
        if (numberedCount_ == folderCount_) {
            onFinishReorder();
        }
        return;
    }
    folderCount_ = currentFolderCount();
    const int old = sortState_;
    // From unsorted (1) the first click gives ascending (2) and passes 1, the next gives
    // descending (0) and passes 0, and the one after ascending again.
    sortState_ = old == kSortedAscending ? kSortedDescending : kSortedAscending;
    checkCom(workingMenu_->sortItems(folderCount_, old != kSortedAscending ? 1 : 0),
             "IDuvAdedozMenu");
    // The ids are reset after the sort and before the rows are rebuilt, so that the rows are made
    // from the finished menu.
    checkCom(workingMenu_->resetMenuIds(idBase()), "IDuvAdedozMenu");
    rebuildRows();
    markModifiedAndPending();
}

// The box already shows its new state here: ticked starts the mode, unticked abandons the numbers
// given so far without reordering.
void ComFolderMenuPage::onReorderClicked() {
    if (!inReorderMode()) {
        endReorderMode();
        return;
    }
    folderCount_ = currentFolderCount();
    showControl(kFinish, true);
    setControlTextById(kReorder, resourceString(kReorderOn));
    clearItemFields();
    enableControl(kName, false);
    enableControl(kType, false);
    if (workingMenu_) {
        // onListClick takes an id of 0 as not numbered, so without this the folders' ordinary ids
        // would make its clicks do nothing.
        checkCom(workingMenu_->zeroSetMenuIds(), "IDuvAdedozMenu");
    }
    list()->setColumnHeading(0, resourceString(kReorderHeader));
    setFocus();
}

// Used both for abandoning and for finishing. Sets the count back to 0, where the next numbering
// must start, resets the menu ids and rebuilds the list, whose rows may read like "1: name".
void ComFolderMenuPage::endReorderMode() {
    numberedCount_ = 0;
    showControl(kFinish, false);
    setControlTextById(kReorder, resourceString(kReorderOff));
    enableControl(kName, true);
    clearItemFields();
    if (workingMenu_) {
        checkCom(workingMenu_->resetMenuIds(idBase()), "IDuvAdedozMenu");
    }
    rebuildList();
}

void ComFolderMenuPage::onFinishReorder() {
    // Nothing was numbered, so the mode ends without a change and the page is not marked.
    if (numberedCount_ == 0) {
        setCheck(kReorder, false);
        endReorderMode();
        return;
    }
    if (workingMenu_) {
        // Must come before endReorderMode, which resets both the ids and numberedCount_. Not every
        // folder needs a number: with 2 of 5 numbered, the call gets 5 and 2.
        checkCom(workingMenu_->reorderItems(folderCount_, numberedCount_), "IDuvAdedozMenu");
    }
    // The user's own order is neither direction, so the next heading click sorts ascending.
    sortState_ = kUnsorted;
    setCheck(kReorder, false);
    endReorderMode();
    markModifiedAndPending();
}
