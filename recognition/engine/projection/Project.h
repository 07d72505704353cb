#pragma once

// The projector: multiplies each spliced vector by its codebook's eigen
// matrix, and in EngineMode 'o' writes the projected frames of every datum to
// the dump files "proj<n>.tmp" that the training tools read.

#include <cstdint>
#include <cstdio>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

// Reads an eigen file: a first 16-bit word of 0 starts the versioned layout
// (version 1, then R, C and the R x C values, all big-endian); otherwise the
// legacy layout (R, C, values, all little-endian). The matrix comes from
// `heap`. 2 when the file is missing, short or of another version, when R is
// 0, or when C differs from `spliceSize` ("Splice dimension doesn't match
// eigen file!"); 8.
REC_API int32_t ReadEigenFile(MemHeap* heap, const char* path, uint16_t spliceSize,
                              int16_t** matrix, uint16_t* rows, uint16_t* cols);

// Reads "eig<n>.int" of every active codebook from the model folder into a
// heap of its own; each matrix's row count becomes the codebook's projected
// dimension. Any failure destroys the heap and returns the status.
REC_API int32_t ProjectOpen(ProjectionModel* model, CVOpenStruct* settings);
// Prepares the current word slot; in EngineMode 'o' also creates the dump
// files. 8 after a warning without an instance.
REC_API int32_t ProjectNew(CVOpenStruct* settings, void* ignored, NewInfo* instance);
// Projects the newest stroke's spliced records. 0, 8, or 87 when a record's
// size does not fit its codebook's matrix.
REC_API int32_t ProjectOperate(ProjectionModel* model, CVOpenStruct* settings, NewInfo* instance);
// In EngineMode 'o' appends the datum to the dump files; otherwise nothing.
REC_API int32_t ProjectDataComplete(CVOpenStruct* settings, NewInfo* instance);
REC_API int32_t ProjectDataClear(NewInfo* instance, CVOpenStruct* settings);
// In EngineMode 'o' writes the dump headers and closes the files; then
// destroys the projection heap directories of the word slots.
REC_API int32_t ProjectFree(void* ignored, CVOpenStruct* settings, void* ignored2,
                            NewInfo* instance);
REC_API int32_t ProjectClose(ProjectionModel* model, CVOpenStruct* settings);

REC_API int32_t PrintProject(const ProjectRecord* record);
