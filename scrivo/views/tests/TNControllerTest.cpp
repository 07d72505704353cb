#include "scrivo/views/TNController.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPrinter>
#include <vector>

#include "platform/testing/TempDir.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/gdi/Print.h"
#include "scrivo/views/CPageDrawer.h"
#include "scrivo/views/CTNDrawer.h"
#include "scrivo/views/TNCacheManager.h"
#include "scrivo/views/tests/DrawingFixtures.h"
#include "scrivo/views/tests/ThumbnailTestSupport.h"

namespace ui = zoq::platform::ui;

namespace {

// Notes the pages it is asked to print.
class RecordingDrawer : public CPageDrawer {
public:
    explicit RecordingDrawer(std::vector<Lumora::Bytes>* printed) : printed_(printed) {}
    void DrawPage(Lumora::Page& page, ui::DC& dc, QPoint origin, bool, const ui::Rect*,
                  bool) override {
        printed_->push_back(page.getPageID());
        extent = dc.viewportExt();
        at = origin;
    }
    static inline QSize extent;
    static inline QPoint at;

private:
    std::vector<Lumora::Bytes>* printed_;
};

class RecordingController : public TNController {
public:
    std::unique_ptr<CPageDrawer> CreatePrintDrawer() override {
        return std::make_unique<RecordingDrawer>(&printed);
    }
    std::string GetCacheFileName() override { return cacheFile; }
    std::vector<Lumora::Bytes> printed;
    std::string cacheFile;
};

class TNControllerTest : public ::testing::Test {
protected:
    void addPages(int count, const Lumora::PageSize& size = Lumora::PageSize::_letterSize) {
        for (int i = 0; i < count; ++i) {
            document_.pages.addPage(Lumora::Page(size));
        }
    }
    CThumbnailView& bind() {
        controller_.cacheFile = (home_.path() / "thumbs.cache").string();
        view_ = makeThumbnailView(document_, controller_, QSize(600, 400));
        return *view_;
    }

