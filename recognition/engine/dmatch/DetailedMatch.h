#pragma once

// The detailed match: how well a character's baseform (a left-to-right chain
// of fenones) fits a span of frames, for every end frame of a range. Fenone
// against frame scores are cached per word; a Viterbi pass runs per end frame.
//
// The "fen" and "basf" images come from model files. They are checked whole
// before anything follows them and are never written to: the pointers the
// match needs live in tables of their own.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

constexpr int32_t DM_IMPOSSIBLE = -32768;
// The score of a fenone with no prototype among a frame's candidates.
constexpr int32_t DM_NO_SHARED_PROTOTYPE = -18848;
// Frames the score cache holds at first.
constexpr uint32_t DM_INITIAL_FRAMES = 50;
// A cached value above 0 means "not yet computed".
constexpr int32_t DM_NOT_COMPUTED = 1;

// Reads the fenone image of one codebook; `protCount` is that codebook's
// prototype count. 0; 2 for an image that is short, whose records run past
// its end or that names a prototype of protCount or more; 8.
REC_API int32_t InitializeFenonef(MemDirectory* heapIdDir, DMFenone** table, uint16_t* count,
                                  const ModelBlock* image, uint16_t protCount);
// Reads the baseform image. 0; 2 for an image that is short, a baseform
// shorter than 2 or one naming a fenone of fenoneCount or more; 8.
REC_API int32_t InitializeBaseformf(MemDirectory* heapIdDir, DMBaseform** table, uint16_t* count,
                                    uint16_t* maxLength, const ModelBlock* image,
                                    uint16_t fenoneCount);
REC_API int32_t InitializeUniqueFenoneInBasf(MemDirectory* heapIdDir, const DMBaseform* table,
                                             uint16_t count, uint16_t*** lists);
// Builds the whole model from the images of `codebooks` codebooks; 2 also
// when the codebooks' fenone counts differ.
REC_API int32_t DMInitialize(MemDirectory* heapIdDir, DMModel* model, const ModelBlock* fenones,
                             const uint16_t* protCounts, uint16_t codebooks,
                             const ModelBlock* baseforms);

REC_API int32_t AllocateVarsDmatch(MemDirectory* heapIdDir, DMWork* work, uint32_t protCount,
                                   uint16_t fenoneCount, uint16_t maxLength);
// Marks every cached score as not computed (once per word).
REC_API void DMResetCache(DMWork* work);

// results[j - a] for every end frame j from s to e: the best score of the
// baseform over frames a..j. `weights` are the K codebooks' mixture weights.
// 0; 87 for arguments outside the model or the frames; 8 when the cache
// cannot grow.
REC_API int32_t ComputeProbDM(const DMModel* model, const int32_t* weights,
                              const DMFrameData* frames, uint32_t a, uint32_t s, uint32_t e,
                              uint16_t baseform, int32_t* results, DMWork* work, uint16_t K);
