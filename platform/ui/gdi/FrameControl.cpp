/*
 * Paints button and check box frames and the dotted focus outline using nothing but solid fills
 * and one-unit inversions on the DC. Edges are built from draw3dRect, nested one unit further in
 * for the second ring, with colours looked up through sysColor on every call. drawFrameControl
 * picks the painter from the state bits. A push button shrinks the caller's rectangle to the face
 * left for content, while a check box leaves it as it was.
 */
#include "platform/ui/gdi/FrameControl.h"

#include <algorithm>

#include "platform/ui/gdi/SystemLook.h"

namespace zoq::platform::ui {

// For a 10 by 10 rectangle at the origin, the top strip covers x 0 to 8 and the left strip y 0 to
// 8, so (9, 0) and (0, 9) take the bottom-right colour.
void draw3dRect(DC& dc, const Rect& rect, QColor topLeft, QColor bottomRight) {
    const int x = rect.left;
    const int y = rect.top;
    const int cx = rect.width();
    const int cy = rect.height();
    dc.fillSolidRect({x, y, x + cx - 1, y + 1}, topLeft);
    dc.fillSolidRect({x, y, x + 1, y + cy - 1}, topLeft);
    dc.fillSolidRect({x + cx - 1, y, x + cx, y + cy}, bottomRight);
    dc.fillSolidRect({x, y + cy - 1, x + cx, y + cy}, bottomRight);
}

namespace {

void drawPushButton(DC& dc, Rect& rect, unsigned state) {
    const bool sunken = (state & (DFCS_PUSHED | DFCS_CHECKED)) != 0;
    dc.fillSolidRect(rect, sysColor(COLOR_BTNFACE));
    // Flat wins over pushed or checked: there is one ring instead of two, so the rectangle shrinks
    // by 1 rather than 2.
    if ((state & DFCS_FLAT) != 0) {
        draw3dRect(dc, rect, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNSHADOW));
        rect = rect.inflated(-1, -1);
        return;
    }
    if (sunken) {
        draw3dRect(dc, rect, sysColor(COLOR_3DDKSHADOW), sysColor(COLOR_BTNHIGHLIGHT));
        draw3dRect(dc, rect.inflated(-1, -1), sysColor(COLOR_BTNSHADOW), sysColor(COLOR_3DLIGHT));
    } else {
        draw3dRect(dc, rect, sysColor(COLOR_BTNHIGHLIGHT), sysColor(COLOR_3DDKSHADOW));
        draw3dRect(dc, rect.inflated(-1, -1), sysColor(COLOR_3DLIGHT), sysColor(COLOR_BTNSHADOW));
    }
    rect = rect.inflated(-2, -2);
}

void drawCheckBox(DC& dc, const Rect& rect, unsigned state) {
    draw3dRect(dc, rect, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNHIGHLIGHT));
    draw3dRect(dc, rect.inflated(-1, -1), sysColor(COLOR_3DDKSHADOW), sysColor(COLOR_3DLIGHT));
    const Rect inside = rect.inflated(-2, -2);
    dc.fillSolidRect(inside, sysColor((state & DFCS_INACTIVE) != 0 ? COLOR_BTNFACE : COLOR_WINDOW));
    // Below five units w / 5 and h / 5 round down to 0, too coarse for a tick, so only the box is
    // drawn.
    if ((state & DFCS_CHECKED) == 0 || inside.width() < 5 || inside.height() < 5) {
        return;
    }
    // A tick: down-right from the left third, then up-right to the corner.
    const QColor ink = sysColor((state & DFCS_INACTIVE) != 0 ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    const int w = inside.width();
    const int h = inside.height();
    const int x0 = inside.left + w / 5;
    const int xm = inside.left + w * 2 / 5;
    const int x1 = inside.right - w / 5;
    const int ym = inside.top + h * 3 / 5;
    for (int x = x0; x < x1; ++x) {
        // With a 10 by 10 inside at 0, x0 is 2, xm 4, x1 8 and ym 6: y runs from 4 at x = 2 down
        // to 6 at x = 4, then up to 3 at x = 7. Each column is two units tall.
        const int y = x <= xm ? ym - (xm - x) : ym - (x - xm) * (h * 2 / 5) / std::max(x1 - xm, 1);
        dc.fillSolidRect({x, y, x + 1, y + 2}, ink);
    }
}

}  // namespace

bool drawFrameControl(DC& dc, Rect& rect, unsigned type, unsigned state) {
    if (type != DFC_BUTTON) {
        return false;
    }
    if ((state & DFCS_BUTTONPUSH) != 0) {
        drawPushButton(dc, rect, state);
    } else {
        drawCheckBox(dc, rect, state);
    }
    return true;
}

void drawFocusRect(DC& dc, const Rect& rect) {
    const Rect r = rect.normalized();
    if (r.isEmpty()) {
        return;
    }
    auto dot = [&dc](int x, int y) { dc.invertRect({x, y, x + 1, y + 1}); };
    for (int x = r.left; x < r.right; x += 2) {
        dot(x, r.top);
        // In a rectangle one unit high both rows are the same, and a second inversion would undo
        // the first.
        if (r.height() > 1) {
            dot(x, r.bottom - 1);
        }
    }
    // Starts two below the top and stops before the last row, since the loop above has done both
    // rows and a repeated corner would cancel out.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
        dot(r.left, y);
        if (r.width() > 1) {
            dot(r.right - 1, y);
        }
    }
}

}  // namespace zoq::platform::ui
