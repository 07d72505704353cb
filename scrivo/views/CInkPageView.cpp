/*
 * Shows the controller's current page in a scroll view, turns mouse input into selections, moves
 * and ink strokes, and prints pages of the document. The controller arrives as user data and is
 * picked up in onInitialUpdate; before that the handlers do nothing or fall back to the base
 * class. Positions exchanged with the controller are in page units, and onPrepareDC defines how
 * these map to pixels. Mouse code gets the same mapping by preparing a DC on a one-pixel scratch
 * image. A change of page, zoom or window size has to end in UpdateScrollSizes, or the scroll
 * range no longer fits the page.
 */
#include "scrivo/views/CInkPageView.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Point.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/gdi/Print.h"
#include "scrivo/shell/CBkgndDrawer.h"
#include "scrivo/shell/CInkAppDoc.h"
#include "scrivo/shell/PageDialogs.h"
#include "scrivo/views/CAntiAliasPageDrawer.h"
#include "scrivo/views/CInkEnable.h"
#include "scrivo/views/CPageDrawer.h"
#include "scrivo/views/PrintPreview.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CInkPageView, zoq::platform::ui::ScrollView)

namespace {

// Page sizes come from files: every conversion to int saturates.
int Saturate(double value) {
    // clamp would hand a NaN through, and converting that to int is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // A double holds both int limits exactly, so a clamped value fits the cast.
    constexpr double kMax = std::numeric_limits<int>::max();
    constexpr double kMin = std::numeric_limits<int>::min();
    return static_cast<int>(std::clamp(value, kMin, kMax));
}

int ScrollPage(int client) {
    // A scroll by one page keeps 10 pixels of the last view in sight: 600 gives 590. Small or
    // empty clients still get a step of 10.
    return client <= 20 ? 10 : client - 10;
}

}  // namespace

CInkPageView::CInkPageView() : m_pDrawer(std::make_unique<CAntiAliasPageDrawer>()) {
    // Without tracking, Qt sends move events only while a button is down, and UpdateCursor could
    // not follow a hovering pointer.
    viewport()->setMouseTracking(true);
    // A tool tip asks the view by its registered message, so that a frame or
    // a subclass can answer for the view.
    const ui::MessageId toolHitTest = ui::registerMessage(kToolHitTestMessage);
    ui::onMessage(this, toolHitTest, [this](std::uintptr_t wParam, std::intptr_t lParam) {
        // x travels in the low word and y in the high one. The cast to a signed 16-bit value
        // brings negatives back: 0xFFFF is read as -1, not 65535.
        const QPoint point(static_cast<std::int16_t>(wParam & 0xFFFFU),
                           static_cast<std::int16_t>((wParam >> 16U) & 0xFFFFU));
        const std::optional<ui::ToolHit> hit = InkToolHit(point);
        if (!hit) {
            return std::intptr_t{-1};
        }
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the sender's own ToolHit travels as lParam
        *reinterpret_cast<ui::ToolHit*>(lParam) = *hit;
        return std::intptr_t{1};
    });
    ui::setToolHitTest(viewport(), [this, toolHitTest](QPoint p) -> std::optional<ui::ToolHit> {
        // The handler writes its answer into this local through lParam, so it has to fill it
        // before it returns and must not keep the address.
        ui::ToolHit hit;
        const auto packed =
            (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(p.y())) << 16U) |
            static_cast<std::uint16_t>(p.x());
        if (ui::sendMessage(this, toolHitTest, packed, reinterpret_cast<std::intptr_t>(&hit)) ==
            1) {
            return hit;
        }
        return std::nullopt;
    });
    onCommand(kFilePrint, [this] { onFilePrint(); });
    onCommand(kFilePrintDirect, [this] { onFilePrint(); });
    onCommand(kFilePrintPreview, [this] { ShowPrintPreview(*this); });
}

CInkPageView::~CInkPageView() = default;

void CInkPageView::SetPageDrawer(std::unique_ptr<CPageDrawer> drawer) {
    // A null drawer is accepted: the page is then neither painted nor printed, and GetClientExtent
    // fails, which stops fitting.
    m_pDrawer = std::move(drawer);
}

