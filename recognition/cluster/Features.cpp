/*
 * Measures each pen stroke of a page and marks those that look like dots, dashes or later
 * additions to earlier ink. ClComputePageBox has to accept the page first: it turns away strokes
 * with neither box nor points and pages too large, and the 32-bit widths, heights and row counts
 * used afterwards rely on that. ClStrokeFeatures then fills the records through the geometry
 * helpers and runs two marking passes, the second of which reads the marks of the first.
 * ClStrokeProfiles needs those finished records, because it sizes each row array by the stroke's
 * height.
 */
#include "recognition/cluster/Features.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/engine/common/Log.h"
#include "recognition/runtime/StrokeJoin.h"

namespace zoq::rec::cluster {
namespace {

const int32_t* pointAt(const ClDatum& datum, int32_t i) {
    return datum.points + 2 * static_cast<int64_t>(i);
}

// The datum's box widened by its points, so that every point lies inside;
// false when it has neither points nor a box.
bool strokeBox(const ClDatum& datum, ClPageBox& box) {
    // A box with left beyond right or bottom beyond top counts as absent; the first point then
    // starts a new one.
    bool any = datum.left <= datum.right && datum.bottom <= datum.top;
    if (any) {
        box = {datum.left, datum.bottom, datum.right, datum.top};
    }
    const int32_t count = datumPointCount(&datum);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = pointAt(datum, i)[0];
        const int32_t y = pointAt(datum, i)[1];
        if (!any) {
            box = {x, y, x, y};
            any = true;
        }
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.bottom = std::min(box.bottom, y);
        box.top = std::max(box.top, y);
    }
    return any;
}

int64_t square(int64_t v) {
    return v * v;
}

// Moves the delayed-stroke reference on to `stroke`. Marks never move it; in
// mode 0 a stroke under half the reference's height only lends it its bottom,
// left and centroid.
void updateReference(ClStroke& reference, int32_t& referenceHeight, const ClStroke& stroke,
                     int mode) {
    if (stroke.m1 != 0 || stroke.m2 != 0) {
        return;
    }
    // With a reference 100 high, a stroke of 49 is merged into it and one of 50 replaces it. The
    // merge copies the whole stroke and puts back top, height and the outer left, so the right
    // edge also becomes the small stroke's, while referenceHeight keeps its value.
    if (mode == 0 && stroke.height < reference.height / 2) {
        const int32_t top = reference.top;
        const int32_t height = reference.height;
        const int32_t left = std::min(reference.left, stroke.left);
        reference = stroke;
        reference.top = top;
        reference.height = height;
        reference.left = left;
        return;
    }
    reference = stroke;
    referenceHeight = std::max(stroke.height, 10);
}

}  // namespace

int32_t ClComputePageBox(void* const* handles, int32_t n, ClPageBox& page) {
    // The box starts inside out, so the first stroke sets all four sides.
    page = {CL_MAX_INT, CL_MAX_INT, CL_MIN_INT, CL_MIN_INT};
    for (int32_t i = 0; i < n; ++i) {
        ClPageBox box{};
        const auto* datum = static_cast<const ClDatum*>(handles[i]);
        if (datum == nullptr || !strokeBox(*datum, box)) {
            return REC_INVALID_ARGUMENT;
        }
        page.left = std::min(page.left, box.left);
        page.bottom = std::min(page.bottom, box.bottom);
        page.right = std::max(page.right, box.right);
        page.top = std::max(page.top, box.top);
    }
    // Without strokes the box is still inside out and its extent negative, so n == 0 needs its own
    // test. The differences are taken in 64 bits because two int32_t coordinates can lie further
    // apart than an int32_t can hold.
    if (n == 0 || int64_t{page.right} - page.left + 1 > CL_MAX_PAGE_EXTENT ||
        int64_t{page.top} - page.bottom + 1 > CL_MAX_PAGE_EXTENT) {
        return REC_INVALID_ARGUMENT;
    }
    return REC_SUCCESS;
}

