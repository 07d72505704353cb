/*
 * Runs the dialog that creates or edits an ink type and keeps its application list in step with
 * the Glyphon collection. inkType_ stays null until EnsureTypeCreated makes the type, so most
 * commands first ask whether there is one. Each list row carries its application's 1-based
 * collection position as item data, and commands reach the application through that number, not
 * through the row. Removing or renaming shifts positions, so FillApplicationList has to run
 * afterwards. Changes go to the Glyphon objects first and are then stored with SaveAppInfo or
 * SaveInkType.
 */
#include "quenby/app/CEditInkTypeDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <functional>
#include <utility>

#include "platform/ui/controls/ListCtrl.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/ReplaceControl.h"
#include "quenby/app/ApplicationIcon.h"
#include "quenby/app/CEditInkAppDlg.h"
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
using glyphon::SUCCEEDED;
using glyphon::Variant;

namespace {

// The name the ink types key already holds under another letter case.
constexpr unsigned kNameExistsCode = 5010;

// The list tells the dialog of a committed label.
class ApplicationListCtrl : public ui::ListCtrl {
public:
    std::function<bool(int, std::string&)> endEdit;
    // Without a handler the edit is refused. The handler gets the text by reference, so it can
    // trim it before the list uses it.
    bool onEndLabelEdit(int row, std::string& text) override {
        return endEdit ? endEdit(row, text) : false;
    }
};

// A setting read as a number; nullopt when it cannot be read.
std::optional<std::int32_t> readFlag(glyphon::IInkType& type, const char* name) {
    Variant value;
    if (FAILED(type.get_Attribute(Bstr(name), &value))) {
        return std::nullopt;
    }
    return value.toI4();
}

// Writes `wanted` (VT_I4) where the stored value differs or cannot be read;
// a failed write is made once more. True when something counts as changed.
bool rewriteFlag(glyphon::IInkType& type, const char* name, std::int32_t wanted) {
    const std::optional<std::int32_t> stored = readFlag(type, name);
    if (stored && *stored == wanted) {
        return false;
    }
    // The first attempt is made only where a different value could be read. An unreadable setting
    // goes straight to the write below.
    if (stored && SUCCEEDED(type.put_Attribute(Bstr(name), Variant::fromI4(wanted)))) {
        return true;
    }
    // This is the second attempt after a failed write, or the only one when nothing could be read.
    // A readable value that differed gives true whatever this write returns, while an unreadable
    // one gives true only if the write succeeds. With 0 stored and 1 wanted the result is
    // therefore true in any case, and the caller goes on to save the type.
    return SUCCEEDED(type.put_Attribute(Bstr(name), Variant::fromI4(wanted))) || stored;
}

// Walks the whole collection, which counts from 1. Types whose name cannot be read are passed
// over, and an unreadable count gives false, so AddInkType's own answer still has to be checked
// for a clash.
bool nameTaken(glyphon::IInkTypes& types, const std::string& name) {
    std::int32_t count = 0;
    if (FAILED(types.get_Count(&count))) {
        return false;
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<glyphon::IInkType> type;
        Bstr existing;
        if (SUCCEEDED(types.get_Item(Variant(i), &type)) && type &&
            SUCCEEDED(type->get_Name(&existing)) && EqualIgnoringCase(existing.str(), name)) {
            return true;
        }
    }
    return false;
}

// Locks the name once a type is stored under it. The frame goes too, so that the field no longer
// looks like one to type in.
void setReadOnlyName(ui::Dialog& dialog) {
    if (auto* name = dialog.control<QLineEdit>(ids::kInkTypeName)) {
        name->setReadOnly(true);
        name->setFrame(false);
    }
}

}  // namespace

CEditInkTypeDlg::CEditInkTypeDlg(DialogHost& host, std::shared_ptr<glyphon::IInkTypes> inkTypes,
                                 std::shared_ptr<glyphon::IInkType> inkType, QWidget* parent)
    : Dialog(ids::kEditTypeDialog, parent),
      host_(host),
      inkTypes_(std::move(inkTypes)),
      inkType_(std::move(inkType)) {}

// Only a failing reason is passed on. Success codes become 0, so callers can hand over whatever
// HRESULT they hold.
int CEditInkTypeDlg::messageBox(unsigned stringId, unsigned type, HRESULT reason) {
    return host_.messageBox(WithReason(LoadResourceString(stringId), FAILED(reason) ? reason : 0),
                            type, this);
}

