/*
 * Supplies a thumbnail list with pictures and page data, and prints the pages. RenderThumbnail()
 * answers at once with a picture that has just arrived, one from the cache, or a placeholder. A
 * placeholder puts its item into wanted_; DrawNext() gives the render queue one job at a time, and
 * OnPictureDrawn() stores the result, has the list repainted and starts the next job. Items are
 * known by their position in items_, which LoadItems() rebuilds, so a result is checked against
 * page ID and date before it is used. Init() connects the view, document and cache.
 */
#include "scrivo/views/TNController.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "lumcore/files/CachedPage.h"
#include "platform/ui/controls/ListCtrl.h"
#include "platform/ui/framework/App.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/gdi/Print.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/PageDialogs.h"
#include "scrivo/views/CPageDrawer.h"
#include "scrivo/views/CTNDrawer.h"
#include "scrivo/views/TNCacheManager.h"
#include "scrivo/views/TNRenderQueue.h"

namespace ui = zoq::platform::ui;

namespace {

// Logical units (1/100 inch) of a centimetre value, as the drawers round.
int toUnits(float cm) {
    int units = 0;
    CPageDrawer::ToUnits(cm, units);
    return units;
}

}  // namespace

TNController::TNController() : drawer_(std::make_unique<CTNDrawer>()) {
    ComputeCellSize();
}

TNController::~TNController() {
    // The cache's save at close goes to a thread of its own.
    TNCacheManager::closeInBackground(std::move(cache_));
}

CTNDrawer& TNController::GetDrawer() const {
    if (queue_ != nullptr) {
        // The render queue draws with this same drawer, so the caller gets it only once the worker
        // is idle.
        queue_->waitIdle();
    }
    return *drawer_;
}

bool TNController::IsDrawing() const {
    return (queue_ != nullptr && queue_->busy()) || !wanted_.empty();
}

QImage TNController::Placeholder(QSize size) {
    // Blank paper in a thin frame: the page is there, its ink is on the way.
    QImage placeholder(size, QImage::Format_RGB32);
    placeholder.fill(QColor(0xF4, 0xF4, 0xF4));
    ui::DC dc(placeholder);
    dc.frameRect(ui::Rect{0, 0, size.width(), size.height()},
                 ui::Brush{false, QColor(0xC8, 0xC8, 0xC8)});
    return placeholder;
}

QSize TNController::ThumbnailSize(const Lumora::PageSize& size) {
    const double scale = double{kThumbnailScale} * double{CPageDrawer::s_fUnitsPerCm};
    // Rounded to the nearest whole unit first, then multiplied by the factor and cut down: 85.6
    // becomes 86 before the factor applies. A page without width or height gives an empty size,
    // which RenderThumbnail() refuses.
    const double cx = std::trunc(std::trunc(scale * size.width() + 0.5) * CTNDrawer::kWidthFactor);
    const double cy =
        std::trunc(std::trunc(scale * size.height() + 0.5) * CTNDrawer::kHeightFactor);
    return {static_cast<int>(cx), static_cast<int>(cy)};
}

int TNController::CacheRecordLimit(int pages) {
    // The base limit plus one record per page, up to the ceiling. If the limit were 1000 and the
    // ceiling 5000, 200 pages would give 1200 and 9000 pages 5000. The ceiling must not be below
    // the limit, as clamp needs ordered bounds.
    return std::clamp(pages, 0, kCacheRecordCeiling - kCacheRecordLimit) + kCacheRecordLimit;
}

int TNController::Init(ui::Window* view) {
    view_ = dynamic_cast<CThumbnailView*>(view);
    document_ = view_ != nullptr ? dynamic_cast<CInkAppDoc*>(view_->document()) : nullptr;
    // Sized before the open trims, so that the pad's records already kept stay.
    const int pages = document_ != nullptr ? document_->GetPageSet().pageCount() : 0;
    // The old cache goes first: it may hold the lock of the same file, and open() below waits for
    // closes handed over this way. An empty pointer is accepted.
    TNCacheManager::closeInBackground(std::move(cache_));
    cache_ = std::make_unique<TNCacheManager>(GetCacheFileName(), CacheRecordLimit(pages),
                                              kCacheLoadedLimit);
    if (!cache_->open()) {
        cache_.reset();  // thumbnails are then drawn every time
    }
    return 1;
}

