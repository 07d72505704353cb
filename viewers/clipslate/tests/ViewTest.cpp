/*
 * Drives a real Clipslate view with synthetic mouse events and direct command calls, then checks
 * the page, the selection, the clipboard and the pixels drawn. The fixture writes an ink file,
 * sets up the application and main frame, and opens the file. Its helpers turn drags into band
 * selections, moves or pen strokes, depending on the tool and on where the press lands. Tests read
 * the ink through page(), which fetches the current page anew each time, and a hook records where
 * the view puts the cursor.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <cmath>

#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "platform/testing/TempDir.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/ToolBar.h"
#include "viewers/clipslate/CChildFrame.h"
#include "viewers/clipslate/CClipslateDoc.h"
#include "viewers/clipslate/CClipslateView.h"
#include "viewers/clipslate/CMainFrame.h"
#include "viewers/clipslate/ClipslateIds.h"
#include "viewers/clipslate/ScribbleClipboard.h"
#include "viewers/clipslate/tests/TestInk.h"

namespace {

namespace ui = zoq::platform::ui;
using namespace clipslate::test;
using Rect = ui::Rect;

// A view on a page of two scribbles: A from (1, 1) to (3, 2) cm without a
// display attribute, B from (5, 5) to (6, 6) cm, 3 pixels wide and red.
class ViewTest : public ::testing::Test {
protected:
    ViewTest() {
        useClipslateResources();
        writeInkFile(
            dir_ / "ink.ink",
            {clipslate::test::page({scribble({{1.0f, 1.0f}, {3.0f, 2.0f}}),
                                    scribble({{5.0f, 5.0f}, {6.0f, 6.0f}}, 3, 255, 0, 0)})});
        app_.addDocTemplate(std::make_unique<ui::DocTemplate>(
            IDR_CLIPTYPE, CClipslateDoc::classObject, CChildFrame::classObject,
            CClipslateView::classObject));
        auto frame = std::make_unique<CMainFrame>();
        frame_ = frame.get();
        app_.setMainWindow(std::move(frame));
        EXPECT_TRUE(frame_->OnCreate(IDR_MAINFRAME));
        frame_->show();
        CClipslateView::setCursorHook([this](QPoint global) { cursorMoves_.push_back(global); });
        view_ = open();
    }
    ~ViewTest() override {
        // The hook is shared by the class and captures this fixture; left in place it would write
        // to a vector that is gone.
        CClipslateView::setCursorHook([](QPoint) {});
        app_.destroyMainWindow();
    }

    CClipslateView* open(const char* name = "ink.ink") {
        ClipslateSource source;
        source.plainFile = 1;
        source.path = (dir_ / name).string();
        CClipslateDoc::setSource(source);
        ui::Document* doc = app_.firstDocTemplate()->openDocumentFile(source.path);
        if (doc == nullptr || doc->views().empty()) {
            // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
            // recorded and null handed back; tests check view_ first.
            ADD_FAILURE() << "no view";
            return nullptr;
        }
        auto* view = dynamic_cast<CClipslateView*>(doc->views().front());
        view->resize(400, 300);
        settle();
        return view;
    }
    static void settle() {
        // processEvents() outside a running event loop leaves deferred deletes queued, so they are
        // sent by hand. Three rounds let events posted by one round be handled in the next.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Client means viewport coordinates. As in Qt's own events, a move names no button but reports
    // the left one held, and a release names the left one with none held.
    void mouse(QEvent::Type type, QPoint client) const {
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(client), view_->viewport()->mapToGlobal(QPointF(client)),
                          button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view_->viewport(), &event);
    }
    // One move between press and release, so a band or a drag takes its final place in a single
    // jump. Equal ends make a click, or a dot with the pen.
    void drag(QPoint from, QPoint to) const {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }
    Lumora::Page page() const { return view_->GetDocument()->GetCurrentPage(); }
    // Selects scribble A with a band that clears it.
    void selectA() const { drag({20, 20}, {130, 90}); }

    zoq::test::TempHome home_;
    zoq::test::TempDir dir_;
    ui::App app_;
    CMainFrame* frame_ = nullptr;
    CClipslateView* view_ = nullptr;
    std::vector<QPoint> cursorMoves_;
};

// The view opens at level 5 of 0 to 10. Five steps in, each times 1.414, raise the scale about
// 5.65 times; the sixth changes nothing, and neither does the eleventh step out.
TEST_F(ViewTest, ZoomHasElevenLevelsAndScalesTheSelectionAndScrollSizes) {
    ASSERT_NE(view_, nullptr);
    EXPECT_EQ(view_->zoomLevel(), 5);
    const auto scrollMatches = [this] {
        const double s = view_->scale();
        const CClipslateDoc* doc = view_->GetDocument();
        EXPECT_EQ(view_->totalSize(), QSize(static_cast<int>(doc->GetPageWidth() * s),
                                            static_cast<int>(doc->GetPageHeight() * s)));
    };
    scrollMatches();
    selectA();
    ASSERT_TRUE(view_->hasSelection());
    for (int i = 0; i < 5; ++i) {
        const Rect before = view_->selectionRect();
        const float old = view_->scale();
        view_->OnZoomIn();
        const double ratio = static_cast<double>(view_->scale()) / old;
        EXPECT_EQ(view_->selectionRect().right, static_cast<int>(before.right * ratio));
        EXPECT_FLOAT_EQ(view_->scale(), old * 1.414f);
        scrollMatches();
    }
    EXPECT_EQ(view_->zoomLevel(), 10);
    const float top = view_->scale();
    view_->OnZoomIn();
    EXPECT_EQ(view_->zoomLevel(), 10);
    EXPECT_EQ(view_->scale(), top);
    for (int i = 0; i < 10; ++i) {
        view_->OnZoomOut();
    }
    EXPECT_EQ(view_->zoomLevel(), 0);
    const float bottom = view_->scale();
    view_->OnZoomOut();
    EXPECT_EQ(view_->scale(), bottom);
    scrollMatches();
}

TEST_F(ViewTest, OpeningPutsTheWholeInkOnTheClipboardWithoutASelection) {
    ASSERT_NE(view_, nullptr);
    EXPECT_FALSE(view_->hasSelection());
    const auto bytes = ui::clipboardData(clipslate::kScribblesFormat);
    ASSERT_TRUE(bytes.has_value());
    const auto scribbles = clipslate::DecodeScribbles(*bytes);
    ASSERT_TRUE(scribbles.has_value());
    ASSERT_EQ(scribbles->size(), 2);
    EXPECT_FLOAT_EQ(scribbles->at(1).bound().ux(), 6.0f);
    const auto image = ui::clipboardImage();
    ASSERT_TRUE(image.has_value());
    EXPECT_GT(image->width(), view_->CmToPixels(6.0f) - view_->CmToPixels(1.0f));
}

int inkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        }
    }
    return count;
}

// The ring is given in pixels from each edge. A null image has no pixels to fail on, so it is
// refused at the end.
bool whiteRing(const QImage& image, int ring) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool edge =
                x < ring || y < ring || x >= image.width() - ring || y >= image.height() - ring;
            if (edge && image.pixel(x, y) != qRgb(255, 255, 255)) {
                return false;
            }
        }
    }
    return !image.isNull();
}

// The clipboard's and the saved bitmap's picture hold all of the ink, its pen
// width included, with white around it, at every zoom.
TEST_F(ViewTest, PicturesOfTheInkHoldItWholeWithAMargin) {
    for (const int width : {1, 4, 12}) {
        const std::string name = "w" + std::to_string(width) + ".ink";
        writeInkFile(dir_ / name,
                     {clipslate::test::page(
                         {scribble({{1.0f, 1.0f}, {3.0f, 2.0f}, {2.0f, 4.0f}}, width, 0, 0, 0)})});
        CClipslateView* view = open(name.c_str());
        ASSERT_NE(view, nullptr);
        // Each number is how many steps to add, so the picture is checked at the opening scale,
        // one step in and two steps in.
        for (const int zoom : {0, 1, 1}) {
            for (int i = 0; i < zoom; ++i) {
                view->OnZoomIn();
            }
            const Lumora::Page inkPage = view->GetDocument()->GetCurrentPage();
            Lumora::InkArray<Lumora::Scribble> all;
            all.add(inkPage.scribbleAt(0));
            view->CopyScribblesToClipboard(all);
            const auto image = ui::clipboardImage();
            ASSERT_TRUE(image.has_value());
            // Renders the same ink on a far larger area, from -2 to 8 cm while the strokes lie
            // between 1 and 4, so nothing is cut off there. Equal counts then show that the
            // clipboard picture lost no ink.
            const Rect around = view->BoxToPixelRect(Lumora::BoundingBox(-2, -2, 8, 8));
            const int whole = inkPixels(view->RenderScribbles(all, around));
            EXPECT_EQ(inkPixels(*image), whole) << "width " << width << " scale " << view->scale();
            EXPECT_TRUE(whiteRing(*image, 2)) << "width " << width << " scale " << view->scale();
        }
    }
}

// Three conditions take part: a selection for copy, cut, highlight and reminder; nothing for
// tools, colour, width and zoom; and for paste both the select tool and ink in the clipboard's own
// format.
TEST_F(ViewTest, CommandsAreEnabledByTheTable) {
    ASSERT_NE(view_, nullptr);
    const auto enabled = [this](unsigned id) {
        ui::CmdUI cmd(id);
        ui::updateCommandUI(*view_, cmd);
        return cmd.enabled();
    };
    const std::vector<unsigned> needSelection = {ID_INK_HIGHLIGHT, ID_LAUNCH_REMINDER,
                                                 ID_EDIT_COPY,     ID_EDIT_COPY_ALT,
                                                 ID_EDIT_CUT,      ID_EDIT_CUT_ALT};
    const std::vector<unsigned> always = {ID_SELECT_TOOL, ID_PEN_TOOL, ID_INK_COLOR,
                                          ID_INK_WIDTH,   ID_ZOOM_IN,  ID_ZOOM_OUT};
    for (const unsigned id : needSelection) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    for (const unsigned id : always) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_TRUE(enabled(ID_EDIT_PASTE));  // opening left ink on the clipboard
    selectA();
    for (const unsigned id : needSelection) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    // Changing to the pen drops the selection and moves the toolbar check, and paste goes off
    // though there is still ink on the clipboard.
    view_->OnPenTool();
    EXPECT_FALSE(view_->hasSelection());
    EXPECT_FALSE(enabled(ID_EDIT_PASTE));
    EXPECT_FALSE(enabled(ID_EDIT_PASTE_ALT));
    EXPECT_TRUE(frame_->toolBar()->buttonAction(ID_PEN_TOOL)->isChecked());
    EXPECT_FALSE(frame_->toolBar()->buttonAction(ID_SELECT_TOOL)->isChecked());
    view_->OnSelectTool();
    ui::DataSource other;
    other.cacheData("text/plain", "x");
    ui::setClipboard(other);
    EXPECT_FALSE(enabled(ID_EDIT_PASTE));
    // A disabled command does nothing when it is sent anyway.
    const int count = page().scribbleCount();
    view_->OnEditCut();
    EXPECT_EQ(page().scribbleCount(), count);
}

TEST_F(ViewTest, TheBandSelectsOnlyInkWhollyInsideAndSnapsToIt) {
    ASSERT_NE(view_, nullptr);
    const int l = view_->CmToPixels(1.0f);
    const int t = view_->CmToPixels(1.0f);
    const int r = view_->CmToPixels(3.0f);
    const int b = view_->CmToPixels(2.0f);
    // Containment is strict: a band whose edges meet A's does not take it, and neither does one
    // that only reaches A's right edge.
    drag({l, t}, {r, b});  // exactly on A's bounds
    EXPECT_FALSE(view_->hasSelection());
    drag({20, 20}, {r, 90});  // cuts through A
    EXPECT_FALSE(view_->hasSelection());
    drag({20, 20}, {view_->CmToPixels(5.5f), view_->CmToPixels(5.5f)});  // A, half of B
    ASSERT_TRUE(view_->hasSelection());
    EXPECT_EQ(view_->selectedScribbles().size(), 1);
    // The frame follows the chosen ink, not the band, with 1 pixel added for A, which has no
    // display attribute.
    EXPECT_EQ(view_->selectionRect(), (Rect{l - 1, t - 1, r + 1, b + 1}));
    EXPECT_TRUE(ui::hasTimer(view_, CClipslateView::kSelectionTimer));
    drag({20, 20}, {280, 280});  // both: B's width 3 grows by 2
    EXPECT_EQ(view_->selectedScribbles().size(), 2);
    // The widest pen in the selection sets the margin on all four sides, A's corner included.
    EXPECT_EQ(view_->selectionRect(),
              (Rect{l - 2, t - 2, view_->CmToPixels(6.0f) + 2, view_->CmToPixels(6.0f) + 2}));
}

TEST_F(ViewTest, TheFrameMarchesThroughTheThreeBrushes) {
    ASSERT_NE(view_, nullptr);
    EXPECT_EQ(view_->DrawSelectionFrame(), -1);
    selectA();
    // Four calls, one more than there are brushes, show the wrap back to 0; the -1 above means
    // there was nothing to frame.
    std::vector<int> shown(4);
    for (int& brush : shown) {
        brush = view_->DrawSelectionFrame();
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(CClipslateView::kAntRows[1][0], 0x66);
    drag({390, 290}, {391, 291});  // a click outside ends the selection
    EXPECT_FALSE(view_->hasSelection());
    EXPECT_FALSE(ui::hasTimer(view_, CClipslateView::kSelectionTimer));
}

TEST_F(ViewTest, MovingPutsTheInkOnTopAndCarriesWholeHighlights) {
    ASSERT_NE(view_, nullptr);
    selectA();
    view_->OnInkHighlight();  // a highlight wholly inside
    // The handle fetched from page() reaches the attribute the view works with, so the test can
    // add regions through it and later see them move.
    auto highlights = Lumora::HighlightAttribute::getHighlightAttribute(page());
    ASSERT_TRUE(highlights);
    // A's highlight covers 1 to 3 by 1 to 2 cm. This one starts at 0.5 cm, outside the selection,
    // and so has to stay behind.
    auto partial = Lumora::makeHandle<Lumora::HighlightRegion>();
    partial->setBound(Lumora::BoundingBox(0.5f, 0.5f, 2.0f, 2.0f));  // sticks out
    highlights->addHighlight(partial);

    const Rect before = view_->selectionRect();
    const QPoint inside(before.left + 5, before.top + 5);
    mouse(QEvent::MouseButtonPress, inside);
    EXPECT_TRUE(view_->dragging());
    mouse(QEvent::MouseMove, inside + QPoint(10, 20));
    mouse(QEvent::MouseButtonRelease, inside + QPoint(10, 20));
    EXPECT_FALSE(view_->dragging());
    EXPECT_EQ(view_->selectionRect(), before.offset(10, 20));
    const Lumora::Page moved = page();
    ASSERT_EQ(moved.scribbleCount(), 2);
    // A was scribble 0 and is now the last, index 1, which is the top. Its left edge moved by the
    // centimetres that 10 pixels make at this scale.
    EXPECT_NEAR(moved.scribbleAt(1).bound().lx(), 1.0 + view_->PixelsToCm(10), 1e-4);
    EXPECT_EQ(view_->BoxToPixelRect(highlights->highlightAt(0)->bound()),
              view_->BoxToPixelRect(moved.scribbleAt(1).bound()));
    EXPECT_FLOAT_EQ(highlights->highlightAt(1)->bound().lx(), 0.5f);
}

TEST_F(ViewTest, AHighlightLiesUnderTheInk) {
    ASSERT_NE(view_, nullptr);
    selectA();
    view_->OnInkHighlight();
    EXPECT_TRUE(view_->selHighlighted());
    auto highlights = Lumora::HighlightAttribute::getHighlightAttribute(page());
    ASSERT_TRUE(highlights);
    ASSERT_EQ(highlights->highlightCount(), 1);
    EXPECT_FLOAT_EQ(highlights->highlightAt(0)->bound().ux(), 3.0f);
    // Takes the selection frame away so that it cannot colour the pixels read below.
    view_->ClearSelection();
    settle();
    const QImage shown = view_->viewport()->grab().toImage();
    // On the stroke at x = 2 cm, y = 1.5 cm: ink; below it inside the box: yellow.
    EXPECT_LT(qGray(shown.pixel(view_->CmToPixels(2.0f), view_->CmToPixels(1.5f))), 128);
    // At x = 1.2 the stroke runs at y = 1.1, well above 1.9, so only the highlight's plain yellow
    // is expected there.
    EXPECT_EQ(shown.pixel(view_->CmToPixels(1.2f), view_->CmToPixels(1.9f)), qRgb(255, 255, 0));

    // Toggled off, every region wholly inside goes, older ones too.
    auto older = Lumora::makeHandle<Lumora::HighlightRegion>();
    // Lies inside A's box of 1 to 3 by 1 to 2 cm, so one toggle takes both regions and the count
    // falls from 2 to 0.
    older->setBound(Lumora::BoundingBox(1.5f, 1.2f, 2.0f, 1.8f));
    highlights->addHighlight(older);
    selectA();
    EXPECT_TRUE(view_->selHighlighted());
    view_->OnInkHighlight();
    EXPECT_EQ(highlights->highlightCount(), 0);
}

TEST_F(ViewTest, ThePenWritesInTheFramesWidthAndColour) {
    ASSERT_NE(view_, nullptr);
    view_->OnPenTool();
    const int count = page().scribbleCount();
    // A press and release on one pixel still makes a scribble, with the frame's starting look:
    // width 1 and no red.
    drag({200, 40}, {200, 40});
    ASSERT_EQ(page().scribbleCount(), count + 1);
    const Lumora::Scribble dot = page().scribbleAt(count);
    const auto look = Lumora::InkDisplayAttribute::getInkDisplayAttribute(dot);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->getWidth(), 1);
    EXPECT_EQ(look->getRedValue(), 0);

    // Past the edge the points are clamped and the cursor held there.
    mouse(QEvent::MouseButtonPress, {100, 100});
    mouse(QEvent::MouseMove, {100, 100});  // the same pixel adds nothing
    mouse(QEvent::MouseMove, {100, 1000});
    mouse(QEvent::MouseButtonRelease, {100, 1000});
    ASSERT_FALSE(cursorMoves_.empty());
    EXPECT_EQ(cursorMoves_.back(),
              view_->viewport()->mapToGlobal(QPoint(100, view_->viewport()->height() - 1)));
    const Lumora::Scribble line = page().scribbleAt(count + 1);
    // Two points: the press and the clamped move. The repeated pixel and the release at the same
    // place add none.
    EXPECT_EQ(line.strokeAt(0).points().size(), 2);
}

TEST_F(ViewTest, ColourGoesToThePageOrTheSelectionAndSharedAttributesChangeTogether) {
    ASSERT_NE(view_, nullptr);
    // Gives -1 for a scribble without a display attribute, as A is until the colour command adds
    // one.
    const auto colourOf = [this](int i) {
        const auto look = Lumora::InkDisplayAttribute::getInkDisplayAttribute(page().scribbleAt(i));
        return look ? look->getBlueValue() : -1;
    };
    ASSERT_TRUE(ui::executeCommand(*view_, ID_INK_COLOR));  // black, whole page
    EXPECT_EQ(colourOf(0), 0);
    EXPECT_EQ(colourOf(1), 0);
    selectA();
    Lumora::Scribble a = page().scribbleAt(0);
    // Blue sits in the highest of the three bytes, so 0xFF0000 reads back as blue 255. The change
    // is made on a scribble copied from the page and still shows there, because the copy shares
    // its attributes; B has its own and stays at 0.
    CClipslateView::ChangeScribbleColor(a, 0xFF0000);  // blue, A only
    EXPECT_EQ(colourOf(0), 255);
    EXPECT_EQ(colourOf(1), 0);
    // Width 9 on the selection grows its frame.
    Lumora::Scribble again = view_->selectedScribbles().at(0);
    // Set on one fetched scribble and read from a fresh fetch of the selection, so the width is
    // shared in the same way.
    CClipslateView::ChangeScribbleWidth(again, 9);
    EXPECT_EQ(CClipslateView::MaxInkWidth(view_->selectedScribbles()), 9);
}

TEST_F(ViewTest, CopyThenPasteAddsASelectedCopyAtOneCentimetre) {
    ASSERT_NE(view_, nullptr);
    drag({20, 20}, {280, 280});
    view_->OnEditCopy();
    EXPECT_FALSE(view_->hasSelection());
    view_->OnEditPaste();
    ASSERT_EQ(page().scribbleCount(), 4);
    EXPECT_TRUE(view_->hasSelection());
    EXPECT_EQ(view_->selectedScribbles().size(), 2);
    const Lumora::BoundingBox box = CClipslateView::UnionBound(view_->selectedScribbles());
    EXPECT_NEAR(box.lx(), 1.0f, 1e-5);
    EXPECT_NEAR(box.ly(), 1.0f, 1e-5);
}

TEST_F(ViewTest, BadClipboardBytesPasteNothing) {
    ASSERT_NE(view_, nullptr);
    const QByteArray good = *ui::clipboardData(clipslate::kScribblesFormat);
    // Covers empty data, bytes that are no encoding at all (length 13 takes in the closing null)
    // and a valid encoding cut at half and at 10 bytes. Each must leave the page's two scribbles
    // alone.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\xff\xff\xff\xff garbage", 13),
                                    good.left(good.size() / 2), good.left(10)}) {
        ui::DataSource source;
        source.cacheData(clipslate::kScribblesFormat, bytes);
        ui::setClipboard(source);
        view_->OnEditPaste();
        EXPECT_EQ(page().scribbleCount(), 2);
    }
}

TEST_F(ViewTest, CutCopiesThenRemovesTheInkButKeepsHighlights) {
    ASSERT_NE(view_, nullptr);
    selectA();
    view_->OnInkHighlight();
    // A goes to the clipboard and off the page, leaving B; the highlight belongs to the page, not
    // to the ink, so it remains.
    view_->OnEditCut();
    EXPECT_EQ(page().scribbleCount(), 1);
    EXPECT_EQ(Lumora::HighlightAttribute::getHighlightAttribute(page())->highlightCount(), 1);
    const auto pasted = clipslate::DecodeScribbles(*ui::clipboardData(clipslate::kScribblesFormat));
    ASSERT_TRUE(pasted.has_value());
    EXPECT_EQ(pasted->size(), 1);
}

TEST_F(ViewTest, ABandPastTheBottomScrollsAndKeepsItsAnchor) {
    ASSERT_NE(view_, nullptr);
    // The view is made so low that the page cannot fit; otherwise maxY would be 0 and there would
    // be nothing to scroll.
    view_->resize(300, 100);
    settle();
    const int maxY = view_->totalSize().height() - view_->viewport()->height();
    ASSERT_GT(maxY, 0);
    mouse(QEvent::MouseButtonPress, {10, 10});
    mouse(QEvent::MouseMove, {50, 50});
    mouse(QEvent::MouseMove, {50, view_->viewport()->height() + 30});
    // Scrolls by the distance from the last point at y = 50, up to the end: with a viewport 100
    // high, 130 - 50 = 80.
    EXPECT_EQ(view_->scrollPosition().y(), std::min(maxY, view_->viewport()->height() + 30 - 50));
    ASSERT_FALSE(cursorMoves_.empty());
    // Further moves past the edge go on scrolling until the end stops them at maxY.
    for (int i = 0; i < 20; ++i) {
        mouse(QEvent::MouseMove, {50, view_->viewport()->height() + 100});
    }
    EXPECT_EQ(view_->scrollPosition().y(), maxY);
    mouse(QEvent::MouseButtonRelease, {50, view_->viewport()->height() - 1});
}

TEST_F(ViewTest, AWrittenPageShowsItsPensAndSelectsWhole) {
    const Lumora::Page written = handwriting();
    writeInkFile(dir_ / "hand.ink", {written});
    view_ = open("hand.ink");
    ASSERT_NE(view_, nullptr);
    // The view must hold the whole page of writing, since the band can only take strokes that lie
    // wholly inside it.
    view_->resize(1000, 600);
    settle();
    const QImage shown = view_->viewport()->grab().toImage();
    int dark = 0, blue = 0, red = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // Dark takes in the coloured pens as well: blue 160 has a grey value of 25 and the red
            // pen 81, both below 100.
            dark += qGray(c.rgb()) < 100 ? 1 : 0;
            blue += c.blue() > 100 && c.red() < 60 && c.green() < 60 ? 1 : 0;
            red += c.red() > 120 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 2000);
    EXPECT_GT(blue, 50);
    EXPECT_GT(red, 50);
    // The page's ink lies 1 cm from the top left, and a band round it all selects every stroke.
    EXPECT_EQ(page().scribbleCount(), written.scribbleCount());
    drag({2, 2}, {view_->viewport()->width() - 2, view_->viewport()->height() - 2});
    ASSERT_TRUE(view_->hasSelection());
    // The handwriting has 4 + 5 + 4 + 5 + 4 words and an underline, 23 strokes in all.
    EXPECT_EQ(view_->selectedScribbles().size(), written.scribbleCount());
}

}  // namespace