// Reads an edit field or a label alike, so callers need not know which of the two the template
// uses for an id. A missing control gives an empty string.
std::string CEditInkTypeDlg::text(int id) const {
    if (const auto* edit = control<QLineEdit>(id)) {
        return edit->text().toStdString();
    }
    if (const auto* label = control<QLabel>(id)) {
        return label->text().toStdString();
    }
    return {};
}

bool CEditInkTypeDlg::onInitDialog() {
    auto* list = new ApplicationListCtrl;  // the template's layout owns it once placed
    // The handler is set before the list is put in place, so a label edit cannot reach the list
    // without it.
    list->endEdit = [this](int row, std::string& label) { return EndLabelEdit(row, label); };
    list_ = static_cast<ui::ListCtrl*>(ui::replaceControl(this, ids::kAppList, list));
    if (list_) {
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        list_->setEditLabels(true);
        // Each column gets half the width left beside a vertical scroll bar. A 400 pixel list with
        // a 16 pixel bar leaves 384, so each column starts at 192.
        const int width = std::max(list_->width(), list_->minimumWidth()) -
                          list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        list_->insertColumn(0, LoadResourceString(ids::kAppNameHeading), ui::LVCFMT_LEFT,
                            width / 2);
        list_->insertColumn(1, LoadResourceString(ids::kCommandLineHeading), ui::LVCFMT_LEFT,
                            width / 2);
        // Before the dialog is laid out the list has no width of its own yet:
        // the two halves follow it from then on.
        list_->header()->setSectionResizeMode(QHeaderView::Stretch);
        QObject::connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                         [this] { ApplicationSelectionChanged(); });
    }
    onNotify(ids::kAddApplication, ui::Notify::Clicked, [this] { AddApplication(); });
    onNotify(ids::kEditApplication, ui::Notify::Clicked, [this] { EditApplication(); });
    onNotify(ids::kRemoveApplication, ui::Notify::Clicked, [this] { RemoveApplication(); });
    onNotify(ids::kSetDefaultApplication, ui::Notify::Clicked, [this] { SetDefaultApplication(); });

    // A new type starts with empty fields and these two options set. Nothing is created in Glyphon
    // yet, so cancelling leaves no trace there.
    if (!inkType_) {
        setControlText(ids::kInkTypeName, "");
        setControlText(ids::kTypeDescription, "");
        setControlText(ids::kDefaultAppName, "");
        setChecked(ids::kStartWithoutAsking, true);
        setChecked(ids::kAddToArchive, true);
        EnableApplicationButtons(false);
        ShowNamedApplicationIcon("");
        return true;
    }

    Bstr name;
    Bstr description;
    setControlText(ids::kInkTypeName, SUCCEEDED(inkType_->get_Name(&name)) ? name.str() : "");
    setControlText(ids::kTypeDescription,
                   SUCCEEDED(inkType_->get_Description(&description)) ? description.str() : "");
    // Unreadable settings fall back to the values a new type starts with: start without asking (0)
    // and add to the archive (1).
    const bool prompt = readFlag(*inkType_, kPromptLaunchAttribute).value_or(0) != 0;
    setChecked(ids::kPromptLaunch, prompt);
    setChecked(ids::kStartWithoutAsking, !prompt);
    setChecked(ids::kAddToArchive, readFlag(*inkType_, kAddToArchiveAttribute).value_or(1) != 0);
    setReadOnlyName(*this);

    FillApplicationList();
    std::string defaultName;
    // The first row's name stands in as the default, and is replaced below if the type names a
    // default application that can be read.
    if (list_ && list_->getItemCount() > 0) {
        list_->setItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                            ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
        defaultName = list_->getItemText(0, 0);
    }
    std::shared_ptr<glyphon::IAppInfo> app;
    Bstr appName;
    // A null application can come with a successful result, so both are tested before its name is
    // read.
    if (SUCCEEDED(inkType_->GetDefaultApplication(&app)) && app &&
        SUCCEEDED(app->get_Name(&appName))) {
        defaultName = appName.str();
    }
    setControlText(ids::kDefaultAppName, defaultName);
    ShowNamedApplicationIcon(defaultName);
    EnableApplicationButtons(list_ && list_->getItemCount() > 0);
    if (QWidget* field = control(ids::kTypeDescription)) {
        field->setFocus();
    }
    return false;
}