void CInkPageView::SetInkEnable(std::unique_ptr<CInkEnable> inkEnable) {
    m_pInkEnable = std::move(inkEnable);
    // Null takes ink input away along with its cursor. An object set before the first update is
    // attached a second time in onInitialUpdate.
    m_bHasInkCursor = m_pInkEnable != nullptr;
    if (m_pInkEnable) {
        m_pInkEnable->Attach(this);
    }
}

void CInkPageView::SetZoom(float zoom) {
    // A fit that comes out unchanged ends here, which also stops a resize caused by new scroll
    // sizes from going round again.
    if (zoom == m_fZoom) {
        return;
    }
    m_fZoom = zoom;
    UpdateScrollSizes();
    viewport()->update();
}

QSize CInkPageView::Extent() {
    return m_pController != nullptr ? m_pController->GetPageExtent() : QSize(200, 200);
}

void CInkPageView::onPrepareDC(ui::DC& dc) {
    // The base call comes first, because the map mode and extents set below have to be the ones
    // that stand.
    ScrollView::onPrepareDC(dc);
    dc.setMapMode(ui::MM_ANISOTROPIC);
    const QSize extent = Extent();
    const long long cx = extent.width();
    const long long cy = extent.height();
    // Both y extents are negative, so their ratio is positive and y grows downwards as on the
    // screen.
    dc.setWindowExt(Saturate(double(cx)), Saturate(-double(cy)));
    const double zoom = m_bMappingUnzoomed ? 1.0 : double(m_fZoom);
    // 100 page units make one logical inch: at 96 dpi a width of 850 gives 816 pixels, and 1632 at
    // zoom 2. The product is formed in long long, as a large page could overflow an int.
    const long long innerX = dc.deviceCaps(ui::LOGPIXELSX) * cx / 100;
    const long long innerY = dc.deviceCaps(ui::LOGPIXELSY) * -cy / 100;
    dc.setViewportExt(Saturate(zoom * double(innerX)), Saturate(zoom * double(innerY)));
}

void CInkPageView::PrepareScratch(ui::DC& dc, bool unzoomed) {
    // The flag is up only during this call, so painting and mouse mapping keep the real zoom.
    m_bMappingUnzoomed = unzoomed;
    onPrepareDC(dc);
    m_bMappingUnzoomed = false;
}

bool CInkPageView::GetClientExtent(QSize& extent) {
    if (m_pDrawer == nullptr) {
        return false;
    }
    QImage scratch(1, 1, QImage::Format_RGB32);
    // The image only carries a mapping and nothing is drawn on it. It takes the viewport's
    // resolution so that its mapping equals the one used for painting.
    ui::DC dc(scratch, viewport()->logicalDpiX(), viewport()->logicalDpiY());
    PrepareScratch(dc, true);
    // Measured as if the zoom were 1, so that FitZoom can divide it by the page size: 816 pixels
    // at 96 dpi come out as 850 units whatever the current zoom is.
    extent = dc.dpToLpSize(viewport()->size());
    extent = QSize(std::abs(extent.width()), std::abs(extent.height()));
    return true;
}

void CInkPageView::UpdateScrollSizes() {
    const QSize extent = Extent();
    // The same whole-number division as in onPrepareDC, done before the zoom is applied, so that
    // the scroll range agrees with the painted page: 333 units at 96 dpi are 319 pixels in both.
    const long long w = static_cast<long long>(extent.width()) * viewport()->logicalDpiX() / 100;
    const long long h = static_cast<long long>(extent.height()) * viewport()->logicalDpiY() / 100;
    const QSize client = viewport()->size();
    // The page's right and bottom edges, and the ink on them, land on the
    // pixel at w × zoom and h × zoom: the scrollable area takes it in.
    const QSize total(Saturate(double(w) * m_fZoom), Saturate(double(h) * m_fZoom));
    const QSize withEdges(total.width() > 0 ? total.width() + 1 : 0,
                          total.height() > 0 ? total.height() + 1 : 0);
    setScrollSizes(ui::MM_TEXT, withEdges,
                   QSize(ScrollPage(client.width()), ScrollPage(client.height())));
}

void CInkPageView::onInitialUpdate() {
    setScrollSizes(ui::MM_TEXT, QSize(0, 0));
    // Has to name the same type the frame stored, as nothing checks the cast. It happens before
    // the base call, so an onUpdate raised in there already reaches the controller.
    m_pController = static_cast<IInkPageController*>(userData());
    if (m_pController != nullptr) {
        m_pController->ViewInitialized(this);
    }
    if (m_pInkEnable) {
        m_bHasInkCursor = true;
        m_pInkEnable->Attach(this);
    }
    ScrollView::onInitialUpdate();
    UpdateScrollSizes();
}

