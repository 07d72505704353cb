/*
 * Turns pen points into integer feature vectors, one per frame, and builds the null vectors that
 * stand before the first and after the last frame. A feature code selects the vector's dimension,
 * an extractor and a null-vector builder from three tables in the same order. Extractors check
 * their arguments and the array's dimension before they write. Several null-vector builders read
 * the extracted values back, so extraction has to come first. The extractors take the frame count
 * as a parameter and do not set frameCount, which the builders rely on.
 */
#include "recognition/engine/features/Features.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "recognition/engine/common/Log.h"

namespace {

// Indexed by feature code, in the order of FeatureExtractors and NullVectorBuilders at the end;
// the three must change together.
constexpr uint16_t kDimensions[FEATURE_TYPE_COUNT] = {5, 4, 1, 2, 2, 1, 2, 2};

// round(1000 tan((j + 0.5) 45/32 degrees)), j = 0 .. 31.
constexpr uint32_t kThresholds[32] = {12,  37,  61,  86,  111, 136, 161, 186, 212, 237, 264,
                                      290, 317, 344, 372, 400, 429, 458, 488, 519, 550, 583,
                                      616, 651, 686, 723, 761, 800, 841, 884, 929, 976};
// (round(127 sin a), round(127 cos a)) for a = k 45/32 degrees, k = 0 .. 32.
constexpr int32_t kPairs[33][2] = {{0, 127},  {3, 127},  {6, 127},  {9, 127},  {12, 126}, {16, 126},
                                   {19, 126}, {22, 125}, {25, 125}, {28, 124}, {31, 123}, {34, 122},
                                   {37, 122}, {40, 121}, {43, 120}, {46, 118}, {49, 117}, {51, 116},
                                   {54, 115}, {57, 113}, {60, 112}, {63, 111}, {65, 109}, {68, 107},
                                   {71, 106}, {73, 104}, {76, 102}, {78, 100}, {81, 98},  {83, 96},
                                   {85, 94},  {88, 92},  {90, 90}};

// The single-frame and null direction uses 128 where the quantiser gives 127.
constexpr int32_t kNullDirection = 128;

// Coordinates differ by more than 32 bits hold only for ink far outside any
// tablet; the difference wraps as the stored 32-bit value does.
int32_t difference(int32_t a, int32_t b) {
    // Unsigned subtraction wraps by definition, where signed overflow would be undefined:
    // 2000000000 - (-2000000000) becomes -294967296.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The two checks every member of the family makes before writing.
bool dimensionFits(const char* name, uint16_t dim, uint16_t code, uint16_t own) {
    // Compares sizes only. Codes 3, 4, 6 and 7 all have two values, so a mix-up among them passes.
    // An unknown code has dimension 0, which fails here or, for an array of dimension 0, at the
    // second check.
    if (dim != FeatureDimension(code)) {
        LogWarning((std::string(name) + ": Feature number mismatch").c_str());
        return false;
    }
    if (dim != own) {
        LogWarning((std::string(name) + ": Array mismatch").c_str());
        return false;
    }
    return true;
}

// Points are stored as x, y pairs, so frame i occupies elements 2i and 2i + 1.
int32_t x(const int32_t* points, int32_t i) {
    return points[ptrdiff_t{2} * i];
}
int32_t y(const int32_t* points, int32_t i) {
    return points[2 * i + 1];
}

// The direction pair of frame i: from the step to the next frame at the
// start, the central step inside, the step from the previous frame at the end.
void direction(const int32_t* points, int32_t n, int32_t i, int32_t* cx, int32_t* cy) {
    // With n = 1 both ends are frame 0, and the quantiser would turn the zero step into (0, 127).
    // The extractors that call this therefore handle a single frame themselves and write (128, 0).
    const int32_t from = i == 0 ? 0 : i - 1;
    const int32_t to = i == n - 1 ? n - 1 : i + 1;
    QuantizeDirection(difference(x(points, to), x(points, from)),
                      difference(y(points, to), y(points, from)), cx, cy);
}

// dx, dy from the previous frame (0, 0 for the first).
void step(const int32_t* points, int32_t i, int32_t* dx, int32_t* dy) {
    *dx = i == 0 ? 0 : difference(x(points, i), x(points, i - 1));
    *dy = i == 0 ? 0 : difference(y(points, i), y(points, i - 1));
}

// The running maximum of x: 1 at a new maximum (and at frame 0), else -1.
void runningMaxX(const int32_t* points, int32_t n, int32_t* out, uint16_t stride) {
    int32_t maximum = 0;
    for (int32_t i = 0; i < n; ++i) {
        // An equal x counts as a new maximum: x values 5, 3, 5, 7 give 1, -1, 1, 1. The test for
        // frame 0 makes the starting value of `maximum` irrelevant, so negative coordinates work
        // too.
        if (i == 0 || x(points, i) >= maximum) {
            maximum = x(points, i);
            out[ptrdiff_t{i} * stride] = 1;
        } else {
            out[ptrdiff_t{i} * stride] = -1;
        }
    }
}

// With no frames, null points and null values are accepted, since the extractors' loops then touch
// neither.
bool usable(const FeatureArray* features, const int32_t* points, uint16_t frameCount) {
    return features != nullptr &&
           (frameCount == 0 || (points != nullptr && features->values != nullptr));
}

// Copies of the first and the last frame's vector.
int32_t copyEnds(int32_t* begin, int32_t* end, const FeatureArray* features) {
    // Expects `values` to hold frameCount x dim numbers. With one frame both copies are the same
    // vector; with none both are zero.
    const uint16_t d = features->dim;
    if (features->frameCount == 0) {
        std::fill(begin, begin + d, 0);
        std::fill(end, end + d, 0);
        return REC_SUCCESS;
    }
    std::copy(features->values, features->values + d, begin);
    const int32_t* last = features->values + size_t(features->frameCount - 1) * d;
    std::copy(last, last + d, end);
    return REC_SUCCESS;
}

}  // namespace

uint16_t FeatureDimension(uint16_t code) {
    // No valid code has dimension 0, so 0 can mean "unknown code".
    return code < FEATURE_TYPE_COUNT ? kDimensions[code] : 0;
}

// Scales the direction of (dx, dy) to a length of about 127 in integer arithmetic. The step is
// folded into the 45 degrees next to its longer axis, looked up by the ratio of the shorter to the
// longer side, then given its axes and signs back. For (3, -4) the ratio is 750, the first
// threshold above it is 761 at index 26, and the pair {76, 102} becomes (76, -102).
void QuantizeDirection(int32_t dx, int32_t dy, int32_t* cx, int32_t* cy) {
    // A zero step also ends here, as (0, 127), which keeps the division below from seeing a zero
    // divisor.
    if (dx == 0) {
        *cx = 0;
        *cy = dy < 0 ? -127 : 127;
        return;
    }
    if (dy == 0) {
        *cy = 0;
        *cx = dx > 0 ? 127 : -127;
        return;
    }
    // Widened first, because the magnitude of the lowest 32-bit value does not fit in 32 bits. The
    // product 1000 x minor needs the 64 bits as well.
    const uint64_t ax = static_cast<uint64_t>(std::llabs(int64_t{dx}));
    const uint64_t ay = static_cast<uint64_t>(std::llabs(int64_t{dy}));
    const bool yMajor = ay >= ax;
    const uint64_t major = yMajor ? ay : ax;
    const uint64_t minor = yMajor ? ax : ay;
    const uint64_t ratio = 1000 * minor / major;
    // Counts the thresholds that are not above the ratio, so the table must stay ascending. A
    // ratio of 11 gives 0, 12 gives 1, and anything from 976 up gives 32, the last of the 33
    // pairs.
    const auto k = static_cast<size_t>(
        std::upper_bound(std::begin(kThresholds), std::end(kThresholds), ratio) -
        std::begin(kThresholds));
    const int32_t small = kPairs[k][0];
    const int32_t large = kPairs[k][1];
    const int32_t ux = yMajor ? small : large;
    const int32_t uy = yMajor ? large : small;
    *cx = dx < 0 ? -ux : ux;
    *cy = dy < 0 ? -uy : uy;
}

// An approximate square root: a first guess by shifting, then one Newton step. For 100 there are 6
// halvings, b = 100 >> 3 = 12, and (12 + 106 / 12) >> 1 = 10. The result can be off a little: 128
// gives 12, although its root is about 11.3. Zero and negative input give 0.
int32_t IntSqrt(int32_t a) {
    if (a <= 0) {
        return 0;
    }
    const auto value = static_cast<uint32_t>(a);
    uint32_t halvings = 0;
    for (uint32_t v = value; v > 1; v >>= 1) {
        ++halvings;
    }
    // The shift is never larger than the number of halvings, so b is at least 1 and can be divided
    // by.
    const uint32_t b = value >> ((halvings + 1) >> 1);
    return static_cast<int32_t>((b + (value + b / 2) / b) >> 1);
}

// The same steps as IntSqrt in 64 bits, for values that do not fit its parameter.
int64_t IntSqrt64(int64_t a) {
    if (a <= 0) {
        return 0;
    }
    const auto value = static_cast<uint64_t>(a);
    uint32_t halvings = 0;
    for (uint64_t v = value; v > 1; v >>= 1) {
        ++halvings;
    }
    const uint64_t b = value >> ((halvings + 1) >> 1);
    return static_cast<int64_t>((b + (value + b / 2) / b) >> 1);
}

// Each frame gets dx, dy, the direction pair and the scaled y. For points (0, 10), (3, 14), (3,
// 20) and scaleY 2 the middle frame is 3, 4, 37, 122, 7: its step comes from the previous frame,
// but its direction spans both neighbours (3, 10). Returns 1 for a wrong dimension and
// REC_INVALID_ARGUMENT for the other refusals.
int32_t CBExtractFeatStandard(uint16_t n, const int32_t* points, FeatureArray* features,
                              uint16_t code, const CVOpenStruct* settings) {
    if (!usable(features, points, n) || settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBExtractFeatStandard", features->dim, code, 5)) {
        return 1;
    }
    if (settings->scaleY == 0) {
        return REC_INVALID_ARGUMENT;
    }
    int32_t* out = features->values;
    // A lone frame has no neighbour to take a direction from, so it gets the null direction.
    if (n == 1) {
        const int32_t one[5] = {0, 0, kNullDirection, 0, y(points, 0) / settings->scaleY};
        std::copy(one, one + 5, out);
        return REC_SUCCESS;
    }
    for (int32_t i = 0; i < n; ++i, out += 5) {
        step(points, i, &out[0], &out[1]);
        direction(points, n, i, &out[2], &out[3]);
        // Integer division rounds towards zero, so -7 with a scale of 2 becomes -3.
        out[4] = y(points, i) / settings->scaleY;
    }
    return REC_SUCCESS;
}

// The first four values of CBExtractFeatStandard without y. The settings are not used, so they may
// be null here.
int32_t CBExtractFeatSlopeCurve(uint16_t n, const int32_t* points, FeatureArray* features,
                                uint16_t code, const CVOpenStruct*) {
    if (!usable(features, points, n)) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBExtractFeatSlopeCurve", features->dim, code, 4)) {
        return 1;
    }
    int32_t* out = features->values;
    if (n == 1) {
        const int32_t one[4] = {0, 0, kNullDirection, 0};
        std::copy(one, one + 4, out);
        return REC_SUCCESS;
    }
    for (int32_t i = 0; i < n; ++i, out += 4) {
        step(points, i, &out[0], &out[1]);
        direction(points, n, i, &out[2], &out[3]);
    }
    return REC_SUCCESS;
}

