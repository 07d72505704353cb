#pragma once

// The stroke input stage: strokes from the controller enter the current word
// slot of an instance, duplicates dropped.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/RecTypes.h"

// Marks the slot's stroke list empty, keeps the expected stroke count and
// creates the slot's stroke heap directory. 8 without an instance.
REC_API int32_t GetStrokeNew(uint8_t* flag, CVOpenStruct* settings, NewInfo* instance,
                             int32_t expectedStrokes);
// Appends the stroke to the current word slot when the settings copy strokes
// in; a stroke equal to the previous one is dropped. 0, 8, or 87 for a stroke
// of more than 65535 points or without its points.
REC_API int32_t GetStrokeOperate(uint8_t* flag, CVOpenStruct* settings, NewInfo* instance,
                                 const StrokeDatum* stroke);
// Back to the header defaults, the points released and the list empty.
REC_API int32_t GetStrokeDataClear(void* ignored, CVOpenStruct* settings, NewInfo* instance);
// Destroys the stroke heap directories of the word slots.
REC_API int32_t GetStrokeFree(void* ignored, CVOpenStruct* settings, NewInfo* instance);