void CInkPageView::onUpdate(ui::View* sender, long hint, ui::Object* hintObject) {
    if (m_pController != nullptr) {
        // The controller takes over the new page set first, because the scroll sizes below come
        // from its page extent.
        m_pController->PageSetChanged(sender, hint, hintObject);
    }
    UpdateScrollSizes();
    viewport()->update();
}

void CInkPageView::onDraw(ui::DC& dc) {
    {
        // The tiled background first, in client pixels.
        const int level = dc.saveDC();
        dc.setMapMode(ui::MM_TEXT);
        dc.setViewportOrg(0, 0);
        const QImage* bitmap = m_pController != nullptr ? m_pController->GetPageBitmap() : nullptr;
        CBkgndDrawer(this).Draw(dc, bitmap, QColor(kBackground));
        dc.restoreDC(level);
    }
    if (m_pController == nullptr) {
        return;
    }
    // The damage is asked for only when there is a page. A non-empty text replaces the drawing of
    // the page altogether.
    const std::string damage = m_pController->HasPages() ? m_pController->GetPageDamage() : "";
    if (!m_pController->HasPages()) {
        DrawNoPageNotice(dc);
    } else if (!damage.empty()) {
        DrawDamagedPage(dc, damage);
    } else if (m_pDrawer != nullptr && m_pController->HasPages()) {
        try {
            // The area to repaint, in page units, with a margin of 2 so that ink just touching its
            // edge is not left out.
            const Rect clip = dc.clipBox().normalized().inflated(2, 2);
            Lumora::Page page = m_pController->GetCurrentPage();
            m_pDrawer->DrawPage(page, dc, QPoint(0, 0), false, &clip, false);
        } catch (const std::exception&) {
            // A damaged page draws what it can; the view stays usable.
        }
    }
    if (m_pInkEnable) {
        // Comes after the page, so that a stroke still being drawn lies on top of it.
        m_pInkEnable->Draw(dc);
    }
    if (m_pTracking != nullptr) {
        ui::RectTracker(m_pTracking->m_rect.normalized(), ui::RectTracker::dottedLine).draw(dc);
        // During a drag only the moving rectangle is shown; the stored selection would be drawn at
        // its old place.
        return;
    }
    const Rect selection = m_pController->GetSelectionRect();
    if (!selection.isEmpty()) {
        ui::RectTracker(dc.lpToDp(selection).normalized(), kTrackerStyle).draw(dc);
    }
}

void CInkPageView::DrawDamagedPage(ui::DC& dc, const std::string& damage) {
    const QSize extent = Extent();
    // Converted while the page mapping is still in force; after the switch to MM_TEXT the same
    // numbers would count as pixels.
    const Rect page = dc.lpToDp(Rect{0, 0, extent.width(), extent.height()}).normalized();
    const int level = dc.saveDC();
    dc.setMapMode(ui::MM_TEXT);
    dc.setViewportOrg(0, 0);
    dc.fillSolidRect(page, QColor(kDamagedPage));
    dc.frameRect(page, ui::Brush{false, QColor(kDamagedText)});
    // A twentieth of the shorter side, but at least 8: a page of 816 by 1056 pixels gets 40.
    const int margin = std::max(8, std::min(page.right - page.left, page.bottom - page.top) / 20);
    Rect text = page.inflated(-margin, -margin);
    dc.setTextColor(QColor(kDamagedText));
    dc.setBkMode(ui::TRANSPARENT);
    dc.drawText(damage, text, ui::DT_CENTER | ui::DT_WORDBREAK | ui::DT_NOPREFIX);
    dc.restoreDC(level);
}