int32_t CBExtractFeatY(uint16_t n, const int32_t* points, FeatureArray* features, uint16_t code,
                       const CVOpenStruct* settings) {
    if (!usable(features, points, n) || settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBExtractFeatY", features->dim, code, 1)) {
        return 1;
    }
    if (settings->scaleY == 0) {
        return REC_INVALID_ARGUMENT;
    }
    // No single-frame case is needed, since y does not depend on the neighbouring frames.
    for (int32_t i = 0; i < n; ++i) {
        features->values[i] = y(points, i) / settings->scaleY;
    }
    return REC_SUCCESS;
}

int32_t CBExtractFeatSlope(uint16_t n, const int32_t* points, FeatureArray* features, uint16_t code,
                           const CVOpenStruct*) {
    if (!usable(features, points, n)) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBExtractFeatSlope", features->dim, code, 2)) {
        return 1;
    }
    // The first frame gets 0, 0 from `step`, which covers a single frame as well.
    for (int32_t i = 0; i < n; ++i) {
        step(points, i, &features->values[ptrdiff_t{2} * i], &features->values[2 * i + 1]);
    }
    return REC_SUCCESS;
}

int32_t CBExtractFeatCurve(uint16_t n, const int32_t* points, FeatureArray* features, uint16_t code,
                           const CVOpenStruct*) {
    if (!usable(features, points, n)) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBExtractFeatCurve", features->dim, code, 2)) {
        return 1;
    }
    // Without this case `direction` would give a lone frame (0, 127) instead of the null
    // direction.
    if (n == 1) {
        features->values[0] = kNullDirection;
        features->values[1] = 0;
        return REC_SUCCESS;
    }
    for (int32_t i = 0; i < n; ++i) {
        direction(points, n, i, &features->values[ptrdiff_t{2} * i], &features->values[2 * i + 1]);
    }
    return REC_SUCCESS;
}

