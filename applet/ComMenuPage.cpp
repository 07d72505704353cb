/*
 * Edits a notepad menu as a list of named, typed items and sends it back as a whole.
 * showDeviceState takes the menu from the notepad into workingMenu_, and the list and the type
 * combo are filled from it. Add, Modify and Remove change only workingMenu_ and mark the page
 * pending; applyToDevice then uploads the ink and replaces the menu on the notepad. Derived pages
 * supply the columns, the rows and the extra item values through virtual methods. List rows count
 * from 0 and menu items from 1, and menuItem converts between them.
 */
#include "applet/ComMenuPage.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <set>

#include "applet/CComTabletSheet.h"
#include "applet/SlatewiseIds.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/ReplaceControl.h"

namespace {

using zoq::platform::formatMessage;
using zoq::platform::resourceString;
using zoq::platform::com::Variant;
using zoq::platform::ui::Notify;

enum Message : unsigned {
    kUploadFailed = 7040,
    kPreparing = 7052,
    kSending = 7059,
    kMenuNotSent = 7064,
};

constexpr int kDefaultNameMax = 16;
constexpr int kDefaultTypeMax = 8;

// Counts QString characters, not UTF-8 bytes, so an accented letter stored in two bytes uses up
// one place and is not split. Shorter text comes back whole.
std::string cut(const std::string& text, int length) {
    return QString::fromStdString(text).left(length).toStdString();
}

}  // namespace

// Shared by all menu pages: constructing another page reads the limits again and replaces them for
// the existing ones too.
int ComMenuPage::nameMaxLength_ = kDefaultNameMax;
int ComMenuPage::typeMaxLength_ = kDefaultTypeMax;

MenuListCtrl::MenuListCtrl() {
    // The header reports clicks only when its sections are clickable; columnClicked depends on
    // that.
    header()->setSectionsClickable(true);
}

void MenuListCtrl::onItemClick(int row, int) {
    if (row >= 0 && clicked) {
        clicked(row);
    }
}

void MenuListCtrl::onColumnClick(int column) {
    if (columnClicked) {
        columnClicked(column);
    }
}

// Takes a list row counted from 0: row 0 is item 1. Item 0 is no ordinary entry but the probe that
// readLimits asks for.
std::shared_ptr<glyphon::IDuvAdedozMenuItem> menuItem(glyphon::IDuvAdedozMenu& menu, int row) {
    std::shared_ptr<glyphon::IDuvAdedozMenuItem> item;
    return comObject(menu.get_Item(Variant::fromI4(row + 1), &item), item, "IDuvAdedozMenu");
}

ComMenuPage::ComMenuPage(int templateId, int idBase, int maxItems, bool bringToFront,
                         const SlatewiseServices& services, std::string helpTopic,
                         Controls controls)
    : ComSlatewisePage(templateId, bringToFront, services, std::move(helpTopic)),
      controls_(controls),
      idBase_(idBase),
      maxItems_(maxItems) {
    readLimits();
}

// Asks the notepad for its limits through the label menu's probe item.
void ComMenuPage::readLimits() {
    try {
        std::shared_ptr<glyphon::IDuvAdedoz> device;
        const auto manager = glyphonManager(services());
        comObject(manager->get_DuvAdedoz(&device), device, "IDuvAdedozManager");
        std::shared_ptr<glyphon::IDuvAdedozState> state;
        comObject(device->get_DuvAdedozState(&state), state, "IDuvAdedoz");
        std::shared_ptr<glyphon::IDuvAdedozMenu> menu;
        comObject(state->get_TaskMenu(&menu), menu, "IDuvAdedozState");
        std::shared_ptr<glyphon::IDuvAdedozMenuItem> probe;
        checkCom(menu->get_Item(Variant::fromI4(0), &probe), "IDuvAdedozMenu");
        // A successful call may still return no probe, which is why checkCom is used above and not
        // comObject. The limits then stay as they were.
        if (probe) {
            std::int16_t name = 0;
            std::int16_t type = 0;
            checkCom(probe->get_NameMaxLength(&name), "IDuvAdedozMenuItem");
            checkCom(probe->get_TypeMaxLength(&type), "IDuvAdedozMenuItem");
            // Stored only after both reads succeeded, so the two limits come from the same answer.
            nameMaxLength_ = name;
            typeMaxLength_ = type;
        }
    } catch (const std::exception&) {
        // With no notepad or a failed call at any step, both limits fall back together, to 16 and
        // 8.
        nameMaxLength_ = kDefaultNameMax;
        typeMaxLength_ = kDefaultTypeMax;
    }
}

