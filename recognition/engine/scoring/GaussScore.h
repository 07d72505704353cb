#pragma once

// Gaussian prototype frame scoring: every projected vector is scored against
// the prototypes of its codebook that a two-level tree picks as candidates,
// giving one frame probability record per window centre and codebook.

#include <cstdint>
#include <cstdio>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

// CONSIDERTOP above this is refused.
constexpr uint16_t MAX_CONSIDERTOP = 100;

// The weighted distance of `vector` to a prototype or tree node, in 32-bit
// arithmetic that wraps; a sum that wraps after the first component gives
// INT32_MAX.
REC_API int32_t GaussDistance(const int32_t* vector, const int32_t* centre, const int32_t* weights,
                              int32_t bias, uint16_t dim);

// Writes each candidate's distance at its prototype number and returns the
// smallest (INT32_MAX without candidates).
REC_API int32_t DistAllProt(const int32_t* vector, const int32_t* biases, int32_t* const* centres,
                            int32_t* const* weights, int32_t* distances, uint16_t candCount,
                            const uint16_t* candList, uint16_t dim);

// The union of the leaves of the CONSIDERTOP tree nodes nearest to `vector`,
// in slot order without repeats. `candList` and `seen` hold N entries. 0, or 1
// after a warning for CONSIDERTOP above MAX_CONSIDERTOP.
REC_API int32_t ComputeProtList(const CodebookPrototypes* prototypes, uint16_t considerTop,
                                const int32_t* vector, uint16_t* candList, uint16_t* candCount,
                                uint8_t* seen);

// Reads `count` prototypes' D weights and one bias each (signed 32-bit,
// little-endian). 8 after "Allocating pWeights"; 1 after "Reading
// Covariances" or "Reading Biasses" on a short read.
REC_API int32_t PFGReadWeights(MemDirectory* heaps, uint16_t count, uint16_t dim,
                               int32_t*** weights, int32_t** biases, FILE* file);

// Lays the tree tables of a codebook over a loaded tree file: T, T weight
// vectors, T centres, T biases, T leaf counts, then the leaf lists, in 16-bit
// units little-endian, or big-endian after the words 0 and 1. 2 for a file
// that is short, has no nodes, or names a prototype of N or more; 8.
REC_API int32_t ReadPrototypeTree(MemDirectory* heaps, const ModelBlock* block,
                                  CodebookPrototypes* prototypes);

// Reads every active codebook's means, covariances and tree (loaded in the
// settings) and CONSIDERTOP and PROTSPERLEVEL; each prototype count replaces
// the codebook's ENDCLUS. Any failure destroys the stage's heap.
REC_API int32_t PrFrameGivGaussOpen(GaussModel* model, CVOpenStruct* settings);
REC_API int32_t PrFrameGivGaussNew(CVOpenStruct* settings, void* ignored, NewInfo* instance);
// Scores the newest stroke's projected records. 0, 1 (CONSIDERTOP too
// large), 8, or 87 when a record's dimension is not its codebook's.
REC_API int32_t PrFrameGivGaussOperate(GaussModel* model, CVOpenStruct* settings,
                                       NewInfo* instance);
REC_API int32_t PrFrameGivGaussDataClear(CVOpenStruct* settings, void* ignored, NewInfo* instance);
REC_API int32_t PrFrameGivGaussFree(void* ignored, void* ignored2, NewInfo* instance);
REC_API int32_t PrFrameGivGaussClose(GaussModel* model);

REC_API int32_t PrintPrototype(const CodebookPrototypes* prototypes, uint16_t id);