int32_t CBExtractFeatMaxX(uint16_t n, const int32_t* points, FeatureArray* features, uint16_t code,
                          const CVOpenStruct*) {
    if (!usable(features, points, n)) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBExtractFeatMaxX", features->dim, code, 1)) {
        return 1;
    }
    // Stride 1, because the flag is the only value of each frame.
    runningMaxX(points, n, features->values, 1);
    return REC_SUCCESS;
}

int32_t CBExtractFeatYMaxX(uint16_t n, const int32_t* points, FeatureArray* features, uint16_t code,
                           const CVOpenStruct* settings) {
    if (!usable(features, points, n) || settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBExtractFeatYMaxX", features->dim, code, 2)) {
        return 1;
    }
    if (settings->scaleY == 0) {
        return REC_INVALID_ARGUMENT;
    }
    for (int32_t i = 0; i < n; ++i) {
        features->values[ptrdiff_t{2} * i] = y(points, i) / settings->scaleY;
    }
    // Fills the second value of each pair: it starts one element in and steps by two, leaving the
    // y values just written untouched.
    runningMaxX(points, n, features->values + 1, 2);
    return REC_SUCCESS;
}

int32_t CBExtractFeatSpatial(uint16_t n, const int32_t* points, FeatureArray* features,
                             uint16_t code, const CVOpenStruct* settings) {
    if (!usable(features, points, n) || settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBExtractFeatSpatial", features->dim, code, 2)) {
        return 1;
    }
    // Both scales are checked before the loop, so a refused call leaves the array as it was.
    if (settings->scaleX == 0 || settings->scaleY == 0) {
        return REC_INVALID_ARGUMENT;
    }
    for (int32_t i = 0; i < n; ++i) {
        features->values[ptrdiff_t{2} * i] = x(points, i) / settings->scaleX;
        features->values[2 * i + 1] = y(points, i) / settings->scaleY;
    }
    return REC_SUCCESS;
}