bool ComMenuPage::onInitDialog() {
    // The dialog's placeholder is swapped for the page's own list before anything fills it. list_
    // may be null afterwards, so the methods that use it check first.
    list_ = static_cast<MenuListCtrl*>(
        zoq::platform::ui::replaceControl(this, controls_.list, new MenuListCtrl()));
    if (list_ != nullptr) {
        list_->clicked = [this](int row) { onListClick(row); };
    }
    connectHandlers();
    ComSlatewisePage::onInitDialog();
    for (int id : {controls_.add, controls_.remove, controls_.modify, controls_.typeCombo}) {
        enableControl(id, false);
    }
    return true;
}

void ComMenuPage::connectHandlers() {
    // Wraps a handler so that a failed menu call ends in a message instead of an exception leaving
    // the event handler. Calling through the member pointer is still virtual, so an override such
    // as ComInkMenuPage::onNameChanged is the one that runs.
    const auto guarded = [this](void (ComMenuPage::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& failure) {
                showMenuFailure(failure);
            }
        };
    };
    onNotify(controls_.add, Notify::Clicked, guarded(&ComMenuPage::onAdd));
    onNotify(controls_.modify, Notify::Clicked, guarded(&ComMenuPage::onModify));
    onNotify(controls_.remove, Notify::Clicked, guarded(&ComMenuPage::onRemove));
    onNotify(controls_.nameEdit, Notify::Changed, guarded(&ComMenuPage::onNameChanged));
    onNotify(controls_.typeCombo, Notify::SelChange, [this] {
        // Code that fills or selects in the combo raises fillingType_, so only the user's own
        // choice counts as an edit.
        if (!fillingType_) {
            onTypeChanged();
        }
    });
}

void ComMenuPage::showMenuFailure(const std::exception& failure) {
    // Only a ComFailure carries a description; other exceptions get the general text.
    const auto* com = dynamic_cast<const ComFailure*>(&failure);
    flashMessage(formatMessage(
        resourceString(slatewise::kOperationFailed),
        {com != nullptr ? com->description() : resourceString(slatewise::kNoDescription)}));
}

