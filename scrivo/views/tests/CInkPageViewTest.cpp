#include "scrivo/views/CInkPageView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <vector>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/model/PageSize.h"
#include "scrivo/views/CAntiAliasPageDrawer.h"
#include "scrivo/views/CInkEnable.h"
#include "scrivo/views/tests/DrawingFixtures.h"

namespace ui = zoq::platform::ui;

namespace {

// A frame's answers, set by the test; what the view tells it is recorded.
class ScriptedController : public CInkPageView::IInkPageController {
public:
    bool ViewInitialized(CInkPageView*) override { return true; }
    void PageSetChanged(ui::View*, long, ui::Object*) override {}
    void FitZoom(QSize) override { ++fits; }
    Lumora::Page GetCurrentPage() override { return page; }
    QSize GetPageExtent() override { return extent; }
    bool HasPages() override { return true; }
    bool IsWriteMode() override { return writeMode; }
    bool IsEditable() override { return true; }
    bool AddStroke(const std::vector<QPoint>& points) override {
        strokes.push_back(points);
        return true;
    }
    bool IsSelectMode() override { return !writeMode; }
    bool SelectInRect(const ui::Rect& rect) override {
        selected.push_back(rect);
        return true;
    }
    ui::Rect GetSelectionRect() override { return selection; }
    bool MoveSelection(int dx, int dy) override {
        moves.emplace_back(dx, dy);
        return true;
    }
    void OnBeginPrinting(ui::DC&, ui::PrintInfo&) override {}
    void OnEndPrinting(ui::DC&, ui::PrintInfo&) override {}
    void ShowContextMenu(QPoint) override {}
    const QImage* GetPageBitmap() override { return nullptr; }
    std::string GetPageDamage() override { return {}; }
    std::string GetNoPageNotice() override { return {}; }

    Lumora::Page page{Lumora::PageSize::_letterSize, 0};
    QSize extent{850, 1100};
    bool writeMode = false;
    ui::Rect selection;
    std::vector<ui::Rect> selected;
    std::vector<QPoint> moves;
    std::vector<std::vector<QPoint>> strokes;
    int fits = 0;
};

// A view whose drags end where the test says, and which counts its paints.
class TestView : public CInkPageView {
public:
    void onDraw(ui::DC& dc) override {
        ++draws;
        CInkPageView::onDraw(dc);
    }
    int draws = 0;
    QPoint dragBy;                 // a move or resize: the offset of the drag
    std::optional<ui::Rect> band;  // a rubber band: the rectangle it gives

protected:
    bool Track(ui::RectTracker& tracker, QPoint point, bool rubberBand) override {
        if (rubberBand) {
            if (!band) {
                return false;
            }
            tracker.m_rect = *band;
            return true;
        }
        tracker.beginTrack(tracker.hitTest(point), point);
        tracker.trackTo(point + dragBy);
        return tracker.endTrack(true);
    }
};

class InkPageViewTest : public ::testing::Test {
protected:
    void Attach() {
        view_.setUserData(static_cast<CInkPageView::IInkPageController*>(&controller_));
        view_.onInitialUpdate();
    }
    void Settle() { QApplication::processEvents(); }

    ScriptedController controller_;
    TestView view_;
};

}  // namespace

TEST_F(InkPageViewTest, WithoutAControllerTheExtentIs200) {
    view_.resize(100, 100);
    view_.onInitialUpdate();
    // 2 inches at 96 dpi, and the pixel the page's far edges land on.
    EXPECT_EQ(view_.totalSize(), QSize(193, 193));
    const QImage shot = view_.renderToImage();
    EXPECT_EQ(shot.pixel(50, 50) & 0xFFFFFFU, CInkPageView::kBackground);
}

TEST_F(InkPageViewTest, ZoomScalesTheScrollSizesAndOnlyAChangeRepaints) {
    view_.resize(300, 300);
    Attach();
    EXPECT_EQ(view_.totalSize(), QSize(817, 1057));
    view_.show();
    Settle();
    view_.SetZoom(2.0f);
    EXPECT_EQ(view_.totalSize(), QSize(1633, 2113));
    Settle();
    const int draws = view_.draws;
    EXPECT_GT(draws, 0);
    view_.SetZoom(2.0f);
    Settle();
    EXPECT_EQ(view_.draws, draws);
}

