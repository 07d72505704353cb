/*
 * Paints notebook pages and single scribbles onto a device context, turning centimetres into whole
 * logical units. A page is drawn bottom up: paper and border, highlights, hidden regions, then
 * ink. The ink comes back through the visitor methods, which run scribble by scribble, stroke by
 * stroke and point by point. DrawPage and DrawScribbleImage set the context that the helpers draw
 * through, so a helper that uses it must run inside one of them. The stored clip is in page
 * coordinates, and the origin is added only when something is drawn.
 */
#include "scrivo/views/CPageDrawer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/render/InkLook.h"
#include "scrivo/views/SegmentClip.h"

namespace ui = zoq::platform::ui;

namespace {

// Far beyond any page, yet small enough that sums, a one-unit growth and any
// zoom up to 1000 stay inside int.
constexpr float kUnitLimit = 1 << 20;

// Restores the previous device context of a drawer when a call ends.
class DCScope {
public:
    // The initialiser saves the old pointer before the body replaces it, so nested scopes unwind
    // to the outer context.
    DCScope(ui::DC*& slot, ui::DC* dc) : slot_(slot), previous_(slot) { slot_ = dc; }
    ~DCScope() { slot_ = previous_; }
    DCScope(const DCScope&) = delete;
    DCScope& operator=(const DCScope&) = delete;

private:
    ui::DC*& slot_;
    ui::DC* previous_;
};

// (int)(pixels × zoom), held to 1 .. 2^20: a zoom handed in by a caller or
// fitted to a tiny page stays a usable mapping.
int ZoomedPixels(int pixels, float zoom) {
    const float value = static_cast<float>(pixels) * zoom;
    // Written as a negation so that NaN also ends here. At 96 pixels per inch, zoom 0.5 gives 48,
    // while zoom 0.001 gives 0.096 and so 1; an extent of 0 would collapse the mapping.
    if (!(value >= 1)) {
        return 1;
    }
    return static_cast<int>(std::min(value, kUnitLimit));
}

// The page in logical units grown at its right and bottom by at least one
// device pixel: a clip leaves out its right and bottom edges, yet ink on those
// edges (rounded to the pixel the page's edge lands on) is on the page.
ui::Rect pageClipWithFarEdges(const ui::DC& dc, const ui::Rect& page) {
    // Two pixels' worth, rounded, reach at least one pixel at any scale.
    const QSize grow = dc.dpToLpSize(QSize(2, 2));
    // When one unit covers many pixels, two pixels can round to 0 units, so at least one unit is
    // added. At ten units per pixel the growth is 20 units.
    const int right = std::max(1, std::abs(grow.width()));
    const int bottom = std::max(1, std::abs(grow.height()));
    return {page.left, page.top, page.right + right, page.bottom + bottom};
}

}  // namespace

CPageDrawer::~CPageDrawer() = default;

// Adds a half and cuts toward zero: 2.6 units become 3.1 and then 3. NaN must be caught before the
// clamp, which would let it through to a cast with undefined behaviour; infinities end at the
// limit. On failure units keeps its old value.
bool CPageDrawer::ToUnits(float cm, int& units) {
    const float v = cm * s_fUnitsPerCm + 0.5f;
    if (std::isnan(v)) {
        return false;
    }
    units = static_cast<int>(std::clamp(v, -kUnitLimit, kUnitLimit));
    return true;
}

// Fails for an empty box or a NaN edge, and may then have written some sides of rect, so callers
// must not use it after false. Growing by one unit gives a flat box an area: a level stroke at y
// 50 spans 49 to 51.
bool CPageDrawer::ToUnits(const Lumora::BoundingBox& box, int grow, ui::Rect& rect) {
    if (!box) {
        return false;
    }
    if (!ToUnits(box.lx(), rect.left) || !ToUnits(box.ly(), rect.top) ||
        !ToUnits(box.ux(), rect.right) || !ToUnits(box.uy(), rect.bottom)) {
        return false;
    }
    rect = rect.inflated(grow, grow);
    return true;
}

// Red sits in the lowest byte, as MakeColor packs it: 0x0000FF is pure red.
QColor CPageDrawer::ToColor(COLORREF color) {
    return {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
            static_cast<int>((color >> 16) & 0xFF)};
}

CPageDrawer::COLORREF CPageDrawer::MakeColor(int red, int green, int blue) {
    return static_cast<COLORREF>(red & 0xFF) | static_cast<COLORREF>(green & 0xFF) << 8 |
           static_cast<COLORREF>(blue & 0xFF) << 16;
}

