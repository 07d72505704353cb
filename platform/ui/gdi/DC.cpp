#include "platform/ui/gdi/DC.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace zoq::platform::ui {

namespace {
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

int roundToInt(double v) {
    return int(std::lround(v));
}

QRect toQRect(const Rect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

Qt::PenStyle lineStyle(int style) {
    switch (style) {
        case PS_DASH:
            return Qt::DashLine;
        case PS_DOT:
            return Qt::DotLine;
        default:
            return Qt::SolidLine;
    }
}
}  // namespace

Rect Rect::normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right),
            std::max(top, bottom)};
}

Rect Rect::intersected(const Rect& other) const {
    Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
           std::min(bottom, other.bottom)};
    return r.isEmpty() ? Rect{} : r;
}

DC::DC(QImage& target, int dpiX, int dpiY)
    : image_(&target),
      painter_(std::make_unique<QPainter>(&target)),
      deviceRect_(target.rect()),
      dpiX_(dpiX),
      dpiY_(dpiY) {
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, false);
}

DC::DC(QPaintDevice& printer, QSize printable, int dpi, QPoint physicalOffset)
    : painter_(std::make_unique<QPainter>(&printer)),
      deviceRect_(QPoint(0, 0), printable),
      dpiX_(dpi),
      dpiY_(dpi),
      physicalOffset_(physicalOffset) {}

DC::~DC() = default;

// --- mapping --------------------------------------------------------------

int DC::setMapMode(int mode) {
    const int old = state_.mapMode;
    state_.mapMode = mode;
    if (mode == MM_TEXT) {
        state_.windowExt = {1, 1};
        state_.viewportExt = {1, 1};
    }
    return old;
}

QSize DC::setWindowExt(int cx, int cy) {
    const QSize old = state_.windowExt;
    if (state_.mapMode != MM_TEXT && cx != 0 && cy != 0) {
        state_.windowExt = {cx, cy};
    }
    return old;
}

QSize DC::setViewportExt(int cx, int cy) {
    const QSize old = state_.viewportExt;
    if (state_.mapMode != MM_TEXT && cx != 0 && cy != 0) {
        state_.viewportExt = {cx, cy};
    }
    return old;
}

QPoint DC::setWindowOrg(int x, int y) {
    return std::exchange(state_.windowOrg, QPoint(x, y));
}

QPoint DC::setViewportOrg(int x, int y) {
    return std::exchange(state_.viewportOrg, QPoint(x, y));
}

QPoint DC::offsetViewportOrg(int dx, int dy) {
    return std::exchange(state_.viewportOrg, state_.viewportOrg + QPoint(dx, dy));
}

QSize DC::windowExt() const {
    return state_.windowExt;
}
QSize DC::viewportExt() const {
    return state_.viewportExt;
}

double DC::scaleX() const {
    return double(state_.viewportExt.width()) / state_.windowExt.width();
}
double DC::scaleY() const {
    return double(state_.viewportExt.height()) / state_.windowExt.height();
}

QPoint DC::lpToDp(QPoint p) const {
    return {roundToInt((p.x() - state_.windowOrg.x()) * scaleX()) + state_.viewportOrg.x(),
            roundToInt((p.y() - state_.windowOrg.y()) * scaleY()) + state_.viewportOrg.y()};
}

QPoint DC::dpToLp(QPoint p) const {
    return {roundToInt((p.x() - state_.viewportOrg.x()) / scaleX()) + state_.windowOrg.x(),
            roundToInt((p.y() - state_.viewportOrg.y()) / scaleY()) + state_.windowOrg.y()};
}

Rect DC::lpToDp(const Rect& r) const {
    const QPoint a = lpToDp(QPoint(r.left, r.top));
    const QPoint b = lpToDp(QPoint(r.right, r.bottom));
    return {a.x(), a.y(), b.x(), b.y()};
}

Rect DC::dpToLp(const Rect& r) const {
    const QPoint a = dpToLp(QPoint(r.left, r.top));
    const QPoint b = dpToLp(QPoint(r.right, r.bottom));
    return {a.x(), a.y(), b.x(), b.y()};
}

QSize DC::lpToDpSize(QSize s) const {
    return {roundToInt(s.width() * scaleX()), roundToInt(s.height() * scaleY())};
}

QSize DC::dpToLpSize(QSize s) const {
    return {roundToInt(s.width() / scaleX()), roundToInt(s.height() / scaleY())};
}

// --- state ----------------------------------------------------------------

int DC::saveDC() {
    saved_.push_back(state_);
    return int(saved_.size());
}