void CEditInkTypeDlg::readNameAndDescription(std::string* name, std::string* description) {
    *name = text(ids::kInkTypeName);
    TrimSpaces(*name);
    *description = text(ids::kTypeDescription);
    if (description->empty()) {
        *description = *name + LoadResourceString(ids::kDefaultDescriptionSuffix);
    }
    TrimSpaces(*description);
}

// False means either that the type was there already or that creating it failed. Callers therefore
// test inkType_ first, and can then take false as a failure the user has been told about. On
// success the type exists but is not saved: the caller must call SaveInkType, and RemoveInkType if
// that fails.
bool CEditInkTypeDlg::EnsureTypeCreated() {
    if (inkType_) {
        return false;
    }
    std::string name = text(ids::kInkTypeName);
    TrimSpaces(name);
    // A name to change is a hint; a store that failed is an error with its reason.
    auto refuse = [this](unsigned stringId, HRESULT reason = 0) {
        // The string id alone decides between error and hint. The lambda always returns false, so
        // each refusal below can report, set the focus and leave in one statement.
        const bool failure = stringId == ids::kCreateTypeFailed;
        messageBox(stringId, failure ? ui::MB_ICONSTOP : ui::MB_ICONINFORMATION, reason);
        if (QWidget* field = control(ids::kInkTypeName)) {
            field->setFocus();
        }
        return false;
    };
    if (name.empty()) {
        return refuse(ids::kNoTypeName);
    }
    std::string description = text(ids::kTypeDescription);
    if (description.empty()) {
        description = name + LoadResourceString(ids::kDefaultDescriptionSuffix);
    }
    TrimSpaces(description);
    // The field shows the trimmed or default description, so the user sees the text that is
    // stored.
    setControlText(ids::kTypeDescription, description);

    if (!inkTypes_) {
        return refuse(ids::kCreateTypeFailed);
    }
    // The ink types key compares names without letter case: a type that
    // differs only in case would be saved over the existing one.
    if (nameTaken(*inkTypes_, name)) {
        return refuse(ids::kTypeExists);
    }
    std::shared_ptr<glyphon::IInkType> created;
    const HRESULT added = inkTypes_->AddInkType(Bstr(name), &created);
    // The low 16 bits of an HRESULT hold its code. A result of 0x80071392 gives 0x1392, which is
    // 5010, and is reported as a name clash and not as a general failure.
    if (FAILED(added) && (static_cast<unsigned>(added) & 0xFFFFu) == kNameExistsCode) {
        return refuse(ids::kTypeExists);
    }
    if (FAILED(added) || !created) {
        return refuse(ids::kCreateTypeFailed, added);
    }
    created->put_Description(Bstr(description));
    created->put_Attribute(Bstr(kPromptLaunchAttribute),
                           Variant::fromBool(isChecked(ids::kPromptLaunch)));
    created->put_Attribute(Bstr(kAddToArchiveAttribute),
                           Variant::fromBool(isChecked(ids::kAddToArchive)));
    // The member is set last, so every refusal above leaves inkType_ null and the dialog still
    // counts as editing a new type.
    inkType_ = std::move(created);
    return true;
}

bool CEditInkTypeDlg::isChecked(int id) const {
    const auto* button = control<QAbstractButton>(id);
    return button && button->isChecked();
}

// A new type is created and saved in one go. An existing one, including one created earlier by
// AddApplication, has only its differences written, and is saved only if there are any. The dialog
// stays open after a failure, with the entries still in it.
void CEditInkTypeDlg::onOK() {
    if (!inkType_) {
        if (!EnsureTypeCreated()) {
            return;
        }
        if (const HRESULT saved = inkTypes_->SaveInkType(inkType_.get()); FAILED(saved)) {
            // No half-made type stays registered; a next OK starts again.
            inkTypes_->RemoveInkType(inkType_.get());
            inkType_.reset();
            messageBox(ids::kCreateTypeFailed, ui::MB_ICONSTOP, saved);
            return;
        }
        endDialog(ui::IDOK);
        return;
    }
    bool changed = false;
    Bstr stored;
    // An unreadable description counts as empty, so whatever text the field holds is then written.
    if (FAILED(inkType_->get_Description(&stored))) {
        stored = Bstr("");
    }
    const std::string description = text(ids::kTypeDescription);
    if (!EqualIgnoringCase(stored.str(), description)) {
        inkType_->put_Description(Bstr(description));
        changed = true;
    }
    // The results are joined with |= and not with ||, which would skip the second setting once the
    // first had changed.
    changed |=
        rewriteFlag(*inkType_, kPromptLaunchAttribute, isChecked(ids::kPromptLaunch) ? 1 : 0);
    changed |=
        rewriteFlag(*inkType_, kAddToArchiveAttribute, isChecked(ids::kAddToArchive) ? 1 : 0);
    if (changed) {
        if (const HRESULT saved = inkTypes_->SaveInkType(inkType_.get()); FAILED(saved)) {
            messageBox(ids::kSaveTypeFailed, ui::MB_ICONSTOP, saved);
            return;
        }
    }
    endDialog(ui::IDOK);
}