// The page in its own coordinates, with its corner at 0, 0. A NaN size gives an empty rectangle,
// for which no paper is painted.
ui::Rect CPageDrawer::PageRect(const Lumora::Page& page) {
    const Lumora::PageSize size = page.getPageSize();
    ui::Rect rect;
    if (!ToUnits(size.width(), rect.right) || !ToUnits(size.height(), rect.bottom)) {
        return {};
    }
    return rect;
}

// The map mode comes first, because GDI ignores extents set under a fixed mode. One inch of
// logical units then covers the device's pixels per inch times the zoom.
void CPageDrawer::SetMapping(ui::DC& dc) {
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setWindowExt(s_nUnitsPerInch, s_nUnitsPerInch);
    dc.setViewportExt(ZoomedPixels(dc.deviceCaps(ui::LOGPIXELSX), m_fZoom),
                      ZoomedPixels(dc.deviceCaps(ui::LOGPIXELSY), m_fZoom));
}

// Stores the clip and origin that the later drawing steps read. The mapping has to be in place
// before the background, which converts a device pixel into logical units. Returns false when none
// of the page lies in the clip.
bool CPageDrawer::BeginPage(Lumora::Page& page, ui::DC& dc, QPoint origin, bool border,
                            const ui::Rect* clip, bool mapping, ui::Rect& pageRect) {
    const ui::Rect rect = PageRect(page);
    m_rectClip = clip != nullptr ? *clip : rect;
    if (mapping) {
        SetMapping(dc);
    }
    m_ptOrigin = origin;
    pageRect = rect.offset(origin.x(), origin.y());
    return DrawPageBackground(pageRect, m_rectClip.offset(origin.x(), origin.y()), border);
}

void CPageDrawer::DrawPage(Lumora::Page& page, ui::DC& dc, QPoint origin, bool border,
                           const ui::Rect* clip, bool mapping) {
    const DCScope scope(m_pDC, &dc);
    ui::Rect pageRect;
    if (!BeginPage(page, dc, origin, border, clip, mapping, pageRect)) {
        return;
    }
    // The state is saved after the mapping is set, so restoring it removes the page clip but
    // leaves the mapping on the context for the caller.
    const int level = dc.saveDC();
    dc.intersectClipRect(pageClipWithFarEdges(dc, pageRect));
    DrawHighlights(page);
    DrawHiddenRegions(page);
    page.visitScribbleSet(*this);
    dc.restoreDC(level);
}

bool CPageDrawer::DrawPageBackground(const ui::Rect& page, const ui::Rect& clip, bool border) {
    // One device pixel of slack, so a clip that touches the page at its edge
    // still paints it.
    const QSize pixel = m_pDC->dpToLpSize(QSize(1, 1));
    const ui::Rect grown = clip.inflated(std::abs(pixel.width()), std::abs(pixel.height()));
    const ui::Rect paper = grown.intersected(page);
    if (paper.isEmpty()) {
        return false;
    }
    const ui::Pen oldPen = m_pDC->pen();
    const ui::Brush oldBrush = m_pDC->brush();
    m_pDC->selectStockObject(ui::NULL_PEN);
    m_pDC->selectStockObject(ui::WHITE_BRUSH);
    m_pDC->rectangle(paper);
    if (border) {
        m_pDC->selectStockObject(ui::BLACK_PEN);
        // The outline follows the whole page rather than the painted paper, so a partial repaint
        // draws no false edge along the clip.
        const QPoint outline[] = {{page.left, page.top},
                                  {page.right, page.top},
                                  {page.right, page.bottom},
                                  {page.left, page.bottom},
                                  {page.left, page.top}};
        // Edge by edge, each cut to the clip: a page of a damaged size can
        // reach millions of pixels beyond it.
        const ui::Rect reach = m_pDC->clipBox().inflated(2, 2);
        for (std::size_t i = 0; i + 1 < std::size(outline); ++i) {
            double ax = outline[i].x(), ay = outline[i].y();
            double bx = outline[i + 1].x(), by = outline[i + 1].y();
            if (ClipSegment(ax, ay, bx, by, reach)) {
                m_pDC->moveTo(static_cast<int>(std::lround(ax)), static_cast<int>(std::lround(ay)));
                m_pDC->lineTo(static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by)));
            }
        }
    }
    m_pDC->selectPen(oldPen);
    m_pDC->selectBrush(oldBrush);
    return true;
}

