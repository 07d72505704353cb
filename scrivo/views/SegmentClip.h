#pragma once

#include <algorithm>

#include "platform/ui/gdi/DC.h"

// Cuts the segment (ax, ay) - (bx, by) to the part inside `box` (edges
// included); false when none of it is. Ink from damaged files can run
// millions of units past the page, and the part beyond the clip paints
// nothing, so lines are cut before the context walks them pixel by pixel.
inline bool ClipSegment(double& ax, double& ay, double& bx, double& by,
                        const zoq::platform::ui::Rect& box) {
    double t0 = 0;
    double t1 = 1;
    const double dx = bx - ax;
    const double dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - box.left, box.right - ax, ay - box.top, box.bottom - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (t0 > t1) {
        return false;
    }
    const double x0 = ax;
    const double y0 = ay;
    ax = x0 + t0 * dx;
    ay = y0 + t0 * dy;
    bx = x0 + t1 * dx;
    by = y0 + t1 * dy;
    return true;
}
