#pragma once

// The splicer: joins the feature vectors of the frames around each window
// centre of a stroke into one spliced vector per active codebook.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/RecTypes.h"

// The largest spliced size: sizes are 16-bit everywhere downstream.
constexpr uint32_t SPLICE_MAX_SIZE = 65535;

// Sets each active codebook's spliced size, feature dimension x (2 HALFWIN +
// 1). 87 for more than 8 codebooks, a feature code above 7, or a size above
// SPLICE_MAX_SIZE.
REC_API int32_t SpliceSetSizes(CVOpenStruct* settings);

// Resets the current word slot's splice arrays and creates its heap
// directory; 8 after a warning without an instance.
REC_API int32_t SpliceNew(void* ignored, NewInfo* instance);
// Splices the newest stroke of the current word slot, from its preprocessed
// points and window centres. 0, 1 (an extractor's refusal), 8, or 87 (a
// feature code above 7, no preprocessed stroke, a window centre outside it).
REC_API int32_t SpliceOperate(CVOpenStruct* settings, uint16_t labelNumber, NewInfo* instance);
// Releases the spliced records of every stroke. In MarrinMode 't' the
// position of the label's first character in the symbol set goes to
// *labelPosition (the set's size when it is not there).
REC_API int32_t SpliceDataClear(NewInfo* instance, uint16_t* labelPosition);
// Destroys the splice heap directories of the word slots; the first failure.
REC_API int32_t SpliceFree(void* ignored, NewInfo* instance);

REC_API int32_t PrintSplice(const SpliceRecord* record);
