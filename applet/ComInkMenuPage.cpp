/*
 * Extends the shared menu page with a mode and an immediacy for each item, and with a registry
 * gate on what may be edited. A click on a single row copies that item into the controls and
 * remembers its stored mode and immediacy. Later clicks on the controls are compared with those
 * values, and the result decides whether Modify comes on. The base page does the adding, changing
 * and removing and fetches the two extra values through getModeAndImmediacy. The gate must run
 * after whatever enables controls, since it can only switch them off.
 */
#include "applet/ComInkMenuPage.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>

#include "applet/SlatewiseRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/resources/ResourceLibrary.h"

namespace {

using zoq::platform::resourceString;
using zoq::platform::ui::Notify;
namespace reg = zoq::platform::registry;

enum Control {
    kList = 1061,
    kType = 1062,
    kName = 1063,
    kRemove = 1064,
    kModify = 1065,
    kAdd = 1066,
    kImmediate = 1067,
    kMode0 = 1068,
    kMode1 = 1069,
};

enum Message : unsigned {
    kModeHeader = 7021,
    kImmediacyHeader = 7022,
    kTypeHeader = 7023,
    kNameHeader = 7024,
    kMode0Text = 7025,
    kMode1Text = 7026,
    kImmediateText = 7027,
    kLaterText = 7028,
};

}  // namespace

// The braces fill Controls by position, so their order must follow that struct and not the numeric
// order of the ids.
ComInkMenuPage::ComInkMenuPage(bool bringToFront, const SlatewiseServices& services)
    : ComMenuPage(kTemplate, kIdBase, kMaxItems, bringToFront, services, "Dplabme.htm",
                  {kModify, kRemove, kAdd, kName, kType, kList}) {}

// The registry is read anew on each call, so a changed setting takes effect at the next refresh of
// the controls. A missing key or value counts as not permitted.
bool ComInkMenuPage::actionEditEnabled() {
    const reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE,
                                              slatewise::kVersionedPropertiesKey, reg::KEY_READ);
    return key && key.queryDword("EnableActionEdit").value_or(0) != 0;
}

bool ComInkMenuPage::onInitDialog() {
    onNotify(kImmediate, Notify::Clicked, [this] {
        // Compared with the stored value rather than just set, so ticking and unticking the box
        // ends with no change and Modify goes off again.
        immediacyChanged_ = storedImmediate_ != isChecked(kImmediate);
        updateItemButtons(true);
    });
    onNotify(kMode0, Notify::Clicked, [this] {
        // With a stored mode of 1, a click here marks a change, and a click on the other button
        // takes it back.
        modeChanged_ = storedMode_ != 0;
        updateItemButtons(true);
    });
    onNotify(kMode1, Notify::Clicked, [this] {
        modeChanged_ = storedMode_ != 1;
        updateItemButtons(true);
    });
    return ComMenuPage::onInitDialog();
}

// Only ever disables: without the permission the name, the type and Remove
// stay out of reach.
void ComInkMenuPage::applyPermissionGate() {
    if (!actionEditEnabled()) {
        enableControl(kName, false);
        enableControl(kType, false);
        enableControl(kRemove, false);
    }
}

// With neither mode button checked the mode is 0. onAdd and onModify of the base page pass both
// values on to the menu.
std::pair<std::int16_t, std::int16_t> ComInkMenuPage::getModeAndImmediacy() {
    return {static_cast<std::int16_t>(isChecked(kMode1) ? 1 : 0),
            static_cast<std::int16_t>(isChecked(kImmediate) ? 1 : 0)};
}

void ComInkMenuPage::clearItemFields() {
    setCheck(kMode0, false);
    setCheck(kMode1, false);
    setCheck(kImmediate, false);
    ComMenuPage::clearItemFields();
}

void ComInkMenuPage::clearItemChanges() {
    modeChanged_ = false;
    immediacyChanged_ = false;
}

void ComInkMenuPage::enableItemControls(bool enabled) {
    // showDeviceState of the base page calls this with the device state alone; the name test keeps
    // mode and immediacy off until there is an item to apply them to.
    const bool on = enabled && !nameText().empty();
    for (int id : {int(kImmediate), int(kMode0), int(kMode1)}) {
        enableControl(id, on);
    }
    applyPermissionGate();
}

void ComInkMenuPage::updateItemButtons(bool checkName) {
    enableItemControls(checkName);
    ComMenuPage::updateItemButtons(checkName);
    // The base call has just recomputed Remove from the selection, so the gate must follow it or
    // Remove would come back on without the permission.
    applyPermissionGate();
    const QWidget* modify = control(kModify);
    // The base page knows nothing of mode and immediacy: for an unchanged name it enables Modify
    // only after a type change. If just the immediacy was toggled, Modify is still off at this
    // point and immediacyChanged_ turns it on.
    if (checkName && list() != nullptr && list()->selectedRows().size() == 1 && modify != nullptr &&
        !modify->isEnabled()) {
        enableControl(kModify, immediacyChanged_ || modeChanged_);
    }
}