void TNController::OnUpdate(ui::View*, long, ui::Object*) {
    LoadItems(document_ != nullptr ? document_->GetPageSet() : Lumora::PageSet());
    if (cache_ != nullptr) {
        // Takes effect at the cache's next trim; nothing is dropped here.
        cache_->setRecordLimit(CacheRecordLimit(GetItemCount()));
    }
    ComputeCellSize();
    // The selection holds item positions, which may stand for other pages now.
    selection_.clear();
}

void TNController::LoadItems(const Lumora::PageSet& pages) {
    const int count = pages.pageCount();
    // Items may now stand for other pages: what was asked for is asked again.
    wanted_.clear();
    items_.clear();
    items_.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // In reverse order item 0 is the last page: of 5 pages, item 0 shows page index 4 and item
        // 4 shows index 0.
        const int pageIndex = reversed_ ? count - 1 - i : i;
        const Lumora::Page page = pages.pageAt(pageIndex);
        // The date as of now. IsThumbnailCurrent() compares it with the page's own date later,
        // which is how an edit is noticed.
        const std::int64_t modified = page.getModifyDate();
        items_.push_back(Item{pageIndex, page, modified, false, false, QImage()});
    }
}

void TNController::ComputeCellSize() {
    if (items_.empty()) {
        cell_ = ThumbnailSize(Lumora::PageSize::_letterSize);
        return;
    }
    cell_ = QSize(0, 0);
    for (const Item& item : items_) {
        // Width and height grow separately: pages of 80 x 100 and 100 x 80 give a cell of 100 x
        // 100, which holds either.
        cell_ = cell_.expandedTo(ThumbnailSize(item.page.getPageSize()));
    }
}

// Null for a position outside the list, so callers can pass a position from before a reload and
// test the result.
const TNController::Item* TNController::ItemAt(int item) const {
    return item >= 0 && item < static_cast<int>(items_.size()) ? &items_[std::size_t(item)]
                                                               : nullptr;
}

TNController::Item* TNController::ItemAt(int item) {
    return item >= 0 && item < static_cast<int>(items_.size()) ? &items_[std::size_t(item)]
                                                               : nullptr;
}

int TNController::GetItemKey(int item) {
    const Item* found = ItemAt(item);
    return found != nullptr ? found->pageIndex : 0;
}

int TNController::FindItem(int pageIndex) {
    const int count = GetItemCount();
    // In forward order a page sits at its own index, so the first probe hits. In reverse the
    // search runs on and wraps: page 1 of 5 is found at item 3 after trying 1 and 2.
    const int start = pageIndex >= 0 && pageIndex < count ? pageIndex : 0;
    for (int n = 0; n < count; ++n) {
        const int i = (start + n) % count;
        if (items_[std::size_t(i)].pageIndex == pageIndex) {
            return i;
        }
    }
    return -1;
}

QImage TNController::RenderThumbnail(ui::DC& dc, int item, int key) {
    Item* found = ItemAt(item);
    if (found == nullptr) {
        return {};
    }
    Lumora::Page page = found->page;
    const QSize size = ThumbnailSize(page.getPageSize());
    if (size.isEmpty()) {
        return {};
    }
    // An arrived picture is handed out once and not kept here, so a later request has to find it
    // in the cache or ask again.
    QImage thumbnail = std::exchange(found->arrived, QImage());
    found->placeholder = false;
    if (thumbnail.isNull() && (cache_ == nullptr || !cache_->getThumbnail(page, thumbnail))) {
        if (!Lumora::pageDamage(page).empty()) {
            // No ink to draw: the damage notice is drawn here, by a drawer
            // of its own while the worker's may be busy.
            thumbnail = CTNDrawer().CreateThumbnail(page, dc, size.width(), size.height(), 0,
                                                    kThumbnailScale);
        } else {
            found->placeholder = true;
            thumbnail = Placeholder(size);
            AskForPicture(item);
        }
    }
    // A copy of its own, so the overlay never reaches the cache.
    QImage shown = thumbnail.copy();
    if (shown.isNull()) {
        return {};
    }
    ui::DC overlay(shown);
    DrawOverlay(overlay, item, key);
    return shown;
}

bool TNController::IsThumbnailCurrent(int item, int) {
    const Item* found = ItemAt(item);
    if (found == nullptr || found->page.getModifyDate() != found->modifyDate) {
        // With a placeholder, "asked" still set and nothing arrived means the picture is on its
        // way, so there is no point in rendering again. Once DrawNext() gives the item up and
        // clears the flag, this answers false and the view asks anew.
        return false;
    }
    // A placeholder lasts until its picture arrives or is no longer coming.
    return !found->placeholder || (found->asked && found->arrived.isNull());
}

