#pragma once

// On-line word and line breaks: every stroke is judged against a running
// summary of the current group as it arrives, and never revisited.

#include <cstdint>

#include "recognition/cluster/ClusterTypes.h"
#include "recognition/cluster/Veldra.h"

namespace zoq::rec::cluster {

// What the decision needs of one stroke, taken from its points.
struct ClStrokeMeasures {
    int64_t sx0, sx1, sy0, sy1;  // extent
    bool backtrack;              // a point lies more than 5 left of the largest x before it
    ClWide sumX, sumY;
    int64_t count;
    int64_t mx, my;
};

enum ClPlace : int32_t {
    CL_PLACE_SAME_LINE = 0,
    CL_PLACE_LINE_BELOW = 1,  // another line, below or to the left
    CL_PLACE_LINE_ABOVE = 2,
    CL_PLACE_NEW_WORD = 3,
};

// Empties the group; the head region too unless keepHead.
void ClResetGroup(ClGroupState& group, bool keepHead);

// The extent, backtrack flag, sums and means of a datum with points.
ClStrokeMeasures ClMeasureStroke(const ClDatum& datum);

// The smallest y of the points whose x is at most limit; CL_MAX_INT for none.
int64_t ClLowestInRange(const ClDatum& datum, int64_t limit);

int32_t ClPlacement(const ClStrokeMeasures& stroke, const ClGroupState& group, int64_t xw,
                    int64_t yw);

// 1 for a small mark in the upper part of the group that belongs to the word.
int16_t ClSmallMark(const ClGroupState& group, const ClStrokeMeasures& stroke);

// The ruled line of the guide that y lies on, from 1; 0 without ruled lines.
int64_t ClGuideLine(const int32_t* metrics, int64_t y);

// Judges one stroke in on-line mode: writes the status and, when the stroke
// closes a group, the line index of the closed group.
void ClOnlineBreak(ClInstance& instance, ClDatumParams& params);

}  // namespace zoq::rec::cluster