// The null vectors have no motion and the null direction, but keep the height of the nearest real
// frame, so y does not jump at either end. With 3 frames the last y is element 2 x 5 + 4 = 14;
// with no frames both heights are 0.
int32_t CBNullVecStandard(int32_t* begin, int32_t* end, const FeatureArray* features,
                          uint16_t code) {
    if (begin == nullptr || end == nullptr || features == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBNullVecStandard", features->dim, code, 5)) {
        return 1;
    }
    const uint16_t n = features->frameCount;
    const int32_t first = n > 0 ? features->values[4] : 0;
    const int32_t last = n > 0 ? features->values[size_t(n - 1) * 5 + 4] : 0;
    const int32_t b[5] = {0, 0, kNullDirection, 0, first};
    const int32_t e[5] = {0, 0, kNullDirection, 0, last};
    std::copy(b, b + 5, begin);
    std::copy(e, e + 5, end);
    return REC_SUCCESS;
}

int32_t CBNullVecSlopeCurve(int32_t* begin, int32_t* end, const FeatureArray* features,
                            uint16_t code) {
    if (begin == nullptr || end == nullptr || features == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBNullVecSlopeCurve", features->dim, code, 4)) {
        return 1;
    }
    // Nothing here depends on the ink, so the same vector serves both ends and the extracted
    // values are not read.
    const int32_t v[4] = {0, 0, kNullDirection, 0};
    std::copy(v, v + 4, begin);
    std::copy(v, v + 4, end);
    return REC_SUCCESS;
}