void ClStrokeFeatures(void* const* handles, ClStroke* records, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const auto& datum = *static_cast<const ClDatum*>(handles[i]);
        ClStroke& r = records[i];
        ClPageBox box{};
        // The result can be ignored only because ClComputePageBox already refused any datum for
        // which it would be false.
        strokeBox(datum, box);
        r.datum = &datum;
        r.index = i;
        r.left = box.left;
        r.bottom = box.bottom;
        r.right = box.right;
        r.top = box.top;
        r.width = r.right - r.left + 1;
        r.height = r.top - r.bottom + 1;
        r.points = datumPointCount(&datum);
        // Width to height in tenths: 10 is square, 51 is just over five times as wide as high. A
        // single point gets 1, so it cannot pass the flatness tests of ClDotDashMarks.
        r.aspect = r.points == 1 ? 1 : r.width * 10 / r.height;
        // Taken between the box edges, so a box of one unit gives 0; the floor of 1 keeps the
        // curliness division defined.
        r.diagonal = static_cast<int32_t>(
            std::max<int64_t>(ClIsqrt(square(r.right - r.left) + square(r.top - r.bottom)), 1));
        r.pathLength = ClPathLength(datum, r.diagonal);
        // Path length as a percentage of the diagonal: about 100 for a straight stroke, 150 for
        // one half as long again. A stroke without points has path 0 and gets 0.
        r.curliness =
            r.points == 1 ? 100 : static_cast<int32_t>(int64_t{r.pathLength} * 100 / r.diagonal);
        r.m1 = r.m2 = 0;
        ClCentroid(datum, r.centroidX, r.centroidY);
        // ClCentroid leaves 0, 0 when there are no points, which would place the stroke at the
        // origin, so the middle of its box is used.
        if (r.points == 0) {
            r.centroidX = static_cast<int32_t>((int64_t{r.left} + r.right) / 2);
            r.centroidY = static_cast<int32_t>((int64_t{r.bottom} + r.top) / 2);
        }
        r.crossings = ClCrossings(datum);
    }
    // The order matters: ClDelayedMarks reads m1 and m2 to decide which strokes may serve as its
    // reference.
    ClDotDashMarks(records, n);
    ClDelayedMarks(records, n);
}

// Newton's iteration, averaging x with v / x until the two differ by at most 1. For 13 it ends
// with 3 and 4 and gives 4, because 13 exceeds their product 12; for 12 it gives 3.
int64_t ClIsqrt(int64_t v) {
    if (v <= 0) {
        return 0;
    }
    const auto value = static_cast<uint64_t>(v);
    int bits = 0;
    for (uint64_t rest = value; rest != 0; rest >>= 1) {
        ++bits;
    }
    // Dropping half the bits starts near the root and leaves at least the top bit, so x is not 0
    // when it divides.
    uint64_t x = value >> (bits / 2);
    uint64_t q = 0;
    uint64_t d = 0;
    for (;;) {
        q = (x / 2 + value) / x;
        d = x > q ? x - q : q - x;
        if (d <= 1) {
            break;
        }
        x = (x + q) / 2;
    }
    if (d == 0) {
        return static_cast<int64_t>(x);
    }
    return static_cast<int64_t>(value > q * x ? std::max(x, q) : std::min(x, q));
}

bool ClContinuesStroke(const ClStroke& before, const ClStroke& after) {
    const int32_t beforeCount = datumPointCount(before.datum);
    const int32_t afterCount = datumPointCount(after.datum);
    if (beforeCount == 0 || afterCount == 0) {
        return false;
    }
    // The batch run's ink is at 254 units to the inch unless its datum says
    // otherwise.
    const int32_t resolution = after.datum->resolution > 0 ? after.datum->resolution : 254;
    return StrokeGoesOn(before.datum->points, static_cast<uint32_t>(beforeCount),
                        after.datum->points, static_cast<uint32_t>(afterCount), resolution);
}

