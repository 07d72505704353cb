#pragma once

// The frame reference of a word: every frame of every stroke in writing
// order, the same frames regrouped into pods of overlapping strokes from left
// to right, and at the end of each pod the gap to the next with its scores.
// The search reads the flags of each frame to decide where a word may end.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

// A word keeps at most this many frames; later strokes are dropped.
constexpr uint16_t MAX_WORD_FRAMES = 399;

REC_API int32_t FrameRefNew(FrameRefBlock* flags, NewInfo* instance, int32_t onlyOneWord,
                            int32_t mustBreakAtStroke);
REC_API int32_t FrameRefBuild(void* ignored, NewInfo* instance);
REC_API int32_t FrameRefReset(FrameRefBlock* flags, void* ignored, int32_t onlyOneWord,
                              int32_t mustBreakAtStroke);
REC_API int32_t FrameRefPurge(void* ignored, NewInfo* instance);
REC_API int32_t FrameRefFree(void* ignored, NewInfo* instance);
REC_API int32_t FrameRefDataComplete(CVOpenStruct* settings, FrameRefBlock* flags,
                                     NewInfo* instance);
