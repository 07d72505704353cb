#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "scrivo/views/CThumbnailView.h"

class CInkAppDoc;
class CPageDrawer;
class CTNDrawer;
class TNCacheManager;
class TNRenderQueue;

// The thumbnail view's controller over the document's current page set: one
// item per page (last page first when reversed), thumbnail sizes from page
// sizes, pictures through the thumbnail cache and the thumbnail drawer, the
// selection and printing. A frame derives from it to be its view's
// controller; the defaults here serve the notebook viewer as they are.
class TNController : public CThumbnailView::ITNController {
public:
    static constexpr float kThumbnailScale = 0.2f;
    // The cache keeps a pad's pages and this many records of other pads,
    // up to the ceiling (the device's largest pad and that room).
    static constexpr int kCacheRecordLimit = 1000;
    static constexpr int kCacheRecordCeiling = 11000;
    static constexpr unsigned kCacheLoadedLimit = 20;
    static constexpr unsigned kPageViewCommand = 32770;

    TNController();
    ~TNController() override;
    TNController(const TNController&) = delete;
    TNController& operator=(const TNController&) = delete;

    int Init(zoq::platform::ui::Window* view) override;
    void OnUpdate(zoq::platform::ui::View* sender, long hint,
                  zoq::platform::ui::Object* hintObject) override;
    QSize GetThumbnailSize() override { return cell_; }
    int GetItemCount() override { return static_cast<int>(items_.size()); }
    int GetItemKey(int item) override;
    int FindItem(int pageIndex) override;
    QImage RenderThumbnail(zoq::platform::ui::DC& dc, int item, int key) override;
    bool IsThumbnailCurrent(int item, int key) override;
    int GetPageNumber(int item, int key) override;
    bool IsSelectable(int item, int key) override;
    bool ShowsLabels() override { return true; }
    const QImage* GetBackground() override;
    void DoEditCommand(int) override {}
    bool CanDoEditCommand(int) override { return false; }
    int GetCurrentPageIndex() override;
    void SetCurrentPage(int item, int key) override;
    void SetSelection(const std::vector<int>& items) override { selection_ = items; }
    void RestoreSelection(CThumbnailView& view) override;
    void OnItemActivate(int item, int key) override;
    void OnContextMenu(QPoint) override {}
    void Print(zoq::platform::ui::DC& dc, zoq::platform::ui::PrintInfo& info) override;

    // The cache file; empty: the cache's own default below the data root.
    virtual std::string GetCacheFileName() { return {}; }
    // Draws on a copy of the item's thumbnail, never on the cached picture.
    virtual void DrawOverlay(zoq::platform::ui::DC&, int, int) {}
    // Appends the selected items' pages in selection order; answers how many
    // items are selected.
    virtual int GetSelectedPages(Lumora::PageSet& pages);
    virtual std::unique_ptr<CPageDrawer> CreatePrintDrawer();

    void ToggleReverseOrder();
    bool IsReverseOrder() const { return reversed_; }
    CThumbnailView* GetView() const { return view_; }
    CInkAppDoc* GetDocument() const { return document_; }
    TNCacheManager* GetCache() const { return cache_.get(); }
    // Waits for the picture being drawn, so that the drawer may be changed.
    CTNDrawer& GetDrawer() const;
    // Pictures asked for and not arrived yet (drawn or waiting to be).
    bool IsDrawing() const;
    // Pictures that arrived for a page changed since its snapshot, or for an
    // item no longer shown, and so were not shown.
    int GetDroppedCount() const { return dropped_; }
    float GetThumbnailScale() const { return kThumbnailScale; }
    const std::vector<int>& GetSelection() const { return selection_; }

    // The records the cache keeps while a pad of `pages` pages is shown.
    static int CacheRecordLimit(int pages);

    // The pixel size of a page's thumbnail at the thumbnail scale.
    static QSize ThumbnailSize(const Lumora::PageSize& size);

private:
    struct Item {
        int pageIndex;
        Lumora::Page page;  // shares the page set's page, so edits show
        std::int64_t modifyDate;
        bool placeholder = false;  // the view shows the placeholder
        bool asked = false;        // waiting for a picture
        QImage arrived;            // the new picture, until the view takes it
    };

    void LoadItems(const Lumora::PageSet& pages);
    // Whether the view shows the item now; without a view every item counts.
    bool IsItemShown(int item) const;
    void AskForPicture(int item);
    // Hands the worker the next picture still wanted, dropping the rest.
    void DrawNext();
    void OnPictureDrawn(int item, const Lumora::Bytes& pageId, std::int64_t modifyDate,
                        QImage picture, std::string packed);
    // What an item shows while its picture is drawn.
    static QImage Placeholder(QSize size);
    void ComputeCellSize();
    const Item* ItemAt(int item) const;
    Item* ItemAt(int item);

    CInkAppDoc* document_ = nullptr;
    CThumbnailView* view_ = nullptr;
    QSize cell_;
    std::unique_ptr<TNCacheManager> cache_;
    bool reversed_ = false;
    std::unique_ptr<CTNDrawer> drawer_;
    std::vector<int> selection_;
    std::vector<Item> items_;
    std::deque<int> wanted_;  // items asked for, in asking order
    int dropped_ = 0;
    // After the drawer: stops its worker before the drawer goes.
    std::unique_ptr<TNRenderQueue> queue_;
};