int32_t ClPathLength(const ClDatum& datum, int32_t diagonal) {
    const int32_t count = datumPointCount(&datum);
    if (count <= 1) {
        return 0;
    }
    // Lengths are summed in fixed point with 7 fractional bits, or 1 for large strokes, so that
    // short segments keep their fractions. Three unit diagonal steps give 181 each, and 543 >> 7
    // is 4, where whole roots would add up to 3.
    const int shift = diagonal > 512 ? 1 : 7;
    uint64_t sum = 0;
    for (int32_t i = 1; i < count; ++i) {
        const ClWide dx = ClWide{pointAt(datum, i)[0]} - pointAt(datum, i - 1)[0];
        const ClWide dy = ClWide{pointAt(datum, i)[1]} - pointAt(datum, i - 1)[1];
        // Squared lengths scale by twice the shift, so the root carries the shift once. With shift
        // 7 a segment counts up to a length of about 362, with shift 1 up to about 23170.
        const ClWide shifted = (dx * dx << (2 * shift)) + (dy * dy << (2 * shift));
        // A segment too long for the scaled 32-bit square counts as nothing.
        if (shifted < (ClWide{1} << 31)) {
            sum += static_cast<uint64_t>(ClIsqrt(static_cast<int64_t>(shifted)));
        }
    }
    return static_cast<int32_t>(std::min<uint64_t>(sum >> shift, CL_MAX_INT));
}

// The mean of the segment midpoints weighted by segment length, so that densely sampled stretches
// do not pull it their way. For (0,0), (10,0), (10,10) both weights are 10, sumX is 300, and 300 /
// 20 / 2 gives x = 7.
void ClCentroid(const ClDatum& datum, int32_t& x, int32_t& y) {
    const int32_t count = datumPointCount(&datum);
    x = y = 0;
    if (count == 0) {
        return;
    }
    if (count == 1) {
        x = pointAt(datum, 0)[0];
        y = pointAt(datum, 0)[1];
        return;
    }
    ClWide sumX = 0;
    ClWide sumY = 0;
    ClWide weights = 0;
    for (int32_t i = 1; i < count; ++i) {
        const int32_t* a = pointAt(datum, i - 1);
        const int32_t* b = pointAt(datum, i);
        const ClWide dx = ClWide{b[0]} - a[0];
        const ClWide dy = ClWide{b[1]} - a[1];
        const ClWide length = dx * dx + dy * dy;
        const int64_t root = ClIsqrt(static_cast<int64_t>(std::min<ClWide>(length, INT64_MAX)));
        // A repeated point still weighs 1, which keeps the sum of weights above 0 for the division
        // below.
        const int64_t w = root < 2 ? 1 : root;
        // The two ends are added without halving; the final division by 2 makes up for it.
        sumX += (ClWide{a[0]} + b[0]) * w;
        sumY += (ClWide{a[1]} + b[1]) * w;
        weights += w;
    }
    x = static_cast<int32_t>(sumX / weights / 2);
    y = static_cast<int32_t>(sumY / weights / 2);
}

int32_t ClCrossings(const ClDatum& datum) {
    const int32_t count = datumPointCount(&datum);
    // Neighbouring segments share a point and are not compared, so a crossing takes at least three
    // segments, that is four points.
    if (count < 4) {
        return 0;
    }
    int32_t crossings = 0;
    bool found = false;
    int32_t lastI = 0;
    int32_t lastJ = 0;
    // Segment k joins points k - 1 and k.
    for (int32_t i = 1; i <= count - 3; ++i) {
        for (int32_t j = i + 2; j <= count - 1;) {
            if (ClSegmentsCross(pointAt(datum, i - 1), pointAt(datum, i), pointAt(datum, j - 1),
                                pointAt(datum, j)) == 0) {
                ++j;
                continue;
            }
            // Crossings next to the previous one are the same crossing seen twice.
            if (!found || std::abs(i - lastI) > 2 || std::abs(j - lastJ) > 2) {
                ++crossings;
            }
            found = true;
            lastI = i;
            lastJ = j;
            j += 2;
        }
    }
    return crossings;
}

