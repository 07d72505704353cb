#pragma once

// The per-word training entries: the sample's label, and storing the word as
// a sample or, in training engine mode, running the normalised samples
// through the recognition cycle once more.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/ControllerRecords.h"

// Sets the instance's label from the request's symbols; in training engine
// mode also chooses alignment ('a') for a label the dictionaries know, else
// search ('s'). 0 or 8.
REC_API int32_t CVTrainDataSet(void* instance /* NewInfo* */,
                               void* request /* RETrainDataRequest* */, ComponentEntry* table);
// 87 without a separate user folder; 8; a file status.
REC_API int32_t CVTrainComplete(void* instance /* NewInfo* */, void* ignored,
                                ComponentEntry* table);
