#pragma once

// The detailed pass: a span whose word list became final is searched again
// with the detailed scorer, restricted to the span's best words and to its
// frames in writing order; the detailed scores are spread back onto the
// fast stack nodes and combined with the fast scores.

#include <cstdint>

#include "recognition/engine/search/StackSearch.h"

// At most this many texts enter the temporary dictionary of a span.
constexpr uint32_t BS_DETAILED_MAX_TEXTS = 19;

// The words of a span's fast list whose texts enter the temporary
// dictionary: best first, alive at the current commit, at most
// min(DM_DICTSIZE, 19). Their count; `texts` has room for 19.
REC_API uint32_t BSDetailedCandidates(const BSSearch* search, const BSWordNode* list,
                                      const BSWordNode** texts);
// The detailed frame map entries start - 1 .. end - 1, sorted by stroke and
// frame within the stroke.
REC_API void BSSortFramesForDetailed(BSSearch* search, uint16_t startIndex, uint16_t end);
// The frame loop of the detailed pass over positions startIndex - 1 .. end;
// the words it finds in `out`. 0 or a status.
REC_API int32_t BSDetailedSearch(BSSearch* search, uint16_t end, uint16_t startIndex,
                                 BSWordNode** out);
// A copy of `node` linked right after the head of its position's list.
REC_API BSStackNode* BSSplitNode(BSSearch* search, BSStackNode* node);
REC_API int32_t BSSplitSharedNodes(BSSearch* search, BSStackNode* node);
