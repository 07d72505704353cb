#pragma once

// Word deslant: the direction the word is written along, estimated from six
// candidate lines, is turned to the horizontal about the word's mean point,
// and a word then running right to left is turned by a further half turn.

#include <cstdint>
#include <vector>

#include "recognition/engine/EngineRecords.h"

namespace marrin {

struct PointD {
    double x;
    double y;
};
using StrokeD = std::vector<PointD>;

// The candidate lines: least absolute deviation, mean velocity, and both
// eigenvectors of the velocity and of the point covariance.
constexpr int DESLANT_CANDIDATES = 6;

struct DeslantResult {
    int chosen;    // the candidate taken; -1 when none had a finite distance
    double slope;  // its slope
    double angle;  // the rotation applied
    double distances[DESLANT_CANDIDATES];
};

// Rotates the word in place; may throw std::bad_alloc.
DeslantResult deslopeWord(std::vector<StrokeD>& word);

// Eigenvectors of a 2x2 matrix [[a, b], [c, d]] as slopes of the lines they
// span; not finite when they cannot be formed.
void eigenSlopes(double a, double b, double c, double d, double slopes[2]);

}  // namespace marrin

// Deslants the strokes: points taken back rounded toward zero, boxes and
// first-point x made again. 0, or 8.
REC_API int32_t DeslopeStrokes(StrokeRecord* strokes, int32_t count);
