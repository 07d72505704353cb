/*
 * Runs a view's print callbacks against a Qt printer, for a print run or a preview.
 * ShowPrintPreview lets the view prepare the print info, widens the range to all pages, then has
 * PrintViewPages draw them; the preview dialog may ask for that repeatedly with the same info.
 */
#include "scrivo/views/PrintPreview.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>

#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/View.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/Print.h"

namespace ui = zoq::platform::ui;

bool PrintViewPages(ui::View& view, ui::PrintInfo& info, QPrinter& printer) {
    const int dpi = printer.resolution();
    const QRect printable = printer.pageLayout().paintRectPixels(dpi);
    ui::DC dc(printer, printable.size(), dpi, printable.topLeft());
    // Set anew for each run, as a view that stopped the last one leaves it false in the shared
    // info.
    info.continuePrinting = true;
    return ui::runGuarded("printing", [&] {
        view.onBeginPrinting(dc, info);
        for (int page = info.fromPage(); page <= info.toPage() && info.continuePrinting; ++page) {
            // The printer starts on a fresh page, so pages 2 to 4 need two breaks, not three.
            if (page > info.fromPage()) {
                printer.newPage();
            }
            info.currentPage = page;
            view.onPrepareDC(dc);
            view.onPrint(dc, info);
        }
        view.onEndPrinting(dc, info);
    });
}

bool ShowPrintPreview(ui::View& view) {
    ui::PrintInfo info;
    info.preview = true;
    bool prepared = false;
    ui::runGuarded("print preview", [&] { prepared = view.onPreparePrinting(info); });
    if (!prepared) {
        return false;
    }
    // A preview shows every page; the range comes from the print dialog
    // opened from it.
    info.dialog->fromPage = info.dialog->minPage;
    // With a maximum below the minimum, say 0 and 1, the range becomes 1 to 1.
    info.dialog->toPage = std::max(info.dialog->minPage, info.dialog->maxPage);
    QPrinter& printer = info.dialog->printer();
    // Under a script the preview is drawn once, on the printer its print
    // answer sets up.
    if (ui::UiScript* script = ui::UiScript::current()) {
        if (auto answer = script->takePrint(); answer && (*answer)(*info.dialog) != ui::IDOK) {
            return false;
        }
        return PrintViewPages(view, info, printer);
    }
    QPrintPreviewDialog preview(&printer, view.window());
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                     [&](QPrinter* target) { PrintViewPages(view, info, *target); });
    preview.resize(view.window()->size() * 9 / 10);
    // Blocks until the dialog closes, so the references the paint handler captured stay valid.
    preview.exec();
    return true;
}