void CPageDrawer::DrawHighlights(const Lumora::Page& page) {
    const Lumora::Handle<Lumora::HighlightAttribute> highlights =
        Lumora::HighlightAttribute::getHighlightAttribute(page);
    if (highlights.isNull()) {
        return;
    }
    const Lumora::HandleVector<Lumora::HighlightRegion> regions = highlights->getHighlights();
    for (std::int32_t i = 0; i < regions.size(); ++i) {
        const Lumora::Handle<Lumora::HighlightRegion> region = regions.at(i);
        ui::Rect rect;
        if (region.isNull() || !ToUnits(region->bound(), 1, rect)) {
            continue;
        }
        // Cut in page coordinates, where the clip is kept, and moved by the origin only for the
        // fill. The fill is opaque, which is why highlights go down before the ink.
        const ui::Rect inside = rect.intersected(m_rectClip);
        if (inside.isEmpty()) {
            continue;
        }
        const Lumora::Color& color = region->getColor();
        m_pDC->fillSolidRect(
            inside.offset(m_ptOrigin.x(), m_ptOrigin.y()),
            QColor(color.getRedValue(), color.getGreenValue(), color.getBlueValue()));
    }
}

void CPageDrawer::DrawHiddenRegions(const Lumora::Page& page) {
    const Lumora::PadPage padPage(page);
    const std::int32_t count = padPage.hiddenRegionCount();
    if (count <= 0) {
        return;
    }
    // Only the pen is changed here, so the rectangles are filled with the brush already selected
    // in the context.
    const ui::Pen oldPen = m_pDC->selectPen({ui::PS_SOLID, 1, QColor(204, 204, 204)});
    for (std::int32_t i = 0; i < count; ++i) {
        ui::Rect rect;
        if (!ToUnits(padPage.hiddenRegionAt(i), 1, rect)) {
            continue;
        }
        const ui::Rect inside = rect.intersected(m_rectClip);
        if (!inside.isEmpty()) {
            m_pDC->rectangle(inside.offset(m_ptOrigin.x(), m_ptOrigin.y()));
        }
    }
    m_pDC->selectPen(oldPen);
}

// A pen wider than 1 paints beyond the points' own box, so the wider bound is used; otherwise a
// thick stroke just outside the clip could be skipped although its edge shows.
Lumora::BoundingBox CPageDrawer::GetScribbleBound(const Lumora::Scribble& scribble) {
    const Lumora::Handle<Lumora::InkDisplayAttribute> look =
        Lumora::InkDisplayAttribute::getInkDisplayAttribute(scribble);
    if (!look.isNull() && look->getWidth() > 1) {
        return Lumora::InkDisplayAttribute::getWideBound(scribble);
    }
    return scribble.bound();
}

// Compares in page coordinates. A scribble without a usable bound counts as not visible and is not
// drawn.
bool CPageDrawer::IsScribbleVisible(const Lumora::Scribble& scribble) {
    ui::Rect rect;
    if (!ToUnits(GetScribbleBound(scribble), 1, rect)) {
        return false;
    }
    return rect.intersects(m_rectClip);
}

// Only stores colour and width; DrawScribble turns them into a pen, and endStroke uses them for
// the tip.
void CPageDrawer::SelectScribblePen(const Lumora::Scribble& scribble) {
    const Lumora::Render::InkLook look = Lumora::Render::ownDisplayAttribute(scribble, {});
    m_crPen = MakeColor(look.red, look.green, look.blue);
    m_nPenWidth = look.width;
}

void CPageDrawer::thruScribble(Lumora::Scribble& scribble) {
    if (IsScribbleVisible(scribble)) {
        SelectScribblePen(scribble);
        DrawScribble(scribble);
    }
}

void CPageDrawer::DrawScribble(const Lumora::Scribble& scribble) {
    // Lines are cut to what can reach the clip, pen included.
    const int margin = std::clamp(m_nPenWidth, 1, static_cast<int>(kUnitLimit)) + 2;
    reach_ = m_pDC->clipBox().inflated(margin, margin);
    const ui::Pen oldPen = m_pDC->selectPen({ui::PS_SOLID, m_nPenWidth, ToColor(m_crPen)});
    scribble.visitScribble(*this);
    m_pDC->selectPen(oldPen);
}

void CPageDrawer::startStroke(std::int32_t) {
    m_bFirstPoint = true;
}

