#pragma once

// Inter-line spacing: the line pitch of a page from the autocorrelation of its
// ink-per-row profile and a regular grid fitted through the lines' centres.

#include <cstdint>

#include "recognition/cluster/ClusterTypes.h"
#include "recognition/cluster/Features.h"

namespace zoq::rec::cluster {

enum ClSpacingClass : int32_t {
    CL_SPACING_UNDETERMINED = 0,  // the pair is the page height
    CL_SPACING_ONE_PITCH = 1,
    CL_SPACING_RANGE = 2,  // from lower to upper
};

struct ClSpacing {
    int32_t lower;
    int32_t upper;
    int32_t spacingClass;
    int32_t* autocorrelation;  // P values from the pass heap, or null
};

// Reads the records' first-pass lines (line heads with smoothed profiles and
// core centres); writes `centre` and `mass` into every line head. 0, or 8
// when the pass heap has no room.
int32_t ClEstimateLineSpacing(ClStroke* records, ClSpacing& spacing, int32_t n, int32_t lineCount,
                              int32_t coreHeight, int32_t referenceLine, const ClPageBox& page,
                              int32_t yWordGap, MemDirectory& passHeap);

// What the autocorrelation scan found.
struct ClAutocorrelationPeaks {
    int32_t peaks;  // 0, 1 or 2
    int32_t p0, p1;
    bool singlePitch;
    int32_t firstValley;  // -1 without a valley
};

// Fills a[0 .. length - 1] with the normalised autocorrelation (a[0] = 1000)
// of profile and scans it for valleys and peaks; may lower hi (the scan's
// end) and raise lo. coreHeight is the page core height H.
ClAutocorrelationPeaks ClProfileAutocorrelation(const int32_t* profile, int32_t length, int32_t* a,
                                                int32_t coreHeight, int32_t& lo, int32_t& hi);

// Rescales a[0 .. count - 1] so that `maximum` maps to 1000, within 32 bits.
void ClScaleTo1000(int32_t* a, int32_t count, int32_t maximum);

}  // namespace zoq::rec::cluster