void CInkPageView::DrawNoPageNotice(ui::DC& dc) {
    const std::string notice = m_pController->GetNoPageNotice();
    if (notice.empty()) {
        return;
    }
    const int level = dc.saveDC();
    dc.setMapMode(ui::MM_TEXT);
    dc.setViewportOrg(0, 0);
    const QSize client = viewport()->size();
    const int margin = std::max(8, client.width() / 10);
    Rect text{margin, client.height() / 4, client.width() - margin, client.height()};
    Rect measured = text;
    constexpr unsigned kFormat = ui::DT_CENTER | ui::DT_WORDBREAK | ui::DT_NOPREFIX;
    // DT_CALCRECT draws nothing and only sets the rectangle to the size the wrapped text needs. A
    // copy is measured, so the real text keeps its full width for centring.
    dc.drawText(notice, measured, kFormat | ui::DT_CALCRECT);
    const Rect box = Rect{text.left, text.top, text.right, measured.bottom}.inflated(12, 10);
    dc.fillSolidRect(box, QColor(Qt::white));
    dc.frameRect(box, ui::Brush{false, QColor(kBackground)});
    dc.setTextColor(QColor(Qt::black));
    dc.setBkMode(ui::TRANSPARENT);
    dc.drawText(notice, text, kFormat);
    dc.restoreDC(level);
}

ui::RectTracker CInkPageView::CreateTracker(const Rect& rect) {
    // With nothing selected there is no frame to grab, and the caller gets a default tracker.
    if (rect.isEmpty()) {
        return {};
    }
    QImage scratch(1, 1, QImage::Format_RGB32);
    ui::DC dc(scratch, viewport()->logicalDpiX(), viewport()->logicalDpiY());
    // Uses the current zoom, so the rectangle lies in viewport pixels just where onDraw shows the
    // selection.
    onPrepareDC(dc);
    return {dc.lpToDp(rect).normalized(), kTrackerStyle};
}

bool CInkPageView::Track(ui::RectTracker& tracker, QPoint point, bool rubberBand) {
    // While the mouse moves, the paint draws the tracked rectangle.
    m_pTracking = &tracker;
    const bool tracked =
        rubberBand ? tracker.trackRubberBand(viewport(), point) : tracker.track(viewport(), point);
    // The tracker is a local of the caller, so a pointer left behind would have the next paint
    // read a dead object.
    m_pTracking = nullptr;
    viewport()->update();
    return tracked;
}

void CInkPageView::OnLButtonDown(QPoint point) {
    if (m_pController == nullptr) {
        return;
    }
    if (m_pInkEnable && m_pController->IsWriteMode()) {
        // Write mode wins over selecting: the press starts a stroke and no tracker is made.
        m_pInkEnable->BeginStroke(point.x(), point.y(), true, true);
        return;
    }
    if (!m_pController->IsSelectMode()) {
        return;
    }
    ui::RectTracker tracker = CreateTracker(m_pController->GetSelectionRect());
    const int hit = tracker.hitTest(point);
    bool tracked = false;
    // Outside the old selection a new rubber band starts from an empty rectangle. On a handle the
    // old one is resized, and in its middle it is moved, but only if the controller allows
    // editing.
    if (hit < 0) {
        tracker.m_rect = {};
        tracked = Track(tracker, point, true);
    } else {
        if (hit == ui::RectTracker::hitMiddle && !m_pController->IsEditable()) {
            return;
        }
        tracked = Track(tracker, point, false);
    }
    if (!tracked) {
        return;
    }
    QImage scratch(1, 1, QImage::Format_RGB32);
    ui::DC dc(scratch, viewport()->logicalDpiX(), viewport()->logicalDpiY());
    onPrepareDC(dc);
    const Rect moved = tracker.m_rect.normalized();
    if (hit != ui::RectTracker::hitMiddle) {
        // A new band and a resized frame both select afresh within the final rectangle. One unit
        // more on each side makes up for rounding from pixels to units.
        m_pController->SelectInRect(dc.dpToLp(moved).normalized().inflated(1, 1));
        return;
    }
    // Keep the moved selection on the page: left, then right, then top,
    // then bottom.
    Rect r = dc.dpToLp(moved).normalized();
    const QSize extent = Extent();
    // On a page 850 wide, a selection from -30 to 170 is shifted to 0 to 200. For one wider than
    // the page the later test decides: -30 to 870 becomes 0 to 900 and then -50 to 850, so its
    // right edge is the one that fits.
    if (r.left < 0) {
        r = r.offset(-r.left, 0);
    }
    if (r.right > extent.width()) {
        r = r.offset(extent.width() - r.right, 0);
    }
    if (r.top < 0) {
        r = r.offset(0, -r.top);
    }
    if (r.bottom > extent.height()) {
        r = r.offset(0, extent.height() - r.bottom);
    }
    // Both positions go from units to pixels and back, so they carry the same rounding and a
    // selection that did not move gives a difference of 0.
    const Rect before =
        dc.dpToLp(CreateTracker(m_pController->GetSelectionRect()).m_rect).normalized();
    const Rect after = dc.dpToLp(dc.lpToDp(r)).normalized();
    // The difference is old minus new: a move of 20 units to the right arrives as -20.
    m_pController->MoveSelection(before.left - after.left, before.top - after.top);
}

