#pragma once

// Delayed strokes: a dot, crossbar or accent written after the letters that
// followed its character. When the frame loop reaches the first frame of such
// a stroke, the stroke is attached to an earlier character of each surviving
// path: the new node continues the path over the stroke's frames, scored as
// part of the receiving character, and links to that character's node.

#include <cstdint>

#include "recognition/engine/search/StackSearch.h"

// A stroke landing at `c` after `end` (N, or the detailed span's end).
// Tries the stroke at position `c` on the paths that end there, in the pass
// in force; 0, 8, or 87 from a grammar walk.
REC_API int32_t BSDelayedStrokes(BSSearch* search, uint16_t c, uint16_t end);

// Attaches the stroke at `c` to character node `w` of the path ending at
// `x`: the fast pass's form and the detailed pass's. 0, 8 or 87.
REC_API int32_t BSFMExpandDelayedStroke(BSSearch* search, BSStackNode* x, uint16_t c, uint16_t end,
                                        BSStackNode* w, int32_t extra);
REC_API int32_t BSExpandDelayedStroke(BSSearch* search, BSStackNode* x, uint16_t c, uint16_t end,
                                      BSStackNode* w, int32_t extra);

// The stroke lengths to try at `c` for `w`: one or two strokes. Returns
// their number (0 to 2) in `lengths`.
REC_API uint32_t BSDelayedSpan(const BSSearch* search, const BSStackNode* w, uint16_t c,
                               uint16_t end, uint16_t lengths[2]);
// How far a stroke of frame-x extent [a, b] lies from the frames of w's
// character: 0 when within reach, else a penalty below -200.
REC_API int32_t BSDelayedStrokeScore(const BSSearch* search, int32_t a, int32_t b,
                                     const BSStackNode* w);
// True when w's character takes no delayed stroke, or the stroke was already
// given to it from x (a node at `landing` says so).
REC_API bool BSDelayedStrokeRejected(const BSSearch* search, const BSStackNode* w,
                                     const BSStackNode* x, uint16_t landing);
