#pragma once

// Stroke features of a batch run: each stroke's geometry, its dot, dash and
// delayed-stroke marks, and its row profile (ink per row).

#include <cstdint>

#include "recognition/cluster/ClusterTypes.h"

namespace zoq::rec::cluster {

// The highest and widest page a batch run accepts: over 3 m at 254 units to
// the inch, far beyond any sheet, and small enough for per-row arrays.
constexpr int64_t CL_MAX_PAGE_EXTENT = 32767;

enum ClDotMark : int32_t { CL_MARK_NONE = 0, CL_MARK_POSSIBLE = 1, CL_MARK_PROBABLE = 2 };
constexpr int32_t CL_LEADING_STROKE = -2;  // m3 of strokes before the first reference

struct ClPageBox {
    int32_t left, bottom, right, top;
};

// The page box over the strokes' boxes; 87 when a datum has neither points nor
// a box, or when the page is higher or wider than CL_MAX_PAGE_EXTENT.
int32_t ClComputePageBox(void* const* handles, int32_t n, ClPageBox& page);

// Fills the stroke fields of the records from the handles and marks dots,
// dashes and delayed strokes. Call after ClComputePageBox accepted the page.
void ClStrokeFeatures(void* const* handles, ClStroke* records, int32_t n);

// The stroke row profiles from the pass heap; 8 when one cannot be taken.
int32_t ClStrokeProfiles(ClStroke* records, int32_t n, MemDirectory& passHeap);

// True when `after` goes on where `before` ended (StrokeGoesOn): the pen was
// lifted inside one stroke and put down again where it left off.
bool ClContinuesStroke(const ClStroke& before, const ClStroke& after);

// Integer square root, rounded to the nearest in most cases; 0 for v <= 0.
int64_t ClIsqrt(int64_t v);
int32_t ClPathLength(const ClDatum& datum, int32_t diagonal);
void ClCentroid(const ClDatum& datum, int32_t& x, int32_t& y);
int32_t ClCrossings(const ClDatum& datum);
// 1 when segment p1p2 meets segment p3p4; points are x, y pairs.
int32_t ClSegmentsCross(const int32_t* p1, const int32_t* p2, const int32_t* p3, const int32_t* p4);
// The overlap of two closed ranges as a percentage of the shorter one.
int32_t ClOverlapPercent(int32_t lo1, int32_t hi1, int32_t len1, int32_t lo2, int32_t hi2,
                         int32_t len2);
int32_t ClStrokeOverlap(const ClStroke& a, const ClStroke& b);
void ClDotDashMarks(ClStroke* records, int32_t n);
void ClDelayedMarks(ClStroke* records, int32_t n);

}  // namespace zoq::rec::cluster