int32_t ClSegmentsCross(const int32_t* p1, const int32_t* p2, const int32_t* p3,
                        const int32_t* p4) {
    // Segments whose boxes are apart cannot meet, which settles most pairs without the wide
    // arithmetic.
    if (std::max(p1[0], p2[0]) < std::min(p3[0], p4[0]) ||
        std::max(p3[0], p4[0]) < std::min(p1[0], p2[0]) ||
        std::max(p1[1], p2[1]) < std::min(p3[1], p4[1]) ||
        std::max(p3[1], p4[1]) < std::min(p1[1], p2[1])) {
        return 0;
    }
    const ClWide d1x = ClWide{p2[0]} - p1[0];
    const ClWide d1y = ClWide{p2[1]} - p1[1];
    const ClWide d2x = ClWide{p4[0]} - p3[0];
    const ClWide d2y = ClWide{p4[1]} - p3[1];
    const ClWide ex = ClWide{p3[0]} - p1[0];
    const ClWide ey = ClWide{p3[1]} - p1[1];
    const ClWide den = d2x * d1y - d2y * d1x;
    // Parallel segments count as not crossing, even when they lie on top of each other.
    if (den == 0) {
        return 0;
    }
    // Positions of the meeting point in ten-thousandths, t along p3p4 and u along p1p2; both ends
    // are included, so touching counts. The diagonals of a square from (0,0) to (10,10) give den =
    // 200 and t = u = 5000.
    const ClWide t = (ey * d1x - ex * d1y) * 10000 / den;
    const ClWide u = (ey * d2x - d2y * ex) * 10000 / den;
    return t >= 0 && t <= 10000 && u >= 0 && u <= 10000 ? 1 : 0;
}

int32_t ClOverlapPercent(int32_t lo1, int32_t hi1, int32_t len1, int32_t lo2, int32_t hi2,
                         int32_t len2) {
    int64_t overlap = 0;
    // Split by which range ends first: one inside the other overlaps by its full length, otherwise
    // by the shared part. Ranges 0..9 and 5..19 share 5 rows, and 5 of the shorter 10 gives 50.
    if (hi1 < hi2) {
        overlap = lo1 >= lo2 ? len1 : (hi1 >= lo2 ? int64_t{hi1} - lo2 + 1 : 0);
    } else {
        overlap = lo2 >= lo1 ? len2 : (hi2 >= lo1 ? int64_t{hi2} - lo1 + 1 : 0);
    }
    const int32_t shorter = std::min(len1, len2);
    if (overlap == 0 || shorter <= 0) {
        return 0;
    }
    return static_cast<int32_t>(overlap * 100 / shorter);
}

int32_t ClStrokeOverlap(const ClStroke& a, const ClStroke& b) {
    return ClOverlapPercent(a.bottom, a.top, a.height, b.bottom, b.top, b.height);
}

void ClDotDashMarks(ClStroke* records, int32_t n) {
    // A lone stroke has no neighbour to be a mark for, so its marks stay as they are.
    if (n < 2) {
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        ClStroke& r = records[i];
        const int32_t c = r.crossings;
        const int32_t d = r.diagonal;
        // Diagonal per crossing, small for a scribbled blob. The large value for no crossings
        // keeps such strokes out of both branches that test for a low one.
        const int32_t dpc = c == 0 ? 99999 : d / c;
        const int32_t a = r.aspect;
        const int32_t k = r.curliness;
        if (r.width < 7 && r.height < 7) {  // NOLINT(bugprone-branch-clone): order matters
            r.m1 = CL_MARK_PROBABLE;        // tiny
        } else if (a >= 51 && c <= 2 && k >= 100 && k < 105) {
            r.m2 = CL_MARK_PROBABLE;  // straight
        } else if (d < 15 && dpc < 10) {
            r.m1 = CL_MARK_PROBABLE;
        } else if (int64_t{dpc} + d >= 25) {
            if (d < 20) {
                r.m1 = CL_MARK_POSSIBLE;
                if (a >= 51) {
                    r.m2 = CL_MARK_POSSIBLE;
                }
                continue;
            }
            // The limits loosen together: an aspect above 20 needs curliness under 120, one above
            // 30 allows anything under 130.
            for (const int32_t t : {0, 10}) {
                if (a > t + 20 && c <= 3 && k >= 100 && k < t + 120) {
                    r.m2 = CL_MARK_POSSIBLE;
                }
            }
            if (a >= 51 && c == 0) {
                r.m2 = CL_MARK_POSSIBLE;
            }
        } else {
            r.m1 = CL_MARK_PROBABLE;
        }
    }
}

