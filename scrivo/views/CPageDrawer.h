#pragma once

#include <cstdint>

#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/ScribbleSet.h"
#include "lumcore/model/ScribbleWalker.h"
#include "platform/ui/gdi/DC.h"

// Draws ink pages into a device context in logical units of 1/100 inch: the
// white page with an optional black border, the page's highlights, the
// outlines of hidden ink regions of pad pages, then every scribble with its
// own pen. Sizes, bounds and points come from files, so every conversion to
// logical units saturates and a NaN draws nothing.
class CPageDrawer : public Lumora::ScribbleWalker, public Lumora::ScribbleSetWalker {
public:
    // A Windows colour reference: red in the low byte, then green, then blue.
    using COLORREF = std::uint32_t;

    static constexpr int s_nUnitsPerInch = 100;
    static constexpr float s_fUnitsPerCm = 39.37f;
    static constexpr float s_fCmPerUnit = 0.0254f;

    CPageDrawer() = default;
    ~CPageDrawer() override;
    CPageDrawer(const CPageDrawer&) = delete;
    CPageDrawer& operator=(const CPageDrawer&) = delete;

    // Logical units of a centimetre value: (int)(v × 39.37 + 0.5), truncated
    // toward zero and held within ±2^20 units; nothing for NaN.
    static bool ToUnits(float cm, int& units);
    // A box in logical units, grown by `grow`; false for an unset box or NaN.
    static bool ToUnits(const Lumora::BoundingBox& box, int grow, zoq::platform::ui::Rect& rect);
    static QColor ToColor(COLORREF color);
    static COLORREF MakeColor(int red, int green, int blue);

    // Draws `page` with its top-left corner at `origin` (logical units). The
    // clip rectangle is in page units (null: the whole page); with `mapping`
    // the drawer sets its own mapping first (SetMapping).
    virtual void DrawPage(Lumora::Page& page, zoq::platform::ui::DC& dc, QPoint origin, bool border,
                          const zoq::platform::ui::Rect* clip, bool mapping);
    // Draws one scribble so that its bound's top-left corner lands on the
    // target's (device pixels), scaled by `zoom`; inverts the target after.
    void DrawScribbleImage(const Lumora::Scribble& scribble, zoq::platform::ui::DC& dc,
                           const zoq::platform::ui::Rect& target, float zoom, bool invert);

    void SetZoom(float zoom) { m_fZoom = zoom; }
    float GetZoom() const { return m_fZoom; }
    COLORREF GetPenColor() const { return m_crPen; }
    int GetPenWidth() const { return m_nPenWidth; }

    // Walker callbacks: steps of DrawPage.
    void startStroke(std::int32_t pointCount) override;
    void thruPoint(float x, float y) override;
    void endStroke() override;
    void thruScribble(Lumora::Scribble& scribble) override;

    // Chooses the pen for `scribble` (m_crPen, m_nPenWidth).
    virtual void SelectScribblePen(const Lumora::Scribble& scribble);

protected:
    virtual void DrawScribble(const Lumora::Scribble& scribble);
    virtual bool IsScribbleVisible(const Lumora::Scribble& scribble);
    virtual void DrawHighlights(const Lumora::Page& page);
    virtual void DrawHiddenRegions(const Lumora::Page& page);
    virtual bool DrawPageBackground(const zoq::platform::ui::Rect& page,
                                    const zoq::platform::ui::Rect& clip, bool border);
    virtual Lumora::BoundingBox GetScribbleBound(const Lumora::Scribble& scribble);
    virtual void SetMapping(zoq::platform::ui::DC& dc);
    // Steps 1 to 4 of DrawPage: false when nothing more is to be drawn; the
    // page rectangle comes back in logical units with the origin added.
    bool BeginPage(Lumora::Page& page, zoq::platform::ui::DC& dc, QPoint origin, bool border,
                   const zoq::platform::ui::Rect* clip, bool mapping,
                   zoq::platform::ui::Rect& pageRect);
    // The page rectangle of `page` in page units.
    static zoq::platform::ui::Rect PageRect(const Lumora::Page& page);

    zoq::platform::ui::DC* m_pDC = nullptr;
    bool m_bFirstPoint = true;
    zoq::platform::ui::Rect m_rectClip;
    float m_fZoom = 1.0f;
    QPoint m_ptOrigin{0, 0};
    COLORREF m_crPen = 0;
    int m_nPenWidth = 1;
};
