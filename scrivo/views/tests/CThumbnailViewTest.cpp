/*
 * Drives a thumbnail list view and checks its image slots, selection, edit commands, printing and
 * finished pixels. In most tests a scripted controller supplies the items and records what the
 * view asks of it: open() sets the item count and builds the view, click() or a command id goes
 * in, and the tests read the controller's vectors and the list's own state. The last test swaps in
 * the real TNController over a document of twelve pages and samples colours from a grabbed picture
 * of the view.
 */
#include "scrivo/views/CThumbnailView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/testing/TempDir.h"
#include "platform/ui/framework/Clipboard.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/UiScript.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/Print.h"
#include "scrivo/views/TNController.h"
#include "scrivo/views/tests/DrawingFixtures.h"
#include "scrivo/views/tests/ThumbnailTestSupport.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr unsigned kPaste = 0xE125;

// A controller with `count` items of 100 × 120 white pictures.
class ScriptedController : public CThumbnailView::ITNController {
public:
    int Init(ui::Window*) override { return 1; }
    void OnUpdate(ui::View*, long, ui::Object*) override {}
    QSize GetThumbnailSize() override { return {100, 120}; }
    int GetItemCount() override { return count; }
    int GetItemKey(int item) override { return item; }
    // Items and page indexes are the same numbers here. With a count of 7, index 6 gives 6 and
    // index 7 gives -1.
    int FindItem(int pageIndex) override { return pageIndex < count ? pageIndex : -1; }
    // Notes the item before drawing, so a test can clear the vector and later see exactly which
    // items were drawn again. The picture is 80 × 100 inside a 100 × 120 thumbnail, which leaves a
    // margin of 10 pixels on each side when it is centred.
    QImage RenderThumbnail(ui::DC&, int item, int) override {
        rendered.push_back(item);
        QImage picture(80, 100, QImage::Format_RGB32);
        picture.fill(Qt::white);
        return picture;
    }
    // Reports each picture as up to date, so a redraw in these tests cannot come from a stale
    // thumbnail.
    bool IsThumbnailCurrent(int, int) override { return true; }
    int GetPageNumber(int item, int) override { return item + 1; }
    bool IsSelectable(int, int) override { return true; }
    bool ShowsLabels() override { return true; }
    const QImage* GetBackground() override { return nullptr; }
    void DoEditCommand(int command) override { commands.push_back(command); }
    bool CanDoEditCommand(int) override { return true; }
    // Says that no page is current; FindItem turns -1 into -1 as well, so no item matches it.
    int GetCurrentPageIndex() override { return -1; }
    void SetCurrentPage(int item, int) override { current = item; }
    void SetSelection(const std::vector<int>& items) override { selection = items; }
    void RestoreSelection(CThumbnailView&) override {}
    void OnItemActivate(int, int) override {}
    void OnContextMenu(QPoint) override {}
    void Print(ui::DC&, ui::PrintInfo&) override {}

    int count = 0;
    int current = -1;
    std::vector<int> rendered;
    // Holds the latest selection reported, replaced as a whole on each report, whereas rendered
    // and commands grow call by call.
    std::vector<int> selection;
    std::vector<int> commands;
};

// The view is declared last and is therefore destroyed first, while the document and the
// controller it was built over still exist.
class CThumbnailViewTest : public ::testing::Test {
protected:
    // 3 rows of 4 cells (143 × 163 with the spacing) fit fully.
    CThumbnailView& open(int count, QSize size = QSize(600, 520)) {
        // The count must be in place before the view is built, because the tests read a slot count
        // that depends on it straight after opening. A second call destroys the earlier view, so
        // references to that one must not be used any more.
        controller_.count = count;
        view_ = makeThumbnailView(document_, controller_, size);
        return *view_;
    }
    // Clicks 10 pixels inside the corner of the item's cell. Both events go to the viewport, whose
    // coordinates the item rectangles use, and sendEvent delivers them at once, so the result can
    // be read as soon as this returns.
    void click(int item, Qt::KeyboardModifiers keys) {
        QWidget* viewport = view_->list().viewport();
        const ui::Rect cell = view_->list().getItemRect(item);
        const QPointF at(cell.left + 10, cell.top + 10);
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, keys);
        QCoreApplication::sendEvent(viewport, &press);
        // On a release Qt's set of held buttons no longer includes the one let go, hence NoButton
        // beside LeftButton.
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, keys);
        QCoreApplication::sendEvent(viewport, &release);
    }

    zoq::test::TempHome home_;
    ThumbnailDoc document_;
    ScriptedController controller_;
    std::unique_ptr<CThumbnailView> view_;
};