bool DC::restoreDC(int level) {
    if (saved_.empty()) {
        return false;
    }
    const std::size_t target = level < 0 ? saved_.size() - 1 : std::size_t(level - 1);
    if (level == 0 || target >= saved_.size()) {
        return false;
    }
    state_ = saved_[target];
    saved_.resize(target);
    applyClip();
    return true;
}

Pen DC::selectPen(const Pen& pen) {
    return std::exchange(state_.pen, pen);
}
Brush DC::selectBrush(const Brush& brush) {
    return std::exchange(state_.brush, brush);
}
Font DC::selectFont(const Font& font) {
    return std::exchange(state_.font, font);
}

void DC::selectStockObject(int object) {
    switch (object) {
        case WHITE_BRUSH:
            state_.brush = {false, Qt::white};
            break;
        case BLACK_BRUSH:
            state_.brush = {false, Qt::black};
            break;
        case NULL_BRUSH:
            state_.brush = {true, Qt::white};
            break;
        case WHITE_PEN:
            state_.pen = {PS_SOLID, 0, Qt::white};
            break;
        case BLACK_PEN:
            state_.pen = {PS_SOLID, 0, Qt::black};
            break;
        case NULL_PEN:
            state_.pen = {PS_NULL, 0, Qt::black};
            break;
        default:
            break;
    }
}

QColor DC::setTextColor(QColor color) {
    return std::exchange(state_.textColor, color);
}
QColor DC::setBkColor(QColor color) {
    return std::exchange(state_.bkColor, color);
}
int DC::setBkMode(int mode) {
    return std::exchange(state_.bkMode, mode);
}

// --- clipping -------------------------------------------------------------

Rect DC::clipBox() const {
    const QRect device = state_.clip.value_or(deviceRect_);
    return dpToLp(Rect{device.left(), device.top(), device.left() + device.width(),
                       device.top() + device.height()})
        .normalized();
}

void DC::intersectClipRect(const Rect& r) {
    const QRect device = toQRect(lpToDp(r).normalized());
    state_.clip = state_.clip.value_or(deviceRect_).intersected(device);
    applyClip();
}

void DC::applyClip() {
    if (state_.clip) {
        painter_->setClipRect(*state_.clip);
    } else {
        painter_->setClipping(false);
    }
}

int DC::deviceCaps(int index) const {
    switch (index) {
        case LOGPIXELSX:
            return dpiX_;
        case LOGPIXELSY:
            return dpiY_;
        case HORZRES:
            return deviceRect_.width();
        case VERTRES:
            return deviceRect_.height();
        case PHYSICALOFFSETX:
            return physicalOffset_.x();
        case PHYSICALOFFSETY:
            return physicalOffset_.y();
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        default:
            return 0;  // no palette
    }
}

// --- lines ----------------------------------------------------------------

int DC::devicePenWidth() const {
    if (state_.pen.width <= 0) {
        return 1;
    }
    const int width = roundToInt(std::abs(state_.pen.width * scaleX()));
    return std::max(width, 1);
}

