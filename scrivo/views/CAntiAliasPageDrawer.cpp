/*
 * Adds soft-edged ink to a page drawer class given as the template's base. When an engine exists
 * and the context draws into an image, DrawPage and DrawScribbleImage work out factors that turn
 * centimetres into sixteenths of a pixel, switch to MM_TEXT and raise inking_. While that flag is
 * set, the pen and stroke callbacks feed the engine; otherwise they go to the base. The factors
 * must therefore be set before a scribble is visited, and the context's mapping is put back
 * afterwards.
 */
#include "scrivo/views/CAntiAliasPageDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lumcore/render/InkLook.h"

namespace ui = zoq::platform::ui;

namespace {

// Sub-pixel positions stay within ±2^30 so that their differences fit in
// int; NaN counts as far outside.
constexpr double kSixteenthsLimit = 1 << 30;

// The mapping of a context, to put back after drawing in MM_TEXT.
struct SavedMapping {
    explicit SavedMapping(ui::DC& dc)
        : mode(dc.mapMode()),
          windowExt(dc.windowExt()),
          viewportExt(dc.viewportExt()),
          windowOrg(dc.windowOrg()),
          viewportOrg(dc.viewportOrg()) {}
    void restore(ui::DC& dc) const {
        // The order matters under the Windows mapping rules: extents take effect only in the
        // isotropic and anisotropic modes, and isotropic mode needs the window extent before the
        // viewport extent.
        dc.setMapMode(mode);
        dc.setWindowExt(windowExt.width(), windowExt.height());
        dc.setViewportExt(viewportExt.width(), viewportExt.height());
        dc.setWindowOrg(windowOrg.x(), windowOrg.y());
        dc.setViewportOrg(viewportOrg.x(), viewportOrg.y());
    }
    int mode;
    QSize windowExt;
    QSize viewportExt;
    QPoint windowOrg;
    QPoint viewportOrg;
};

}  // namespace

template <class Base>
int AntiAliasing<Base>::Sixteenths(double value) {
    // std::clamp would hand NaN back, and converting that to int is undefined.
    if (std::isnan(value)) {
        return -static_cast<int>(kSixteenthsLimit);
    }
    return static_cast<int>(std::clamp(value, -kSixteenthsLimit, kSixteenthsLimit));
}

template <class Base>
void AntiAliasing<Base>::SetAntiAliasing(bool on) {
    // Switching on twice keeps the present engine. The pointer itself is the switch: the drawing
    // methods fall back to the base when it is null.
    if (on && !m_pEngine) {
        m_pEngine = std::make_unique<AntiAlias>();
    } else if (!on) {
        m_pEngine.reset();
    }
}

template <class Base>
void AntiAliasing<Base>::SetMapping(ui::DC& dc) {
    if (!m_pEngine || dc.image() == nullptr) {
        Base::SetMapping(dc);
        return;
    }
    dc.setMapMode(ui::MM_TEXT);
}

template <class Base>
void AntiAliasing<Base>::DrawPage(Lumora::Page& page, ui::DC& dc, QPoint origin, bool border,
                                  const ui::Rect* clip, bool mapping) {
    if (!m_pEngine || dc.image() == nullptr) {
        Base::DrawPage(page, dc, origin, border, clip, mapping);
        return;
    }
    ui::DC* previous = this->m_pDC;
    this->m_pDC = &dc;
    ui::Rect pageRect;
    if (this->BeginPage(page, dc, origin, border, clip, mapping, pageRect)) {
        this->DrawHighlights(page);
        this->DrawHiddenRegions(page);
        // Ink comes last, so it lies over the highlights and hidden regions.
        DrawInk(page);
    }
    this->m_pDC = previous;
}

template <class Base>
void AntiAliasing<Base>::DrawInk(Lumora::Page& page) {
    ui::DC& dc = *this->m_pDC;
    const SavedMapping saved(dc);
    // A point's logical position under the caller's mapping, carried to the
    // MM_TEXT position of the same device pixel (the origins stay).
    const double sx = static_cast<double>(saved.viewportExt.width()) / saved.windowExt.width();
    const double sy = static_cast<double>(saved.viewportExt.height()) / saved.windowExt.height();
    const double unitsPerCm = CPageDrawer::s_fUnitsPerCm;
    toSixteenthsX_ = 16 * unitsPerCm * sx;
    toSixteenthsY_ = 16 * unitsPerCm * sy;
    // A logical x lands on (x - windowOrg) * sx + viewportOrg; MM_TEXT reaches that pixel at the
    // same value with windowOrg in place of viewportOrg. With sx 0.5, windowOrg 10 and page origin
    // 30 this is 20 pixels, or 320 sixteenths.
    shiftX_ = 16 * ((this->m_ptOrigin.x() - saved.windowOrg.x()) * sx + saved.windowOrg.x());
    shiftY_ = 16 * ((this->m_ptOrigin.y() - saved.windowOrg.y()) * sy + saved.windowOrg.y());
    // Pixels per hundredth of a centimetre. A mirrored axis has a negative scale, but a pen width
    // must not, hence the abs.
    m_fPxScale = static_cast<float>(std::abs(sx) * unitsPerCm / 100);
    dc.setMapMode(ui::MM_TEXT);
    inking_ = true;
    page.visitScribbleSet(*this);
    inking_ = false;
    saved.restore(dc);
}

