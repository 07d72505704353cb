/*
 * Collects an application's name and command line and hands them back through the public members
 * that the caller filled in first. onInitDialog copies those members into the controls, browse may
 * replace the command line with a chosen file, and onOK copies the controls back and closes only
 * when CheckApplicationEntry raises no objection.
 */
#include "quenby/app/CEditInkAppDlg.h"

#include <QLineEdit>

#include "platform/ui/framework/CommonDialogs.h"
#include "quenby/app/ApplicationEntry.h"
#include "quenby/app/DialogHost.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"

namespace ui = zoq::platform::ui;
namespace ids = quenby::ids;

CEditInkAppDlg::CEditInkAppDlg(DialogHost& host, QWidget* parent)
    : Dialog(ids::kEditAppDialog, parent), host_(host) {}

bool CEditInkAppDlg::onInitDialog() {
    if (!inkTypeName.empty()) {
        setWindowTitle(windowTitle() + QStringLiteral(" : ") + QString::fromStdString(inkTypeName));
    }
    setControlText(ids::kAppName, name);
    setControlText(ids::kCommandLine, commandLine);
    onNotify(ids::kBrowse, ui::Notify::Clicked, [this] { browse(); });
    // An empty name on entry marks a new application. This has to be settled here, because onOK
    // overwrites name with what the field holds.
    isNew_ = name.empty();
    if (isNew_) {
        return true;
    }
    // An existing application keeps its name: it is how the type knows it.
    if (auto* field = control<QLineEdit>(ids::kAppName)) {
        field->setReadOnly(true);
        field->setFrame(false);
    }
    if (QWidget* field = control(ids::kCommandLine)) {
        field->setFocus();
    }
    return false;
}

void CEditInkAppDlg::browse() {
    const auto* field = control<QLineEdit>(ids::kCommandLine);
    ui::FileDialogRequest request;
    request.title = LoadResourceString(ids::kBrowseTitle);
    // The file dialog starts from the program that the present command line names, not from the
    // whole line.
    request.fileName = field ? ExecutableFromCommandLine(field->text().toStdString()) : "";
    request.filter = "Executable files (*)";
    // The chosen file stands alone: links are followed by the file dialog.
    if (const auto chosen = ui::fileDialog(request, this)) {
        setControlText(ids::kCommandLine, *chosen);
    }
}

void CEditInkAppDlg::onOK() {
    const auto* nameField = control<QLineEdit>(ids::kAppName);
    const auto* commandField = control<QLineEdit>(ids::kCommandLine);
    name = nameField ? nameField->text().toStdString() : "";
    commandLine = commandField ? commandField->text().toStdString() : "";
    const EntryRefusal refusal = CheckApplicationEntry(inkType.get(), isNew_, name, commandLine);
    // A string id of 0 means the entries are accepted. Otherwise the dialog stays open with the
    // focus on the field that the refusal points to.
    if (refusal.stringId != 0) {
        const int focus = refusal.focus == EntryField::Name ? ids::kAppName : ids::kCommandLine;
        if (QWidget* field = control(focus)) {
            field->setFocus();
        }
        host_.messageBox(LoadResourceString(refusal.stringId), ui::MB_ICONINFORMATION, this);
        return;
    }
    endDialog(ui::IDOK);
}