void ClDelayedMarks(ClStroke* records, int32_t n) {
    if (n < 2) {
        return;
    }
    int32_t first = 0;
    // Leading marks have nothing before them to belong to. The first unmarked stroke gets the same
    // value and becomes the reference; if there is none, all strokes keep it.
    for (; first < n; ++first) {
        records[first].m3 = CL_LEADING_STROKE;
        if (records[first].m1 == 0 && records[first].m2 == 0) {
            break;
        }
    }
    if (first == n) {
        return;
    }
    ClStroke reference = records[first];
    int32_t margin = std::max(reference.height, 10);
    for (int32_t j = first + 1; j < n; ++j) {
        ClStroke& s = records[j];
        const int32_t ov = ClStrokeOverlap(reference, s);
        // Writing that has moved on past the reference's right edge is ordinary ink. The tests run
        // from here in order, and each later one relies on the earlier ones having failed.
        if (s.centroidX >= reference.right) {
            s.m3 = 0;
            updateReference(reference, margin, s, 0);
            continue;
        }
        if (s.top < reference.bottom) {
            s.m3 = 0;  // wholly below
            updateReference(reference, margin, s, 1);
            continue;
        }
        if (int64_t{s.right} < int64_t{reference.left} - margin &&
            (ov == 0 || s.centroidY < reference.bottom)) {
            s.m3 = 0;  // well to the left
            updateReference(reference, margin, s, 1);
            continue;
        }
        if (ov >= 99 && s.centroidX >= reference.centroidX && s.right > reference.right) {
            s.m3 = 0;
            // A stroke that carries on to the right at the same level replaces the reference only
            // if it is at least as tall, so a low letter does not displace a tall one.
            if (s.height >= reference.height) {
                updateReference(reference, margin, s, 0);
            }
            continue;
        }
        // The centroid reflected in the top edge: with top 100 and centroid 60 the limit is 140.
        const int64_t mirroredTop = 2 * int64_t{reference.top} - reference.centroidY;
        // Values above 0 mean ink added to the reference, which therefore stays where it is for
        // the strokes that follow.
        if (ov > 50 && s.centroidY > reference.centroidY) {
            s.m3 = 2;
        } else if (ov >= 99 ||
                   ((s.m1 != 0 || s.m2 == CL_MARK_PROBABLE) && s.centroidY <= mirroredTop)) {
            s.m3 = 1;  // a mark no higher above the reference than its own top half
        } else {
            s.m3 = CL_LEADING_STROKE;
            updateReference(reference, margin, s, 0);
        }
    }
}

int32_t ClStrokeProfiles(ClStroke* records, int32_t n, MemDirectory& passHeap) {
    for (int32_t i = 0; i < n; ++i) {
        ClStroke& r = records[i];
        // The counts below are added without clearing the array first, so they rest on the pass
        // heap handing out zeroed memory.
        auto* values = static_cast<int32_t*>(MemAllocFromHeapIdDir(
            &passHeap, nullptr, static_cast<uint32_t>(r.height) * sizeof(int32_t)));
        if (values == nullptr) {
            LogWarning("Allocating stroke profile");
            return REC_OUT_OF_MEMORY;
        }
        // A stroke without points keeps an empty profile of full height, so users of the profile
        // still find its rows.
        r.profile = {r.height, r.bottom, values};
        const int32_t count = r.points;
        if (count == 0) {
            continue;
        }
        // Every row the pen passes through from one point to the next, the row
        // it arrives at excluded; a point that stays on its row adds to it.
        int32_t row = r.datum->points[1] - r.bottom;
        // Rows 0, 2, 2, 1 in turn leave the counts 1, 2, 2. Every index is within the array
        // because strokeBox widened the box to take in all points.
        for (int32_t k = 1; k < count; ++k) {
            const int32_t target = pointAt(*r.datum, k)[1] - r.bottom;
            if (row == target) {
                ++values[row];
            }
            const int32_t step = target > row ? 1 : -1;
            for (; row != target; row += step) {
                ++values[row];
            }
        }
        // The loop leaves out the row it arrives at, so the last one is added here; a single point
        // gets its only count this way.
        ++values[row];
    }
    return REC_SUCCESS;
}

}  // namespace zoq::rec::cluster