template <class Base>
void AntiAliasing<Base>::DrawScribbleImage(const Lumora::Scribble& scribble, ui::DC& dc,
                                           const ui::Rect& target, float zoom, bool invert) {
    if (!m_pEngine || dc.image() == nullptr) {
        Base::DrawScribbleImage(scribble, dc, target, zoom, invert);
        return;
    }
    ui::DC* previous = this->m_pDC;
    this->m_pDC = &dc;
    const Lumora::BoundingBox bound = this->GetScribbleBound(scribble);
    // An empty or NaN bound gives no corner to place, so nothing is drawn, but the previous
    // context is still put back below.
    if (!!bound && !std::isnan(bound.lx()) && !std::isnan(bound.ly())) {
        const SavedMapping saved(dc);
        dc.setMapMode(ui::MM_TEXT);
        // The bound's top-left corner lands on the target's, at `zoom`; the
        // MM_TEXT position is the device pixel less the context's origin shift.
        const QPoint shift = dc.lpToDp(QPoint(0, 0));
        // There are 2.54 cm in an inch: 96 pixels per inch at zoom 1 give about 37.8 pixels, or
        // 605 sixteenths, per centimetre.
        const double perCmX = dc.deviceCaps(ui::LOGPIXELSX) / 2.54 * zoom;
        const double perCmY = dc.deviceCaps(ui::LOGPIXELSY) / 2.54 * zoom;
        toSixteenthsX_ = 16 * perCmX;
        toSixteenthsY_ = 16 * perCmY;
        shiftX_ = 16 * (target.left - shift.x() - bound.lx() * perCmX);
        shiftY_ = 16 * (target.top - shift.y() - bound.ly() * perCmY);
        this->m_ptOrigin = QPoint(0, 0);
        m_fPxScale = static_cast<float>(perCmX / 100);
        inking_ = true;
        // No page visit selects the pen here, so it is done by hand; this call also points the
        // engine at the context and colour.
        SelectScribblePen(scribble);
        DrawScribble(scribble);
        inking_ = false;
        if (invert) {
            // The target is in device pixels, so it is converted while MM_TEXT is still set,
            // before the mapping is restored.
            dc.invertRect(dc.dpToLp(target));
        }
        saved.restore(dc);
    }
    this->m_pDC = previous;
}

template <class Base>
void AntiAliasing<Base>::SelectScribblePen(const Lumora::Scribble& scribble) {
    Base::SelectScribblePen(scribble);
    if (!inking_) {
        return;
    }
    m_fWidthPx = static_cast<float>(Lumora::Render::penPixels(Lumora::Render::WidthScale::screenPen,
                                                              this->m_nPenWidth, m_fPxScale));
    m_pEngine->SetTarget(this->m_pDC, m_fWidthPx, this->m_crPen);
    // Must follow SetTarget, which stores the width that the mask is sized from.
    m_pEngine->PrepareMask();
}

template <class Base>
void AntiAliasing<Base>::DrawScribble(const Lumora::Scribble& scribble) {
    if (!inking_) {
        Base::DrawScribble(scribble);
        return;
    }
    // The context's pen draws the engine's short plain lines; a pen wider
    // than the picture paints no more than one as wide.
    const QImage* image = this->m_pDC->image();
    // Width plus height is never less than the diagonal: an 800 by 600 picture allows 1400, while
    // its diagonal is 1000.
    const int widest = image->width() + image->height();
    const int width = std::clamp(this->m_nPenWidth, 0, widest);
    const ui::Pen old =
        this->m_pDC->selectPen({ui::PS_SOLID, width, CPageDrawer::ToColor(this->m_crPen)});
    scribble.visitScribble(*this);
    this->m_pDC->selectPen(old);
}

template <class Base>
void AntiAliasing<Base>::startStroke(std::int32_t pointCount) {
    // The base is told of the stroke in both modes, unlike in the two callbacks below, which
    // choose one side.
    Base::startStroke(pointCount);
    if (inking_) {
        m_pEngine->BeginStroke();
    }
}

template <class Base>
void AntiAliasing<Base>::thruPoint(float x, float y) {
    if (!inking_) {
        Base::thruPoint(x, y);
        return;
    }
    // With a factor of 160 and a shift of 320, x = 1 gives 480 sixteenths, which is pixel 30.
    m_pEngine->AddPoint(Sixteenths(x * toSixteenthsX_ + shiftX_),
                        Sixteenths(y * toSixteenthsY_ + shiftY_));
    m_ptLast = m_pEngine->GetLastPoint();
    this->m_bFirstPoint = false;
}

template <class Base>
void AntiAliasing<Base>::endStroke() {
    if (!inking_) {
        Base::endStroke();
        return;
    }
    // The engine paints the tip at the stroke's end here, so leaving out this call would lose it.
    m_pEngine->EndStroke();
}

// The member definitions are in this source file, so a further base class needs its own line here
// or its users will not link.
template class AntiAliasing<CPageDrawer>;
template class AntiAliasing<CQVPageDrawer>;
