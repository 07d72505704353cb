#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumcore/model/Page.h"
#include "platform/ui/controls/Controls.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/View.h"
#include "platform/ui/gdi/DC.h"

class CPageDrawer;
class CInkEnable;

// One ink page, scaled and scrolled, on a tiled background. The view knows
// nothing of notebooks or commands: everything it shows or changes goes
// through its frame's controller, which the frame hands over in the view's
// user-data slot. Drags become a rubber-band selection, a moved selection or
// (with an ink input handler in write mode) a stroke; labelled ink shows its
// text as a tool tip.
class CInkPageView : public zoq::platform::ui::ScrollView {
    ZOQ_UI_DECLARE_CLASS(CInkPageView)

public:
    using Rect = zoq::platform::ui::Rect;

    // What the view asks of its frame. Rectangles, sizes and points are in
    // logical units of 1/100 inch.
    class IInkPageController {
    public:
        virtual ~IInkPageController() = default;
        virtual bool ViewInitialized(CInkPageView* view) = 0;
        virtual void PageSetChanged(zoq::platform::ui::View* sender, long hint,
                                    zoq::platform::ui::Object* hintObject) = 0;
        // The client size at zoom 1; the frame may change the zoom to fit.
        virtual void FitZoom(QSize clientExtent) = 0;
        virtual Lumora::Page GetCurrentPage() = 0;
        virtual QSize GetPageExtent() = 0;
        virtual bool HasPages() = 0;
        virtual bool IsWriteMode() = 0;
        virtual bool IsEditable() = 0;
        virtual bool AddStroke(const std::vector<QPoint>& points) = 0;
        virtual bool IsSelectMode() = 0;
        virtual bool SelectInRect(const Rect& rect) = 0;
        // Empty when nothing is selected.
        virtual Rect GetSelectionRect() = 0;
        // Old minus new position.
        virtual bool MoveSelection(int dx, int dy) = 0;
        virtual void OnBeginPrinting(zoq::platform::ui::DC& dc,
                                     zoq::platform::ui::PrintInfo& info) = 0;
        virtual void OnEndPrinting(zoq::platform::ui::DC& dc,
                                   zoq::platform::ui::PrintInfo& info) = 0;
        virtual void ShowContextMenu(QPoint screenPoint) = 0;
        // The picture tiled around the page, or null.
        virtual const QImage* GetPageBitmap() = 0;
        // Why the current page cannot be read, said for the user (which
        // notebook, which page, what is wrong); empty when it reads.
        virtual std::string GetPageDamage() = 0;
        // What the view says where there is no page to show; empty for nothing.
        virtual std::string GetNoPageNotice() = 0;
    };

    // Resources.
    static constexpr int kInkCursor = 275;
    // The tracker's style: dotted line, resize handles outside.
    static constexpr unsigned kTrackerStyle = 18;
    // The message a tool tip sends the view: wParam the client point (x in
    // the low word, y in the high word), lParam the ToolHit to fill; the
    // answer 1 means a tool was found.
    static constexpr const char* kToolHitTestMessage =
        "ZOQ Brackwell - Ink Page View - WM_INKPAGE_TOOLHITTEST";
    // The background where there is no picture.
    static constexpr QRgb kBackground = 0x666666;
    // A page that cannot be read, and the text saying so.
    static constexpr QRgb kDamagedPage = 0xF3E4E4;
    static constexpr QRgb kDamagedText = 0x8A1F1F;

    CInkPageView();
    ~CInkPageView() override;

    void SetPageDrawer(std::unique_ptr<CPageDrawer> drawer);
    void SetInkEnable(std::unique_ptr<CInkEnable> inkEnable);
    // Repaints and resizes the scroll area only when the zoom changes.
    void SetZoom(float zoom);
    float GetZoom() const { return m_fZoom; }
    // The client area in logical units at zoom 1; false without a drawer.
    bool GetClientExtent(QSize& extent);

    virtual IInkPageController* GetController() const { return m_pController; }
    // A tracker over a rectangle in logical units; an empty one gives a
    // default tracker.
    virtual zoq::platform::ui::RectTracker CreateTracker(const Rect& rect);
    virtual CPageDrawer* GetPageDrawer() const { return m_pDrawer.get(); }
    virtual CInkEnable* GetInkEnable() const { return m_pInkEnable.get(); }

    void onInitialUpdate() override;
    void onUpdate(zoq::platform::ui::View* sender, long hint,
                  zoq::platform::ui::Object* hintObject) override;
    void onPrepareDC(zoq::platform::ui::DC& dc) override;
    void onDraw(zoq::platform::ui::DC& dc) override;

    bool onPreparePrinting(zoq::platform::ui::PrintInfo& info) override;
    void onBeginPrinting(zoq::platform::ui::DC& dc, zoq::platform::ui::PrintInfo& info) override;
    void onPrint(zoq::platform::ui::DC& dc, zoq::platform::ui::PrintInfo& info) override;
    void onEndPrinting(zoq::platform::ui::DC& dc, zoq::platform::ui::PrintInfo& info) override;
    // Prints `page` fitted to the paper, or at true size from the paper's
    // corner.
    void PrintPage(zoq::platform::ui::DC& dc, Lumora::Page page, bool fit);

    // The tool tip over a client point: the text of the first labelled
    // scribble whose bound holds it.
    std::optional<zoq::platform::ui::ToolHit> InkToolHit(QPoint client);

    void UpdateScrollSizes();

    // The mouse, in client pixels (also the tests' way in).
    void OnLButtonDown(QPoint point);
    void OnMouseMove(QPoint point, bool leftButton);
    void OnLButtonUp(QPoint point);

protected:
    // Follows the mouse: a rubber band from `point`, or the tracker's own
    // move or resize. Answers whether a rectangle came out.
    virtual bool Track(zoq::platform::ui::RectTracker& tracker, QPoint point, bool rubberBand);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The view's mapping on a scratch context (zoom 1 when asked).
    void PrepareScratch(zoq::platform::ui::DC& dc, bool unzoomed);
    QSize Extent();
    void UpdateCursor(QPoint point);
    // A page that cannot be read: a marked page with the reason, no ink.
    void DrawDamagedPage(zoq::platform::ui::DC& dc, const std::string& damage);
    // Where there is no page: the controller's notice on the background.
    void DrawNoPageNotice(zoq::platform::ui::DC& dc);

    float m_fZoom = 1.0f;
    IInkPageController* m_pController = nullptr;
    std::unique_ptr<CPageDrawer> m_pDrawer;
    std::unique_ptr<CInkEnable> m_pInkEnable;
    bool m_bHasInkCursor = false;
    float m_fSavedZoom = 1.0f;
    bool m_bMappingUnzoomed = false;
    const zoq::platform::ui::RectTracker* m_pTracking = nullptr;  // during a drag
};
