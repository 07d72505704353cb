/*
 * Decides stroke by stroke whether new ink continues the current word, starts a new word or starts
 * a new line. ClOnlineBreak measures the stroke, compares its position with the running group,
 * then tests the horizontal gap. The stroke then either joins the group or closes it and becomes
 * the first stroke of the next one. The group's extents, means and gap statistics live in the
 * instance and carry over between calls, so strokes must arrive in writing order. Y grows upwards
 * throughout.
 */
#include "recognition/cluster/Online.h"

#include <algorithm>

namespace zoq::rec::cluster {
namespace {

// Shrinking very long groups stops here.
constexpr int64_t kSmallestWordGap = 15;
// A group this long ends at the next stroke.
constexpr uint16_t kLongestGroup = 50;
// From the 41st stroke on, each pass through startsWord that reaches the shrink step takes a
// twentieth off both gaps, for example 100, 95, 90. Closing the group does not restore them.
constexpr uint16_t kShrinkAfter = 40;

int64_t pointX(const ClDatum& datum, int32_t i) {
    // Points are stored as x, y pairs; the index is widened before doubling so that it cannot
    // overflow 32 bits.
    return datum.points[2 * static_cast<int64_t>(i)];
}

int64_t pointY(const ClDatum& datum, int32_t i) {
    return datum.points[2 * static_cast<int64_t>(i) + 1];
}

int64_t meanOf(ClWide sum, int64_t count) {
    return count == 0 ? 0 : static_cast<int64_t>(sum / count);
}

void startGroup(ClGroupState& group, const ClDatum& datum, const ClStrokeMeasures& stroke,
                int64_t xw) {
    ClResetGroup(group, false);
    group.gx0 = stroke.sx0;
    group.gx1 = stroke.sx1;
    group.gy0 = stroke.sy0;
    group.gy1 = stroke.sy1;
    group.hx0 = stroke.sx0;
    // The head of a group reaches two word gaps right of its first stroke: a start at 100 with a
    // gap of 40 gives 180. It must be set before the next line, which uses it as the limit.
    group.hx1 = stroke.sx0 + 2 * xw;
    group.hy = ClLowestInRange(datum, group.hx1);
    group.sumX = stroke.sumX;
    group.sumY = stroke.sumY;
    group.pointCount = stroke.count;
    group.mx = stroke.mx;
    group.my = stroke.my;
    group.n = 1;
    group.lastLeft = stroke.sx0;
}

void join(ClGroupState& group, const ClDatum& datum, const ClStrokeMeasures& stroke, int64_t xw,
          int16_t mark, ClDatumParams& params) {
    // The status depends on the count before this stroke, so it is taken ahead of the increment.
    params.status = group.n == 0 ? CL_FIRST_STROKE : CL_SAME_WORD;
    ++group.n;
    if (group.n == 1) {
        group.lastLeft = stroke.sx0;
        group.hx0 = stroke.sx0;
        group.hx1 = stroke.sx0 + 2 * xw;
        group.hy = ClLowestInRange(datum, group.hx1);
    } else {
        // Measured against the old right edge, so this must run before gx1 is widened below.
        const int64_t gap = stroke.sx0 - group.gx1;
        if (gap > 0 && mark == 0) {
            const int64_t k = group.gapCount;
            group.largestGap = std::max(group.largestGap, gap);
            group.meanGap = (k * group.meanGap + gap) / (k + 1);
            // Running mean of the distance between left edges. With one earlier gap, a mean of 50,
            // lastLeft 100 and a new start at 170, it becomes (50 - 100 + 170) / 2 = 60. Marks and
            // overlapping strokes leave lastLeft alone.
            group.meanAdvance = (k * group.meanAdvance - group.lastLeft + stroke.sx0) / (k + 1);
            group.lastLeft = stroke.sx0;
            group.gapCount = static_cast<uint16_t>(k + 1);
        }
        if (stroke.sx0 <= group.hx1) {
            group.hx0 = std::min(group.hx0, stroke.sx0);
            group.hy = std::min(group.hy, ClLowestInRange(datum, group.hx1));
        }
    }
    group.markFlag = mark;
    group.sumX += stroke.sumX;
    group.sumY += stroke.sumY;
    group.pointCount += stroke.count;
    group.gx0 = std::min(group.gx0, stroke.sx0);
    group.gx1 = std::max(group.gx1, stroke.sx1);
    group.gy0 = std::min(group.gy0, stroke.sy0);
    group.gy1 = std::max(group.gy1, stroke.sy1);
    group.mx = meanOf(group.sumX, group.pointCount);
    group.my = meanOf(group.sumY, group.pointCount);
}

void closeGroup(ClInstance& instance, const ClDatum& datum, const ClStrokeMeasures& stroke,
                int32_t status, ClDatumParams& params) {
    ClGroupState& group = instance.group;
    const int64_t y = group.pointCount == 0 ? stroke.my : meanOf(group.sumY, group.pointCount);
    params.status = status;
    // The line belongs to the group being closed while the status describes the new stroke, so
    // this must precede startGroup, which overwrites the sums.
    params.line = static_cast<uint16_t>(ClGuideLine(instance.metrics, y));
    startGroup(group, datum, stroke, instance.xWordGap);
}

// The word-break tests of a stroke on the group's line; true when it starts a
// new word. Long groups shrink the instance's word gaps on the way.
bool startsWord(ClInstance& instance, const ClStrokeMeasures& stroke, int64_t gap) {
    ClGroupState& group = instance.group;
    const int64_t xw = instance.xWordGap;
    const int64_t yw = instance.yWordGap;
    // With fewer than two counted gaps there is no reliable rhythm yet, so the group's shape
    // adjusts the fixed word gap instead.
    if (group.gapCount < 2) {
        const int64_t width = group.gx1 - group.gx0;
        const int64_t height = std::max(group.gy1, stroke.sy1) - std::min(group.gy0, stroke.sy0);
        if (group.n == 2 || (width > xw && height > yw / 3 && width > height)) {
            const int64_t ratio = width * 8500 / std::max<int64_t>(height, 1);
            if (group.n < 3 || ratio > group.spread) {
                group.spread = ratio;
            }
        }
        // The spread counts in 1/1024 units and lowers the gap needed, but never to half the word
        // gap or less. A group 200 wide and 100 high gives 17000, about 16.6 units, so a word gap
        // of 40 breaks from a gap of 24.
        if (gap > (xw >> 1) && xw * 1024 < gap * 1024 + group.spread) {
            return true;
        }
    } else {
        if (gap > group.meanAdvance && stroke.sx0 - group.lastLeft > 3 * group.meanAdvance) {
            return true;
        }
        if (stroke.sx0 > group.gx1 + (5 * xw) / 4) {
            return true;
        }
    }
    if (group.n > kShrinkAfter) {
        instance.xWordGap = static_cast<uint16_t>(std::max(19 * xw / 20, kSmallestWordGap));
        instance.yWordGap = static_cast<uint16_t>(std::max(19 * yw / 20, kSmallestWordGap));
        if (gap > group.largestGap) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ClResetGroup(ClGroupState& group, bool keepHead) {
    const int64_t hx0 = group.hx0;
    const int64_t hx1 = group.hx1;
    const int64_t hy = group.hy;
    group = ClGroupState{};
    // Inverted extents let the first min and max take over the stroke's own edges.
    group.gx0 = CL_MAX_INT;
    group.gy0 = CL_MAX_INT;
    group.gx1 = CL_MIN_INT;
    group.gy1 = CL_MIN_INT;
    if (keepHead) {
        group.hx0 = hx0;
        group.hx1 = hx1;
        group.hy = hy;
    } else {
        group.hx0 = CL_MAX_INT;
        group.hy = CL_MAX_INT;
        group.hx1 = CL_MIN_INT;
    }
}

// Needs at least one point, since both ends are read before the loop; ClOnlineBreak returns early
// on empty strokes. The walk starts at the end with the smaller x, so a stroke drawn right to left
// is not taken for a backtrack. Stepping back more than 5 from the furthest x sets the flag: 10,
// 30, 24 does, 10, 30, 25 does not.
ClStrokeMeasures ClMeasureStroke(const ClDatum& datum) {
    const int32_t count = datumPointCount(&datum);
    ClStrokeMeasures m{};
    m.sx0 = m.sy0 = CL_MAX_INT;
    m.sx1 = m.sy1 = CL_MIN_INT;
    const bool reverse = pointX(datum, 0) > pointX(datum, count - 1);
    int64_t largestX = CL_MIN_INT;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = reverse ? count - 1 - k : k;
        const int64_t x = pointX(datum, i);
        const int64_t y = pointY(datum, i);
        if (x < largestX - 5) {
            m.backtrack = true;
        }
        largestX = std::max(largestX, x);
        m.sx0 = std::min(m.sx0, x);
        m.sx1 = std::max(m.sx1, x);
        m.sy0 = std::min(m.sy0, y);
        m.sy1 = std::max(m.sy1, y);
        m.sumX += x;
        m.sumY += y;
    }
    m.count = count;
    m.mx = meanOf(m.sumX, count);
    m.my = meanOf(m.sumY, count);
    return m;
}

// Returns CL_MAX_INT when no point lies at or left of the limit, which has no effect in the
// caller's min.
int64_t ClLowestInRange(const ClDatum& datum, int64_t limit) {
    int64_t lowest = CL_MAX_INT;
    const int32_t count = datumPointCount(&datum);
    for (int32_t i = 0; i < count; ++i) {
        if (pointX(datum, i) <= limit) {
            lowest = std::min(lowest, pointY(datum, i));
        }
    }
    return lowest;
}

int32_t ClPlacement(const ClStrokeMeasures& s, const ClGroupState& g, int64_t xw, int64_t yw) {
    if (s.sx1 < g.gx0 - 2 * xw || s.sx0 < g.gx0 - 4 * xw) {
        return CL_PLACE_LINE_BELOW;
    }
    // Wholly below the ink at the start of the group, and starting near it.
    if (s.sy1 < g.hy && g.hx0 - 2 * xw < s.sx0 && s.sx0 < g.hx1) {
        if (s.sx1 < g.gx1 - 2 * xw) {
            return CL_PLACE_LINE_BELOW;
        }
        // Width over height in tenths, so 100 means ten times as wide as high; the max avoids
        // dividing by zero for a level stroke.
        const int64_t flatness = (s.sx1 - s.sx0) * 10 / std::max<int64_t>(s.sy1 - s.sy0, 1);
        if (s.sx1 <= g.gx1 + 2 * xw && flatness >= 100) {
            // A long stroke under the word.
            const int64_t groupFlatness =
                (g.gx1 - g.gx0) * 10 / std::max<int64_t>(g.gy1 - g.gy0, 1);
            if (s.sx1 - s.sx0 > 3 * xw || groupFlatness > 30 || g.n > 2) {
                return CL_PLACE_NEW_WORD;
            }
        }
    }
    if (s.my < g.my - yw) {
        int32_t k = s.sx0 < g.mx ? 1 : 0;
        // A lone mark, such as a bar written first, may have its letter drawn beneath it, so that
        // stroke stays on the line.
        if (g.markFlag != 0 && g.n == 1) {
            return CL_PLACE_SAME_LINE;
        }
        k += s.sy1 < g.my ? 1 : 0;
        k += (g.gy0 + g.my) / 2 > s.my ? 1 : 0;
        // Two of three votes are needed: starting left of the group's mean x, lying wholly below
        // its mean y, and having a mean nearer the group's bottom than its mean.
        return k >= 2 ? CL_PLACE_LINE_BELOW : CL_PLACE_SAME_LINE;
    }
    if (s.my > g.gy1) {
        int32_t k = s.sy1 > g.gy1 + 2 * yw ? 1 : 0;
        if (s.my > g.gy1 + yw) {
            ++k;
            k += s.sy0 > g.gy1 + (3 * yw) / 2 ? 1 : 0;
        } else {
            k += s.sy0 > g.gy1 ? 1 : 0;
        }
        return k >= 2 ? CL_PLACE_LINE_ABOVE : CL_PLACE_SAME_LINE;
    }
    return CL_PLACE_SAME_LINE;
}

int16_t ClSmallMark(const ClGroupState& group, const ClStrokeMeasures& s) {
    if (group.n != 0 && s.sy0 <= group.gy1 - (group.gy1 - group.gy0) / 3) {
        return 0;  // not wholly in the upper third of the group
    }
    if (group.n == 0 && s.backtrack) {
        return 0;
    }
    // Returning here also keeps the division below from a zero height.
    if (s.sy1 == s.sy0) {
        return 1;
    }
    if ((s.sx1 - s.sx0) * 1024 / (s.sy1 - s.sy0) > 1500) {
        return 1;  // about 1.46 times as wide as high
    }
    return s.sx1 - s.sx0 < 10 ? 1 : 0;
}

// Lines count from 1, and 0 means no guides or a y at or below the origin. With origin 100 and
// pitch 50, y 101 to 149 gives 1 and 150 gives 2.
int64_t ClGuideLine(const int32_t* metrics, int64_t y) {
    if (metrics == nullptr || (metrics[1] != 4 && metrics[1] != 8)) {
        return 0;
    }
    const int64_t origin = int64_t{metrics[5]} + metrics[7] + metrics[12];
    const int64_t pitch = int64_t{metrics[9]} + metrics[11];
    if (y <= origin || pitch == 0) {
        return 0;
    }
    return (y - origin) / pitch + 1;
}

void ClOnlineBreak(ClInstance& instance, ClDatumParams& params) {
    ClGroupState& group = instance.group;
    const auto* datum = static_cast<const ClDatum*>(params.datum);
    if (datumPointCount(datum) == 0) {
        // Nothing to measure: the stroke joins and leaves the group as it is.
        params.status = group.n == 0 ? CL_FIRST_STROKE : CL_SAME_WORD;
        return;
    }
    const ClStrokeMeasures stroke = ClMeasureStroke(*datum);
    const int64_t xw = instance.xWordGap;
    const int64_t yw = instance.yWordGap;
    // The first measurable stroke has nothing to be compared with, and a word gap above 200
    // switches breaking off altogether.
    if (group.pointCount == 0 || xw > 200) {
        join(group, *datum, stroke, xw, ClSmallMark(group, stroke), params);
        return;
    }
    const int32_t place = ClPlacement(stroke, group, xw, yw);
    if (place == CL_PLACE_NEW_WORD) {
        closeGroup(instance, *datum, stroke, CL_NEW_WORD, params);
        return;
    }
    if (place != CL_PLACE_SAME_LINE) {
        closeGroup(instance, *datum, stroke, CL_NEW_LINE, params);
        return;
    }
    const int64_t gap = stroke.sx0 - group.gx1;
    // Checked before the mark test, so even a small mark ends a group of 50.
    if (group.n >= kLongestGroup) {
        closeGroup(instance, *datum, stroke, CL_NEW_WORD, params);
        return;
    }
    int16_t mark = 0;
    if (gap < xw) {
        mark = ClSmallMark(group, stroke);
        if (mark == 1) {
            join(group, *datum, stroke, xw, mark, params);  // a small mark never breaks a word
            return;
        }
    }
    if (startsWord(instance, stroke, gap)) {
        closeGroup(instance, *datum, stroke, CL_NEW_WORD, params);
        return;
    }
    // The gap is read again because startsWord may have shrunk it since xw was taken.
    join(group, *datum, stroke, instance.xWordGap, mark, params);
}

}  // namespace zoq::rec::cluster