void CEditInkTypeDlg::onCancel() {
    // What close mode wrote is stored already; only Close ends the dialog.
    if (closeMode_) {
        return;
    }
    endDialog(ui::IDCANCEL);
}

// Called after a change to the applications has been written and could not be taken back by
// Cancel. It only sets fixed states, so calling it after each further change has no added effect.
void CEditInkTypeDlg::EnterCloseMode() {
    closeMode_ = true;
    if (QWidget* cancel = control(ui::IDCANCEL)) {
        cancel->setEnabled(false);
    }
    // The button keeps its id and still runs onOK, so changes to the description and the options
    // are written when the user closes.
    if (auto* ok = control<QPushButton>(ui::IDOK)) {
        ok->setText(QString::fromStdString(LoadResourceString(ids::kCloseButton)));
    }
    setReadOnlyName(*this);
}

void CEditInkTypeDlg::EnableApplicationButtons(bool enable) {
    // The Add button is left out because adding needs no selected application.
    for (const int id :
         {ids::kEditApplication, ids::kRemoveApplication, ids::kSetDefaultApplication}) {
        if (QWidget* button = control(id)) {
            button->setEnabled(enable);
        }
    }
}

void CEditInkTypeDlg::ShowApplicationIcon(int entry) {
    const std::string commandLine = list_ ? list_->getItemText(entry, 1) : std::string();
    // ApplicationIcon also fills in iconName_, which keeps shownIconName in step with the picture
    // in the label.
    const QIcon icon = ApplicationIcon(ExecutableFromCommandLine(commandLine), &iconName_);
    if (auto* label = control<QLabel>(ids::kTypeIcon)) {
        label->setPixmap(icon.pixmap(32, 32));
    }
}

// Looks the name up in the list, since the command line that leads to the icon is found there. An
// empty or unlisted name gets the generic icon and an empty iconName_.
void CEditInkTypeDlg::ShowNamedApplicationIcon(const std::string& name) {
    const int entry = name.empty() ? -1 : findEntry(name);
    if (entry >= 0) {
        ShowApplicationIcon(entry);
        return;
    }
    iconName_.clear();
    if (auto* label = control<QLabel>(ids::kTypeIcon)) {
        label->setPixmap(GenericApplicationIcon().pixmap(32, 32));
    }
}

// Ignores letter case, as the applications key does, and gives the first matching row or -1. The
// loop condition also covers a dialog without a list.
int CEditInkTypeDlg::findEntry(const std::string& name) const {
    for (int row = 0; list_ && row < list_->getItemCount(); ++row) {
        if (EqualIgnoringCase(list_->getItemText(row, 0), name)) {
            return row;
        }
    }
    return -1;
}

// Takes a collection position, counted from 1, not a list row. Null covers a missing type, a
// position below 1 and a failed lookup, so callers have one case to test.
std::shared_ptr<glyphon::IAppInfo> CEditInkTypeDlg::application(int position) const {
    std::shared_ptr<glyphon::IAppInfo> app;
    if (!inkType_ || position < 1 || FAILED(inkType_->get_Item(Variant(position), &app))) {
        return nullptr;
    }
    return app;
}

