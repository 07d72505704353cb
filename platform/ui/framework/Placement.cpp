#include "platform/ui/framework/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zoq::platform::ui {

namespace {
Rect fromQRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
}  // namespace

WindowPlacement getWindowPlacement(const QWidget* window) {
    WindowPlacement placement;
    placement.normal = fromQRect(window->normalGeometry().isValid() ? window->normalGeometry()
                                                                    : window->geometry());
    if (window->isHidden()) {
        placement.showCmd = SW_HIDE;
    } else if (window->isMinimized()) {
        placement.showCmd = SW_SHOWMINIMIZED;
    } else if (window->isMaximized()) {
        placement.showCmd = SW_SHOWMAXIMIZED;
    }
    return placement;
}

void setWindowPlacement(QWidget* window, const WindowPlacement& placement) {
    const Rect r = placement.normal.normalized();
    window->setGeometry(r.left, r.top, r.width(), r.height());
    switch (placement.showCmd) {
        case SW_HIDE:
            window->hide();
            break;
        case SW_SHOWMINIMIZED:
            window->showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            window->showMaximized();
            break;
        default:
            window->showNormal();
            break;
    }
}

QSize screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().size() : QSize(800, 600);
}

Rect workArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? fromQRect(screen->availableGeometry()) : Rect{0, 0, 800, 600};
}

}  // namespace zoq::platform::ui