void ComInkMenuPage::insertColumns() {
    const struct {
        unsigned header;
        int width;
    } columns[] = {
        {kNameHeader, 120}, {kTypeHeader, 70}, {kModeHeader, 60}, {kImmediacyHeader, 70}};
    const QFontMetrics metrics(list()->header()->font());
    int column = 0;
    for (const auto& c : columns) {
        const std::string header = resourceString(c.header);
        list()->insertColumn(column, header, zoq::platform::ui::LVCFMT_LEFT, c.width);
        // As wide as its header at least.
        const int needed = metrics.horizontalAdvance(QString::fromStdString(header)) + 16;
        // A header 75 pixels wide needs 75 + 16 = 91, so the mode column grows from 60 to 91; a 40
        // pixel header needs 56 and the column stays at 60.
        list()->setColumnWidthPx(column, std::max(c.width, needed));
        ++column;
    }
}

void ComInkMenuPage::addItemRow(glyphon::IDuvAdedozMenuItem& item, int rowNumber) {
    using Item = glyphon::IDuvAdedozMenuItem;
    // rowNumber counts from 1 and list rows from 0.
    const int row = list()->insertItem(rowNumber - 1, readOr(item, &Item::get_Name, std::string()));
    list()->setItemText(row, 1, readOr(item, &Item::get_Type, std::string()));
    list()->setItemText(
        row, 2,
        resourceString(readOr(item, &Item::get_mode, std::int16_t{0}) == 0 ? kMode0Text
                                                                           : kMode1Text));
    list()->setItemText(
        row, 3,
        resourceString(readOr(item, &Item::get_immediacy, std::int16_t{0}) != 0 ? kImmediateText
                                                                                : kLaterText));
}

void ComInkMenuPage::onListClick(int row) {
    if (!deviceOk_ || !workingMenu_) {
        return;
    }
    const std::vector<int> rows = list()->selectedRows();
    if (rows.size() == 1 && row >= 0) {
        using Item = glyphon::IDuvAdedozMenuItem;
        const auto item = menuItem(*workingMenu_, row);
        selectedName_ = readOr(*item, &Item::get_Name, std::string());
        setNameText(selectedName_);
        selectTypeByPrefix(readOr(*item, &Item::get_Type, std::string()));
        storedMode_ = readOr(*item, &Item::get_mode, std::int16_t{0});
        setCheck(kMode0, storedMode_ == 0);
        setCheck(kMode1, storedMode_ != 0);
        storedImmediate_ = readOr(*item, &Item::get_immediacy, std::int16_t{0}) == 1;
        setCheck(kImmediate, storedImmediate_);
        // Loading an item is not an edit; the flags must be down before updateItemButtons reads
        // them.
        modeChanged_ = false;
        immediacyChanged_ = false;
        updateItemButtons(true);
        return;
    }
    // With no row or several rows selected the fields describe no single item, so they are
    // emptied. Passing false still leaves Remove available for a multiple selection, subject to
    // the gate.
    clearItemFields();
    updateItemButtons(false);
    if (rows.size() > 1) {
        // clearItemFields has moved the focus to the name edit; it goes back so that the user can
        // carry on selecting.
        list()->setFocus();
    }
}

void ComInkMenuPage::onNameChanged() {
    ComMenuPage::onNameChanged();
    auto* combo = control<QComboBox>(kType);
    if (!nameText().empty()) {
        // A first typed character gives a new item usable defaults, mode 0 and the first type, but
        // choices already made are kept.
        if (!isChecked(kMode0) && !isChecked(kMode1)) {
            setCheck(kMode0, true);
        }
        if (combo != nullptr && combo->currentIndex() < 0 && combo->count() > 0) {
            // The flag keeps this selection from reaching onTypeChanged, which would record it as
            // an edit by the user.
            fillingType_ = true;
            combo->setCurrentIndex(0);
            fillingType_ = false;
        }
        return;
    }
    setCheck(kMode0, false);
    setCheck(kMode1, false);
    setCheck(kImmediate, false);
    if (combo != nullptr) {
        fillingType_ = true;
        combo->setCurrentIndex(-1);
        fillingType_ = false;
    }
}

void ComInkMenuPage::onShowPage() {
    ComMenuPage::onShowPage();
    // The gate is applied again here, so a permission withdrawn while another page was showing
    // counts on return.
    applyPermissionGate();
}