void CEditInkTypeDlg::FillApplicationList() {
    if (!inkType_ || !list_) {
        return;
    }
    // This holds back the list's own signals during the refill. The selection model is a separate
    // object, so its selectionChanged is not covered.
    const QSignalBlocker quiet(list_);
    list_->deleteAllItems();
    std::int32_t count = 0;
    if (FAILED(inkType_->get_Count(&count))) {
        count = 0;
    }
    for (std::int32_t position = 1; position <= count; ++position) {
        const auto app = application(position);
        Bstr name;
        if (!app || FAILED(app->get_Name(&name)) || name.str().empty()) {
            // Skipping an application does not upset the others, because each row stores its own
            // position. If position 2 of 3 has no readable name, the list holds two rows, for
            // positions 3 and 1.
            continue;
        }
        // Every application goes in at row 0, so the rows run against the collection: three
        // applications end up as positions 3, 2, 1. Row numbers must therefore not be used as
        // positions.
        list_->insertItem(0, name.str());
        list_->setItemData(0, static_cast<std::uintptr_t>(position));
        Bstr commandLine;
        if (SUCCEEDED(app->get_CommandLine(&commandLine)) && !commandLine.str().empty()) {
            list_->setItemText(0, 1, commandLine.str());
        }
    }
}

// Gives false unless exactly one row is selected. Callers may use both outputs, and list_ without
// a test, only after true.
bool CEditInkTypeDlg::selectedEntry(int* entry, int* position) const {
    if (!list_ || list_->getSelectedCount() != 1) {
        return false;
    }
    *entry = list_->getNextItem(-1, ui::LVNI_SELECTED);
    if (*entry < 0) {
        return false;
    }
    *position = static_cast<int>(list_->getItemData(*entry));
    return true;
}

// Callers that know the row pass it and save a lookup. With -1 the name is looked up, and an empty
// name with -1 clears the default and shows the generic icon.
void CEditInkTypeDlg::setDefaultShown(const std::string& name, int entry) {
    setControlText(ids::kDefaultAppName, name);
    if (entry >= 0) {
        ShowApplicationIcon(entry);
    } else {
        ShowNamedApplicationIcon(name);
    }
}

void CEditInkTypeDlg::ApplicationSelectionChanged() {
    EnableApplicationButtons(list_ && list_->getSelectedCount() > 0);
}

// Asks for the application first and creates a missing type only after OK, so cancelling the inner
// dialog creates nothing. The application is then added to the collection and the list, the type
// is saved if it is new or has just got its first default, and the application itself is stored
// last.
void CEditInkTypeDlg::AddApplication() {
    std::string name;
    std::string description;
    readNameAndDescription(&name, &description);
    setControlText(ids::kInkTypeName, name);
    setControlText(ids::kTypeDescription, description);
    if (!inkType_ && name.empty()) {
        messageBox(ids::kNoTypeName, ui::MB_ICONINFORMATION);
        return;
    }

    CEditInkAppDlg edit(host_, this);
    edit.inkTypeName = name;
    edit.inkType = inkType_;
    int result = ui::IDCANCEL;
    {
        // The scope ends with the inner dialog, so host_ no longer counts it as open when the
        // messages below appear.
        const ModalScope modal(host_);
        result = edit.doModal();
    }
    if (result != ui::IDOK) {
        return;
    }
    bool created = false;
    if (!inkType_) {
        if (!EnsureTypeCreated() || !inkType_) {
            return;
        }
        created = true;
    }
    std::shared_ptr<glyphon::IAppInfo> app;
    if (FAILED(inkType_->AddAppInfo(Bstr(edit.name), &app)) || !app ||
        FAILED(app->put_CommandLine(Bstr(edit.commandLine)))) {
        messageBox(ids::kAddAppFailed, ui::MB_ICONSTOP);
        return;
    }
    // The new application is taken to be the last in the collection, so the count is its position.
    // With two applications before, the count is now 3 and row 0 stores 3.
    std::int32_t count = 0;
    inkType_->get_Count(&count);
    if (list_) {
        list_->insertItem(0, edit.name);
        list_->setItemData(0, static_cast<std::uintptr_t>(count));
        list_->setItemText(0, 1, edit.commandLine);
        // The old selection has to go first, because selectedEntry accepts only a single selected
        // row.
        list_->clearSelection();
        list_->setItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                            ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    }
    bool first = false;
    // The only application in the list becomes the default, and as the only one it has position 1.
    if (list_ && list_->getItemCount() == 1) {
        EnableApplicationButtons(true);
        setDefaultShown(edit.name, 0);
        first = SUCCEEDED(inkType_->SetDefaultApplication(Variant(std::int32_t{1})));
    }
    // The type is saved before its application. For an existing type that already had applications
    // this step is skipped, and SaveAppInfo alone stores the change.
    if ((created || first) && FAILED(inkTypes_->SaveInkType(inkType_.get()))) {
        if (created) {
            // A type made for this application goes again, and so does its
            // entry: the dialog is back to a new type.
            inkTypes_->RemoveInkType(inkType_.get());
            inkType_.reset();
            if (list_) {
                list_->deleteAllItems();
            }
            setDefaultShown("", -1);
            EnableApplicationButtons(false);
        }
        messageBox(ids::kCreateTypeFailed, ui::MB_ICONSTOP);
        return;
    }
    if (FAILED(inkType_->SaveAppInfo(app.get()))) {
        messageBox(ids::kAddAppFailed, ui::MB_ICONSTOP);
        return;
    }
    EnterCloseMode();
}

