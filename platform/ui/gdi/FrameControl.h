#pragma once

#include <QColor>

#include "platform/ui/gdi/DC.h"

// The framed edges controls draw around themselves, in the system colours
// (platform/ui/gdi/SystemLook.h) and in the logical units of the context.
namespace zoq::platform::ui {

enum : unsigned { DFC_BUTTON = 4 };
enum : unsigned {
    DFCS_BUTTONCHECK = 0x0000,
    DFCS_BUTTONPUSH = 0x0010,
    DFCS_INACTIVE = 0x0100,
    DFCS_PUSHED = 0x0200,
    DFCS_CHECKED = 0x0400,
    DFCS_FLAT = 0x4000,
};

// One-unit frame: `topLeft` on the top and left edges, `bottomRight` on the
// right and bottom edges, which own the two far corners.
void draw3dRect(DC& dc, const Rect& rect, QColor topLeft, QColor bottomRight);

// A push button face (raised, or sunken when pushed or checked; the rectangle
// becomes the face inside the edge) or a check box square (with its tick when
// checked). False for other types.
bool drawFrameControl(DC& dc, Rect& rect, unsigned type, unsigned state);

// The dotted focus frame: every other pixel of the outline inverted, so
// drawing it twice takes it away.
void drawFocusRect(DC& dc, const Rect& rect);

}  // namespace zoq::platform::ui