// The context's current position serves as the previous point, so each path through here that
// accepts a point must leave it exactly there. A NaN point is dropped: the next good one starts
// the stroke or joins to the last good one.
void CPageDrawer::thruPoint(float x, float y) {
    int ux = 0;
    int uy = 0;
    if (!ToUnits(x, ux) || !ToUnits(y, uy)) {
        return;
    }
    const QPoint point(ux + m_ptOrigin.x(), uy + m_ptOrigin.y());
    if (m_bFirstPoint) {
        m_pDC->moveTo(point.x(), point.y());
        m_bFirstPoint = false;
        return;
    }
    const QPoint from = m_pDC->currentPosition();
    double ax = from.x(), ay = from.y(), bx = point.x(), by = point.y();
    // Nothing of this line can show, but the position still moves on, since the next line may come
    // back into reach.
    if (!ClipSegment(ax, ay, bx, by, reach_)) {
        m_pDC->moveTo(point.x(), point.y());
        return;
    }
    if (ax == from.x() && ay == from.y() && bx == point.x() && by == point.y()) {
        m_pDC->lineTo(point.x(), point.y());
        return;
    }
    // Draws the part within reach, then returns to the true point. With reach ending at x 100, a
    // line from 50 to 150 is drawn to 100 and the position set to 150; otherwise the next line
    // would start at 100 with the wrong slope.
    m_pDC->moveTo(static_cast<int>(std::lround(ax)), static_cast<int>(std::lround(ay)));
    m_pDC->lineTo(static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by)));
    m_pDC->moveTo(point.x(), point.y());
}

void CPageDrawer::endStroke() {
    // LineTo leaves out each line's end point, so a stroke of one point, or
    // one shorter than a pixel at this zoom, would leave no ink: the pen's
    // tip is painted at the stroke's last point, as the page view paints it.
    if (m_bFirstPoint) {
        // The flag is still set, so the stroke had no usable point and the current position
        // belongs to something drawn earlier.
        return;
    }
    const QPoint last = m_pDC->currentPosition();
    if (!reach_.contains(last)) {
        return;
    }
    const QColor color = ToColor(m_crPen);
    m_pDC->setPixel(last.x(), last.y(), color);
    const int width = std::clamp(m_nPenWidth, 1, static_cast<int>(kUnitLimit));
    // At this zoom the pen is at most one pixel wide, so the pixel just set is the whole tip.
    if (m_pDC->lpToDpSize(QSize(width, width)).width() <= 1) {
        return;
    }
    // A wide pen's round tip; the ellipse fills one device pixel less than
    // its box, so the box gets that pixel back.
    const QSize pixel = m_pDC->dpToLpSize(QSize(1, 1));
    // For width 5 at x 100 the box runs from 98 to 103, plus the extra pixel. The null pen keeps
    // an outline from widening the tip.
    const int half = width / 2;
    const ui::Rect tip{last.x() - half, last.y() - half,
                       last.x() - half + width + std::abs(pixel.width()),
                       last.y() - half + width + std::abs(pixel.height())};
    const ui::Pen oldPen = m_pDC->selectPen({ui::PS_NULL, 0, color});
    const ui::Brush oldBrush = m_pDC->selectBrush(ui::Brush{false, color});
    m_pDC->ellipse(tip);
    m_pDC->selectPen(oldPen);
    m_pDC->selectBrush(oldBrush);
}

// Draws one scribble at the corner of target, which is in device pixels. It uses the pen colour
// and width already stored, so they must be set beforehand. The extents are put back at the end,
// but the zoom stays stored for later SetMapping calls.
void CPageDrawer::DrawScribbleImage(const Lumora::Scribble& scribble, ui::DC& dc,
                                    const ui::Rect& target, float zoom, bool invert) {
    const DCScope scope(m_pDC, &dc);
    const Lumora::BoundingBox bound = GetScribbleBound(scribble);
    int lx = 0;
    int ly = 0;
    if (!bound || !ToUnits(bound.lx(), lx) || !ToUnits(bound.ly(), ly)) {
        return;
    }
    m_fZoom = zoom;
    dc.setMapMode(ui::MM_ANISOTROPIC);
    const QSize oldWindow = dc.setWindowExt(s_nUnitsPerInch, s_nUnitsPerInch);
    const QSize oldViewport = dc.setViewportExt(ZoomedPixels(dc.deviceCaps(ui::LOGPIXELSX), zoom),
                                                ZoomedPixels(dc.deviceCaps(ui::LOGPIXELSY), zoom));
    // Converted only after the new extents are set, since the same pixel has other logical
    // coordinates under the old ones.
    const QPoint corner = dc.dpToLp(QPoint(target.left, target.top));
    m_ptOrigin = QPoint(-lx - 1 + corner.x(), -ly - 1 + corner.y());
    DrawScribble(scribble);
    // Runs after the ink, so strokes and background are both inverted, and before the extents are
    // restored, as the conversion of target needs this mapping.
    if (invert) {
        dc.invertRect(dc.dpToLp(target));
    }
    dc.setViewportExt(oldViewport.width(), oldViewport.height());
    dc.setWindowExt(oldWindow.width(), oldWindow.height());
}