// Changes only the command line, as the inner dialog locks the name of an existing application.
// Cancelling or leaving the command line as it was writes nothing and does not start close mode.
void CEditInkTypeDlg::EditApplication() {
    int entry = -1;
    int position = -1;
    if (!selectedEntry(&entry, &position) || position < 0) {
        return;
    }
    CEditInkAppDlg edit(host_, this);
    edit.name = list_->getItemText(entry, 0);
    edit.commandLine = list_->getItemText(entry, 1);
    edit.inkTypeName = text(ids::kInkTypeName);
    edit.inkType = inkType_;
    const std::string old = edit.commandLine;
    int result = ui::IDCANCEL;
    {
        const ModalScope modal(host_);
        result = edit.doModal();
    }
    if (result != ui::IDOK || EqualIgnoringCase(edit.commandLine, old)) {
        return;
    }
    list_->setItemText(entry, 1, edit.commandLine);
    if (const auto app = application(position)) {
        if (SUCCEEDED(app->put_CommandLine(Bstr(edit.commandLine)))) {
            inkType_->SaveAppInfo(app.get());
        }
    }
    // The icon belongs to the default application, which may be the one just edited, so it is
    // looked up again by the default's name and not by the edited row.
    ShowNamedApplicationIcon(text(ids::kDefaultAppName));
    EnterCloseMode();
}

// Renames by adding an application under the new label with the old command line and then removing
// the old one. The label is trimmed in place. Empty labels and names held by another row are
// refused with false.
bool CEditInkTypeDlg::EndLabelEdit(int entry, std::string& label) {
    TrimSpaces(label);
    if (label.empty() || !list_) {
        return false;
    }
    const int found = findEntry(label);
    // A match on the edited row itself is let through. Changing "viewer" to "Viewer" finds the
    // same row and is a valid rename.
    if (found >= 0 && found != entry) {
        messageBox(ids::kNameExists, ui::MB_ICONINFORMATION);
        return false;
    }
    // Everything needed from the row is read now, because FillApplicationList rebuilds the list
    // further down.
    const std::string oldName = list_->getItemText(entry, 0);
    const std::string commandLine = list_->getItemText(entry, 1);
    const int position = static_cast<int>(list_->getItemData(entry));
    const bool wasDefault = EqualIgnoringCase(oldName, text(ids::kDefaultAppName));
    // Without a type there is nothing stored to rename, so only the label changes.
    if (!inkType_) {
        return true;
    }
    std::shared_ptr<glyphon::IAppInfo> renamed;
    if (const HRESULT added = inkType_->AddAppInfo(Bstr(label), &renamed);
        FAILED(added) || !renamed) {
        messageBox(ids::kRenameAppFailed, ui::MB_ICONSTOP, added);
        return false;
    }
    // The old application has to be fetched before anything is removed, while its position still
    // points to it.
    const auto old = application(position);
    bool stored = SUCCEEDED(renamed->put_CommandLine(Bstr(commandLine)));
    auto removeOld = [&] { return !old || SUCCEEDED(inkType_->RemoveAppInfo(old.get())); };
    // The applications key compares value names without letter case: for a
    // rename in case only, saving first would write into the old value and
    // removing the old one would then delete the application.
    if (EqualIgnoringCase(oldName, label)) {
        // The call stands before && so that it runs even if an earlier step failed. With stored in
        // front, a failure would skip the remaining steps.
        stored = removeOld() && stored;
        stored = SUCCEEDED(inkType_->SaveAppInfo(renamed.get())) && stored;
    } else {
        stored = SUCCEEDED(inkType_->SaveAppInfo(renamed.get())) && stored;
        stored = removeOld() && stored;
    }
    if (wasDefault) {
        // The renamed application is taken to be last in the collection. Renaming the first of
        // three makes four, removing the old one leaves three, and the default is set to position
        // 3.
        std::int32_t count = 0;
        inkType_->get_Count(&count);
        inkType_->SetDefaultApplication(Variant(count));
        stored = SUCCEEDED(inkTypes_->SaveInkType(inkType_.get())) && stored;
        setControlText(ids::kDefaultAppName, label);
    }
    // The list shows the collection as it now stands, whatever went wrong.
    FillApplicationList();
    if (!stored) {
        messageBox(ids::kRenameAppFailed, ui::MB_ICONSTOP);
    }
    return true;
}

