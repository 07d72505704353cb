#pragma once

class QPrinter;

namespace zoq::platform::ui {
class View;
struct PrintInfo;
}  // namespace zoq::platform::ui

// The standard print commands the page and thumbnail views take.
enum : unsigned { kFilePrint = 0xE107, kFilePrintDirect = 0xE108, kFilePrintPreview = 0xE109 };

// Prints `view`'s pages of `info`'s range on `printer` as a print run does:
// begins, prepares and prints each page while the view goes on, and ends.
// False when the view's printing failed.
bool PrintViewPages(zoq::platform::ui::View& view, zoq::platform::ui::PrintInfo& info,
                    QPrinter& printer);

// File > Print Preview: the view's pages, all of them, in Qt's print preview,
// from which the user can print. Under a UiScript the preview draws once,
// on the printer the script's print answer sets up. False when the view
// has nothing to print.
bool ShowPrintPreview(zoq::platform::ui::View& view);