// A one-pixel line in device pixels from `from` up to, not including, `to`.
void DC::strokeCosmetic(QPoint from, QPoint to) {
    const int dx = std::abs(to.x() - from.x());
    const int dy = -std::abs(to.y() - from.y());
    const int sx = from.x() < to.x() ? 1 : -1;
    const int sy = from.y() < to.y() ? 1 : -1;
    int err = dx + dy;
    int x = from.x();
    int y = from.y();
    std::vector<QPoint> points;
    const bool dashed = state_.pen.style == PS_DASH || state_.pen.style == PS_DOT;
    int step = 0;
    while (x != to.x() || y != to.y()) {
        const int period = state_.pen.style == PS_DASH ? 24 : 2;
        const int on = state_.pen.style == PS_DASH ? 18 : 1;
        if (!dashed || step % period < on) {
            points.emplace_back(x, y);
        }
        ++step;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    painter_->setPen(QPen(state_.pen.color, 1));
    painter_->drawPoints(points.data(), int(points.size()));
}

QPoint DC::moveTo(int x, int y) {
    return std::exchange(position_, QPoint(x, y));
}

void DC::lineTo(int x, int y) {
    const QPoint from = lpToDp(position_);
    const QPoint to = lpToDp(QPoint(x, y));
    position_ = QPoint(x, y);
    if (state_.pen.style == PS_NULL) {
        return;
    }
    const int width = devicePenWidth();
    if (width <= 1) {
        strokeCosmetic(from, to);
        return;
    }
    QPen pen(state_.pen.color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter_->setPen(pen);
    painter_->drawLine(from, to);
}

void DC::polyline(std::span<const QPoint> points) {
    if (points.empty()) {
        return;
    }
    const QPoint saved = position_;
    moveTo(points[0].x(), points[0].y());
    for (std::size_t i = 1; i < points.size(); ++i) {
        lineTo(points[i].x(), points[i].y());
    }
    position_ = saved;  // Polyline leaves the current position alone
}

void DC::polyBezier(std::span<const QPoint> points) {
    if (points.size() < 4 || state_.pen.style == PS_NULL) {
        return;
    }
    QPainterPath path(lpToDp(points[0]));
    for (std::size_t i = 1; i + 2 < points.size(); i += 3) {
        path.cubicTo(lpToDp(points[i]), lpToDp(points[i + 1]), lpToDp(points[i + 2]));
    }
    painter_->setPen(QPen(state_.pen.color, devicePenWidth()));
    painter_->setBrush(Qt::NoBrush);
    painter_->drawPath(path);
}

// --- areas ----------------------------------------------------------------

void DC::rectangle(const Rect& r) {
    const Rect d = lpToDp(r).normalized();
    if (d.isEmpty()) {
        return;
    }
    if (state_.pen.style == PS_NULL) {
        // Without an outline the filled area ends one pixel short on the right
        // and bottom: callers grow their rectangles to make up for it.
        if (!state_.brush.null && d.width() > 1 && d.height() > 1) {
            painter_->fillRect(QRect(d.left, d.top, d.width() - 1, d.height() - 1),
                               state_.brush.color);
        }
        return;
    }
    const int width = devicePenWidth();
    painter_->setPen(
        QPen(state_.pen.color, width, lineStyle(state_.pen.style), Qt::SquareCap, Qt::MiterJoin));
    painter_->setBrush(state_.brush.null ? QBrush(Qt::NoBrush) : QBrush(state_.brush.color));
    painter_->drawRect(QRect(d.left, d.top, d.width() - 1, d.height() - 1));
}

void DC::ellipse(const Rect& r) {
    const Rect d = lpToDp(r).normalized();
    if (d.isEmpty()) {
        return;
    }
    painter_->setPen(state_.pen.style == PS_NULL
                         ? QPen(Qt::NoPen)
                         : QPen(state_.pen.color, devicePenWidth(), lineStyle(state_.pen.style)));
    painter_->setBrush(state_.brush.null ? QBrush(Qt::NoBrush) : QBrush(state_.brush.color));
    painter_->drawEllipse(QRect(d.left, d.top, d.width() - 1, d.height() - 1));
}

void DC::fillRect(const Rect& r, const Brush& brush) {
    if (brush.null) {
        return;
    }
    const Rect d = lpToDp(r).normalized();
    if (!d.isEmpty()) {
        painter_->fillRect(toQRect(d), brush.color);
    }
}

void DC::alphaBlend(const Rect& r, QColor color, int alpha) {
    const Rect d = lpToDp(r).normalized();
    if (d.isEmpty() || alpha <= 0) {
        return;
    }
    QColor tint = color;
    tint.setAlpha(std::min(alpha, 255));
    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->fillRect(toQRect(d), tint);
    painter_->restore();
}

void DC::frameRect(const Rect& r, const Brush& brush) {
    const Rect d = lpToDp(r).normalized();
    if (d.isEmpty() || brush.null) {
        return;
    }
    painter_->fillRect(QRect(d.left, d.top, d.width(), 1), brush.color);
    painter_->fillRect(QRect(d.left, d.bottom - 1, d.width(), 1), brush.color);
    painter_->fillRect(QRect(d.left, d.top, 1, d.height()), brush.color);
    painter_->fillRect(QRect(d.right - 1, d.top, 1, d.height()), brush.color);
}

void DC::invertRect(const Rect& r) {
    const Rect d = lpToDp(r).normalized();
    if (d.isEmpty()) {
        return;
    }
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_->fillRect(toQRect(d), Qt::white);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void DC::setPixel(int x, int y, QColor color) {
    const QPoint d = lpToDp(QPoint(x, y));
    painter_->setPen(QPen(color, 1));
    painter_->drawPoint(d);
}

QColor DC::getPixel(int x, int y) const {
    const QPoint d = lpToDp(QPoint(x, y));
    if (image_ == nullptr || !image_->rect().contains(d)) {
        return {};
    }
    return image_->pixelColor(d);
}

// --- text -----------------------------------------------------------------

QFont DC::deviceFont() const {
    QFont font = state_.font.family.isEmpty() ? QGuiApplication::font() : QFont(state_.font.family);
    const int pixels = roundToInt(std::abs(state_.font.height * scaleY()));
    font.setPixelSize(std::max(pixels, 1));
    font.setWeight(QFont::Weight(std::clamp(state_.font.weight / 10 * 10, 100, 900)));
    font.setItalic(state_.font.italic);
    font.setUnderline(state_.font.underline);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int DC::drawText(std::string_view text, Rect& rect, unsigned format) {
    const QFont font = deviceFont();
    const QFontMetrics metrics(font);
    const Rect d = lpToDp(rect).normalized();
    QString str = qs(text);

    int flags = 0;
    flags |= (format & DT_CENTER) != 0  ? Qt::AlignHCenter
             : (format & DT_RIGHT) != 0 ? Qt::AlignRight
                                        : Qt::AlignLeft;
    if ((format & DT_SINGLELINE) != 0) {
        flags |= Qt::TextSingleLine;
        flags |= (format & DT_VCENTER) != 0  ? Qt::AlignVCenter
                 : (format & DT_BOTTOM) != 0 ? Qt::AlignBottom
                                             : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
    }
    if ((format & DT_WORDBREAK) != 0) {
        flags |= Qt::TextWordWrap;
    }
    if ((format & DT_EXPANDTABS) != 0) {
        flags |= Qt::TextExpandTabs;
    }
    if ((format & DT_NOPREFIX) == 0) {
        flags |= Qt::TextShowMnemonic;
    }
    if ((format & DT_END_ELLIPSIS) != 0 && metrics.horizontalAdvance(str) > d.width()) {
        str = metrics.elidedText(str, Qt::ElideRight, d.width(), flags);
    }

    const QRect box = toQRect(d);
    const QRect needed = metrics.boundingRect(box, flags, str);
    if ((format & DT_CALCRECT) != 0) {
        const Rect measured =
            dpToLp(Rect{d.left, d.top, d.left + needed.width(), d.top + needed.height()});
        rect.right = rect.left + (measured.right - measured.left);
        rect.bottom = rect.top + (measured.bottom - measured.top);
        return std::abs(rect.bottom - rect.top);
    }
    painter_->save();
    if ((format & DT_NOCLIP) == 0) {
        painter_->setClipRect(state_.clip ? state_.clip->intersected(box) : box);
    }
    if (state_.bkMode == OPAQUE) {
        painter_->fillRect(needed, state_.bkColor);
    }
    painter_->setFont(font);
    painter_->setPen(state_.textColor);
    painter_->drawText(box, flags, str);
    painter_->restore();
    return std::abs(dpToLpSize(QSize(0, needed.height())).height());
}

void DC::textOut(int x, int y, std::string_view text) {
    const QFont font = deviceFont();
    const QFontMetrics metrics(font);
    const QPoint d = lpToDp(QPoint(x, y));
    const QString str = qs(text);
    if (state_.bkMode == OPAQUE) {
        painter_->fillRect(QRect(d, QSize(metrics.horizontalAdvance(str), metrics.height())),
                           state_.bkColor);
    }
    painter_->setFont(font);
    painter_->setPen(state_.textColor);
    painter_->drawText(d + QPoint(0, metrics.ascent()), str);
}

QSize DC::textExtent(std::string_view text) const {
    const QFontMetrics metrics(deviceFont());
    const QSize device(metrics.horizontalAdvance(qs(text)), metrics.height());
    const QSize logical = dpToLpSize(device);
    return {std::abs(logical.width()), std::abs(logical.height())};
}

// --- blocks ---------------------------------------------------------------

void DC::bitBlt(int x, int y, int w, int h, const DC& source, int sx, int sy, Rop rop) {
    if (source.image_ == nullptr) {
        return;  // a printer has no pixels to copy from
    }
    const Rect d = lpToDp(Rect{x, y, x + w, y + h}).normalized();
    const QPoint s = source.lpToDp(QPoint(sx, sy));
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    switch (rop) {
        case Rop::SrcCopy:
            mode = QPainter::CompositionMode_Source;
            break;
        case Rop::SrcInvert:
            mode = QPainter::RasterOp_SourceXorDestination;
            break;
        case Rop::SrcPaint:
            mode = QPainter::RasterOp_SourceOrDestination;
            break;
        case Rop::SrcAnd:
            mode = QPainter::RasterOp_SourceAndDestination;
            break;
    }
    painter_->setCompositionMode(mode);
    painter_->drawImage(toQRect(d), *source.image_,
                        QRect(s, d.width() > 0 ? QSize(d.width(), d.height()) : QSize()));
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void DC::drawImage(int x, int y, const QImage& image) {
    painter_->drawImage(lpToDp(QPoint(x, y)), image);
}

}  // namespace zoq::platform::ui