void CInkPageView::OnMouseMove(QPoint point, bool leftButton) {
    if (m_pController == nullptr || !m_pInkEnable || !m_pController->IsWriteMode() || !leftButton) {
        return;
    }
    QImage scratch(1, 1, QImage::Format_RGB32);
    ui::DC dc(scratch, viewport()->logicalDpiX(), viewport()->logicalDpiY());
    onPrepareDC(dc);
    const QSize page = dc.lpToDpSize(Extent());
    const Rect area{0, 0, std::abs(page.width()), std::abs(page.height())};
    if (area.contains(point)) {
        // A point outside the area is dropped, but the stroke stays open and goes on when the
        // pointer comes back.
        m_pInkEnable->ContinueStroke(point.x(), point.y(), true);
    }
}

void CInkPageView::OnLButtonUp(QPoint point) {
    if (m_pController == nullptr || !m_pInkEnable || !m_pController->IsWriteMode()) {
        return;
    }
    m_pInkEnable->EndStrokeAt(point.x(), point.y(), true);
    // The stroke changes hands here and dies with this call; the controller gets only the
    // converted points. With no finished stroke there is nothing to add.
    const std::unique_ptr<CInkStroke> stroke = m_pInkEnable->TakeStroke();
    if (!stroke) {
        return;
    }
    QImage scratch(1, 1, QImage::Format_RGB32);
    ui::DC dc(scratch, viewport()->logicalDpiX(), viewport()->logicalDpiY());
    onPrepareDC(dc);
    std::vector<QPoint> points;
    points.reserve(stroke->m_pointArray.size());
    for (const QPoint& p : stroke->m_pointArray) {
        // Strokes are recorded in viewport pixels; page units make them independent of the zoom
        // and scroll position they were drawn at.
        points.push_back(dc.dpToLp(p));
    }
    m_pController->AddStroke(points);
    viewport()->update();
}

void CInkPageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pController != nullptr) {
        OnLButtonDown(event->position().toPoint());
        return;
    }
    ScrollView::mousePressEvent(event);
}

void CInkPageView::mouseMoveEvent(QMouseEvent* event) {
    UpdateCursor(event->position().toPoint());
    if (m_pController != nullptr) {
        OnMouseMove(event->position().toPoint(), (event->buttons() & Qt::LeftButton) != 0);
        return;
    }
    ScrollView::mouseMoveEvent(event);
}

void CInkPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pController == nullptr) {
        ScrollView::mouseReleaseEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(event->position().toPoint());
    } else if (event->button() == Qt::RightButton) {
        // The menu needs screen coordinates, while the event position is relative to the viewport.
        m_pController->ShowContextMenu(viewport()->mapToGlobal(event->position().toPoint()));
    }
}

void CInkPageView::UpdateCursor(QPoint point) {
    if (m_pController == nullptr) {
        viewport()->unsetCursor();
        return;
    }
    if (m_pController->IsEditable() && m_bHasInkCursor && m_pController->IsWriteMode() &&
        viewport()->rect().contains(point)) {
        viewport()->setCursor(Qt::CrossCursor);
        return;
    }
    if (m_pController->IsSelectMode()) {
        const ui::RectTracker tracker = CreateTracker(m_pController->GetSelectionRect());
        const int hit = tracker.hitTest(point);
        // Matches OnLButtonDown: where the controller allows no editing, a press in the middle
        // does nothing, so the pointer must not promise a move there.
        if (m_pController->IsEditable() || hit != ui::RectTracker::hitMiddle) {
            switch (hit) {
                case ui::RectTracker::hitMiddle:
                    viewport()->setCursor(Qt::SizeAllCursor);
                    return;
                case ui::RectTracker::hitTopLeft:
                case ui::RectTracker::hitBottomRight:
                    viewport()->setCursor(Qt::SizeFDiagCursor);
                    return;
                case ui::RectTracker::hitTopRight:
                case ui::RectTracker::hitBottomLeft:
                    viewport()->setCursor(Qt::SizeBDiagCursor);
                    return;
                case ui::RectTracker::hitTop:
                case ui::RectTracker::hitBottom:
                    viewport()->setCursor(Qt::SizeVerCursor);
                    return;
                case ui::RectTracker::hitLeft:
                case ui::RectTracker::hitRight:
                    viewport()->setCursor(Qt::SizeHorCursor);
                    return;
                default:
                    break;
            }
        }
    }
    viewport()->unsetCursor();
}