// Slots are limited both by the window and by the number of items. For 40 items the expected 20
// slots are five rows of four, two rows more than fit fully; 7 items need just 7.
TEST_F(CThumbnailViewTest, OneScreenfulOfImageSlots) {
    struct Case {
        int items;
        int images;
    };
    for (const Case c : {Case{40, 20}, Case{7, 7}}) {
        SCOPED_TRACE(c.items);
        CThumbnailView& view = open(c.items);
        EXPECT_EQ(view.list().iconSpacing(), QSize(143, 163));
        EXPECT_EQ(static_cast<int>(view.slots().size()), c.images);
        EXPECT_EQ(view.list().getItemCount(), c.items);
    }
    // A window that grows makes room for the items it shows now.
    view_->resize(900, 700);
    // The view still holds the 7 items of the last case, so extra room adds no slots.
    EXPECT_EQ(static_cast<int>(view_->slots().size()), 7);
    open(40, QSize(300, 200));
    const std::size_t small = view_->slots().size();
    view_->resize(900, 700);
    EXPECT_GT(view_->slots().size(), small);
}

TEST_F(CThumbnailViewTest, ScrollingReusesSlotsAndRedrawsOnlyChangedOnes) {
    CThumbnailView& view = open(40);
    // Drops the draws made while the view opened, so that what follows counts new ones alone.
    controller_.rendered.clear();
    EXPECT_EQ(view.RenderItem(5, 5), 5);
    EXPECT_TRUE(controller_.rendered.empty());  // the slot already holds item 5 here

    view.list().ensureVisible(25);
    // Item 25 shares slot 5 with item 5, as 25 modulo 20 slots is 5, and so takes the slot over.
    EXPECT_EQ(view.RenderItem(25, 25), 5);
    // One draw since the clear: neither the earlier request for item 5 nor the scroll rendered a
    // picture.
    EXPECT_EQ(controller_.rendered, std::vector<int>{25});
    EXPECT_EQ(view.slots()[5].item, 25);
    EXPECT_EQ(view.slots()[5].position, view.list().getItemPosition(25));
    // The picture is the white thumbnail centred on the background colour.
    const QImage& image = view.slotImage(5);
    // The centred picture covers x from 10 to 89 and y from 10 to 109, so (50, 60) lies on it and
    // (3, 60) in the margin.
    EXPECT_EQ(image.pixelColor(50, 60), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(3, 60), CThumbnailView::kBackgroundColor);
}

