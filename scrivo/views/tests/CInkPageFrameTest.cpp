#include "scrivo/views/CInkPageFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <cstdlib>
#include <memory>

#include "lumcore/model/PageSize.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/ToolBar.h"
#include "platform/ui/framework/UiScript.h"
#include "scrivo/views/CAntiAliasPageDrawer.h"
#include "scrivo/views/tests/DrawingFixtures.h"

namespace ui = zoq::platform::ui;

namespace {

bool Enabled(CInkPageFrame& frame, unsigned id) {
    ui::CmdUI cmd(id);
    frame.onCmdMsg(id, &cmd);
    return cmd.enabled();
}

Lumora::PageSet Pages(int count) {
    Lumora::PageSet set;
    for (int i = 0; i < count; ++i) {
        Lumora::Page page(Lumora::PageSize::_letterSize, 0);
        page.addScribble(drawing::Line({{2.54f, 2.54f}, {5.08f, 2.54f}}));
        page.addScribble(drawing::Line({{2.54f, 5.08f}, {5.08f, 7.62f}}));
        set.addPage(page);
    }
    return set;
}

class InkPageFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_.newViewClass = &CInkPageView::classObject;
        frame_ = std::make_unique<CInkPageFrame>();
        frame_->resize(600, 500);
        ASSERT_TRUE(frame_->create(nullptr, 0, &context_));
        frame_->initialUpdateFrame(false);
        view_ = frame_->GetPageView();
        ASSERT_NE(view_, nullptr);
        static_cast<CAntiAliasPageDrawer*>(view_->GetPageDrawer())->SetAntiAliasing(false);
    }
    void Show(int pages, int current = 0) {
        frame_->GetPageSetHandler()->SetPageSet(Pages(pages), current, PageLocator());
        frame_->SyncPageControls();
    }
    void Type(QComboBox* box, const char* text, unsigned id) {
        box->setEditText(QString::fromLatin1(text));
        frame_->OnToolbarControlNotify(box, CInkPageFrame::kBoxEnter, id);
    }

    ui::CreateContext context_;
    std::unique_ptr<CInkPageFrame> frame_;
    CInkPageView* view_ = nullptr;
};

}  // namespace

TEST_F(InkPageFrameTest, BeforeAnUpdateOneEmptyLetterPage) {
    EXPECT_TRUE(frame_->HasPages());
    EXPECT_EQ(frame_->GetCurrentPage().getPageSize(), Lumora::PageSize::_letterSize);
    EXPECT_EQ(frame_->GetCurrentPage().scribbleCount(), 0);
    EXPECT_EQ(frame_->GetPageBox()->count(), 1);
    EXPECT_EQ(frame_->GetPageExtent(), QSize(850, 1100));
    // The view is the frame's, and the fit to the width is in force.
    EXPECT_EQ(view_->GetController(), static_cast<CInkPageView::IInkPageController*>(frame_.get()));
    EXPECT_EQ(frame_->GetZoomBox()->currentIndex(), 0);
    EXPECT_EQ(frame_->GetZoomBox()->count(), 10);
    EXPECT_EQ(frame_->GetZoomBox()->itemText(5).toStdString(), "100%");

    RegisterPageFrameClasses();
    EXPECT_EQ(ui::RuntimeClass::find("CInkPageFrame"), &CInkPageFrame::classObject);
    EXPECT_EQ(ui::RuntimeClass::find("CInkPageView"), &CInkPageView::classObject);
}

TEST_F(InkPageFrameTest, NavigationFollowsThePosition) {
    Show(0);
    EXPECT_FALSE(frame_->HasPages());
    for (const unsigned id :
         {CInkPageFrame::kFirstPage, CInkPageFrame::kPrevPage, CInkPageFrame::kNextPage,
          CInkPageFrame::kLastPage, CInkPageFrame::kGoToPage}) {
        EXPECT_FALSE(Enabled(*frame_, id)) << id;
    }
    EXPECT_EQ(frame_->GetPageBox()->count(), 0);
    EXPECT_TRUE(frame_->GetPageBox()->currentText().isEmpty());

    Show(3, 2);
    EXPECT_EQ(frame_->GetPageBox()->count(), 3);
    EXPECT_EQ(frame_->GetPageBox()->currentIndex(), 2);
    EXPECT_FALSE(Enabled(*frame_, CInkPageFrame::kNextPage));
    EXPECT_FALSE(Enabled(*frame_, CInkPageFrame::kLastPage));
    EXPECT_TRUE(Enabled(*frame_, CInkPageFrame::kFirstPage));
    frame_->onCmdMsg(CInkPageFrame::kFirstPage, nullptr);
    EXPECT_EQ(frame_->GetPageSetHandler()->GetCurrentIndex(), 0);
    EXPECT_EQ(frame_->GetPageBox()->currentIndex(), 0);
    EXPECT_FALSE(Enabled(*frame_, CInkPageFrame::kPrevPage));
    EXPECT_TRUE(Enabled(*frame_, CInkPageFrame::kNextPage));
    Show(1);
    EXPECT_EQ(frame_->GetPageBox()->count(), 1);  // shrunk at its end
}