// Removes the selected application after a question, which differs if it is the default. A removed
// default passes to position 1, or to none when the list is empty. The type is saved last, so that
// the new default is stored with it.
void CEditInkTypeDlg::RemoveApplication() {
    int entry = -1;
    int position = -1;
    if (!selectedEntry(&entry, &position)) {
        return;
    }
    const bool isDefault =
        EqualIgnoringCase(list_->getItemText(entry, 0), text(ids::kDefaultAppName));
    if (messageBox(isDefault ? ids::kRemoveDefaultQuestion : ids::kRemoveAppQuestion,
                   ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) {
        return;
    }
    const auto app = application(position);
    // An application that cannot be fetched leaves a result of 0, so the message below then
    // appears without a reason.
    const HRESULT removed = app ? inkType_->RemoveAppInfo(app.get()) : HRESULT{0};
    if (!app || FAILED(removed)) {
        messageBox(ids::kRemoveAppFailed, ui::MB_ICONSTOP, removed);
        return;
    }
    // Positions after the removed one moved up: the list is read again.
    FillApplicationList();
    if (list_->getItemCount() == 0) {
        // Position -1 stands for no default application.
        inkType_->SetDefaultApplication(Variant(std::int32_t{-1}));
        setDefaultShown("", -1);
        EnableApplicationButtons(false);
    } else if (isDefault) {
        // Position 1 is the default now: show that one, wherever the list has it.
        inkType_->SetDefaultApplication(Variant(std::int32_t{1}));
        int shown = 0;
        // Finds the row that stores position 1. With rows holding 3, 2 and 1 this is row 2. Row 0
        // is used if position 1 was skipped during the fill.
        for (int row = 0; row < list_->getItemCount(); ++row) {
            if (list_->getItemData(row) == 1) {
                shown = row;
            }
        }
        setDefaultShown(list_->getItemText(shown, 0), shown);
    }
    // The refill dropped the selection, so the first row is selected to give the buttons a target.
    if (list_->getItemCount() > 0) {
        list_->setItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                            ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    }
    if (const HRESULT saved = inkTypes_->SaveInkType(inkType_.get()); FAILED(saved)) {
        messageBox(ids::kSaveTypeFailed, ui::MB_ICONSTOP, saved);
    }
    // Close mode starts even if the save failed, since the application has already been removed.
    EnterCloseMode();
}

void CEditInkTypeDlg::SetDefaultApplication() {
    int entry = -1;
    int position = -1;
    if (!selectedEntry(&entry, &position)) {
        return;
    }
    const std::string name = list_->getItemText(entry, 0);
    // Choosing the present default again writes nothing and leaves Cancel available.
    if (EqualIgnoringCase(name, text(ids::kDefaultAppName))) {
        return;
    }
    if (!inkType_) {
        setDefaultShown(name, entry);
        return;
    }
    if (const HRESULT set = inkType_->SetDefaultApplication(Variant(position)); FAILED(set)) {
        messageBox(ids::kSaveTypeFailed, ui::MB_ICONSTOP, set);
        return;  // the stored default stays, and so does the shown one
    }
    setDefaultShown(name, entry);
    if (const HRESULT saved = inkTypes_->SaveInkType(inkType_.get()); FAILED(saved)) {
        messageBox(ids::kSaveTypeFailed, ui::MB_ICONSTOP, saved);
    }
    EnterCloseMode();
}

int RunEditInkTypeDlg(DialogHost& host, std::shared_ptr<glyphon::IInkTypes> inkTypes,
                      std::shared_ptr<glyphon::IInkType> inkType, QWidget* parent) {
    CEditInkTypeDlg dialog(host, std::move(inkTypes), std::move(inkType), parent);
    const ModalScope modal(host);
    const int result = dialog.doModal();
    // Any result other than IDOK is turned into IDCANCEL, so callers have only two cases to
    // handle.
    return result == ui::IDOK ? ui::IDOK : ui::IDCANCEL;
}
