/*
 * Lets the user decide what happens to an upload whose ink type is unknown. The buttons lead to
 * the append callback or to a file dialog and an atomic copy, and the dialog stays open after
 * either, so both can be used in one session. Failures of the copy come back as errno values and
 * are shown through the host's message box.
 */
#include "quenby/app/CUnknownInkDlg.h"

#include <QLabel>
#include <QPushButton>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/fs/AtomicFile.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "quenby/app/DialogHost.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/SystemError.h"

namespace ui = zoq::platform::ui;
namespace ids = quenby::ids;

CUnknownInkDlg::CUnknownInkDlg(DialogHost& host, std::string uploadFile, std::string typeName,
                               Append append, QWidget* parent)
    : Dialog(ids::kUnknownInkDialog, parent),
      host_(host),
      uploadFile_(std::move(uploadFile)),
      typeName_(std::move(typeName)),
      append_(std::move(append)) {}

bool CUnknownInkDlg::onInitDialog() {
    if (auto* label = control<QLabel>(ids::kUnknownInkText)) {
        label->setText(QString::fromStdString(
            SubstitutePercentOne(LoadResourceString(ids::kUnknownInkQuestion), typeName_)));
    }
    onNotify(ids::kUnknownInkAppend, ui::Notify::Clicked, [this] { addToArchive(); });
    onNotify(ids::kUnknownInkSaveAs, ui::Notify::Clicked, [this] { saveAs(); });
    return true;
}

void CUnknownInkDlg::addToArchive() {
    if (append_) {
        append_(uploadFile_);
    }
    // The upload goes to the archive at most once.
    if (auto* cancel = control<QPushButton>(ui::IDCANCEL)) {
        cancel->setDefault(true);
        cancel->setFocus();
    }
    // Disabled after the focus has moved to Cancel, so that the keyboard is not left on a dead
    // button. Nothing here enables it again.
    if (QWidget* button = control(ids::kUnknownInkAppend)) {
        button->setEnabled(false);
    }
}

void CUnknownInkDlg::saveAs() {
    ui::FileDialogRequest request;
    request.open = false;
    request.fileName = typeName_ + ".ink";
    request.filter = "Ink Files(*.ink)";
    std::optional<std::string> chosen = ui::fileDialog(request, this);
    if (!chosen) {
        return;
    }
    // A name typed as "note" becomes "note.ink", while "note.txt" keeps its own extension.
    if (std::filesystem::path(*chosen).extension().empty()) {
        *chosen += ".ink";
    }
    if (const int error = SaveUploadAs(uploadFile_, *chosen); error != 0) {
        host_.messageBox(WithReason("The upload could not be saved as " + *chosen + ".", error),
                         ui::MB_ICONEXCLAMATION, this);
    }
}

int CUnknownInkDlg::SaveUploadAs(const std::string& uploadFile, const std::string& target) {
    std::ifstream in(uploadFile, std::ios::binary);
    if (!in) {
        return errno != 0 ? errno : ENOENT;
    }
    // The whole upload is read into memory before the target is touched, so a read error leaves an
    // existing file there as it was.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return EIO;
    }
    try {
        zoq::platform::writeFileAtomically(target, bytes);
    } catch (const std::system_error& error) {
        // A zero code must not be passed on, because the caller takes 0 for success; EIO replaces
        // it.
        return error.code().value() != 0 ? error.code().value() : EIO;
    }
    return 0;
}
