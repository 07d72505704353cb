#pragma once

#include <QByteArray>
#include <QPoint>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/framework/RuntimeClass.h"
#include "platform/ui/gdi/DC.h"

namespace zoq::platform::ui {
class ScrollView;
}

// One stroke of live ink: pen width and colour, the points in client pixels
// and, once finished, the bounding rectangle grown by the pen width.
class CInkStroke : public zoq::platform::ui::Object {
    ZOQ_UI_DECLARE_CLASS(CInkStroke)

public:
    using COLORREF = std::uint32_t;

    CInkStroke() = default;
    CInkStroke(int width, COLORREF color) : m_nWidth(width), m_crStroke(color) {}

    // Draws with a solid pen of the stroke's width and colour; the first
    // point sets its pixel, so a click shows.
    bool Draw(zoq::platform::ui::DC& dc) const;
    // Sets the bounding rectangle: the points' span grown by the width.
    void FinishStroke();
    // The points' span grown by the width, whether finished or not.
    zoq::platform::ui::Rect CurrentBounds() const;

    // The archive layout, little-endian: the rectangle (four 32-bit values),
    // the width (16 bits), the colour (32 bits), the point count (16 bits, or
    // 0xFFFF and 32 bits), then x, y (32 bits each) per point.
    void Store(QByteArray& out) const;
    // Reads one stroke at `at`, moving it past; false (the stroke unchanged)
    // when the bytes end early or the count is larger than what is left.
    bool Load(const QByteArray& in, qsizetype& at);

    int m_nWidth = 1;
    COLORREF m_crStroke = 0;
    zoq::platform::ui::Rect m_rectBounding;
    std::vector<QPoint> m_pointArray;
};

// Turns a left-button drag in a page view into strokes. While the button is
// held the view's window has the mouse; each point asks the view to repaint
// the new segment, and the view draws the held strokes when it paints (a
// widget draws only from its paint event). Finished strokes stay until the
// view takes them.
class CInkEnable : public zoq::platform::ui::Object {
    ZOQ_UI_DECLARE_CLASS(CInkEnable)

public:
    using COLORREF = std::uint32_t;

    CInkEnable();
    ~CInkEnable() override;
    CInkEnable(const CInkEnable&) = delete;
    CInkEnable& operator=(const CInkEnable&) = delete;

    // Remembers the view drawn into and remakes the pen.
    void Attach(zoq::platform::ui::ScrollView* view);
    zoq::platform::ui::ScrollView* GetView() const { return m_pInkView; }

    void SetInkWidth(int width);
    void SetInkColor(COLORREF color);
    int GetInkWidth() const { return m_nInkWidth; }
    COLORREF GetInkColor() const { return m_crInk; }
    bool IsInking() const { return m_bInking; }

    // `raw`: the point is used as given (client pixels), without conversion;
    // `keep`: the strokes held so far stay.
    virtual bool BeginStroke(int x, int y, bool raw, bool keep);
    virtual bool ContinueStroke(int x, int y, bool raw);
    virtual bool EndStrokeAt(int x, int y, bool raw);
    virtual bool EndStroke();

    // The oldest held stroke, now the caller's; null when none is held.
    std::unique_ptr<CInkStroke> TakeStroke();
    void ClearStrokes();
    int GetStrokeCount() const { return static_cast<int>(m_strokes.size()); }

    // Redraws the held strokes that reach the context's clip box.
    virtual void Draw(zoq::platform::ui::DC& dc);

protected:
    virtual void CaptureMouse();
    virtual bool HasCapture() const;
    // The scroll origin of the view, or none on a printer.
    virtual void PrepareDC(zoq::platform::ui::DC& dc);
    virtual void AddPoint(QPoint point, bool raw);
    virtual void DrawStrokes(zoq::platform::ui::DC& dc);
    virtual void DrawFirstPoint(zoq::platform::ui::DC& dc, QPoint point);
    virtual void DrawInkSegment(zoq::platform::ui::DC& dc, QPoint from, QPoint to);

private:
    void UpdatePen();
    // Asks the view to repaint `area` (in the strokes' units), grown by the pen.
    void Invalidate(zoq::platform::ui::Rect area);

    bool m_bInking = false;
    CInkStroke* m_pCurStroke = nullptr;  // held in m_strokes
    bool m_bRawPoints = true;            // the held strokes are in client pixels
    int m_nInkWidth = 1;
    COLORREF m_crInk = 0;
    zoq::platform::ui::Pen m_inkPen;
    zoq::platform::ui::ScrollView* m_pInkView = nullptr;
    std::vector<std::unique_ptr<CInkStroke>> m_strokes;
};
