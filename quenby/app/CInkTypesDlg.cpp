/*
 * Shows the registered ink types in a list, with the details of the selected one, and lets the
 * user add, edit or remove types. Each list entry stores its type's 1-based collection index, and
 * item turns that index back into the type whenever it is needed. Editing itself is left to the
 * editType_ callback. After a change the list is filled again from the collection, and
 * showSelection then brings the details and buttons into line with the selection.
 */
#include "quenby/app/CInkTypesDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <utility>

#include "platform/ui/framework/CommonDialogs.h"
#include "quenby/app/DialogHost.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/SystemError.h"
#include "quenby/app/UploadDispatcher.h"

namespace ui = zoq::platform::ui;
namespace ids = quenby::ids;
using glyphon::Bstr;
using glyphon::FAILED;
using glyphon::HRESULT;
using glyphon::Variant;

namespace {

void setText(ui::Dialog& dialog, int id, const std::string& text) {
    if (auto* edit = dialog.control<QLineEdit>(id)) {
        edit->setText(QString::fromStdString(text));
    }
}

}  // namespace

CInkTypesDlg::CInkTypesDlg(DialogHost& host, std::shared_ptr<glyphon::IApplication> application,
                           EditType editType, QWidget* parent)
    : Dialog(ids::kInkTypesDialog, parent),
      host_(host),
      application_(std::move(application)),
      editType_(std::move(editType)) {}

bool CInkTypesDlg::onInitDialog() {
    // Without Glyphon the dialog opens empty.
    if (application_ && FAILED(application_->get_InkTypes(&types_))) {
        types_.reset();
    }
    list_ = control<QListWidget>(ids::kInkTypeList);
    if (list_) {
        QObject::connect(list_, &QListWidget::currentRowChanged, this,
                         [this](int) { showSelection(); });
        QObject::connect(list_, &QListWidget::itemDoubleClicked, this,
                         [this](QListWidgetItem*) { editType(); });
    }
    if (auto* box = control<QCheckBox>(ids::kAddToArchive)) {
        // The third state is needed to show that a type's archive setting could not be read or
        // that no type is selected.
        box->setTristate(true);
    }
    onNotify(ids::kInkTypeAdd, ui::Notify::Clicked, [this] { addType(); });
    onNotify(ids::kInkTypeEdit, ui::Notify::Clicked, [this] { editType(); });
    onNotify(ids::kInkTypeRemove, ui::Notify::Clicked, [this] { removeType(); });
    enableControls(false);
    fillList(-1);
    return true;
}

// Null covers a missing collection, an index below 1 and a failed lookup. The -1 that
// selectedIndex gives for no selection can therefore be passed straight in.
std::shared_ptr<glyphon::IInkType> CInkTypesDlg::item(int index) const {
    std::shared_ptr<glyphon::IInkType> type;
    if (!types_ || index < 1 || FAILED(types_->get_Item(Variant(index), &type))) {
        return nullptr;
    }
    return type;
}

int CInkTypesDlg::selectedIndex() const {
    const QListWidgetItem* current = list_ ? list_->currentItem() : nullptr;
    // A list can have a current item that is not selected, so both are tested. The result is the
    // stored collection index, which differs from the row plus one once a type was skipped.
    return current && current->isSelected() ? current->data(Qt::UserRole).toInt() : -1;
}

// The select argument is a collection index, and -1 picks the first row. showSelection is called
// here because fillEntries blocks the signal that would trigger it.
void CInkTypesDlg::fillList(int select) {
    if (list_) {
        fillEntries(select);
    }
    showSelection();
}

void CInkTypesDlg::fillEntries(int select) {
    // Clearing and filling would otherwise run showSelection on a half-filled list.
    const QSignalBlocker quiet(list_);
    list_->clear();
    std::int32_t count = 0;
    if (!types_ || FAILED(types_->get_Count(&count))) {
        count = 0;
    }
    int position = -1;
    for (std::int32_t index = 1; index <= count; ++index) {
        const auto type = item(index);
        if (!type) {
            continue;
        }
        Bstr text;
        // The name is read only if the description fails, and serves as the entry's text in its
        // place.
        if (FAILED(type->get_Description(&text)) && FAILED(type->get_Name(&text))) {
            text = Bstr("");
        }
        auto* entry = new QListWidgetItem(QString::fromStdString(text.str()));  // the list owns it
        entry->setData(Qt::UserRole, index);
        list_->addItem(entry);
        if (index == select) {
            // The row is noted apart from the index because unreadable types leave no row. If
            // index 2 is skipped, index 3 stands in row 1.
            position = list_->count() - 1;
        }
    }
    if (list_->count() > 0) {
        list_->setCurrentRow(position >= 0 ? position : 0);
    }
}