// With four cells to a row, item 6 stands right below item 2. A selection by rectangle would take
// just those two, while one by index also takes 3, 4 and 5.
TEST_F(CThumbnailViewTest, ShiftClickSelectsTheRangeByIndex) {
    open(20);
    click(2, Qt::NoModifier);
    click(6, Qt::ShiftModifier);
    EXPECT_EQ(view_->list().selectedRows(), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(controller_.selection, (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(controller_.current, 6);
}

TEST_F(CThumbnailViewTest, EditCommandsFollowSelectionAndClipboard) {
    open(5);
    // Passing a CmdUI asks whether the command is enabled; passing nullptr, as further down,
    // carries it out.
    const auto enabled = [&](unsigned id) {
        ui::CmdUI cmd(id);
        view_->onCmdMsg(id, &cmd);
        return cmd.enabled();
    };
    ui::setClipboard(ui::DataSource());
    EXPECT_FALSE(enabled(kPaste));
    EXPECT_FALSE(enabled(0xE122));  // copy: nothing selected
    ui::DataSource pages;
    // The data is a single letter and no real page set, so paste is enabled by the format's name
    // and not by its content.
    pages.cacheData("QVCF_PageSet", QByteArray("x"));
    ui::setClipboard(pages);
    EXPECT_TRUE(enabled(kPaste));

    view_->onCmdMsg(0xE12A, nullptr);  // select all
    EXPECT_EQ(view_->list().getSelectedCount(), 5);
    EXPECT_TRUE(enabled(0xE122));
    view_->onCmdMsg(0xE122, nullptr);
    // Select all is handled without DoEditCommand, so copy is the sole command recorded.
    EXPECT_EQ(controller_.commands, std::vector<int>{CThumbnailView::ITNController::kCopy});
    view_->onCmdMsg(CThumbnailView::kUnselectAllCommand, nullptr);
    EXPECT_EQ(view_->list().getSelectedCount(), 0);
    EXPECT_TRUE(controller_.selection.empty());
}

// Items 1 and 3 are pages 2 and 4. Printing starts with current page 2, the first one selected,
// and counts 2 pages; the preview covers all 5 and must not offer the selection.
TEST_F(CThumbnailViewTest, SelectionIsPreselectedWhenPrintingButNotInPreview) {
    open(5);
    view_->list().setItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    view_->list().setItemState(3, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview);
        ui::UiScript script;
        // Starts at 0 on each pass, so a flag offered when printing cannot leak into the preview's
        // check.
        unsigned offered = 0;
        script.answerPrint([&](ui::PrintDialog& dialog) {
            offered = dialog.flags;
            return ui::IDOK;
        });
        ui::PrintInfo info;
        info.preview = preview;
        ASSERT_TRUE(view_->onPreparePrinting(info));
        EXPECT_EQ(info.currentPage, 2);
        EXPECT_EQ((offered & ui::PD_SELECTION) != 0, !preview);
        EXPECT_EQ(info.toPage(), preview ? 5 : 2);
    }
}

// The real view over a dozen pages, checked by pixels: the list colour
// between cells, the background colour beside a narrower thumbnail, the
// white page inside its cell and its label under it. THUMBNAIL_SCREENSHOT
// names a PNG to keep the picture for a look.
TEST_F(CThumbnailViewTest, RendersADozenPagesOverTheBackground) {
    for (int i = 0; i < 12; ++i) {
        // Items 3, 7 and 11 become landscape pages, so that cells hold thumbnails of two widths.
        Lumora::Page page(i % 4 == 3 ? Lumora::PageSize::_letterLsSize
                                     : Lumora::PageSize::_letterSize);
        for (int line = 0; line <= i % 5; ++line) {
            const float y = 3.0f + 2.5f * line;
            page.addScribble(drawing::Line({{2, y}, {12, y + 1}, {18, y}}));
        }
        document_.pages.addPage(page);
    }
    TNController controller;
    view_ = makeThumbnailView(document_, controller, QSize(760, 560));
    ASSERT_NE(view_, nullptr);
    QCoreApplication::processEvents();
    // The grab must come after this wait, or it could catch cells whose thumbnails are not
    // finished.
    ASSERT_TRUE(waitForThumbnails(controller));
    const QImage shot = view_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* keep = std::getenv("THUMBNAIL_SCREENSHOT")) {
        shot.save(keep);
    }

    ui::IconListCtrl& list = view_->list();
    // Item rectangles count from the viewport's corner but the picture from the view's, so each
    // sample is moved by this offset.
    const QPoint origin = list.viewport()->mapTo(view_.get(), QPoint(0, 0));
    const QSize cell = controller.GetThumbnailSize();
    ASSERT_EQ(cell, QSize(210, 209));  // the landscape pages widen every cell
    const auto at = [&](int x, int y) { return shot.pixelColor(origin + QPoint(x, y)); };
    for (const int item : {0, 1, 3}) {
        SCOPED_TRACE(item);
        const ui::Rect bounds = list.getItemRect(item);
        ASSERT_FALSE(bounds.isEmpty());
        // Left of the picture, which stands centred at the top of the cell.
        EXPECT_EQ(at(bounds.left + 1, bounds.top + 100), CThumbnailView::kListColor);
        const int left = bounds.left + (bounds.width() - cell.width()) / 2;
        int top = bounds.top;
        // Walks down the middle column until the list colour ends, which finds the top of the
        // picture without assuming the gap above it. With no picture it stops at the cell's
        // bottom.
        while (top < bounds.bottom &&
               at(left + cell.width() / 2, top) == CThumbnailView::kListColor) {
            ++top;
        }
        const QSize thumb = TNController::ThumbnailSize(document_.pages.pageAt(item).getPageSize());
        const int pageLeft = left + (cell.width() - thumb.width()) / 2;
        if (thumb.width() < cell.width()) {
            EXPECT_EQ(at(left + 2, top + 100), CThumbnailView::kBackgroundColor);
        }
        // Sampled 10 pixels above the page's lower edge, clear of ink: the lowest stroke on the
        // pages checked ends 11.5 cm down, on item 3.
        EXPECT_EQ(at(pageLeft + thumb.width() / 2, top + thumb.height() - 10), QColor(Qt::white));
        // The label: dark text on the list colour below the picture.
        bool text = false;
        for (int y = top + cell.height(); y < bounds.bottom && !text; ++y) {
            for (int x = bounds.left; x < bounds.right && !text; ++x) {
                text = at(x, y).lightness() < 60;
            }
        }
        EXPECT_TRUE(text);
    }
    EXPECT_EQ(view_->GetItemLabel(2, 2), "Page 3");
}

}  // namespace