void ComMenuPage::showDeviceState(glyphon::IDuvAdedozState* state) {
    // Changes that Apply could not send stay in the working menu.
    if (deviceOk_ && state != nullptr && (!workingMenu_ || !pendingDeviceChanges_)) {
        std::shared_ptr<glyphon::IDuvAdedozMenu> menu;
        // Index 1 is the folder menu; other values take the label menu. If the call fails, the
        // previous working menu is kept.
        const auto hr =
            menuIndex() == 1 ? state->get_FolderMenu(&menu) : state->get_TaskMenu(&menu);
        if (glyphon::SUCCEEDED(hr) && menu) {
            workingMenu_ = menu;
        }
    }
    enableControl(controls_.nameEdit, deviceOk_);
    enableControl(controls_.typeCombo, deviceOk_);
    enableItemControls(deviceOk_);
    rebuildList();
    auto* combo = control<QComboBox>(controls_.typeCombo);
    if (combo == nullptr) {
        return;
    }
    // Covers the whole refill, since clearing, adding and selecting can each change the current
    // index.
    fillingType_ = true;
    combo->clear();
    if (workingMenu_) {
        // The combo offers the types already in use in this menu; five items of two types give two
        // entries.
        std::set<std::string> types;  // byte order, each once
        const std::int32_t count = readOr(*workingMenu_, &glyphon::IDuvAdedozMenu::get_Count, 0);
        for (int row = 0; row < count; ++row) {
            std::string type;
            if (glyphon::SUCCEEDED(menuItem(*workingMenu_, row)->get_Type(&type))) {
                types.insert(type);
            }
        }
        for (const std::string& type : types) {
            combo->addItem(QString::fromStdString(type));
        }
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
    fillingType_ = false;
}

void ComMenuPage::rebuildList() {
    if (list_ == nullptr) {
        return;
    }
    // insertColumns starts again at column 0, so old columns have to go first or they would appear
    // twice. Deleting column 0 repeatedly works because the rest move down.
    while (list_->getColumnCount() > 0) {
        list_->deleteColumn(0);
    }
    insertColumns();
    rebuildRows();
}

void ComMenuPage::rebuildRows() {
    if (list_ == nullptr || !workingMenu_) {
        return;
    }
    list_->deleteAllItems();
    const std::int32_t count = readOr(*workingMenu_, &glyphon::IDuvAdedozMenu::get_Count, 0);
    for (int row = 0; row < count; ++row) {
        // addItemRow expects a row number counted from 1.
        addItemRow(*menuItem(*workingMenu_, row), row + 1);
    }
}

// Uploads first and sends second; a failed upload ends the Apply before the menu is touched. Both
// failures become an ApplyFailure with text for the user.
void ComMenuPage::applyToDevice(glyphon::IDuvAdedoz& device) {
    busy().setMessage(kPreparing);
    try {
        // The ink written under the old menu is uploaded before it changes.
        checkCom(device.incrUpload(), "IDuvAdedoz");
    } catch (const std::exception&) {
        throw ApplyFailure(resourceString(kUploadFailed));
    }
    busy().setMessage(kSending);
    try {
        // The notepad numbers its menus from 1: label menu 0 + 1 = 1, folder menu 1 + 1 = 2.
        checkCom(device.setDeviceMenu(workingMenu_.get(), Variant::fromI4(menuIndex() + 1)),
                 "IDuvAdedoz");
    } catch (const ComFailure&) {
        // The notepad is asked for the reason at once. -1 stands for a code that could not be
        // read.
        std::int32_t code = -1;
        if (glyphon::FAILED(device.get_LastError(&code))) {
            code = -1;
        }
        throw ApplyFailure(formatMessage(resourceString(kMenuNotSent), {deviceErrorReason(code)}));
    }
    if (CComTabletSheet* sheet = tabletSheet()) {
        sheet->markChanged();
    }
}

std::string ComMenuPage::nameText() const {
    return controlTextById(controls_.nameEdit);
}

std::string ComMenuPage::typeText() const {
    const auto* combo = control<QComboBox>(controls_.typeCombo);
    return combo != nullptr ? combo->currentText().toStdString() : std::string();
}

void ComMenuPage::setNameText(const std::string& name) {
    setControlTextById(controls_.nameEdit, name);
}

// Selects the first entry that begins with the text, ignoring case: "me" selects "Memo". Without a
// match the selection is cleared, and selectOrAddType relies on that.
void ComMenuPage::selectTypeByPrefix(const std::string& type) {
    auto* combo = control<QComboBox>(controls_.typeCombo);
    if (combo == nullptr) {
        return;
    }
    int found = -1;
    for (int row = 0; row < combo->count() && found < 0; ++row) {
        if (combo->itemText(row).startsWith(QString::fromStdString(type), Qt::CaseInsensitive)) {
            found = row;
        }
    }
    fillingType_ = true;
    combo->setCurrentIndex(found);
    fillingType_ = false;
}

void ComMenuPage::selectOrAddType(const std::string& type) {
    auto* combo = control<QComboBox>(controls_.typeCombo);
    if (combo == nullptr) {
        return;
    }
    selectTypeByPrefix(type);
    if (combo->currentIndex() < 0) {
        fillingType_ = true;
        combo->addItem(QString::fromStdString(type));
        combo->setCurrentIndex(combo->count() - 1);
        fillingType_ = false;
    }
}

void ComMenuPage::onAdd() {
    if (!workingMenu_) {
        clearItemFields();
        return;
    }
    // The fields are read before anything else because clearItemFields empties them further down.
    const std::string name = cut(nameText(), nameMaxLength_);
    const std::string type = cut(typeText(), typeMaxLength_);
    const auto [mode, immediacy] = getModeAndImmediacy();
    std::int32_t count = 0;
    checkCom(workingMenu_->get_Count(&count), "IDuvAdedozMenu");
    // Ids continue from the page's base: a label page with base 20 and 3 items gives 23. The value
    // has to fit in 8 signed bits, which the small bases and item limits ensure, as labels end at
    // 20 + 7 = 27.
    const auto id = static_cast<std::int8_t>(idBase_ + count);
    std::shared_ptr<glyphon::IDuvAdedozMenuItem> item;
    comObject(workingMenu_->AddMenuItem(name, type, mode, immediacy, id, &item), item,
              "IDuvAdedozMenu");
    addItemRow(*item, list_ != nullptr ? list_->getItemCount() + 1 : 1);
    // clearItemFields resets the selection right after this, so what lasts is that a new type is
    // now offered in the combo.
    selectOrAddType(type);
    clearItemFields();
    itemAdded(name);
    markModifiedAndPending();
}

void ComMenuPage::onModify() {
    const std::vector<int> rows = list_ != nullptr ? list_->selectedRows() : std::vector<int>();
    if (rows.empty()) {
        return;
    }
    if (!workingMenu_) {
        clearItemFields();
        return;
    }
    // Only the first selected row is changed; updateItemButtons offers Modify for a single
    // selection.
    const int row = rows.front();
    const std::string name = cut(nameText(), nameMaxLength_);
    const std::string type = cut(typeText(), typeMaxLength_);
    const auto [mode, immediacy] = getModeAndImmediacy();
    std::int16_t id = 0;
    // SetMenuItem writes all the values, so the existing id is read first and handed back
    // unchanged.
    checkCom(menuItem(*workingMenu_, row)->get_Id(&id), "IDuvAdedozMenuItem");
    checkCom(workingMenu_->SetMenuItem(Variant::fromI4(row + 1), name, type, mode, immediacy, id),
             "IDuvAdedozMenu");
    selectOrAddType(type);
    // The derived page drops its change flags here, so the edit just stored does not keep Modify
    // enabled.
    clearItemChanges();
    clearItemFields();
    rebuildRows();
    markModifiedAndPending();
}

void ComMenuPage::onRemove() {
    if (!workingMenu_) {
        clearItemFields();
        return;
    }
    std::int32_t count = 0;
    checkCom(workingMenu_->get_Count(&count), "IDuvAdedozMenu");
    const std::vector<int> rows = list_ != nullptr ? list_->selectedRows() : std::vector<int>();
    // Assumes the rows come in ascending order. With rows 1 and 3 selected, row 1 goes first; the
    // other item has then moved to 3 - 1 = 2.
    int removed = 0;
    for (int row : rows) {
        // Each removal moves the later items up by one.
        const auto item = menuItem(*workingMenu_, row - removed);
        std::string name;
        std::string type;
        // The menu removes by name and type, not by position, so both are read from the item
        // first.
        checkCom(item->get_Name(&name), "IDuvAdedozMenuItem");
        checkCom(item->get_Type(&type), "IDuvAdedozMenuItem");
        checkCom(workingMenu_->RemoveMenuItem(name, type), "IDuvAdedozMenu");
        ++removed;
    }
    // onAdd uses base plus count as the next id, which is free only while the ids have no gaps. If
    // 21 is removed from 20, 21 and 22, the count is 2 and the next id would be 22 again.
    checkCom(workingMenu_->resetMenuIds(idBase_), "IDuvAdedozMenu");
    itemsRemoved();
    clearItemFields();
    rebuildRows();
    markModifiedAndPending();
}

void ComMenuPage::clearItemFields() {
    // With the remembered name and the change flag gone, the fields no longer belong to a selected
    // item. The focus goes to the name edit, ready for the next entry.
    itemChanged_ = false;
    selectedName_.clear();
    if (auto* combo = control<QComboBox>(controls_.typeCombo)) {
        fillingType_ = true;
        combo->setCurrentIndex(-1);
        fillingType_ = false;
    }
    if (auto* edit = control<QLineEdit>(controls_.nameEdit)) {
        edit->clear();
        edit->setFocus();
    }
}

// Decides which of Add, Modify and Remove make sense for the current text and selection. With
// "Home" selected and untouched, Remove is on and Add off; changed to the unused name "Homes", Add
// and Modify are on and Remove is off.
void ComMenuPage::updateItemButtons(bool checkName) {
    const std::vector<int> rows = list_ != nullptr ? list_->selectedRows() : std::vector<int>();
    const int rowCount = list_ != nullptr ? list_->getItemCount() : 0;
    const std::string text = nameText();
    // An item needs a name: Add stays off while the edit is empty.
    bool canAdd = rowCount < maxItems_ && !text.empty();
    const bool single = rows.size() == 1;
    bool equal = false;
    bool modifyOk = false;
    if (checkName) {
        if (single && text == selectedName_) {
            equal = true;
            // The name is that of the selected item, so a uniqueness test would fail on the item
            // itself; only a changed type makes Modify worthwhile.
            modifyOk = itemChanged_;
            canAdd = false;
        } else {
            // Starts at 0 so that a failed call, like a name already taken, leaves Add and Modify
            // off.
            std::int32_t unique = 0;
            const bool valid = !text.empty() && workingMenu_ &&
                               glyphon::SUCCEEDED(workingMenu_->isNameUnique(text, &unique)) &&
                               unique != 0;
            canAdd = canAdd && valid;
            modifyOk = single && valid;
        }
    }
    enableControl(controls_.add, canAdd);
    enableControl(controls_.modify, checkName && modifyOk);
    // Several selected rows can be removed whatever the name edit holds; a single row only while
    // the edit still shows its name.
    enableControl(controls_.remove, (checkName && equal) || rows.size() > 1);
}

void ComMenuPage::onNameChanged() {
    const std::string text = nameText();
    if (!text.empty()) {
        std::string valid;
        // valid is empty if the call fails or there is no working menu, and the text is then
        // rejected as a whole.
        if (workingMenu_ && glyphon::FAILED(workingMenu_->get_ValidName(text, &valid))) {
            valid.clear();
        }
        // A shorter result means that something was refused. Text accepted in full is not written
        // back, so the cursor stays where the user is typing.
        if (valid.size() < text.size()) {
            zoq::platform::ui::messageBeep();
            setNameText(valid);
            if (auto* edit = control<QLineEdit>(controls_.nameEdit)) {
                // Setting the text disturbs the cursor, so it is put at the end, without a
                // selection, for typing to go on.
                edit->end(false);
            }
        }
    }
    enableControl(controls_.typeCombo, !text.empty());
    updateItemButtons(!text.empty());
}

void ComMenuPage::onTypeChanged() {
    // Set before the update, which reads it to enable Modify while the name is unchanged.
    itemChanged_ = true;
    updateItemButtons(true);
}
