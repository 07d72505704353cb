/*
 * Tiles a bitmap so that it stays fixed to a window's scrolled content. Draw() starts at minus the
 * scroll position and lays whole tiles over the client area, while DrawRect() cuts out just the
 * pieces under one rectangle. Both fill with the plain colour instead when CanTile() says no.
 */
#include "scrivo/shell/CBkgndDrawer.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cstdint>

namespace ui = zoq::platform::ui;

namespace {

// `value` modulo `size`, never negative.
int wrapped(std::int64_t value, int size) {
    // In C++ the remainder takes the sign of `value`: -3 % 10 is -3, which becomes 7.
    const std::int64_t rest = value % size;
    return static_cast<int>(rest < 0 ? rest + size : rest);
}

}  // namespace

bool CBkgndDrawer::CanTile(const QImage* bitmap) const {
    return !window_.isNull() && bitmap != nullptr && !bitmap->isNull();
}

QRect CBkgndDrawer::ClientRect() const {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(window_.data())) {
        return area->viewport()->rect();
    }
    return window_->rect();
}

QPoint CBkgndDrawer::ScrollPosition() const {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(window_.data())) {
        return {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
    }
    return {0, 0};
}

int CBkgndDrawer::Draw(ui::DC& dc, const QImage* bitmap, QColor color) {
    if (!CanTile(bitmap)) {
        dc.fillSolidRect(dc.clipBox(), color);
        return 1;
    }
    const QRect client = ClientRect();
    const QPoint scroll = ScrollPosition();
    const int w = bitmap->width();
    const int h = bitmap->height();
    // The whole client area, whatever the clip.
    for (int y = -scroll.y(); y < client.bottom() + 1; y += h) {
        for (int x = -scroll.x(); x < client.right() + 1; x += w) {
            dc.drawImage(x, y, *bitmap);
        }
    }
    return 1;
}

int CBkgndDrawer::DrawRect(ui::DC& dc, const ui::Rect& rect, const QImage* bitmap, QColor color) {
    if (!CanTile(bitmap)) {
        dc.fillSolidRect({0, 0, rect.width(), rect.height()}, color);
        return 1;
    }
    const QPoint scroll = ScrollPosition();
    const int w = bitmap->width();
    const int h = bitmap->height();
    // Finds the bitmap column under the left edge. With a width of 10, a scroll of 7 and a left of
    // 5 it is 2, so a rectangle 20 wide is drawn in pieces of 8, 10 and 2: after the first piece,
    // each starts at column 0.
    const int startColumn = wrapped(std::int64_t{scroll.x()} + rect.left, w);
    int sourceRow = wrapped(std::int64_t{scroll.y()} + rect.top, h);
    for (int y = 0; y < rect.height();) {
        const int rowHeight = std::min(h - sourceRow, rect.height() - y);
        int sourceColumn = startColumn;
        for (int x = 0; x < rect.width();) {
            const int pieceWidth = std::min(w - sourceColumn, rect.width() - x);
            dc.drawImage(x, y, bitmap->copy(sourceColumn, sourceRow, pieceWidth, rowHeight));
            x += pieceWidth;
            sourceColumn = 0;
        }
        y += rowHeight;
        sourceRow = 0;
    }
    return 1;
}
