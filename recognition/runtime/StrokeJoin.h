#pragma once

// The rule that tells a pen lifted inside one stroke from two strokes: the
// recognizer joins such halves into one stroke before it makes frames, and
// the clustering keeps them on one line.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

// How near the end of one stroke the next must start to go on from it: about
// a millimetre, the pen's own travel while it is lifted and put down again.
inline constexpr double STROKE_LIFT_REACH_INCHES = 0.04;

// True when the stroke `after` starts within STROKE_LIFT_REACH_INCHES of
// where the stroke `before` ended, so that it goes on from it. Points are
// x, y pairs at `resolution` units to the inch. False when either stroke has
// fewer than two points (a single point is a dot or a tap, never part of a
// longer stroke) or the resolution is 0 or less.
REC_API bool StrokeGoesOn(const int32_t* before, uint32_t beforeCount, const int32_t* after,
                          uint32_t afterCount, int32_t resolution);
