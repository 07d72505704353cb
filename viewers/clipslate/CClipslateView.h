#pragma once

#include <QBrush>
#include <QPoint>
#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "lumcore/base/InkArray.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Scribble.h"
#include "platform/ui/framework/CmdTarget.h"
#include "platform/ui/framework/View.h"
#include "viewers/clipslate/InkDrawWalker.h"

class CClipslateDoc;
class CMainFrame;

// The view of a Clipslate document: the current page's highlights and ink
// drawn through the walker's off-screen canvas at one of eleven zoom levels,
// the select tool (a rubber band selects the ink wholly inside it; the
// selection moves, takes colours and widths, is highlighted, copied and cut)
// and the pen tool (new strokes). It tells the main frame when it goes, so
// the program ends with its last window.
//
// Coordinates: page coordinates are centimetres; document pixels are those at
// the current zoom; client pixels are document pixels minus the scroll position.
class CClipslateView : public zoq::platform::ui::ScrollView {
    ZOQ_UI_DECLARE_CLASS(CClipslateView)

public:
    using COLORREF = InkDrawWalker::COLORREF;
    using Rect = zoq::platform::ui::Rect;
    static constexpr int kMaxZoom = 10;
    static constexpr int kStartZoom = 5;
    static constexpr unsigned kSelectionTimer = 1;
    static constexpr int kSelectionPeriodMs = 200;

    CClipslateView();
    ~CClipslateView() override;

    using zoq::platform::ui::View::create;
    bool create(QWidget* parent, int controlId, zoq::platform::ui::CreateContext* context) override;
    void onInitialUpdate() override;

    CClipslateDoc* GetDocument() const;
    InkDrawWalker& walker() { return walker_; }

    // Conversions between centimetres and document pixels at the current zoom.
    int CmToPixels(float cm) const;
    double PixelsToCm(int pixels) const;
    Rect BoxToPixelRect(const Lumora::BoundingBox& box) const;
    Rect PixelRectToCm100(const Rect& rect) const;
    Rect DocToClientRect(const Rect& rect) const;
    static Lumora::BoundingBox UnionBound(const Lumora::InkArray<Lumora::Scribble>& scribbles);
    static int MaxInkWidth(const Lumora::InkArray<Lumora::Scribble>& scribbles);

    // Draws `rect` (client pixels) of the page into the off-screen canvas.
    void DrawPage(const QRect& rect);

    // Commands.
    void OnSelectTool();
    void OnPenTool();
    void OnZoomIn();
    void OnZoomOut();
    void OnInkColor();
    void OnInkWidth();
    void OnInkHighlight();
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnFileSaveAs();
    // Asks for a file and saves the page there; true once it is saved, which
    // leaves the document unchanged.
    bool SaveWithDialog();
    // Starts the reminder program's template with the selection's files.
    void OnLaunchReminder();
    // One code's text; files go to `folder` (the hand-off folder).
    std::string ExpandLaunchCode(char code, const std::filesystem::path& folder);
    // Writes the page: a bitmap or JPEG of the ink by extension, else a
    // notebook of all pages. Throws when the file cannot be written.
    void SaveAs(const std::string& path);
    void OnUpdateCommands(zoq::platform::ui::CmdUI& cmd) const;
    bool CommandEnabled(unsigned id) const;

    // Selection.
    void SetSelection(const Rect& rect);
    void ClearSelection();
    void FindScribblesInRect(const Rect& rect, Lumora::InkArray<Lumora::Scribble>& found) const;
    bool SelectionHasHighlight(const Rect& rect) const;
    void MoveScribbles(QPoint delta);
    void MoveHighlights(QPoint delta);
    // Advances the marching frame; answers the brush it now shows.
    int DrawSelectionFrame();

    // Puts the scribbles and their bitmap on the clipboard.
    void CopyScribblesToClipboard(const Lumora::InkArray<Lumora::Scribble>& scribbles);
    // The document pixels a drawing of the scribbles covers: their box with
    // its far edges, grown by half the widest pen at the current zoom and a
    // margin of white.
    Rect InkImageRect(const Lumora::InkArray<Lumora::Scribble>& scribbles) const;
    // The scribbles drawn white-backed, without highlights, at the current scale.
    QImage RenderScribbles(const Lumora::InkArray<Lumora::Scribble>& scribbles, const Rect& rect);

    static void ChangeScribbleWidth(Lumora::Scribble& scribble, int width);
    static void ChangeScribbleColor(Lumora::Scribble& scribble, COLORREF color);

    // The 8 × 8 rows of the frame's three brushes.
    static const std::array<std::array<unsigned char, 8>, 3> kAntRows;

    // Where the cursor is put back when a drag leaves the window (global
    // coordinates); tests replace it.
    static void setCursorHook(std::function<void(QPoint)> hook);

    // State, for the tool bar and tests.
    int zoomLevel() const { return zoomLevel_; }
    float scale() const { return walker_.m_scale; }
    const Rect& selectionRect() const { return selRect_; }
    bool hasSelection() const { return selection_; }
    bool timerRunning() const { return timer_; }
    int antPhase() const { return antPhase_; }
    bool penTool() const { return penTool_; }
    bool dragging() const { return dragging_; }
    bool selHighlighted() const { return selHighlighted_; }
    const Lumora::InkArray<Lumora::Scribble>& selectedScribbles() const { return selScribbles_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CMainFrame* mainFrame() const;
    void PressButton(unsigned id, bool pressed) const;
    void ChangeAttribute(const std::function<void(Lumora::Scribble&)>& change);
    // The ink or its highlights changed: closing asks before it is lost.
    void MarkModified() const;
    void SetScrollSizesFromPage();
    void UpdateCursor(QPoint client);
    Rect GrowByInk(const Rect& rect, const Lumora::InkArray<Lumora::Scribble>& scribbles) const;
    bool InsideRule(const Lumora::BoundingBox& box, const Rect& cm100) const;
    QPoint ScrollPoint() const { return scrollPosition(); }

    // Select tool.
    void BeginBand(QPoint client);
    void TrackBand(QPoint client);
    void EndBand();
    // Pen tool.
    void BeginStroke(QPoint client);
    void ContinueStroke(QPoint client);
    void EndStroke();

    InkDrawWalker walker_;
    std::array<QBrush, 3> antBrushes_;
    Rect selRect_;
    int antPhase_ = 0;
    int shownPhase_ = 0;  // the brush the frame is painted with
    bool timer_ = false;
    bool selection_ = false;
    bool dragging_ = false;
    QPoint dragPoint_;
    Lumora::InkArray<Lumora::Scribble> selScribbles_;
    bool penTool_ = false;
    Lumora::InkArray<Lumora::Point> strokePoints_;
    bool stroking_ = false;
    QPoint lastStrokePoint_;
    QPoint lastClientStrokePoint_;
    std::vector<std::pair<QPoint, QPoint>> strokeSegments_;  // client pixels, until the repaint
    bool selHighlighted_ = false;
    int zoomLevel_ = kStartZoom;

    // The rubber band: its anchor in document pixels and its moving corner.
    bool banding_ = false;
    QPoint bandAnchor_;
    QPoint bandCorner_;
    QPoint lastInside_;
};
