#include "recognition/runtime/StrokeJoin.h"

#include <cmath>
#include <cstddef>

// The pen's heading is deliberately not asked: a lift falls as often in a
// turn or at a cusp as on a straight, where the halves' headings differ
// by any angle, and ink sampled a few points to a letter turns by tens of
// degrees between neighbouring points. The distance alone tells the lift.
bool StrokeGoesOn(const int32_t* before, uint32_t beforeCount, const int32_t* after,
                  uint32_t afterCount, int32_t resolution) {
    if (before == nullptr || after == nullptr || beforeCount < 2 || afterCount < 2 ||
        resolution <= 0) {
        return false;
    }
    const int32_t* end = before + std::size_t{2} * (beforeCount - 1);
    const double gap = std::hypot(double(after[0]) - end[0], double(after[1]) - end[1]);
    return gap <= STROKE_LIFT_REACH_INCHES * resolution;
}
