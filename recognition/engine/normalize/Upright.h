#pragma once

// Slant correction: a word written leaning forwards or backwards is sheared
// upright before its lines are estimated and its frames made, so that a
// letter reads the same directions whatever the hand's or the design's slant.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

namespace marrin {

// The word's slant as the horizontal shift per unit of height (positive
// leaning right, y upwards): the length-weighted mean over the chords of the
// pen's path, each a 25th of the word's height, that run within 40 degrees
// of the vertical (a stroke's first and last chord left out once it has
// four), measured again after a first correction so that a steep slant is
// not cut off by the window. 0 when no chord qualifies; at most
// UPRIGHT_MOST_SLANT either way.
double wordSlant(const StrokeRecord* strokes, int32_t count);

// The largest slant corrected (45 degrees): ink leaning further is no
// handwriting the correction was made for.
constexpr double UPRIGHT_MOST_SLANT = 1.0;

}  // namespace marrin

// Shears the strokes upright about the word's vertical middle: x moved by
// -slant x (y - middle), rounded to the nearest unit; boxes and first-point
// x made again. 0, or 87 for a null array with strokes.
REC_API int32_t UprightStrokes(StrokeRecord* strokes, int32_t count);
