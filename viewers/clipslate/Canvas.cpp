/*
 * Implements the two halves of flicker-free drawing: ink and fills go through the off-screen
 * canvas's context, and the window canvas copies finished rectangles to the screen. Pen settings
 * live apart from the context, so they outlast a change of size.
 */
#include "viewers/clipslate/Canvas.h"

#include <QPainter>
#include <QWidget>

namespace ui = zoq::platform::ui;

namespace {

// No window reaches this; larger requests are damaged sizes, not windows.
constexpr int kMaxSide = 32768;

}  // namespace

Canvas::~Canvas() = default;

void Canvas::SetPen(COLORREF color, int width, int style) {
    if (color == penColor_ && width == penWidth_ && style == penStyle_) {
        return;
    }
    penColor_ = color;
    penWidth_ = width;
    penStyle_ = style;
    applyPen();
}

void Canvas::applyPen() {
    if (dc_ == nullptr) {
        return;
    }
    dc_->selectPen(ui::Pen{penStyle_, penWidth_, toColor(penColor_)});
    dc_->selectBrush(ui::Brush{false, toColor(penColor_)});
}

void Canvas::FillRect(const ui::Rect& rect, COLORREF color) {
    if (dc_ != nullptr) {
        dc_->fillSolidRect(rect, toColor(color));
    }
}

CanvasOSB::~CanvasOSB() {
    dc_.reset();  // before the image it draws into
}

int CanvasOSB::SetSize(int cx, int cy) {
    // The context draws into image_, so it has to go before the image is replaced. If the size is
    // refused, it stays null and fills and pens do nothing.
    dc_.reset();
    image_ = QImage();
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) {
        return 0;
    }
    image_ = QImage(cx, cy, QImage::Format_RGB32);
    if (image_.isNull()) {
        return 0;
    }
    image_.fill(Qt::white);
    dc_ = std::make_unique<ui::DC>(image_);
    // The new context knows nothing of the remembered pen, and SetPen would skip an unchanged one.
    applyPen();
    return 1;
}

CanvasGDI::~CanvasGDI() = default;

void CanvasGDI::CopyTo(CanvasOSB& source, const ui::Rect& rect) {
    if (window_ == nullptr || rect.isEmpty()) {
        return;
    }
    const QRect area(rect.left, rect.top, rect.width(), rect.height());
    if (painter_ == nullptr) {
        window_->update(area);
        return;
    }
    if (const QImage* image = source.image()) {
        painter_->drawImage(area.topLeft(), *image, area);
    }
}
