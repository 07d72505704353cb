#pragma once

#include <memory>

#include "platform/ui/framework/Window.h"

class QPrinter;
class QWidget;

// Printing: the print dialog (Qt's, with an optional page of extra options
// from a dialog template, exchanged like a dialog's controls) and the print
// information a view's printing runs on. Under a UiScript the script answers
// the print dialog.
namespace zoq::platform::ui {

class DataExchange;

enum : unsigned {
    PD_SELECTION = 0x1,
    PD_PAGENUMS = 0x2,
    PD_NOSELECTION = 0x4,
    PD_USEDEVMODECOPIESANDCOLLATE = 0x40000,
    PD_HIDEPRINTTOFILE = 0x100000,
};

class PrintDialog {
public:
    explicit PrintDialog(unsigned flags = 0, QWidget* parent = nullptr);
    virtual ~PrintDialog();
    PrintDialog(const PrintDialog&) = delete;
    PrintDialog& operator=(const PrintDialog&) = delete;

    // A dialog template whose controls join the dialog as an options page.
    void setOptionsTemplate(int templateId) { optionsTemplate_ = templateId; }
    virtual void doDataExchange(DataExchange& dx);
    QWidget* control(int id) const;

    // IDOK or IDCANCEL; on IDOK the flags and pages hold the choice.
    int doModal();

    unsigned flags;  // PD_ flags; PD_SELECTION / PD_PAGENUMS say what was chosen
    int minPage = 1;
    int maxPage = 0xFFFF;
    int fromPage = 1;
    int toPage = 0xFFFF;

    QPrinter& printer() { return *printer_; }

private:
    bool loadOptions();
    QWidget* parent_;
    int optionsTemplate_ = 0;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QWidget> optionsHolder_;
    QWidget* options_ = nullptr;
};

// The page set-up dialog over `printer`: IDOK when the user took the choice
// (the printer holds it), else IDCANCEL.
int pageSetupDialog(QPrinter& printer, QWidget* owner = nullptr);

// What one print run knows; a view may replace the dialog before it runs.
struct PrintInfo {
    PrintInfo();
    ~PrintInfo();
    std::unique_ptr<PrintDialog> dialog;
    int currentPage = 1;
    bool continuePrinting = true;
    bool preview = false;  // a print preview rather than a print run

    int fromPage() const { return dialog->fromPage; }
    int toPage() const { return dialog->toPage; }
    void setMaxPage(int page) { dialog->maxPage = page; }
};

}  // namespace zoq::platform::ui
