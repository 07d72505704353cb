#pragma once

// The character-given-prototype stage: loads each codebook's table of log
// probabilities of the prototypes given each character form, prunes the
// candidates of every window centre and makes one mixed frame probability
// record per window centre for the search.
//
// The same library also offers two training stages that the recognizer's
// pipeline never calls; their new and operate steps refuse.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

// Candidates whose log score is below this are pruned.
constexpr int32_t PRUNE_LOG_SCORE = -2999;

// Reads the symbol set and every active codebook's "pgc<n>.int" table. 5
// after "No Prototypes Available for Codebook" for a codebook without
// prototypes; the reader's status; 8. Failures destroy the stage's heap.
REC_API int32_t PrFrameGivCharOpen(FrameModels* model, CVOpenStruct* settings);
REC_API int32_t PrFrameGivCharNew(void* ignored, NewInfo* instance);
// Prunes the newest stroke's candidates and makes its mixed records (one
// zeroed slot per character model). 0, 8, or 87 without Gaussian scores.
REC_API int32_t PrFrameGivCharOperate(FrameModels* model, CVOpenStruct* settings, void* ignored,
                                      NewInfo* instance);
REC_API int32_t PrFrameGivCharDataClear(CVOpenStruct* settings, NewInfo* instance);
REC_API int32_t PrFrameGivCharFree(void* ignored, CVOpenStruct* settings, void* ignored2,
                                   NewInfo* instance);
REC_API int32_t PrFrameGivCharClose(FrameModels* model, CVOpenStruct* settings);

// A probability cut as a score: trunc(log10 v) x 256, or with
// `scaleFirst` trunc(log10 v x 256). Values of 0 or less give INT32_MIN.
int32_t MixCutScore(double value, bool scaleFirst);

struct PrGaussGivCharState {
    int32_t active;  // 1 once opened
    int32_t mixCutA;
    int32_t mixCutB;
    uint32_t offset;  // the caller's offset + 12
    MemHeap* heap;
    void* workSmall;  // 200000 bytes
    void* workLarge;  // 400000 bytes
    uint32_t vectorCount;
};

REC_API int32_t PrGaussGivCharOpen(PrGaussGivCharState* state, CVOpenStruct* settings,
                                   uint32_t offset);
// Reads codebook 0's projected vectors, then refuses: 1 after its message; 2
// without the vectors file; 8.
REC_API int32_t PrGaussGivCharNew(PrGaussGivCharState* state, CVOpenStruct* settings);
// Never reached: the new step refuses. 406.
REC_API int32_t PrGaussGivCharOperate(PrGaussGivCharState* state, CVOpenStruct* settings,
                                      NewInfo* instance);
REC_API int32_t PrGaussGivCharTerminate(PrGaussGivCharState* state);

struct UpdateCountsState {
    uint32_t bufferSize;  // 512
    int32_t mixCutA;
    int32_t mixCutB;
    MemHeap* heap;
    int32_t* counts[MAX_CODEBOOKS];         // per prototype
    int32_t** gaussProb[MAX_CODEBOOKS][2];  // per prototype, two arrays of the dimension
};

REC_API int32_t UpdateCountsOpen(UpdateCountsState* state, CVOpenStruct* settings);
REC_API int32_t UpdateCountsNew(UpdateCountsState* state, CVOpenStruct* settings);
// Counts nothing: 1 after its message for each codebook.
REC_API int32_t UpdateCountsOperate(UpdateCountsState* state, CVOpenStruct* settings);
REC_API int32_t UpdateCountsTerminate(UpdateCountsState* state);