TEST_F(InkPageFrameTest, ZoomStepsStopAtTheLimits) {
    view_->SetZoom(8.0f);
    frame_->OnZoomIn();
    EXPECT_FLOAT_EQ(view_->GetZoom(), 10.0f);
    EXPECT_FALSE(Enabled(*frame_, CInkPageFrame::kZoomIn));
    view_->SetZoom(0.3f);
    frame_->OnZoomOut();
    EXPECT_FLOAT_EQ(view_->GetZoom(), 0.25f);
    EXPECT_FALSE(Enabled(*frame_, CInkPageFrame::kZoomOut));
}

TEST_F(InkPageFrameTest, TypedZoomAndPage) {
    ui::UiScript script;
    QComboBox* zoom = frame_->GetZoomBox();
    Type(zoom, "50", CInkPageFrame::kZoomBox);
    EXPECT_FLOAT_EQ(view_->GetZoom(), 0.5f);
    EXPECT_EQ(zoom->currentIndex(), 3);  // the preset of 50
    EXPECT_TRUE(script.messages().empty());

    script.answerMessageBox(ui::IDOK);
    Type(zoom, "24", CInkPageFrame::kZoomBox);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(script.messages()[0], zoq::platform::resourceString(CInkPageFrame::kBadZoomString));
    EXPECT_FLOAT_EQ(view_->GetZoom(), 0.5f);

    // Enter in the box reaches the frame through the tool bar.
    zoom->setEditText(QStringLiteral("200"));
    Q_EMIT zoom->lineEdit()->returnPressed();
    EXPECT_FLOAT_EQ(view_->GetZoom(), 2.0f);

    Show(3, 1);
    QComboBox* page = frame_->GetPageBox();
    Type(page, "0", CInkPageFrame::kGoToPage);
    EXPECT_EQ(page->currentIndex(), 1);
    Type(page, "3", CInkPageFrame::kGoToPage);
    EXPECT_EQ(page->currentIndex(), 2);
    EXPECT_EQ(frame_->GetPageSetHandler()->GetCurrentIndex(), 2);
}

TEST_F(InkPageFrameTest, FitToWidthFollowsResizesUntilZoomIn) {
    frame_->show();
    QApplication::processEvents();
    const float fitted = view_->GetZoom();
    frame_->resize(900, 500);
    QApplication::processEvents();
    EXPECT_GT(view_->GetZoom(), fitted);
    frame_->OnZoomIn();
    const float zoomed = view_->GetZoom();
    frame_->resize(500, 500);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(view_->GetZoom(), zoomed);
}

TEST_F(InkPageFrameTest, SelectionEnablesHidingAndDrawsItsTracker) {
    Show(2);
    EXPECT_FALSE(Enabled(*frame_, CInkPageFrame::kHideInk));
    EXPECT_TRUE(Enabled(*frame_, CInkPageFrame::kSplitInk));
    ASSERT_TRUE(frame_->SelectInRect({90, 90, 210, 110}));  // the first line
    EXPECT_EQ(frame_->GetSelection().GetCount(), 1);
    EXPECT_TRUE(Enabled(*frame_, CInkPageFrame::kHideInk));
    EXPECT_EQ(frame_->GetSelectionRect(), (ui::Rect{100, 100, 200, 100}));
    // A page change empties the selection.
    frame_->onCmdMsg(CInkPageFrame::kNextPage, nullptr);
    EXPECT_TRUE(frame_->GetSelection().IsEmpty());
}

// Renders the frame as a user sees it and checks it with pixel probes; the
// pictures land in $ZOQ_SHOT_DIR when it is set.
TEST_F(InkPageFrameTest, RendersThePageAndTheSelection) {
    Show(1);
    frame_->show();
    frame_->GetZoomBox()->setCurrentIndex(5);  // 100%, no fitting
    view_->SetZoom(1.0f);
    QApplication::processEvents();
    const char* shots = std::getenv("ZOQ_SHOT_DIR");
    auto save = [&](const char* name) {
        if (shots != nullptr) {
            frame_->grab().save(QDir(shots).filePath(name));
        }
    };
    QImage page = view_->renderToImage();
    EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::white));  // the page's corner at the scroll origin
    EXPECT_EQ(page.pixelColor(100, 96), QColor(Qt::black));
    save("page-zoom1.png");

    view_->SetZoom(2.0f);
    page = view_->renderToImage();
    EXPECT_EQ(page.pixelColor(200, 192), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(100, 96), QColor(Qt::white));
    save("page-zoom2.png");

    view_->SetZoom(1.0f);
    frame_->SelectInRect({90, 90, 210, 320});
    page = view_->renderToImage();
    EXPECT_EQ(page.pixelColor(92, 92), QColor(Qt::black));  // a handle outside the corner
    EXPECT_EQ(page.pixelColor(140, 140), QColor(Qt::white));
    save("page-selection.png");

    // A page narrower than the window shows the background beside it.
    view_->SetZoom(0.25f);
    page = view_->renderToImage();
    EXPECT_EQ(page.pixel(page.width() - 5, 20) & 0xFFFFFFU, CInkPageView::kBackground);
}
