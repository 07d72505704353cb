/*
 * Checks views, form views and printing by drawing into images, running commands and printing to a
 * PDF file. Small subclasses draw a known square, exchange one field or record what the device
 * context reports, and the tests then read pixels or members back. A script object collects
 * messages and answers the dialogs a user would otherwise face. It is created before the step that
 * needs it, and print and page set-up answers are registered before the dialog is opened.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPrinter>
#include <filesystem>
#include <stdexcept>

#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/framework/View.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/Print.h"

namespace ui = zoq::platform::ui;

namespace {

// Draws a black square at logical (100, 100) on a page scrolled by the view.
class PageView : public ui::ScrollView {
public:
    // Draws in logical coordinates and ignores the scroll position, so where the square lands in
    // the image shows the origin the view has set.
    void onDraw(ui::DC& dc) override {
        if (fail) {
            throw std::runtime_error("page unreadable");
        }
        dc.fillSolidRect({100, 100, 110, 110}, Qt::black);
    }
    bool fail = false;
};

TEST(ViewTest, ScrollPositionBecomesTheViewportOrigin) {
    PageView view;
    view.resize(200, 200);
    // The page is far larger than the 200 by 200 view, which leaves room to scroll to (50, 20).
    view.setScrollSizes(ui::MM_TEXT, QSize(1000, 1000));
    QImage image = view.renderToImage();
    const int w = image.width();
    // Makes sure the pixels read below lie inside the image, as scroll bars or frames may take
    // some of the 200.
    ASSERT_GT(w, 110);
    EXPECT_EQ(image.pixelColor(105, 105), QColor(Qt::black));
    view.scrollToPosition({50, 20});
    EXPECT_EQ(view.scrollPosition(), QPoint(50, 20));
    image = view.renderToImage();
    // Logical (105, 105) lies inside the square, and scrolling by (50, 20) moves it to 105 - 50 =
    // 55 and 105 - 20 = 85.
    EXPECT_EQ(image.pixelColor(55, 85), QColor(Qt::black));
    // The same pixel now shows logical (155, 125), outside the square, so the background must be
    // seen.
    EXPECT_EQ(image.pixelColor(105, 105), QColor(Qt::white));
}

TEST(ViewTest, PaintFailureIsReportedOnceFromTheEventLoop) {
    ui::UiScript script;
    PageView view;
    view.resize(50, 50);
    view.fail = true;
    view.renderToImage();
    EXPECT_TRUE(script.messages().empty());  // never inside the paint itself
    // The report is put off until the event loop runs, so the message can be seen only after this
    // call.
    QCoreApplication::processEvents();
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_NE(script.messages()[0].find("page unreadable"), std::string::npos);
}

TEST(ViewTest, ViewsKeepUserDataAndRouteToTheirDocument) {
    ui::Document document;
    // The document is a local variable, so nothing else may delete it. It is declared before the
    // view and so outlives it.
    document.m_bAutoDelete = false;
    PageView view;
    ui::CreateContext context;
    context.currentDoc = &document;
    ASSERT_TRUE(view.create(nullptr, 0xE900, &context));
    EXPECT_EQ(view.document(), &document);
    int controller = 7;
    view.setUserData(&controller);
    EXPECT_EQ(view.userData(), &controller);
    int taken = 0;
    document.onCommand(57634, [&] { ++taken; });
    // The command is given to the view, which has no handler of its own here. The count shows it
    // went on to the document.
    EXPECT_TRUE(ui::executeCommand(view, 57634));
    EXPECT_EQ(taken, 1);
}

class SearchForm : public ui::FormView {
public:
    SearchForm() : ui::FormView(200) {}
    // One function serves both directions: the first update copies the member into the control,
    // and updateData(true) copies the control back into the member.
    void doDataExchange(ui::DataExchange& dx) override { dx.text(1001, text); }
    std::string text = "keyword";
};

TEST(ViewTest, FormViewFillsItselfFromItsTemplate) {
    ui::UiScript script;
    ui::App app;
    ASSERT_TRUE(app.loadResourceLibrary("ZoqUiTestRes", "missing %s"));
    SearchForm form;
    ASSERT_TRUE(form.create(nullptr, 0xE900, nullptr));
    form.onInitialUpdate();
    // The cast is unchecked, so control 1001 in template 200 has to be a line edit. The assertion
    // below catches only a missing one.
    auto* edit = static_cast<QLineEdit*>(form.control(1001));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "keyword");
    edit->setText("to-do");
    EXPECT_TRUE(form.updateData(true));
    EXPECT_EQ(form.text, "to-do");

    class Missing : public ui::FormView {
    public:
        Missing() : ui::FormView(4711) {}
    } missing;
    // A form whose template cannot be found must report failure from create, not come up empty.
    EXPECT_FALSE(missing.create(nullptr, 0xE900, nullptr));
}

// A print dialog with one more option, as the program's page views use it.
class FitPrintDialog : public ui::PrintDialog {
public:
    // Template 309 supplies the extra check box, which has to be named before the dialog is built.
    FitPrintDialog() { setOptionsTemplate(309); }
    void doDataExchange(ui::DataExchange& dx) override { dx.check(1103, fit); }
    int fit = 1;
};

class PrintingView : public ui::ScrollView {
public:
    bool onPreparePrinting(ui::PrintInfo& info) override {
        auto dialog = std::make_unique<FitPrintDialog>();
        // The print information takes ownership of the dialog. The plain pointer is taken before
        // the move and is good only as long as that owner keeps the dialog.
        fitDialog = dialog.get();
        info.dialog = std::move(dialog);
        info.setMaxPage(3);
        return doPreparePrinting(info);
    }
    // Runs once for each printed page. The page numbers pile up, while the other members keep what
    // the last page saw.
    void onPrint(ui::DC& dc, ui::PrintInfo& info) override {
        pages.push_back(info.currentPage);
        printing = dc.isPrinting();
        dpi = dc.deviceCaps(ui::LOGPIXELSX);
        width = dc.deviceCaps(ui::HORZRES);
        origin = dc.viewportOrg();
        // Read while printing is still under way, when the dialog that info owns still exists.
        fit = fitDialog->fit;
        dc.fillSolidRect({100, 100, 400, 400}, Qt::black);
    }
    FitPrintDialog* fitDialog = nullptr;
    std::vector<int> pages;
    bool printing = false;
    int dpi = 0;
    int width = 0;
    // The origin and the fit flag start at values the test does not expect, so a print that never
    // reached onPrint cannot pass unnoticed.
    QPoint origin{-1, -1};
    int fit = -1;
};

TEST(PrintTest, ViewPrintsTheChosenPagesOnAPrinterDeviceContext) {
    ui::UiScript script;
    ui::App app;
    ASSERT_TRUE(app.loadResourceLibrary("ZoqUiTestRes", "missing %s"));
    zoq::test::TempDir dir;
    const std::string pdf = (dir / "out.pdf").string();
    PrintingView view;
    view.resize(100, 100);
    view.setScrollSizes(ui::MM_TEXT, QSize(1000, 1000));
    // Scrolled on purpose: an offset carried over from the screen would show up in the recorded
    // origin.
    view.scrollToPosition({50, 50});
    script.answerPrint([&](ui::PrintDialog& dialog) {
        EXPECT_EQ(dialog.maxPage, 3);
        // The box starts checked because fit is 1. Clearing it must bring 0 back through the data
        // exchange.
        static_cast<QCheckBox*>(dialog.control(1103))->setChecked(false);
        dialog.printer().setOutputFormat(QPrinter::PdfFormat);
        dialog.printer().setOutputFileName(QString::fromStdString(pdf));
        // Pages 2 to 3 out of 3 are chosen, so onPrint must record 2 and 3 and leave page 1 out.
        dialog.fromPage = 2;
        dialog.toPage = 3;
        return ui::IDOK;
    });
    ASSERT_TRUE(view.onFilePrint());
    EXPECT_EQ(view.pages, (std::vector<int>{2, 3}));
    EXPECT_TRUE(view.printing);
    EXPECT_EQ(view.fit, 0);
    EXPECT_GT(view.dpi, 96);
    // The view is only 100 pixels wide, so a width above 1000 must come from the printer.
    EXPECT_GT(view.width, 1000);
    EXPECT_EQ(view.origin, QPoint(0, 0));  // no scroll offset on paper
    EXPECT_GT(std::filesystem::file_size(pdf), 0u);

    script.answerPrint([](ui::PrintDialog&) { return ui::IDCANCEL; });
    // Emptied so that the check below sees just what the cancelled print adds.
    view.pages.clear();
    EXPECT_FALSE(view.onFilePrint());
    EXPECT_TRUE(view.pages.empty());
}

TEST(PrintTest, PageSetUpIsAnsweredByTheScript) {
    ui::UiScript script;
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Portrait);
    // An answer serves one dialog, which is why the second call below finds none.
    script.answerPageSetup([](QPrinter& p) {
        p.setPageOrientation(QPageLayout::Landscape);
        return ui::IDOK;
    });
    EXPECT_EQ(ui::pageSetupDialog(printer), ui::IDOK);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);

    // Unanswered, it is cancelled and noted.
    EXPECT_EQ(ui::pageSetupDialog(printer), ui::IDCANCEL);
    EXPECT_EQ(script.unanswered(), std::vector<std::string>{"page set-up dialog"});
}

}  // namespace