// Scrolled to its end, the view still shows the page's right and bottom
// edges: the pixel the page's far corner lands on is inside the scroll sizes.
TEST_F(InkPageViewTest, TheScrollSizesHoldThePagesFarEdges) {
    view_.resize(300, 300);
    Attach();
    for (const float zoom : {1.0f, 2.0f, 0.37f, 1.414f}) {
        view_.SetZoom(zoom);
        QImage scratch(1, 1, QImage::Format_RGB32);
        ui::DC dc(scratch, view_.viewport()->logicalDpiX(), view_.viewport()->logicalDpiY());
        view_.onPrepareDC(dc);
        const QPoint corner =
            dc.lpToDp(QPoint(controller_.extent.width(), controller_.extent.height()));
        EXPECT_LT(corner.x(), view_.totalSize().width()) << zoom;
        EXPECT_LT(corner.y(), view_.totalSize().height()) << zoom;
        EXPECT_GE(corner.x() + 2, view_.totalSize().width()) << zoom;
        EXPECT_GE(corner.y() + 2, view_.totalSize().height()) << zoom;
    }
}

TEST_F(InkPageViewTest, ScrollStepsAreTheClientLessTenOrTen) {
    struct Case {
        int client;
        int step;
    } cases[] = {{300, 290}, {21, 11}, {20, 10}, {5, 10}};
    for (const Case& c : cases) {
        TestView view;
        view.resize(c.client + 40, c.client + 40);  // room for the scroll bars
        view.show();
        view.viewport()->resize(c.client, c.client);
        view.setUserData(static_cast<CInkPageView::IInkPageController*>(&controller_));
        view.onInitialUpdate();
        if (view.viewport()->width() == c.client) {
            EXPECT_EQ(view.horizontalScrollBar()->pageStep(), c.step) << c.client;
        }
    }
}

TEST_F(InkPageViewTest, AMovedSelectionStaysOnThePage) {
    view_.resize(300, 300);
    Attach();
    controller_.selection = {100, 100, 200, 200};
    view_.dragBy = QPoint(2000, 0);
    view_.OnLButtonDown(QPoint(140, 140));  // inside the tracker
    ASSERT_EQ(controller_.moves.size(), 1u);
    EXPECT_EQ(controller_.moves[0], QPoint(100 - 750, 0));  // right edge on the page's

    view_.dragBy = QPoint(-500, -500);
    view_.OnLButtonDown(QPoint(140, 140));
    ASSERT_EQ(controller_.moves.size(), 2u);
    EXPECT_EQ(controller_.moves[1], QPoint(100, 100));  // back to the corner
}

TEST_F(InkPageViewTest, ARubberBandSelectsItsRectangleGrownByOne) {
    view_.resize(300, 300);
    Attach();
    view_.band = ui::Rect{10, 10, 19, 19};  // (10, 10)-(20, 20) logical at 96 dpi
    view_.OnLButtonDown(QPoint(250, 250));
    ASSERT_EQ(controller_.selected.size(), 1u);
    EXPECT_EQ(controller_.selected[0], (ui::Rect{9, 9, 21, 21}));
    view_.band.reset();
    view_.OnLButtonDown(QPoint(250, 250));
    EXPECT_EQ(controller_.selected.size(), 1u);  // a click selects nothing
}

TEST_F(InkPageViewTest, ToolTipsOnlyOverTextedInk) {
    Lumora::Scribble labelled = drawing::Line({{2.54f, 2.54f}, {5.08f, 5.08f}});
    drawing::AddAttribute(labelled, Lumora::makeHandle<Lumora::KeywordAttribute>("Call Ann"));
    Lumora::Scribble empty = drawing::Line({{10.16f, 2.54f}, {12.7f, 5.08f}});
    drawing::AddAttribute(empty, Lumora::makeHandle<Lumora::KeywordAttribute>(""));
    controller_.page.addScribble(labelled);
    controller_.page.addScribble(empty);
    controller_.page.addScribble(drawing::Line({{2.54f, 10.16f}, {5.08f, 12.7f}}));
    view_.resize(600, 600);
    Attach();
    const auto tip = view_.InkToolHit(QPoint(140, 140));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text, "Call Ann");
    EXPECT_EQ(tip->rect, QRect(96, 96, 96, 96));
    EXPECT_FALSE(view_.InkToolHit(QPoint(430, 140)));  // a label without text
    EXPECT_FALSE(view_.InkToolHit(QPoint(140, 430)));  // plain ink
    EXPECT_FALSE(view_.InkToolHit(QPoint(300, 300)));  // paper
    // A tool tip asks through the view's registered message.
    const auto shown = ui::toolHitAt(view_.viewport(), QPoint(140, 140));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "Call Ann");
    EXPECT_FALSE(ui::toolHitAt(view_.viewport(), QPoint(300, 300)));
}

