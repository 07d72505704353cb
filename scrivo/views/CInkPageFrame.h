#pragma once

#include <QSize>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "platform/ui/framework/ToolBar.h"
#include "scrivo/notebook/DataModelItem.h"
#include "scrivo/notebook/PageLocator.h"
#include "scrivo/views/CChildFrame.h"
#include "scrivo/views/CInkPageView.h"
#include "scrivo/views/CSelectionSet.h"

class QComboBox;

// The frame that shows the pages of the active notebook, pad or search
// result one at a time in a page view: page navigation and zoom on its tool
// bar (with a page box and a zoom box), rubber-band selection, and hiding
// the selected ink of a pad page through the transfer program. It is the
// view's controller.
class CInkPageFrame : public CChildFrame, public virtual CInkPageView::IInkPageController {
    ZOQ_UI_DECLARE_CLASS(CInkPageFrame)

public:
    // What the frame shows: a page set, the current index and where each page
    // lives. Every page change empties the frame's selection.
    class PageSetHandler {
    public:
        explicit PageSetHandler(CSelectionSet* selection);
        virtual ~PageSetHandler();
        PageSetHandler(const PageSetHandler&) = delete;
        PageSetHandler& operator=(const PageSetHandler&) = delete;

        virtual void SetPageSet(const Lumora::PageSet& pageSet, int index,
                                const PageLocator& locator);
        virtual Lumora::PageSet GetPageSet() const { return m_pageSet; }
        virtual PageLocator GetPageLocator() const { return m_locator; }
        // The notebook or pad of the current page; null when the index is not valid.
        virtual Lumora::Handle<DataModelItem> GetCurrentItem() const;

        bool IsValidIndex(int index) const;
        // The current page, or a new empty letter page.
        Lumora::Page GetCurrentPage() const;
        // False for the current index or an invalid one.
        bool SetCurrentIndex(int index);
        int GetCurrentIndex() const { return m_nCurrent; }
        int GetPageCount() const { return m_pageSet.pageCount(); }
        CSelectionSet* GetSelection() const { return m_pSelection; }

    private:
        Lumora::PageSet m_pageSet;
        int m_nCurrent = 0;
        CSelectionSet* m_pSelection;
        PageLocator m_locator;
    };

    // Commands.
    static constexpr unsigned kPrevPage = 32950;
    static constexpr unsigned kNextPage = 32951;
    static constexpr unsigned kZoomIn = 32952;
    static constexpr unsigned kZoomOut = 32953;
    static constexpr unsigned kFirstPage = 32956;
    static constexpr unsigned kLastPage = 32957;
    static constexpr unsigned kSplitInk = 32958;
    static constexpr unsigned kGoToPage = 32959;
    static constexpr unsigned kZoomBox = 32983;
    static constexpr unsigned kHideInk = 33008;
    static constexpr unsigned kToolBar = 129;
    // The tool bar's notifications about its boxes.
    static constexpr int kBoxCreated = zoq::platform::ui::ToolBar::kWindowCreated;
    static constexpr int kBoxEnter = zoq::platform::ui::ToolBar::kWindowEnter;
    // Strings.
    static constexpr unsigned kFitWidthString = 2542;
    static constexpr unsigned kFitHeightString = 2543;
    static constexpr unsigned kZoomFormatString = 2544;
    static constexpr unsigned kHideFailedString = 2565;
    static constexpr unsigned kHideAskString = 2571;
    static constexpr unsigned kBadZoomString = 2625;
    static constexpr unsigned kDamagedPageString = 2640;
    // Zoom limits, and the zoom box's presets in percent.
    static constexpr float kMaxZoom = 10.0f;
    static constexpr float kMinZoom = 0.25f;
    static constexpr int kPresets[] = {25, 50, 75, 100, 200, 400, 800, 1000};

    CInkPageFrame();
    ~CInkPageFrame() override;

    // Builds the tool bar, then the view; false when the tool bar cannot be made.
    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;
    // Hands the view its controller, this frame.
    bool onCreateClient(zoq::platform::ui::CreateContext* context) override;

    virtual void HideSelectedInk();
    virtual void RefreshPage();
    virtual void OnSelectionChanged() {}
    virtual bool OnToolbarControlNotify(QWidget* control, int code, unsigned id);
    virtual void SetupToolbarButtons();

    // The controller.
    bool ViewInitialized(CInkPageView* view) override;
    void PageSetChanged(zoq::platform::ui::View* sender, long hint,
                        zoq::platform::ui::Object* hintObject) override;
    void FitZoom(QSize clientExtent) override;
    Lumora::Page GetCurrentPage() override;
    QSize GetPageExtent() override;
    bool HasPages() override;
    bool IsWriteMode() override { return false; }
    bool IsEditable() override { return false; }
    bool AddStroke(const std::vector<QPoint>&) override { return false; }
    bool IsSelectMode() override { return true; }
    bool SelectInRect(const zoq::platform::ui::Rect& rect) override;
    zoq::platform::ui::Rect GetSelectionRect() override;
    bool MoveSelection(int, int) override { return true; }
    void OnBeginPrinting(zoq::platform::ui::DC&, zoq::platform::ui::PrintInfo&) override {}
    void OnEndPrinting(zoq::platform::ui::DC&, zoq::platform::ui::PrintInfo&) override {}
    void ShowContextMenu(QPoint) override {}
    const QImage* GetPageBitmap() override;
    std::string GetPageDamage() override;
    // None here; the full-page editor says how to add a page to a notebook.
    std::string GetNoPageNotice() override { return {}; }

    PageSetHandler* GetPageSetHandler() const { return m_pPageSetHandler.get(); }
    // The full-page editor puts its own handler in place.
    void SetPageSetHandler(std::unique_ptr<PageSetHandler> handler);
    // The frame's selection; the full-page editor keeps an undoable one.
    virtual CSelectionSet& GetSelection() { return m_selection; }
    CInkPageView* GetPageView() const;
    QComboBox* GetPageBox() const { return m_pPageBox; }
    QComboBox* GetZoomBox() const { return m_pZoomBox; }
    zoq::platform::ui::ToolBar* GetToolBar() const { return m_wndToolBar; }

    void SyncPageControls();
    // Shows `zoom` in the zoom box: its preset when there is one, else the text.
    void ShowZoom(float zoom);
    // Steps of 1.414 up to 10 and of 0.707 down to 0.25; either ends a fit.
    void OnZoomIn();
    void OnZoomOut();
    // Makes `index` current and refreshes; nothing for the current or an invalid one.
    void GoToIndex(int index);

protected:
    // The tool bar's button map: the windows it holds (boxes, pickers).
    std::vector<std::pair<unsigned, QWidget*>> m_buttonWindows;

private:
    void RegisterHandlers();
    void OnPageBoxSelected();
    void OnZoomBoxSelected();
    void OnPageBoxEnter();
    void OnZoomBoxEnter();
    void ApplyZoom(float zoom);
    void ApplyFit();
    void OnHideInk();

    std::unique_ptr<PageSetHandler> m_pPageSetHandler;
    zoq::platform::ui::ToolBar* m_wndToolBar = nullptr;  // a child of the frame
    CSelectionSet m_selection;
    QComboBox* m_pPageBox = nullptr;
    QComboBox* m_pZoomBox = nullptr;
    int m_nFitWidthItem = -1;
    int m_nFitHeightItem = -1;
    // The damaged pages already logged, by notebook and page number.
    std::set<std::pair<std::string, std::int32_t>> m_reportedDamage;
};

// Makes the page frame and the page view known by name to the main frames
// that create them.
void RegisterPageFrameClasses();