    zoq::test::TempHome home_;
    ThumbnailDoc document_;
    RecordingController controller_;
    std::unique_ptr<CThumbnailView> view_;
};

TEST_F(TNControllerTest, CellSizesFollowThePages) {
    EXPECT_EQ(TNController::ThumbnailSize(Lumora::PageSize::_letterSize), QSize(162, 209));
    bind();
    EXPECT_EQ(controller_.GetItemCount(), 0);
    EXPECT_EQ(controller_.GetThumbnailSize(), QSize(162, 209));

    addPages(1);
    addPages(1, Lumora::PageSize::_letterLsSize);
    view_->onUpdate(nullptr, 0, nullptr);
    EXPECT_EQ(TNController::ThumbnailSize(Lumora::PageSize::_letterLsSize), QSize(210, 161));
    EXPECT_EQ(controller_.GetThumbnailSize(), QSize(210, 209));
}

TEST_F(TNControllerTest, ReversedOrderMapsItemsToPagesFromTheEnd) {
    addPages(5);
    bind();
    controller_.ToggleReverseOrder();
    EXPECT_TRUE(controller_.IsReverseOrder());
    EXPECT_EQ(controller_.GetItemKey(0), 4);
    EXPECT_EQ(controller_.GetPageNumber(0, 4), 5);
    EXPECT_EQ(controller_.FindItem(4), 0);
    EXPECT_EQ(controller_.FindItem(0), 4);
    EXPECT_EQ(controller_.FindItem(9), -1);
    // Outside the items the answers stay neutral.
    EXPECT_EQ(controller_.GetItemKey(7), 0);
    EXPECT_EQ(controller_.GetPageNumber(7, 0), 8);
    EXPECT_FALSE(controller_.IsSelectable(7, 0));
}

TEST_F(TNControllerTest, EditedPageIsNotCurrentUntilTheUpdate) {
    addPages(2);
    bind();
    EXPECT_TRUE(controller_.IsThumbnailCurrent(1, 1));
    Lumora::Page page = document_.pages.pageAt(1);
    page.setModifyDate(page.getModifyDate() + 60);
    EXPECT_FALSE(controller_.IsThumbnailCurrent(1, 1));
    view_->onUpdate(nullptr, 0, nullptr);
    EXPECT_TRUE(controller_.IsThumbnailCurrent(1, 1));
}

// A new picture is drawn off this thread: a placeholder first, then the
// picture the drawer makes, in the cache and in the view.
TEST_F(TNControllerTest, NewPicturesArriveInTheCacheAndTheView) {
    Lumora::Page inked;
    inked.addScribble(drawing::Line({{2, 3}, {12, 4}, {18, 3}}));
    document_.pages.addPage(inked);
    bind();
    ASSERT_NE(controller_.GetCache(), nullptr);
    // Binding again replaces the cache on the same file.
    controller_.Init(view_.get());
    ASSERT_NE(controller_.GetCache(), nullptr);
    ASSERT_TRUE(waitForThumbnails(controller_));

    QImage reference(1, 1, QImage::Format_RGB32);
    ui::DC dc(reference);
    const QImage drawn =
        CTNDrawer().CreateThumbnail(inked, dc, 162, 209, 0, TNController::kThumbnailScale);
    QImage cached;
    ASSERT_TRUE(controller_.GetCache()->getThumbnail(inked, cached));
    EXPECT_EQ(cached, drawn);
    const QImage shown = controller_.RenderThumbnail(dc, 0, 0);
    EXPECT_EQ(shown, drawn);
    EXPECT_NE(cached.constBits(), shown.constBits());  // the overlay draws on its own copy
    EXPECT_TRUE(controller_.IsThumbnailCurrent(0, 0));
    EXPECT_TRUE(controller_.RenderThumbnail(dc, 3, 0).isNull());
    EXPECT_EQ(controller_.GetDroppedCount(), 0);
}

// A page edited while its picture is drawn: that picture is neither shown
// nor cached, and the page is drawn again as it now stands.
TEST_F(TNControllerTest, APictureOfAPageChangedSinceItsSnapshotIsDropped) {
    addPages(1);
    bind();
    ASSERT_TRUE(waitForThumbnails(controller_));
    Lumora::Page page = document_.pages.pageAt(0);
    const std::int64_t before = page.getModifyDate();
    page.setModifyDate(before + 60);  // the cached picture is now stale
    QImage reference(1, 1, QImage::Format_RGB32);
    ui::DC dc(reference);
    EXPECT_FALSE(controller_.IsThumbnailCurrent(0, 0));
    const QImage placeholder = controller_.RenderThumbnail(dc, 0, 0);
    ASSERT_TRUE(controller_.IsDrawing());
    page.addScribble(drawing::Line({{2, 3}, {12, 4}, {18, 3}}));
    page.setModifyDate(before + 120);  // changed after the snapshot
    // The view, told of the dropped picture, asks again and gets the page
    // with its new ink.
    ASSERT_TRUE(waitForThumbnails(controller_));
    EXPECT_EQ(controller_.GetDroppedCount(), 1);
    QImage cached;
    ASSERT_TRUE(controller_.GetCache()->getThumbnail(page, cached));
    EXPECT_EQ(cached,
              CTNDrawer().CreateThumbnail(page, dc, 162, 209, 0, TNController::kThumbnailScale));
    Lumora::Page blank;  // what the snapshot held
    EXPECT_NE(cached,
              CTNDrawer().CreateThumbnail(blank, dc, 162, 209, 0, TNController::kThumbnailScale));
    EXPECT_NE(cached, placeholder);
    EXPECT_EQ(controller_.RenderThumbnail(dc, 0, 0), cached);
}

// Pages scrolled away before their turn are never drawn; the screen the
// user moved to is.
TEST_F(TNControllerTest, PagesThatLeftTheScreenAreNotDrawn) {
    constexpr int kPages = 200;
    addPages(kPages);
    bind();  // asks for the first screen
    const int firstScreen = static_cast<int>(view_->slots().size());
    ASSERT_GT(firstScreen, 4);
    ASSERT_TRUE(controller_.IsDrawing());
    view_->list().ensureVisible(kPages - 1);
    ASSERT_FALSE(view_->IsItemShown(0));
    ASSERT_TRUE(waitForThumbnails(controller_));
    view_->list().redrawItems();
    ASSERT_TRUE(waitForThumbnails(controller_));

    TNCacheManager& cache = *controller_.GetCache();
    int drawnBefore = 0;
    for (int i = 0; i < firstScreen; ++i) {
        QImage picture;
        drawnBefore += cache.getThumbnail(document_.pages.pageAt(i), picture) ? 1 : 0;
    }
    EXPECT_LE(drawnBefore, 1);  // at most the one in hand when the list moved
    QImage last;
    EXPECT_TRUE(cache.getThumbnail(document_.pages.pageAt(kPages - 1), last));
    EXPECT_LE(cache.recordCount(), firstScreen + 1);
}

// The cache holds a pad longer than its default size, kept across a reopen,
// and stays bounded on the largest pads.
TEST_F(TNControllerTest, EveryThumbnailOfALongPadStaysCached) {
    constexpr int kPages = 1500;
    addPages(kPages);
    bind();
    ASSERT_NE(controller_.GetCache(), nullptr);
    QImage reference(1, 1, QImage::Format_RGB32);
    ui::DC dc(reference);
    for (int i = 0; i < kPages; ++i) {
        view_->list().ensureVisible(i);
        ASSERT_FALSE(controller_.RenderThumbnail(dc, i, 0).isNull());
        ASSERT_TRUE(waitForThumbnails(controller_));
    }
    controller_.Init(view_.get());  // saves and opens the file again
    ASSERT_NE(controller_.GetCache(), nullptr);
    int cached = 0;
    for (int i = 0; i < kPages; ++i) {
        QImage picture;
        cached += controller_.GetCache()->getThumbnail(document_.pages.pageAt(i), picture) ? 1 : 0;
    }
    EXPECT_EQ(cached, kPages);
    EXPECT_EQ(TNController::CacheRecordLimit(0), TNController::kCacheRecordLimit);
    EXPECT_EQ(TNController::CacheRecordLimit(1000000), TNController::kCacheRecordCeiling);
}

TEST_F(TNControllerTest, ZeroWidthPageIsNeitherSelectableNorPrinted) {
    addPages(1, Lumora::PageSize(0, 27.94f));
    bind();
    EXPECT_FALSE(controller_.IsSelectable(0, 0));
    ui::UiScript script;
    script.answerPrint([](ui::PrintDialog& dialog) {
        dialog.printer().setOutputFormat(QPrinter::PdfFormat);
        dialog.printer().setOutputFileName(QString::fromStdString(
            (std::filesystem::temp_directory_path() / "zero-width.pdf").string()));
        return ui::IDOK;
    });
    EXPECT_TRUE(view_->onFilePrint());
    EXPECT_TRUE(controller_.printed.empty());
}

TEST_F(TNControllerTest, SelectionPrintsAsPagesInSelectionOrder) {
    addPages(5);
    bind();
    for (const int item : {0, 2, 3}) {
        view_->list().setItemState(item, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    EXPECT_EQ(controller_.GetSelection(), (std::vector<int>{0, 2, 3}));
    controller_.SetSelection({3, 0, 2});

    ui::UiScript script;
    const std::string pdf = (home_.path() / "selection.pdf").string();
    script.answerPrint([&](ui::PrintDialog& dialog) {
        EXPECT_NE(dialog.flags & ui::PD_SELECTION, 0u);
        dialog.printer().setOutputFormat(QPrinter::PdfFormat);
        dialog.printer().setOutputFileName(QString::fromStdString(pdf));
        return ui::IDOK;
    });
    ASSERT_TRUE(view_->onFilePrint());
    const std::vector<Lumora::Bytes> expected = {document_.pages.pageAt(3).getPageID(),
                                                 document_.pages.pageAt(0).getPageID(),
                                                 document_.pages.pageAt(2).getPageID()};
    EXPECT_EQ(controller_.printed, expected);
    EXPECT_TRUE(std::filesystem::exists(pdf));

    Lumora::PageSet selected;
    EXPECT_EQ(controller_.GetSelectedPages(selected), 3);
    EXPECT_EQ(selected.pageCount(), 3);
}

TEST_F(TNControllerTest, PrintsFittedToThePaperOrAtActualSize) {
    addPages(1);
    bind();
    for (const bool fit : {true, false}) {
        SCOPED_TRACE(fit);
        ui::UiScript script;
        int horzres = 0;
        int vertres = 0;
        script.answerPrint([&](ui::PrintDialog& dialog) {
            if (auto* box = qobject_cast<QCheckBox*>(dialog.control(1103))) {
                box->setChecked(fit);
            }
            dialog.printer().setOutputFormat(QPrinter::PdfFormat);
            dialog.printer().setOutputFileName(
                QString::fromStdString((home_.path() / "fit.pdf").string()));
            dialog.printer().setResolution(300);
            const QRect printable = dialog.printer().pageLayout().paintRectPixels(300);
            horzres = printable.width();
            vertres = printable.height();
            return ui::IDOK;
        });
        ASSERT_TRUE(view_->onFilePrint());
        const int wpx = 850;  // 21.59 cm
        const int hpx = 1100;
        if (fit) {
            const double t = std::min(double(horzres) / wpx, double(float(vertres) / float(hpx)));
            EXPECT_EQ(RecordingDrawer::extent, QSize(int(wpx * t), int(-hpx * t)));
            EXPECT_EQ(RecordingDrawer::at, QPoint(0, 0));
        } else {
            EXPECT_EQ(RecordingDrawer::extent, QSize(wpx * 300 / 100, -hpx * 300 / 100));
        }
    }
}

}  // namespace
