/*
 * Runs the print and page set-up dialogs, either through Qt or through the current UiScript, which
 * then replaces the Qt dialog entirely. doModal loads the options page, fills its controls, clamps
 * the page range, obtains an answer, and on IDOK reads the controls back. Results stay in the
 * PrintDialog's public flags and pages and in its QPrinter, so the object must outlive their use.
 */
#include "platform/ui/gdi/Print.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/DialogTemplate.h"
#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/UiScript.h"

namespace zoq::platform::ui {

PrintDialog::PrintDialog(unsigned flags, QWidget* parent)
    : flags(flags),
      parent_(parent),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

PrintDialog::~PrintDialog() = default;

void PrintDialog::doDataExchange(DataExchange&) {}

QWidget* PrintDialog::control(int id) const {
    return findControl(options_, id);
}

// Loads at most once, so a later doModal reuses the same controls. Having no template counts as
// success and leaves options_ null.
bool PrintDialog::loadOptions() {
    if (optionsTemplate_ == 0 || options_ != nullptr) {
        return true;
    }
    optionsHolder_ = std::make_unique<QWidget>();
    options_ = loadDialogTemplate(optionsTemplate_, optionsHolder_.get());
    return options_ != nullptr;
}

int PrintDialog::doModal() {
    if (!loadOptions()) {
        return IDCANCEL;
    }
    // False fills the controls from the members, true reads them back; without an options page it
    // succeeds at once.
    const auto exchange = [this](bool save) {
        if (options_ == nullptr) {
            return true;
        }
        DataExchange dx(options_, save);
        return dx.run([&] { doDataExchange(dx); });
    };
    exchange(false);
    // Order matters: fromPage is the lower bound for toPage, so it must be in range first. With
    // pages 1 to 10, a request for 12 to 65535 becomes 10 to 10. minPage must not exceed maxPage.
    fromPage = std::clamp(fromPage, minPage, maxPage);
    toPage = std::clamp(toPage, fromPage, maxPage);

    int result = IDCANCEL;
    if (UiScript* script = UiScript::current()) {
        // Without a scripted answer the result stays IDCANCEL, and no Qt dialog opens.
        if (auto answer = script->takePrint()) {
            runGuarded("scripted print dialog", [&] { result = (*answer)(*this); });
        }
    } else {
        QPrintDialog dialog(printer_.get(), parent_);
        if (options_ != nullptr) {
            dialog.setOptionTabs({optionsHolder_.get()});
        }
        QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
        options.setFlag(QAbstractPrintDialog::PrintSelection, (flags & PD_NOSELECTION) == 0);
        options.setFlag(QAbstractPrintDialog::PrintToFile, (flags & PD_HIDEPRINTTOFILE) == 0);
        dialog.setOptions(options);
        dialog.setMinMax(minPage, maxPage);
        dialog.setFromTo(fromPage, toPage);
        result = dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        if (result == IDOK) {
            // Old choice bits are cleared first, so printing everything leaves neither set and
            // keeps the page numbers as they were.
            flags &= ~(PD_SELECTION | PD_PAGENUMS);
            if (dialog.printRange() == QAbstractPrintDialog::Selection) {
                flags |= PD_SELECTION;
            } else if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
                flags |= PD_PAGENUMS;
                fromPage = dialog.fromPage();
                toPage = dialog.toPage();
            }
        }
        // The tab holder goes back to us: the dialog must not delete it.
        optionsHolder_->setParent(nullptr);
    }
    // An accepted dialog still ends as IDCANCEL when reading the options back fails.
    if (result == IDOK && !exchange(true)) {
        return IDCANCEL;
    }
    return result;
}

int pageSetupDialog(QPrinter& printer, QWidget* owner) {
    if (UiScript* script = UiScript::current()) {
        int result = IDCANCEL;
        if (auto answer = script->takePageSetup()) {
            runGuarded("scripted page set-up", [&] { result = (*answer)(printer); });
        }
        return result;
    }
    QPageSetupDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Starts with a default dialog because the page accessors dereference it unchecked; a replacement
// must not be null.
PrintInfo::PrintInfo() : dialog(std::make_unique<PrintDialog>()) {}
PrintInfo::~PrintInfo() = default;

}  // namespace zoq::platform::ui