bool TNController::IsItemShown(int item) const {
    // Without a view everything counts as shown, so no request is dropped for being out of sight.
    return view_ == nullptr || view_->IsItemShown(item);
}

void TNController::AskForPicture(int item) {
    Item* found = ItemAt(item);
    // The flag keeps an item from being queued twice while it waits or is being drawn.
    if (found == nullptr || found->asked) {
        return;
    }
    found->asked = true;
    wanted_.push_back(item);
    DrawNext();
}

void TNController::DrawNext() {
    // One job at a time; OnPictureDrawn() calls back here when it is done, so the rest of wanted_
    // is not forgotten.
    if (queue_ != nullptr && queue_->busy()) {
        return;
    }
    while (!wanted_.empty()) {
        const int item = wanted_.front();
        wanted_.pop_front();
        Item* found = ItemAt(item);
        if (found == nullptr || !found->asked) {
            continue;
        }
        if (!IsItemShown(item)) {
            found->asked = false;  // scrolled away before its turn: never drawn
            continue;
        }
        std::optional<TNRenderQueue::Job> job;
        try {
            const Lumora::Page& page = found->page;
            // The worker draws a deep copy, so edits to the page do not reach it halfway. The ID
            // and date taken along let OnPictureDrawn() tell whether the result still fits.
            job = TNRenderQueue::Job{item,
                                     page.getPageID(),
                                     page.getModifyDate(),
                                     page.deepclone(),
                                     ThumbnailSize(page.getPageSize()),
                                     kThumbnailScale};
        } catch (const std::exception&) {
            found->asked = false;  // the view shows the placeholder
            continue;
        }
        // Created with the first job. It shares drawer_, and its callback uses this controller, so
        // the queue must not outlive either of them.
        if (queue_ == nullptr) {
            queue_ = std::make_unique<TNRenderQueue>(*drawer_, [this](TNRenderQueue::Result done) {
                OnPictureDrawn(done.item, done.pageId, done.modifyDate, std::move(done.picture),
                               std::move(done.packed));
            });
        }
        queue_->start(std::move(*job));
        return;
    }
}

void TNController::OnPictureDrawn(int item, const Lumora::Bytes& pageId, std::int64_t modifyDate,
                                  QImage picture, std::string packed) {
    Item* found = ItemAt(item);
    // The position alone proves nothing, since the items may have been reloaded during the
    // drawing; the page ID has to match too.
    if (found != nullptr && found->page.getPageID() == pageId) {
        found->asked = false;
        if (found->page.getModifyDate() != modifyDate) {
            ++dropped_;  // changed while drawn: the view asks for it again
            if (view_ != nullptr) {
                view_->list().redrawItems();
            }
        } else if (!picture.isNull()) {
            // Cached whether or not the item is still in view, so scrolling back does not draw it
            // again. The worker's blob goes along to spare this thread the packing.
            if (cache_ != nullptr) {
                cache_->putThumbnail(found->page, picture, std::move(packed));
            }
            if (IsItemShown(item)) {
                found->arrived = std::move(picture);
                if (view_ != nullptr) {
                    view_->list().redrawItems();
                }
            } else {
                ++dropped_;  // kept in the cache for when it is shown again
            }
        }
    } else {
        ++dropped_;  // the items were loaded again and this one is another page
    }
    // Runs whatever became of the result, a failed or dropped one included; otherwise the items
    // still waiting would stand until someone asked for another picture.
    DrawNext();
}

int TNController::GetPageNumber(int item, int) {
    const Item* found = ItemAt(item);
    // Pages count from 1. An unknown item falls back on its own position.
    return found != nullptr ? found->pageIndex + 1 : item + 1;
}

bool TNController::IsSelectable(int item, int) {
    const Item* found = ItemAt(item);
    if (found == nullptr) {
        return false;
    }
    const Lumora::PageSize size = found->page.getPageSize();
    // A page without width or height has no thumbnail and is not printed either, so it cannot be
    // selected.
    return size.width() != 0 && size.height() != 0;
}

const QImage* TNController::GetBackground() {
    return document_ != nullptr ? document_->GetBackgroundBitmap() : nullptr;
}

int TNController::GetCurrentPageIndex() {
    return document_ != nullptr ? document_->GetCurrentPageIndex() : -1;
}

void TNController::SetCurrentPage(int, int key) {
    if (document_ != nullptr) {
        document_->SetCurrentPageIndex(key);
    }
}

