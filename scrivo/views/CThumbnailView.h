#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/ListCtrl.h"
#include "platform/ui/framework/View.h"

namespace zoq::platform::ui {
class DC;
struct PrintInfo;
}  // namespace zoq::platform::ui

// Pages as a grid of thumbnails in an owner-data icon list. The view knows
// nothing of pages: its controller, which the frame leaves in the view's user
// data, says how many items there are, what each shows and what clicks and
// edit commands do. The pictures live in one screenful of image slots that
// are reused as the list scrolls: item i uses slot i modulo the slot count.
class CThumbnailView : public zoq::platform::ui::FormView {
    ZOQ_UI_DECLARE_CLASS(CThumbnailView)

public:
    // What the view asks of its controller. Keys are what GetItemKey gave
    // for the item (the item's page index).
    class ITNController {
    public:
        enum EditCommand : int { kDrag = 0, kCut = 1, kCopy = 2, kPaste = 3 };

        virtual ~ITNController() = default;
        virtual int Init(zoq::platform::ui::Window* view) = 0;
        virtual void OnUpdate(zoq::platform::ui::View* sender, long hint,
                              zoq::platform::ui::Object* hintObject) = 0;
        virtual QSize GetThumbnailSize() = 0;
        virtual int GetItemCount() = 0;
        virtual int GetItemKey(int item) = 0;
        virtual int FindItem(int pageIndex) = 0;
        // A new picture, or a null one.
        virtual QImage RenderThumbnail(zoq::platform::ui::DC& dc, int item, int key) = 0;
        virtual bool IsThumbnailCurrent(int item, int key) = 0;
        virtual int GetPageNumber(int item, int key) = 0;
        virtual bool IsSelectable(int item, int key) = 0;
        virtual bool ShowsLabels() = 0;
        virtual const QImage* GetBackground() = 0;
        virtual void DoEditCommand(int command) = 0;
        virtual bool CanDoEditCommand(int command) = 0;
        virtual int GetCurrentPageIndex() = 0;
        virtual void SetCurrentPage(int item, int key) = 0;
        virtual void SetSelection(const std::vector<int>& items) = 0;
        virtual void RestoreSelection(CThumbnailView& view) = 0;
        virtual void OnItemActivate(int item, int key) = 0;
        virtual void OnContextMenu(QPoint screenPoint) = 0;
        virtual void Print(zoq::platform::ui::DC& dc, zoq::platform::ui::PrintInfo& info) = 0;
    };

    // One image slot: the item it shows and where that item stood.
    struct Slot {
        int item = -1;
        QPoint position;
    };

    static constexpr int kTemplateId = 310;
    static constexpr int kListId = 1021;
    static constexpr int kUnselectAllCommand = 33005;
    static constexpr unsigned kLabelString = 2611;
    static const QColor kListColor;        // between the cells
    static const QColor kBackgroundColor;  // behind a thumbnail without a background picture

    CThumbnailView();
    ~CThumbnailView() override;

    // Loads the template and puts the thumbnail list in its list's place.
    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;
    void onInitialUpdate() override;
    void onUpdate(zoq::platform::ui::View* sender, long hint,
                  zoq::platform::ui::Object* hintObject) override;
    bool onPreparePrinting(zoq::platform::ui::PrintInfo& info) override;
    void onPrint(zoq::platform::ui::DC& dc, zoq::platform::ui::PrintInfo& info) override;

    void RebuildList();
    void ClearSelection();
    // Answers the slot that holds item i's picture, drawing it when the slot
    // held another item, the item moved or its page changed.
    int RenderItem(int item, int key);
    std::string GetItemLabel(int item, int key) const;
    // Whether any of the item's cell is in sight.
    bool IsItemShown(int item) const;
    // One more row and one more column than fit fully.
    int GetVisibleItemCount() const;

    zoq::platform::ui::IconListCtrl& list() const;
    ITNController* controller() const { return m_pController; }
    const std::vector<Slot>& slots() const { return m_slots; }
    const QImage& slotImage(int slot) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class ThumbnailList;
    friend class ThumbnailList;

    void OnGetDispInfo(zoq::platform::ui::IconDispInfo& info);
    void OnItemChanged(int item);
    void OnDblClk(int item);
    void OnBeginDrag();
    void OnRClick(QPoint screenPoint);
    void OnSelectAll();
    void OnUnselectAll();
    bool HasSelection() const;

    ThumbnailList* m_list = nullptr;  // owned by the form
    ITNController* m_pController = nullptr;
    std::vector<QImage> m_images;
    std::vector<Slot> m_slots;
};
