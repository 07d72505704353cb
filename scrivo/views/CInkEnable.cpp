/*
 * Collects mouse points into strokes, paints them and reads or writes them as little-endian bytes.
 * A stroke runs through BeginStroke, ContinueStroke and EndStroke, and AddPoint stores each point
 * and asks the view to repaint just that segment. Painting comes back later through Draw, which
 * sets the origin and lets DrawStrokes skip what lies outside the clip. The inking flag and the
 * current stroke pointer tell a growing stroke from a finished one, whose cached rectangle is then
 * relied on. The owner removes strokes with TakeStroke.
 */
#include "scrivo/views/CInkEnable.h"

#include <QImage>
#include <algorithm>

#include "platform/bytes/ByteOrder.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/View.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CInkStroke, zoq::platform::ui::Object)
ZOQ_UI_IMPLEMENT_CREATABLE(CInkEnable, zoq::platform::ui::Object)

namespace {

// Red sits in the low byte: 0x00102030 gives red 48, green 32, blue 16.
QColor ToQColor(std::uint32_t ref) {
    return {int(ref & 0xFFU), int((ref >> 8U) & 0xFFU), int((ref >> 16U) & 0xFFU)};
}

// Doubles as the marker for a 32-bit count, so a stroke of exactly 65535 points must use the long
// form too.
constexpr std::uint16_t kWideCount = 0xFFFF;
// Rectangle, width and colour; the point count is not included, which is why Load asks for two
// bytes more.
constexpr qsizetype kHeaderBytes = 16 + 2 + 4;
constexpr qsizetype kPointBytes = 8;

void PutLe16(QByteArray& out, std::uint16_t v) {
    std::uint8_t b[2];
    zoq::platform::putLe16(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}

void PutLe32(QByteArray& out, std::uint32_t v) {
    std::uint8_t b[4];
    zoq::platform::putLe32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

const std::uint8_t* At(const QByteArray& in, qsizetype at) {
    return reinterpret_cast<const std::uint8_t*>(in.constData()) + at;
}

std::int32_t Le32(const QByteArray& in, qsizetype at) {
    return static_cast<std::int32_t>(zoq::platform::getLe32(At(in, at)));
}

}  // namespace

// --- CInkStroke ---------------------------------------------------------------

ui::Rect CInkStroke::CurrentBounds() const {
    if (m_pointArray.empty()) {
        return {};
    }
    ui::Rect r{m_pointArray.front().x(), m_pointArray.front().y(), m_pointArray.front().x(),
               m_pointArray.front().y()};
    for (const QPoint& p : m_pointArray) {
        r.left = std::min(r.left, p.x());
        r.right = std::max(r.right, p.x());
        r.top = std::min(r.top, p.y());
        r.bottom = std::max(r.bottom, p.y());
    }
    return r.inflated(m_nWidth, m_nWidth).normalized();
}

// DrawStrokes culls strokes by this cached rectangle once they are no longer growing, so it has to
// be set before inking ends.
void CInkStroke::FinishStroke() {
    m_rectBounding = CurrentBounds();
}

bool CInkStroke::Draw(ui::DC& dc) const {
    if (m_pointArray.empty()) {
        return true;
    }
    const QColor color = ToQColor(m_crStroke);
    const ui::Pen old = dc.selectPen(ui::Pen{ui::PS_SOLID, m_nWidth, color});
    // A one-point stroke never reaches lineTo, so this pixel is all that shows of it.
    dc.setPixel(m_pointArray.front().x(), m_pointArray.front().y(), color);
    dc.moveTo(m_pointArray.front().x(), m_pointArray.front().y());
    for (std::size_t i = 1; i < m_pointArray.size(); ++i) {
        dc.lineTo(m_pointArray[i].x(), m_pointArray[i].y());
    }
    dc.selectPen(old);
    return true;
}

// Writes the cached rectangle, not a fresh one, so FinishStroke comes first. A stroke of two
// points takes 22 + 2 + 16 = 40 bytes.
void CInkStroke::Store(QByteArray& out) const {
    for (const int v :
         {m_rectBounding.left, m_rectBounding.top, m_rectBounding.right, m_rectBounding.bottom}) {
        PutLe32(out, static_cast<std::uint32_t>(v));
    }
    PutLe16(out, static_cast<std::uint16_t>(m_nWidth));
    PutLe32(out, m_crStroke);
    const std::size_t count = m_pointArray.size();
    if (count < kWideCount) {
        PutLe16(out, static_cast<std::uint16_t>(count));
    } else {
        PutLe16(out, kWideCount);
        PutLe32(out, static_cast<std::uint32_t>(count));
    }
    for (const QPoint& p : m_pointArray) {
        PutLe32(out, static_cast<std::uint32_t>(p.x()));
        PutLe32(out, static_cast<std::uint32_t>(p.y()));
    }
}

// Everything is parsed into locals and committed together at the end, so a failure leaves both the
// stroke and the caller's position as they were.
bool CInkStroke::Load(const QByteArray& in, qsizetype& at) {
    // The position is checked before the subtraction, so the bytes left cannot come out negative.
    // At least 24 are needed.
    if (at < 0 || at > in.size() || in.size() - at < kHeaderBytes + 2) {
        return false;
    }
    qsizetype pos = at;
    const ui::Rect rect{Le32(in, pos), Le32(in, pos + 4), Le32(in, pos + 8), Le32(in, pos + 12)};
    pos += 16;
    const auto width = static_cast<std::int16_t>(zoq::platform::getLe16(At(in, pos)));
    pos += 2;
    const auto color = static_cast<std::uint32_t>(Le32(in, pos));
    pos += 4;
    qsizetype count = zoq::platform::getLe16(At(in, pos));
    pos += 2;
    if (count == kWideCount) {
        if (in.size() - pos < 4) {
            return false;
        }
        count = static_cast<qsizetype>(zoq::platform::getLe32(At(in, pos)));
        pos += 4;
    }
    // The count is checked against the bytes left before anything is made.
    if (count > (in.size() - pos) / kPointBytes) {
        return false;
    }
    std::vector<QPoint> points;
    points.reserve(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i, pos += kPointBytes) {
        points.emplace_back(Le32(in, pos), Le32(in, pos + 4));
    }
    m_rectBounding = rect;
    m_nWidth = width;
    m_crStroke = color;
    m_pointArray = std::move(points);
    at = pos;
    return true;
}

// --- CInkEnable ---------------------------------------------------------------

CInkEnable::CInkEnable() {
    UpdatePen();
}

CInkEnable::~CInkEnable() {
    // A stroke cut short gives the mouse back.
    if (m_bInking && m_pInkView != nullptr && ui::capture() == m_pInkView->viewport()) {
        ui::releaseCapture();
    }
}

// The view is kept without ownership. It must stay valid while attached, since even the destructor
// uses it when a stroke is under way.
void CInkEnable::Attach(ui::ScrollView* view) {
    m_pInkView = view;
    UpdatePen();
}

void CInkEnable::SetInkWidth(int width) {
    m_nInkWidth = width;
    UpdatePen();
}

void CInkEnable::SetInkColor(COLORREF color) {
    m_crInk = color;
    UpdatePen();
}

// The pen is derived from width and colour, so every change to either has to come through here.
void CInkEnable::UpdatePen() {
    m_inkPen = ui::Pen{ui::PS_SOLID, m_nInkWidth, ToQColor(m_crInk)};
}

void CInkEnable::CaptureMouse() {
    if (m_pInkView != nullptr) {
        ui::setCapture(m_pInkView->viewport());
    }
}

bool CInkEnable::HasCapture() const {
    return m_pInkView != nullptr && ui::capture() == m_pInkView->viewport();
}

void CInkEnable::PrepareDC(ui::DC& dc) {
    if (dc.isPrinting() || m_pInkView == nullptr) {
        dc.setViewportOrg(0, 0);
        return;
    }
    const QPoint scroll = m_pInkView->scrollPosition();
    // With the view scrolled down by 100, a point at y 130 is drawn at y 30.
    dc.setViewportOrg(-scroll.x(), -scroll.y());
}

// The inking flag and current stroke are set before AddPoint, which ignores points without them.
// The raw flag covers all held strokes, so strokes that are kept must use the same units as the
// new one.
bool CInkEnable::BeginStroke(int x, int y, bool raw, bool keep) {
    m_bInking = true;
    if (!keep) {
        ClearStrokes();
    }
    m_bRawPoints = raw;
    m_strokes.push_back(std::make_unique<CInkStroke>(m_nInkWidth, m_crInk));
    m_pCurStroke = m_strokes.back().get();
    AddPoint(QPoint(x, y), raw);
    CaptureMouse();
    return true;
}

bool CInkEnable::ContinueStroke(int x, int y, bool raw) {
    if (!m_bInking || !HasCapture()) {
        return false;
    }
    AddPoint(QPoint(x, y), raw);
    return true;
}

bool CInkEnable::EndStrokeAt(int x, int y, bool raw) {
    if (HasCapture()) {
        AddPoint(QPoint(x, y), raw);
    }
    return EndStroke();
}

bool CInkEnable::EndStroke() {
    if (!HasCapture() || !m_bInking) {
        return false;
    }
    if (m_pCurStroke != nullptr) {
        // Done while the stroke still counts as growing; after the flag drops, painting uses the
        // cached rectangle.
        m_pCurStroke->FinishStroke();
    }
    ui::releaseCapture();
    m_bInking = false;
    return true;
}

std::unique_ptr<CInkStroke> CInkEnable::TakeStroke() {
    if (m_strokes.empty()) {
        return nullptr;
    }
    std::unique_ptr<CInkStroke> stroke = std::move(m_strokes.front());
    m_strokes.erase(m_strokes.begin());
    // Ownership leaves with the return value, so a pointer to this stroke must not stay behind.
    if (stroke.get() == m_pCurStroke) {
        m_pCurStroke = nullptr;
    }
    return stroke;
}

void CInkEnable::ClearStrokes() {
    m_strokes.clear();
    m_pCurStroke = nullptr;
}

void CInkEnable::AddPoint(QPoint point, bool raw) {
    if (!m_bInking || m_pCurStroke == nullptr) {
        return;
    }
    if (!raw && m_pInkView != nullptr) {
        // Nothing is painted here: the one-pixel image only carries a context, so that PrepareDC,
        // overridden or not, supplies the same mapping that Draw uses.
        QImage scratch(1, 1, QImage::Format_RGB32);
        ui::DC dc(scratch, m_pInkView->logicalDpiX(), m_pInkView->logicalDpiY());
        PrepareDC(dc);
        point = dc.dpToLp(point);
    }
    std::vector<QPoint>& points = m_pCurStroke->m_pointArray;
    points.push_back(point);
    // The first point pairs with itself. A step from (5,5) to (9,5) gives the area 5 to 10 by 5 to
    // 6, before Invalidate grows it.
    const QPoint previous = points.size() > 1 ? points[points.size() - 2] : point;
    Invalidate(ui::Rect{std::min(point.x(), previous.x()), std::min(point.y(), previous.y()),
                        std::max(point.x(), previous.x()) + 1,
                        std::max(point.y(), previous.y()) + 1});
}

void CInkEnable::Invalidate(ui::Rect area) {
    if (m_pInkView == nullptr) {
        return;
    }
    area = area.inflated(m_nInkWidth + 1, m_nInkWidth + 1);
    // Raw points are already client pixels; others need the scroll position taken off to reach the
    // viewport.
    if (!m_bRawPoints) {
        const QPoint scroll = m_pInkView->scrollPosition();
        area = area.offset(-scroll.x(), -scroll.y());
    }
    m_pInkView->viewport()->update(QRect(area.left, area.top, area.width(), area.height()));
}

void CInkEnable::Draw(ui::DC& dc) {
    const int level = dc.saveDC();
    dc.setMapMode(ui::MM_TEXT);
    if (m_bRawPoints) {
        dc.setViewportOrg(0, 0);  // client pixels, as the points were taken
    } else {
        PrepareDC(dc);
    }
    DrawStrokes(dc);
    dc.restoreDC(level);
}

void CInkEnable::DrawStrokes(ui::DC& dc) {
    // Clip and bounds are compared in device units, with a pixel of slack on both.
    const ui::Rect clip = dc.lpToDp(dc.clipBox()).inflated(1, 1).normalized();
    for (const auto& stroke : m_strokes) {
        // The pointer outlives EndStroke, so the flag is needed as well.
        const bool current = stroke.get() == m_pCurStroke && m_bInking;
        const ui::Rect bounds = current ? stroke->CurrentBounds() : stroke->m_rectBounding;
        if (!dc.lpToDp(bounds).inflated(1, 1).normalized().intersects(clip)) {
            continue;
        }
        if (!current) {
            stroke->Draw(dc);
            continue;
        }
        // The stroke being drawn grows by a segment a point: only the
        // segments that reach the repainted area are drawn again.
        const std::vector<QPoint>& points = stroke->m_pointArray;
        // Same margin as in Invalidate. At width 3 it is 4, so a segment from (10,10) to (20,10)
        // is tested as 6 to 25 by 6 to 15.
        const int reach = m_nInkWidth + 1;
        // Relies on BeginStroke having added a point already.
        DrawFirstPoint(dc, points.front());
        for (std::size_t i = 1; i < points.size(); ++i) {
            const QPoint& a = points[i - 1];
            const QPoint& b = points[i];
            const ui::Rect segment{std::min(a.x(), b.x()) - reach, std::min(a.y(), b.y()) - reach,
                                   std::max(a.x(), b.x()) + reach + 1,
                                   std::max(a.y(), b.y()) + reach + 1};
            if (dc.lpToDp(segment).normalized().intersects(clip)) {
                DrawInkSegment(dc, b, a);
            }
        }
    }
}

void CInkEnable::DrawFirstPoint(ui::DC& dc, QPoint point) {
    dc.setPixel(point.x(), point.y(), ToQColor(m_crInk));
}

void CInkEnable::DrawInkSegment(ui::DC& dc, QPoint from, QPoint to) {
    const ui::Pen old = dc.selectPen(m_inkPen);
    dc.moveTo(from.x(), from.y());
    dc.lineTo(to.x(), to.y());
    dc.selectPen(old);
}