void CInkPageView::resizeEvent(QResizeEvent* event) {
    ScrollView::resizeEvent(event);
    QSize extent;
    if (m_pController != nullptr && GetClientExtent(extent)) {
        // The controller applies a zoom only while one of its fit rows is current, so this leaves
        // a fixed zoom alone.
        m_pController->FitZoom(extent);
    }
    // Needed even when the zoom stays the same, as the page step depends on the client size.
    UpdateScrollSizes();
}

std::optional<ui::ToolHit> CInkPageView::InkToolHit(QPoint client) {
    if (m_pController == nullptr) {
        return std::nullopt;
    }
    QImage scratch(1, 1, QImage::Format_RGB32);
    ui::DC dc(scratch, viewport()->logicalDpiX(), viewport()->logicalDpiY());
    onPrepareDC(dc);
    const QPoint logical = dc.dpToLp(client);
    // Stroke bounds are in centimetres, so the pointer goes from pixels to page units and from
    // there to centimetres.
    const Lumora::Point cm(float(logical.x()) * CPageDrawer::s_fCmPerUnit,
                           float(logical.y()) * CPageDrawer::s_fCmPerUnit);
    const Lumora::Page page = m_pController->GetCurrentPage();
    const std::int32_t count = page.scribbleCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const Lumora::Scribble scribble = page.scribbleAt(i);
        const Lumora::AttributeSet attributes = scribble.getAttributes();
        const Lumora::BoundingBox bound = scribble.bound();
        // The first stroke in page order that lies under the pointer and carries text wins, even
        // if a later one covers it.
        if (attributes.isEmpty() || !bound || !bound.includesPoint(cm)) {
            continue;
        }
        for (auto e = attributes.getEnumeration(); e.hasMore(); e.advance()) {
            const Lumora::Handle<Lumora::TextAttribute> text(e.getItem());
            if (!text || !text->hasText()) {
                continue;
            }
            Rect units;
            CPageDrawer::ToUnits(bound, 0, units);
            // The area goes back as viewport pixels, the same coordinates the pointer came in.
            const Rect area = dc.lpToDp(units).normalized();
            return ui::ToolHit{1, QRect(area.left, area.top, area.width(), area.height()),
                               text->getText()};
        }
    }
    return std::nullopt;
}

// --- printing -----------------------------------------------------------------

bool CInkPageView::onPreparePrinting(ui::PrintInfo& info) {
    auto dialog = std::make_unique<CQVPrintDialog>(
        false, ui::PD_NOSELECTION | ui::PD_USEDEVMODECOPIESANDCOLLATE | ui::PD_HIDEPRINTTOFILE,
        this);
    dialog->setOptionsTemplate(CQVPrintDialog::kOptionsTemplate);
    info.dialog = std::move(dialog);
    int current = 0;
    if (auto* doc = dynamic_cast<CInkAppDoc*>(document())) {
        // Print pages count from 1 and the document's index from 0. An empty set still offers the
        // range 1 to 1.
        info.dialog->minPage = 1;
        info.dialog->maxPage = std::max(1, doc->GetPageSet().pageCount());
        current = doc->GetCurrentPageIndex();
        info.currentPage = current + 1;
    }
    if (!info.preview) {
        // The dialog's selection choice is turned on and preset for a real print; further down it
        // stands for the current page, not for selected ink.
        info.dialog->flags &= ~unsigned(ui::PD_NOSELECTION);
        info.dialog->flags |= ui::PD_SELECTION;
    }
    // A preview shows every page without asking.
    if (info.preview) {
        info.dialog->fromPage = info.dialog->minPage;
        info.dialog->toPage = info.dialog->maxPage;
        return true;
    }
    if (!doPreparePrinting(info)) {
        return false;
    }
    if ((info.dialog->flags & ui::PD_SELECTION) != 0) {
        // With the current index at 4, the range becomes 5 to 5.
        info.dialog->fromPage = current + 1;
        info.dialog->toPage = current + 1;
    }
    return true;
}

