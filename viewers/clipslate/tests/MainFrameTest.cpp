/*
 * Checks the viewer's main window, from the pixels of its tool bar and menu images to the life of
 * its document windows. The image tests call static drawing functions directly. The others use a
 * fixture that owns an application, opens ink files through open and drives the frame by commands,
 * with UiScript giving the answers to menus, dialogs and message boxes. Handlers placed on each
 * opened view count the colour and width commands that arrive there, and settle runs pending
 * events before results are read.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/testing/TempDir.h"
#include "platform/ui/controls/OwnerDrawButton.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/Menu.h"
#include "platform/ui/framework/ToolBar.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/SystemLook.h"
#include "platform/ui/tests/KeysAndMenus.h"
#include "viewers/clipslate/CChildFrame.h"
#include "viewers/clipslate/CClipslateDoc.h"
#include "viewers/clipslate/CClipslateView.h"
#include "viewers/clipslate/CLineMenu.h"
#include "viewers/clipslate/CMainFrame.h"
#include "viewers/clipslate/ClipslateIds.h"
#include "viewers/clipslate/tests/TestInk.h"

namespace {

namespace ui = zoq::platform::ui;
using namespace clipslate::test;

// Rows of column 8 that the image paints in `colour`.
std::vector<int> rowsIn(const QImage& image, QRgb colour) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(8, y) == colour) {
            rows.push_back(y);
        }
    }
    return rows;
}

// The bar starts at row 9 - width / 2 in whole numbers: width 4 starts at 7 and ends at 10, width
// 9 runs from 5 to 13.
TEST(MainFrameImagesTest, TheWidthBarIsExactlyTheWidthCentredOnRowNine) {
    const QRgb ink = ui::sysColor(ui::COLOR_WINDOWTEXT).rgb();
    EXPECT_EQ(rowsIn(CMainFrame::WidthButtonImage(1), ink), (std::vector<int>{9}));
    EXPECT_EQ(rowsIn(CMainFrame::WidthButtonImage(4), ink), (std::vector<int>{7, 8, 9, 10}));
    EXPECT_EQ(rowsIn(CMainFrame::WidthButtonImage(9), ink),
              (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13}));
    const QImage bar = CMainFrame::WidthButtonImage(1);
    // Across, the bar covers columns 2 to 14, with white on either side.
    EXPECT_EQ(bar.pixel(1, 9), qRgb(255, 255, 255));
    EXPECT_EQ(bar.pixel(2, 9), ink);
    EXPECT_EQ(bar.pixel(14, 9), ink);
    EXPECT_EQ(bar.pixel(15, 9), qRgb(255, 255, 255));
}

TEST(MainFrameImagesTest, TheColourSquareIsTheNearestWebColour) {
    const CWebPalette palette;
    const QImage black = CMainFrame::ColorButtonImage(0, palette);
    EXPECT_EQ(black.size(), QSize(18, 18));
    EXPECT_EQ(black.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(black.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(black.pixel(15, 15), qRgb(0, 0, 0));
    EXPECT_EQ(black.pixel(16, 16), qRgb(255, 255, 255));
    // A COLORREF keeps red in the low byte, so this is red 200, green 10, blue 10. The nearest web
    // steps are 204, 0 and 0. Pixel (1, 1) stays black because the square has a black edge.
    const QImage red = CMainFrame::ColorButtonImage(0x0A0AC8, palette);
    EXPECT_EQ(red.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(red.pixel(8, 8), qRgb(204, 0, 0));
}

TEST(MainFrameImagesTest, LineMenuItemsDrawTheirWidthInTheMiddle) {
    EXPECT_EQ(CLineMenu::MeasureItem(5), QSize(45, 16));
    QImage image(45, 16, QImage::Format_RGB32);
    ui::DC dc(image);
    // In an item 16 high a bar of width 4 starts at row (16 - 4) / 2 = 6. It leaves four columns
    // free at each end, so it covers columns 4 to 40 of 45.
    CLineMenu::DrawItem(dc, ui::Rect{0, 0, 45, 16}, 0, 4);
    EXPECT_EQ(image.pixel(0, 0), ui::sysColor(ui::COLOR_3DFACE).rgb());
    EXPECT_EQ(rowsIn(image, qRgb(0, 0, 0)), (std::vector<int>{6, 7, 8, 9}));
    EXPECT_EQ(image.pixel(3, 7), ui::sysColor(ui::COLOR_3DFACE).rgb());
    EXPECT_EQ(image.pixel(4, 7), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(40, 7), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(41, 7), ui::sysColor(ui::COLOR_3DFACE).rgb());
    // Drawn over the earlier result on purpose: a selected item must repaint its whole background,
    // and its bar turns white.
    CLineMenu::DrawItem(dc, ui::Rect{0, 0, 45, 16}, ui::ODS_SELECTED, 4);
    EXPECT_EQ(image.pixel(0, 0), ui::sysColor(ui::COLOR_HIGHLIGHT).rgb());
    EXPECT_EQ(image.pixel(8, 7), qRgb(255, 255, 255));
}

// A main frame in an application of its own, with documents on ink files.
class MainFrameTest : public ::testing::Test {
protected:
    MainFrameTest() {
        useClipslateResources();
        writeInkFile(dir_ / "ink.ink", {page({scribble({{1.0f, 1.0f}, {3.0f, 2.0f}})})});
        app_.addDocTemplate(std::make_unique<ui::DocTemplate>(
            IDR_CLIPTYPE, CClipslateDoc::classObject, CChildFrame::classObject,
            CClipslateView::classObject));
        auto frame = std::make_unique<CMainFrame>();
        frame_ = frame.get();
        app_.setMainWindow(std::move(frame));
        EXPECT_TRUE(frame_->OnCreate(IDR_MAINFRAME));
        // The frame has to be visible from the start, since a later test takes its hiding as the
        // end of the program.
        frame_->show();
    }
    ~MainFrameTest() override { app_.destroyMainWindow(); }

    // The source is set on the document class before the template creates the document, which is
    // why every opening goes through this order.
    CClipslateView* open(const char* name = "ink.ink") {
        ClipslateSource source;
        source.plainFile = 1;
        source.path = (dir_ / name).string();
        CClipslateDoc::setSource(source);
        ui::Document* doc = app_.firstDocTemplate()->openDocumentFile(source.path);
        EXPECT_NE(doc, nullptr);
        if (doc == nullptr || doc->views().empty()) {
            return nullptr;
        }
        auto* view = dynamic_cast<CClipslateView*>(doc->views().front());
        // These handlers sit on the view, so the counters show what the frame's drop-downs send to
        // it.
        view->onCommand(ID_INK_COLOR, [this] { ++colourCommands_; });
        view->onCommand(ID_INK_WIDTH, [this] { ++widthCommands_; });
        return view;
    }
    // processEvents does not carry out deferred deletions when called outside an event loop, so
    // they are sent explicitly. Three rounds let events that post further events finish as well.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    zoq::test::TempHome home_;
    zoq::test::TempDir dir_;
    ui::App app_;
    // Owned by app_; valid until destroyMainWindow.
    CMainFrame* frame_ = nullptr;
    int colourCommands_ = 0;
    int widthCommands_ = 0;
};

TEST_F(MainFrameTest, F1AndHelpTopicsOpenTheViewersHelpPage) {
    // The menu and the keys, as the program gives them to its frame.
    ASSERT_TRUE(frame_->loadMenu(IDR_MAINFRAME));
    ASSERT_TRUE(frame_->loadAccelerators(IDR_MAINFRAME));
    std::vector<std::string> opened;
    // Records the page instead of opening a help viewer. The function refers to a local list, so
    // it must be taken out again before the test ends.
    ui::setHelpOpenerForTesting([&](const std::string& page) { opened.push_back(page); });
    ui::UiScript script;
    EXPECT_TRUE(ui::test::pressShortcut(*frame_, QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(ui::test::chooseMenuCommand(*frame_, ID_HELP_FINDER));
    ui::setHelpOpenerForTesting({});
    EXPECT_TRUE(script.messages().empty());
    const std::string page = ui::helpTopicPath("Bwh2.chm", "Ccopy.htm").string();
    // The same page appears twice, once for the key and once for the menu command.
    EXPECT_EQ(opened, (std::vector<std::string>{page, page}));
}

TEST_F(MainFrameTest, TheDropDownsStartBlackAndOnePixel) {
    EXPECT_EQ(frame_->inkColor(), 0u);
    EXPECT_EQ(frame_->inkWidth(), 1);
    ASSERT_NE(frame_->toolBar()->button(ID_INK_COLOR), nullptr);
    ASSERT_NE(frame_->toolBar()->button(ID_INK_WIDTH), nullptr);
}

TEST_F(MainFrameTest, TheWidthMenuTellsTheViewEvenWhenDismissed) {
    ASSERT_NE(open(), nullptr);
    {
        ui::UiScript script;
        // An answer of 0 stands for a menu closed without a choice: the width stays at 1, yet the
        // view still gets its command.
        script.answerMenu(0);
        ASSERT_TRUE(frame_->toolBar()->pressArrow(ID_INK_WIDTH));
    }
    settle();
    EXPECT_EQ(frame_->inkWidth(), 1);
    EXPECT_EQ(widthCommands_, 1);
    {
        ui::UiScript script;
        // The first id means width 1, so first + 5 means width 6.
        script.answerMenu(ID_LINE_WIDTH_FIRST + 5);
        frame_->toolBar()->pressArrow(ID_INK_WIDTH);
    }
    settle();
    EXPECT_EQ(frame_->inkWidth(), 6);
    EXPECT_EQ(widthCommands_, 2);
}

TEST_F(MainFrameTest, OnlyAConfirmedColourChangesTheInk) {
    ASSERT_NE(open(), nullptr);
    {
        ui::UiScript script;
        // No colour stands for a cancelled dialog. Unlike the width menu, this sends the view no
        // command.
        script.answerColor(std::nullopt);
        frame_->toolBar()->pressArrow(ID_INK_COLOR);
    }
    settle();
    EXPECT_EQ(frame_->inkColor(), 0u);
    EXPECT_EQ(colourCommands_, 0);
    {
        ui::UiScript script;
        script.answerColor(QColor(200, 10, 10));
        frame_->toolBar()->pressArrow(ID_INK_COLOR);
    }
    settle();
    // QColor(200, 10, 10) comes back as a COLORREF: blue 0A, green 0A, red C8.
    EXPECT_EQ(frame_->inkColor(), 0x0A0AC8u);
    EXPECT_EQ(colourCommands_, 1);
}

TEST_F(MainFrameTest, TheProgramEndsWithItsLastWindow) {
    CClipslateView* first = open();
    // Opening the same file again gives a second document, so closing the first one must leave the
    // frame open.
    CClipslateView* second = open();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    first->document()->onCloseDocument();
    settle();
    EXPECT_FALSE(frame_->isHidden());
    second->document()->onCloseDocument();
    settle();
    EXPECT_TRUE(frame_->isHidden());
}

// Every document has a window of its own that names it; the Window menu
// arranges them all in view.
TEST_F(MainFrameTest, EachDocumentHasANamedWindowThatStaysInReach) {
    writeInkFile(dir_ / "two.ink", {page({scribble({{4.0f, 1.0f}, {6.0f, 2.0f}})})});
    CClipslateView* first = open();
    CClipslateView* second = open("two.ink");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    settle();
    // The document windows are MDI subwindows, which gives the test their titles and geometry.
    const auto frameOf = [](CClipslateView* view) {
        return dynamic_cast<QMdiSubWindow*>(view->parentFrame());
    };
    EXPECT_EQ(frameOf(first)->windowTitle(), "ink.ink");
    EXPECT_EQ(frameOf(second)->windowTitle(), "two.ink");
    // The main title names the active document, here the one opened last; activating the first
    // window below changes it.
    EXPECT_EQ(frame_->windowTitle(), "two.ink - Clipslate");
    for (const unsigned id : {ID_FILE_CLOSE, ID_WINDOW_CASCADE, ID_WINDOW_TILE}) {
        ui::CmdUI cmd(id);
        // Asks for the state of a command without running it. All three need an open document
        // window to act on.
        ui::updateCommandUI(*frame_, cmd);
        EXPECT_TRUE(cmd.enabled()) << id;
    }
    EXPECT_TRUE(ui::executeCommand(*frame_, ID_WINDOW_TILE));
    settle();
    const QRect a = frameOf(first)->geometry();
    const QRect b = frameOf(second)->geometry();
    EXPECT_TRUE(frameOf(first)->isVisible() && frameOf(second)->isVisible());
    EXPECT_FALSE(a.intersects(b)) << "tiled windows lie side by side";
    EXPECT_TRUE(ui::executeCommand(*frame_, ID_WINDOW_CASCADE));
    settle();
    EXPECT_NE(frameOf(first)->pos(), frameOf(second)->pos());
    frame_->mdiArea()->setActiveSubWindow(frameOf(first));
    EXPECT_EQ(frame_->windowTitle(), "ink.ink - Clipslate");
}

// File › Close and the window's own close ask before changed ink is lost.
TEST_F(MainFrameTest, ClosingAChangedDocumentAsksFirst) {
    CClipslateView* view = open();
    ASSERT_NE(view, nullptr);
    settle();
    ui::Document* document = view->document();
    EXPECT_FALSE(document->isModified());
    view->OnInkColor();  // recolours the whole ink
    EXPECT_TRUE(document->isModified());
    {
        ui::UiScript script;
        script.answerMessageBox(ui::IDCANCEL);
        // True although the user cancels: the command was handled, and the document count shows
        // that nothing closed.
        EXPECT_TRUE(ui::executeCommand(*frame_, ID_FILE_CLOSE));
        settle();
        ASSERT_EQ(script.messages().size(), 1U);
        EXPECT_NE(script.messages()[0].find("\"ink.ink\" has changed"), std::string::npos)
            << script.messages()[0];
        EXPECT_EQ(app_.firstDocTemplate()->documents().size(), 1U);
        // Queued on the same script, so its message list goes on to two when the window's own
        // close asks the same question.
        script.answerMessageBox(ui::IDCANCEL);
        view->parentFrame()->close();
        settle();
        EXPECT_EQ(app_.firstDocTemplate()->documents().size(), 1U);
        EXPECT_EQ(script.messages().size(), 2U);
    }
    {
        ui::UiScript script;
        // No gives up the change and lets the document close.
        script.answerMessageBox(ui::IDNO);
        EXPECT_TRUE(ui::executeCommand(*frame_, ID_FILE_CLOSE));
        settle();
        EXPECT_TRUE(app_.firstDocTemplate()->documents().empty());
    }
}

TEST_F(MainFrameTest, TheViewDrawsThePageInk) {
    CClipslateView* view = open();
    ASSERT_NE(view, nullptr);
    view->resize(400, 300);
    settle();
    const QImage shown = view->viewport()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Counts pixels with a grey value below 64. A loose lower bound is enough to show that
            // the stroke was drawn, without fixing its exact shape.
            dark += qGray(shown.pixel(x, y)) < 64 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 30);
}

}  // namespace