TEST_F(InkPageViewTest, APageAtZoomOneAndTwoSitsAtTheScrollOrigin) {
    controller_.page.addScribble(drawing::Line({{2.54f, 2.54f}, {5.08f, 2.54f}}));
    view_.resize(400, 400);
    Attach();
    auto* drawer = static_cast<CAntiAliasPageDrawer*>(view_.GetPageDrawer());
    drawer->SetAntiAliasing(false);
    for (const float zoom : {1.0f, 2.0f}) {
        view_.SetZoom(zoom);
        const QImage shot = view_.renderToImage();
        const int inch = static_cast<int>(96 * zoom);
        EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::white)) << zoom;  // the page's corner
        EXPECT_EQ(shot.pixelColor(inch + 2, inch), QColor(Qt::black)) << zoom;
        EXPECT_EQ(shot.pixelColor(inch + 2, inch + 5), QColor(Qt::white)) << zoom;
    }
    controller_.page = Lumora::Page(Lumora::PageSize(2.54f, 2.54f), 0);  // smaller than the window
    controller_.extent = QSize(100, 100);
    view_.SetZoom(1.0f);
    const QImage shot = view_.renderToImage();
    EXPECT_EQ(shot.pixel(200, 200) & 0xFFFFFFU, CInkPageView::kBackground);
}

TEST_F(InkPageViewTest, TheSelectionShowsADottedTrackerWithOutsideHandles) {
    view_.resize(300, 300);
    Attach();
    controller_.selection = {100, 100, 200, 200};  // (96, 96)-(192, 192) pixels
    const QImage shot = view_.renderToImage();
    int black = 0;
    int white = 0;
    for (int x = 110; x < 180; ++x) {
        (shot.pixelColor(x, 96) == QColor(Qt::black) ? black : white) += 1;
    }
    EXPECT_GT(black, 10);  // dotted: black and white along the line
    EXPECT_GT(white, 10);
    EXPECT_EQ(shot.pixelColor(92, 92), QColor(Qt::black));  // handle outside the corner
    EXPECT_EQ(shot.pixelColor(140, 140), QColor(Qt::white));
}

TEST_F(InkPageViewTest, AStrokeReachesTheFrameInLogicalUnits) {
    view_.resize(300, 300);
    view_.SetInkEnable(std::make_unique<CInkEnable>());
    Attach();
    view_.show();
    controller_.writeMode = true;
    view_.OnLButtonDown(QPoint(96, 96));
    view_.OnMouseMove(QPoint(192, 96), true);
    view_.OnLButtonUp(QPoint(192, 192));
    ASSERT_EQ(controller_.strokes.size(), 1u);
    EXPECT_EQ(controller_.strokes[0], (std::vector<QPoint>{{100, 100}, {200, 100}, {200, 200}}));
    EXPECT_EQ(view_.GetInkEnable()->GetStrokeCount(), 0);
}

TEST_F(InkPageViewTest, TrueSizePrintingPutsThePageAtThePaperCorner) {
    Lumora::Page page;
    page.addScribble(drawing::Line({{2.54f, 2.54f}, {5.08f, 2.54f}}));
    // A printer at 100 dpi whose printable area starts 30 and 20 pixels in.
    QImage paper(900, 1200, QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        ui::DC dc(paper, QSize(850, 1100), 100, QPoint(30, 20));
        view_.PrintPage(dc, page, false);
    }
    EXPECT_EQ(paper.pixelColor(100 - 30 + 5, 100 - 20), QColor(Qt::black));
    EXPECT_EQ(paper.pixelColor(100 + 5, 100), QColor(Qt::white));
}
