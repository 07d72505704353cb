#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "platform/ui/gdi/DC.h"

// Paints the background of a scrolling window with a bitmap tiled in the
// window's content coordinates, so the pattern moves with the content, or
// with a plain colour when there is no window or no bitmap. Made on the stack
// around one paint.
class CBkgndDrawer {
public:
    // The window whose client area and scroll positions are followed.
    explicit CBkgndDrawer(QWidget* window) : window_(window) {}
    virtual ~CBkgndDrawer() = default;

    // Tiles the whole client area of the window into `dc`.
    virtual int Draw(zoq::platform::ui::DC& dc, const QImage* bitmap, QColor color);
    // Draws what lies under `rect` (client coordinates) into `dc`, whose
    // origin stands for the rectangle's top-left corner.
    virtual int DrawRect(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect,
                         const QImage* bitmap, QColor color);

private:
    bool CanTile(const QImage* bitmap) const;
    QRect ClientRect() const;
    QPoint ScrollPosition() const;

    QPointer<QWidget> window_;
};