void TNController::RestoreSelection(CThumbnailView& view) {
    for (const int item : selection_) {
        // The same bit is both state and mask, so the item's other states stay as they are.
        view.list().setItemState(item, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
}

void TNController::OnItemActivate(int, int) {
    if (ui::App* app = ui::App::instance(); app != nullptr && app->mainWindow() != nullptr) {
        ui::postCommand(app->mainWindow(), kPageViewCommand);
    }
}

int TNController::GetSelectedPages(Lumora::PageSet& pages) {
    for (const int item : selection_) {
        if (const Item* found = ItemAt(item)) {
            pages.addPage(found->page);
        }
    }
    return static_cast<int>(selection_.size());
}

std::unique_ptr<CPageDrawer> TNController::CreatePrintDrawer() {
    return std::make_unique<CPageDrawer>();
}

void TNController::ToggleReverseOrder() {
    // Flipped even without a document, so the order applies to the items loaded later.
    reversed_ = !reversed_;
    if (document_ == nullptr) {
        return;
    }
    // After the flip the same positions stand for other pages: of 5 pages, item 1 changes from
    // page index 1 to 3.
    selection_.clear();
    LoadItems(document_->GetPageSet());
    if (view_ != nullptr) {
        view_->RebuildList();
    }
}

void TNController::Print(ui::DC& dc, ui::PrintInfo& info) {
    if (document_ == nullptr) {
        return;
    }
    const Lumora::PageSet pages = document_->GetPageSet();
    // Print pages count from 1 and follow the document's order, even when the list is shown in
    // reverse.
    int pageIndex = info.currentPage - 1;
    if ((info.dialog->flags & ui::PD_SELECTION) != 0) {
        // Print page k is the k-th selected item.
        const int k = info.currentPage - 1;
        const Item* item = k >= 0 && k < static_cast<int>(selection_.size())
                               ? ItemAt(selection_[std::size_t(k)])
                               : nullptr;
        // With items 4 and 7 selected, print page 2 is the page of item 7. A print page beyond the
        // selection gives -1, which the range test below turns away.
        pageIndex = item != nullptr ? item->pageIndex : -1;
    }
    if (pageIndex < 0 || pageIndex >= pages.pageCount()) {
        return;
    }
    Lumora::Page page = pages.pageAt(pageIndex);
    const Lumora::PageSize size = page.getPageSize();
    if (size.width() == 0 || size.height() == 0) {
        return;
    }
    const std::unique_ptr<CPageDrawer> drawer = CreatePrintDrawer();
    if (drawer == nullptr) {
        return;
    }
    const int wpx = toUnits(size.width());
    const int hpx = toUnits(size.height());
    // This mode lets each axis have its own scale, needed when the printer's resolutions differ,
    // and it must be set before the extents, which the fixed modes ignore. The window and viewport
    // heights are both negative, so the signs cancel and y runs down the paper.
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setWindowExt(wpx, -hpx);
    QPoint origin(0, 0);
    const auto* options = dynamic_cast<const CQVPrintDialog*>(info.dialog.get());
    if (options != nullptr && options->IsFitToPage()) {
        // The smaller ratio wins, so the whole page fits undistorted. A page of 850 x 1100 units
        // on 4800 x 6300 printable pixels gives 5.647 across and 5.727 down; 5.647 is used, and
        // the page is about 4800 x 6211 pixels.
        const double t =
            std::min(static_cast<double>(dc.deviceCaps(ui::HORZRES)) / wpx,
                     static_cast<double>(static_cast<float>(dc.deviceCaps(ui::VERTRES)) /
                                         static_cast<float>(hpx)));
        dc.setViewportExt(static_cast<int>(wpx * t), static_cast<int>(-hpx * t));
    } else {
        // Actual size, with the page at the paper's corner rather than the
        // printable area's.
        const int cx = wpx * dc.deviceCaps(ui::LOGPIXELSX) / 100;
        const int cy = -hpx * dc.deviceCaps(ui::LOGPIXELSY) / 100;
        dc.setViewportExt(cx, cy);
        // Also guards the divisions. The unprintable margin is turned from pixels back into units
        // and the drawing moved up and left by it: 100 pixels at 850 units on 5100 pixels give 850
        // * 100 / 5100 = 16, so x starts at -16.
        if (cx != 0 && cy != 0) {
            origin = QPoint(-(wpx * dc.deviceCaps(ui::PHYSICALOFFSETX) / cx),
                            -(-hpx * dc.deviceCaps(ui::PHYSICALOFFSETY) / cy));
        }
    }
    const ui::Rect clip{0, 0, wpx, hpx};
    drawer->DrawPage(page, dc, origin, false, &clip, false);
}
