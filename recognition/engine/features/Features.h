#pragma once

// Frame features: for every stroke and active codebook, one small integer
// vector per frame of the preprocessed stroke, and the null vectors the
// splicer takes where its window runs past either end of the stroke.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/RecTypes.h"

// Feature type codes 0 to 7.
constexpr uint16_t FEATURE_TYPE_COUNT = 8;
// The longest feature vector (standard).
constexpr uint16_t FEATURE_MAX_DIMENSION = 5;

// The frame-major feature vectors of one stroke for one codebook.
struct FeatureArray {
    uint16_t frameCount;
    uint16_t dim;
    int32_t* values;  // frameCount x dim
};

// 5, 4, 1, 2, 2, 1, 2, 2 for the codes 0 to 7; 0 for any other code (callers
// refuse those first).
REC_API uint16_t FeatureDimension(uint16_t code);

// A step's direction as (cx, cy), scaled to 127 and quantised to 33 angles
// per octant.
REC_API void QuantizeDirection(int32_t dx, int32_t dy, int32_t* cx, int32_t* cy);

// One Newton step from a power-of-two estimate; 0 for a <= 0.
REC_API int32_t IntSqrt(int32_t a);

// The same rule over 64-bit arguments, for squares of far-apart points; equal
// to IntSqrt wherever the argument fits 32 bits.
int64_t IntSqrt64(int64_t a);

// Extractors: `points` holds `frameCount` x, y pairs; `features` has its
// dimension set and room for frameCount vectors. 0, or 1 after a warning when
// the dimension fits neither the code nor the extractor; 87 for a zero
// SCALEX or SCALEY where the extractor divides by it.
typedef int32_t (*FeatureExtractor)(uint16_t frameCount, const int32_t* points,
                                    FeatureArray* features, uint16_t code,
                                    const CVOpenStruct* settings);
// Null-vector builders: fill `begin` and `end` (the code's dimension each)
// from a filled feature array. 0, or 1 as the extractors.
typedef int32_t (*NullVectorBuilder)(int32_t* begin, int32_t* end, const FeatureArray* features,
                                     uint16_t code);

REC_API int32_t CBExtractFeatStandard(uint16_t, const int32_t*, FeatureArray*, uint16_t,
                                      const CVOpenStruct*);
REC_API int32_t CBExtractFeatSlopeCurve(uint16_t, const int32_t*, FeatureArray*, uint16_t,
                                        const CVOpenStruct*);
REC_API int32_t CBExtractFeatY(uint16_t, const int32_t*, FeatureArray*, uint16_t,
                               const CVOpenStruct*);
REC_API int32_t CBExtractFeatSlope(uint16_t, const int32_t*, FeatureArray*, uint16_t,
                                   const CVOpenStruct*);
REC_API int32_t CBExtractFeatCurve(uint16_t, const int32_t*, FeatureArray*, uint16_t,
                                   const CVOpenStruct*);
REC_API int32_t CBExtractFeatMaxX(uint16_t, const int32_t*, FeatureArray*, uint16_t,
                                  const CVOpenStruct*);
REC_API int32_t CBExtractFeatYMaxX(uint16_t, const int32_t*, FeatureArray*, uint16_t,
                                   const CVOpenStruct*);
REC_API int32_t CBExtractFeatSpatial(uint16_t, const int32_t*, FeatureArray*, uint16_t,
                                     const CVOpenStruct*);

REC_API int32_t CBNullVecStandard(int32_t*, int32_t*, const FeatureArray*, uint16_t);
REC_API int32_t CBNullVecSlopeCurve(int32_t*, int32_t*, const FeatureArray*, uint16_t);
REC_API int32_t CBNullVecY(int32_t*, int32_t*, const FeatureArray*, uint16_t);
REC_API int32_t CBNullVecSlope(int32_t*, int32_t*, const FeatureArray*, uint16_t);
REC_API int32_t CBNullVecCurve(int32_t*, int32_t*, const FeatureArray*, uint16_t);
REC_API int32_t CBNullVecMaxX(int32_t*, int32_t*, const FeatureArray*, uint16_t);
REC_API int32_t CBNullVecYMaxX(int32_t*, int32_t*, const FeatureArray*, uint16_t);
REC_API int32_t CBNullVecSpatial(int32_t*, int32_t*, const FeatureArray*, uint16_t);

// The family in feature-type order.
extern const FeatureExtractor FeatureExtractors[FEATURE_TYPE_COUNT];
extern const NullVectorBuilder NullVectorBuilders[FEATURE_TYPE_COUNT];
