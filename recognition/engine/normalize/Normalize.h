#pragma once

// Whole-word normalisation: optional deslant, reference lines and
// magnification, delayed strokes. With a training output the normalised words
// are also written as stroke cards, a multi-word label split into its words.

#include <cstdint>
#include <cstdio>

#include "recognition/engine/EngineRecords.h"

REC_API int32_t NormalizeNew(uint8_t* wholeWord, CVOpenStruct* settings, NormalizeBlock* record,
                             NewInfo* instance);
REC_API int32_t NormalizeDataClear(NormalizeBlock* record, uint8_t upperCaseOnly, int32_t blCount);
REC_API int32_t NormalizeDataComplete(void* ignored, const uint8_t* wholeWord,
                                      CVOpenStruct* settings, NormalizeBlock* record,
                                      NewInfo* instance, int32_t ordinal);
REC_API int32_t NormalizeFree(NormalizeBlock* record);

// Assigns every stroke to a word: real strokes by the gaps between them,
// delayed strokes with the real stroke they belong to.
REC_API int32_t FindClusters(const StrokeRecord* strokes, int32_t count, const int16_t* real,
                             int16_t* cluster, int32_t* clusterCount);

// Puts the normalised copies of cluster `number` back into the word, moved
// right by *rightEdge + xGap and up by yOffset; *rightEdge becomes the
// largest x placed.
REC_API int32_t CopySplitStroke(StrokeRecord* strokes, int32_t count, const StrokeRecord* split,
                                const int16_t* cluster, int16_t number, int32_t xGap,
                                int32_t yOffset, int32_t* rightEdge);

// A copy of `source` with its own points from `heaps`. 0, or 8.
REC_API int32_t CopyStroke_HD(MemDirectory* heaps, StrokeRecord* destination,
                              const StrokeRecord* source);

// The word's header cards and one stroke card per stroke (only the real ones
// unless allStrokes); the label to `labels` and its characters counted.
REC_API int32_t NZWriteNormalizedStrokes(StrokeInfo* header, const char* label,
                                         const StrokeRecord* strokes, int32_t count, FILE* stream,
                                         FILE* labels, const int16_t* real, int32_t* charCounts,
                                         bool allStrokes);