void CInkTypesDlg::showSelection() {
    const auto type = item(selectedIndex());
    auto* archive = control<QCheckBox>(ids::kAddToArchive);
    // Without a type the fields are emptied and the buttons that need a selection are turned off,
    // so no details of an earlier type remain.
    if (!type) {
        setText(*this, ids::kInkTypeName, "");
        setText(*this, ids::kDefaultAppName, "");
        if (archive) {
            archive->setCheckState(Qt::PartiallyChecked);
        }
        enableControls(false);
        return;
    }
    Bstr name;
    setText(*this, ids::kInkTypeName, FAILED(type->get_Name(&name)) ? "" : name.str());
    Variant value;
    std::optional<std::int32_t> setting;
    if (!FAILED(type->get_Attribute(Bstr(kAddToArchiveAttribute), &value))) {
        setting = value.toI4();
    }
    if (archive) {
        // No readable setting gives the partial state, 0 an empty box and any other value a
        // checked one.
        archive->setCheckState(!setting        ? Qt::PartiallyChecked
                               : *setting != 0 ? Qt::Checked
                                               : Qt::Unchecked);
    }
    std::shared_ptr<glyphon::IAppInfo> app;
    Bstr appName;
    const bool hasDefault =
        !FAILED(type->GetDefaultApplication(&app)) && app && !FAILED(app->get_Name(&appName));
    setText(*this, ids::kDefaultAppName, hasDefault ? appName.str() : "");
    enableControls(true);
}

void CInkTypesDlg::enableControls(bool selected) {
    // Adding needs only the collection; editing and removing a selection.
    // The archive box only shows the setting.
    if (QWidget* add = control(ids::kInkTypeAdd)) {
        add->setEnabled(types_ != nullptr && editType_ != nullptr);
    }
    if (QWidget* edit = control(ids::kInkTypeEdit)) {
        edit->setEnabled(selected && editType_ != nullptr);
    }
    if (QWidget* remove = control(ids::kInkTypeRemove)) {
        remove->setEnabled(selected);
    }
    if (QWidget* archive = control(ids::kAddToArchive)) {
        archive->setEnabled(false);
    }
}

void CInkTypesDlg::addType() {
    if (!types_ || !editType_) {
        return;
    }
    if (editType_(types_, nullptr, this) != ui::IDOK) {
        return;
    }
    // A new type is taken to be last in the collection, so the count is its index. If the count
    // cannot be read, the first row is selected.
    std::int32_t count = 0;
    fillList(FAILED(types_->get_Count(&count)) ? -1 : count);
}

void CInkTypesDlg::editType() {
    const int index = selectedIndex();
    const auto type = item(index);
    if (!type || !editType_) {
        return;
    }
    if (editType_(types_, type, this) == ui::IDOK) {
        fillList(index);
    }
}

void CInkTypesDlg::removeType() {
    const auto type = item(selectedIndex());
    if (!type) {
        return;
    }
    std::int32_t isProtected = 0;
    // A type whose protection cannot be read is treated as unprotected, and the user is still
    // asked before it is removed.
    if (FAILED(type->get_Protected(&isProtected))) {
        isProtected = 0;
    }
    if (isProtected != 0) {
        host_.messageBox(LoadResourceString(ids::kTypeProtected), ui::MB_ICONINFORMATION, this);
        return;
    }
    if (host_.messageBox(LoadResourceString(ids::kRemoveTypeQuestion),
                         ui::MB_YESNO | ui::MB_ICONQUESTION, this) != ui::IDYES) {
        return;
    }
    // The row is noted before the refill so that the selection can stay at the same place.
    const int row = list_ ? list_->currentRow() : -1;
    const HRESULT removal = types_->RemoveInkType(type.get());
    if (FAILED(removal)) {
        host_.messageBox(WithReason(LoadResourceString(ids::kRemoveTypeFailed), removal),
                         ui::MB_ICONSTOP, this);
    }
    // The type may have left the collection whatever the answer: the list
    // is filled again from it either way.
    fillList(-1);
    if (list_) {
        const QSignalBlocker quiet(list_);
        // After removing row 1 of three, the next type has moved into row 1 and is selected. After
        // removing the last row, 2, only two rows are left, so nothing is selected.
        if (row >= 0 && row < list_->count()) {
            list_->setCurrentRow(row);
        } else {
            list_->setCurrentRow(-1);
            list_->clearSelection();
        }
    }
    // Signals were blocked while the row was set, so the details have to be refreshed by hand.
    showSelection();
}
