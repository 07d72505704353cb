#pragma once

// Stroke preprocessing: each stroke of the word is scaled by 128, redrawn as
// points one fixed step apart and given its window centres at the pen's
// turning points, with a few statistics per centre. The gap-score tables the
// frame reference reads are filled at open.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

// Coordinates farther out than this would leave 32 bits when scaled by 128.
constexpr int32_t PREPROC_COORD_LIMIT = 16777215;
// A stroke has at most this many window centres.
constexpr uint16_t MAX_WINDOW_CENTRES = 399;
// The resampler stops here: window centres are signed 16-bit indices.
constexpr int32_t MAX_EQUI_POINTS = 32767;
// The resampler heads for a point at least this many steps ahead.
constexpr int32_t RESAMPLE_AIM_STEPS = 3;
// Bytes of a gap model image up to and including its scaling flag.
constexpr uint32_t GAP_MODEL_MIN_SIZE = 818;

REC_API int32_t PreProcOpen(void* ignored, CVOpenStruct* settings);
REC_API int32_t PreProcNew(void* ignored, CVOpenStruct* settings, void* ignored2,
                           NewInfo* instance);
REC_API int32_t PreProcOperate(void* ignored, CVOpenStruct* settings, void* ignored2,
                               NewInfo* instance);
REC_API int32_t PreProcDataClear(NewInfo* instance);
REC_API int32_t PreProcFree(NewInfo* instance, void* ignored);
REC_API int32_t PreProcClose(void* ignored);

// Redraws `source` as exactly destination->pointCount points into the
// destination's point array: the end points kept, the others spaced by chord
// length. 0, or 8 when the work array cannot be had.
REC_API int32_t ResampleStrokeToCount(MemDirectory* heaps, StrokeRecord* destination,
                                      const StrokeRecord* source);

namespace marrin {

// The integer distance of a step of (dx, dy), also for steps beyond 32 bits.
int64_t pointDistance(int64_t dx, int64_t dy);

// Equidistant resampling of `source` into `destination` (points and time
// stamps from `heaps`): each step of `step` units heads for the first point
// RESAMPLE_AIM_STEPS steps away or more, or for the last point, so that the
// path is walked smoothly however densely it was sampled. `step` must be at
// least 1.
int32_t resampleStroke(MemDirectory* heaps, StrokeRecord* destination, const StrokeRecord& source,
                       int32_t step);

struct WindowParams {
    int32_t step;
    uint16_t winGap;
    uint16_t halfWin;
    int32_t spliceWindow;  // the longest window left unsplit without a bend
};

// The window centres of an equidistant stroke into `cut` (arrays from `heaps`).
int32_t findWindowCenters(MemDirectory* heaps, const StrokeRecord& equi, const WindowParams& params,
                          CutFrames* cut);

// The frame statistics of every centre of `cut`.
int32_t computeFrameStats(MemDirectory* heaps, const StrokeRecord& equi, uint16_t halfWin,
                          CutFrames* cut);

// The number after the first "." of a SPLICEMETHOD text; 60 without one.
int32_t spliceWindowOf(const char* spliceMethod);

// Index of the centre of the flat run around i (within tol) on coordinate
// `axis` (0 x, 1 y).
int32_t flatCenter(const int32_t* points, int32_t count, int32_t i, int64_t tol, int axis);

}  // namespace marrin