int32_t CBNullVecY(int32_t* begin, int32_t* end, const FeatureArray* features, uint16_t code) {
    if (begin == nullptr || end == nullptr || features == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBNullVecY", features->dim, code, 1)) {
        return 1;
    }
    // The value at the edge is simply repeated, which requires that extraction has already filled
    // the array.
    return copyEnds(begin, end, features);
}

int32_t CBNullVecSlope(int32_t* begin, int32_t* end, const FeatureArray* features, uint16_t code) {
    if (begin == nullptr || end == nullptr || features == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBNullVecSlope", features->dim, code, 2)) {
        return 1;
    }
    // Standing still is the neutral step, whatever the frames hold.
    begin[0] = begin[1] = end[0] = end[1] = 0;
    return REC_SUCCESS;
}

int32_t CBNullVecCurve(int32_t* begin, int32_t* end, const FeatureArray* features, uint16_t code) {
    if (begin == nullptr || end == nullptr || features == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBNullVecCurve", features->dim, code, 2)) {
        return 1;
    }
    // The same pair that CBExtractFeatCurve writes for a single frame.
    begin[0] = end[0] = kNullDirection;
    begin[1] = end[1] = 0;
    return REC_SUCCESS;
}

int32_t CBNullVecMaxX(int32_t* begin, int32_t* end, const FeatureArray* features, uint16_t code) {
    if (begin == nullptr || end == nullptr || features == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBNullVecMaxX", features->dim, code, 1)) {
        return 1;
    }
    // On values from CBExtractFeatMaxX `begin` is 1 if there is a frame, since frame 0 counts as a
    // maximum; `end` tells whether the last frame reached the running maximum.
    return copyEnds(begin, end, features);
}

int32_t CBNullVecYMaxX(int32_t* begin, int32_t* end, const FeatureArray* features, uint16_t code) {
    if (begin == nullptr || end == nullptr || features == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBNullVecYMaxX", features->dim, code, 2)) {
        return 1;
    }
    // Repeats both the scaled y and the maximum flag of the edge frames.
    return copyEnds(begin, end, features);
}

int32_t CBNullVecSpatial(int32_t* begin, int32_t* end, const FeatureArray* features,
                         uint16_t code) {
    if (begin == nullptr || end == nullptr || features == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (!dimensionFits("CBNullVecSpatial", features->dim, code, 2)) {
        return 1;
    }
    // Holds the pen at its first and last scaled position.
    return copyEnds(begin, end, features);
}

// Indexed by feature code. An entry in the wrong slot is caught by dimensionFits only if the two
// dimensions differ; the two-value features could be swapped without any warning.
const FeatureExtractor FeatureExtractors[FEATURE_TYPE_COUNT] = {
    CBExtractFeatStandard, CBExtractFeatSlopeCurve, CBExtractFeatY,     CBExtractFeatSlope,
    CBExtractFeatCurve,    CBExtractFeatMaxX,       CBExtractFeatYMaxX, CBExtractFeatSpatial};

// Must keep the order of FeatureExtractors, because a builder reads the layout that the extractor
// of the same code wrote.
const NullVectorBuilder NullVectorBuilders[FEATURE_TYPE_COUNT] = {
    CBNullVecStandard, CBNullVecSlopeCurve, CBNullVecY,     CBNullVecSlope,
    CBNullVecCurve,    CBNullVecMaxX,       CBNullVecYMaxX, CBNullVecSpatial};
