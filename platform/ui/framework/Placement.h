#pragma once

#include <QPoint>
#include <QSize>

#include "platform/ui/gdi/DC.h"

class QWidget;

// A top-level window's placement as programs store it between runs: show
// state, minimised and maximised positions and the normal rectangle (screen
// pixels, right and bottom exclusive), and the screen it must fit.
namespace zoq::platform::ui {

enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
};

struct WindowPlacement {
    int showCmd = SW_SHOWNORMAL;
    int flags = 0;
    QPoint minPosition{-1, -1};
    QPoint maxPosition{-1, -1};
    Rect normal;
};

// The window's placement now; the normal rectangle is the one it returns to
// from maximised or minimised.
WindowPlacement getWindowPlacement(const QWidget* window);
// Moves the window to the normal rectangle and puts it in the show state
// (hidden, normal, minimised or maximised).
void setWindowPlacement(QWidget* window, const WindowPlacement& placement);

// The primary screen's size, and the part of it not taken by panels.
QSize screenSize();
Rect workArea();

}  // namespace zoq::platform::ui