void CInkPageView::onBeginPrinting(ui::DC& dc, ui::PrintInfo& info) {
    if (m_pController != nullptr) {
        m_pController->OnBeginPrinting(dc, info);
    }
    // Printing runs at zoom 1. The field is set directly, because SetZoom would also change the
    // scroll range on the screen; onEndPrinting has to follow to bring the old zoom back.
    m_fSavedZoom = m_fZoom;
    m_fZoom = 1.0f;
}

void CInkPageView::onEndPrinting(ui::DC& dc, ui::PrintInfo& info) {
    if (m_pController != nullptr) {
        m_pController->OnEndPrinting(dc, info);
    }
    m_fZoom = m_fSavedZoom;
    viewport()->update();
}

void CInkPageView::onPrint(ui::DC& dc, ui::PrintInfo& info) {
    auto* doc = dynamic_cast<CInkAppDoc*>(document());
    if (doc == nullptr) {
        return;
    }
    const Lumora::PageSet pages = doc->GetPageSet();
    const int n = info.currentPage;
    // The page is looked up in the document rather than through the controller, so printing does
    // not change the page on show.
    if (n < 1 || n > pages.pageCount()) {
        return;
    }
    const auto* dialog = dynamic_cast<const CQVPrintDialog*>(info.dialog.get());
    // Without the program's own print dialog to ask, the page is fitted to the paper.
    PrintPage(dc, pages.pageAt(n - 1), dialog == nullptr || dialog->IsFitToPage());
}

void CInkPageView::PrintPage(ui::DC& dc, Lumora::Page page, bool fit) {
    if (m_pDrawer == nullptr) {
        return;
    }
    int cx = 0;
    int cy = 0;
    CPageDrawer::ToUnits(page.getPageSize().width(), cx);
    CPageDrawer::ToUnits(page.getPageSize().height(), cy);
    // A page without a positive width and height prints nothing, which also keeps the divisions
    // below from meeting a zero.
    if (cx <= 0 || cy <= 0) {
        return;
    }
    dc.setMapMode(ui::MM_ANISOTROPIC);
    dc.setWindowExt(cx, -cy);
    dc.setViewportOrg(0, 0);
    QPoint origin(0, 0);
    if (fit) {
        // One scale for both directions keeps the proportions. 850 by 1100 units on 2400 by 3150
        // pixels allow 2.82 and 2.86; the smaller is taken, so the page fills the width and stays
        // within the height.
        const float s = std::min(float(dc.deviceCaps(ui::HORZRES)) / float(cx),
                                 float(dc.deviceCaps(ui::VERTRES)) / float(cy));
        dc.setViewportExt(Saturate(double(cx) * s), Saturate(-double(cy) * s));
    } else {
        const long long vx = static_cast<long long>(cx) * dc.deviceCaps(ui::LOGPIXELSX) / 100;
        const long long vy = static_cast<long long>(dc.deviceCaps(ui::LOGPIXELSY)) * -cy / 100;
        dc.setViewportExt(Saturate(double(vx)), Saturate(double(vy)));
        // The printable area starts at the printer's physical offset: the
        // page's origin moves back to the paper's corner.
        if (vx != 0 && vy != 0) {
            // The offset is in printer pixels and is turned into page units: at 600 dpi a page of
            // 850 units spans 5100 pixels, so an offset of 150 pixels becomes 25 units and the
            // origin moves to -25.
            const long long ox =
                static_cast<long long>(dc.deviceCaps(ui::PHYSICALOFFSETX)) * cx / vx;
            const long long oy =
                static_cast<long long>(dc.deviceCaps(ui::PHYSICALOFFSETY)) * -cy / vy;
            origin = QPoint(Saturate(-double(ox)), Saturate(-double(oy)));
        }
    }
    // Covers the whole page in page units, as a print has no smaller area to repaint.
    const Rect clip{0, 0, cx, cy};
    try {
        m_pDrawer->DrawPage(page, dc, origin, false, &clip, false);
    } catch (const std::exception&) {
        // Nothing more of a damaged page prints.
    }
}
