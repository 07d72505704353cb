#pragma once

// The word decoder's stage operations around the stack search: its settings
// (search parameters, length ranges, length histograms, the detailed match's
// tables, the character n-gram table and the language model), its per-
// instance state, and the binding of dictionaries and word grammars.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/dmatch/DetailedMatch.h"
#include "recognition/engine/lm/CharNgram.h"
#include "recognition/engine/lm/LanguageModel.h"

constexpr uint16_t WD_MAX_ANSWERS = 20;
constexpr uint32_t WD_WORK_HEAP_SIZE = 1024;

// Reads the search parameters from the second data directory when it is set
// and not empty, otherwise from the first. 0, or the parameter lookup's status.
REC_API int32_t WDReadSearchParams(const char* firstFolder, const char* secondFolder,
                                   WDSearchParams* params);
// Takes the lexeme length block apart and derives per character the
// smallest minimum and the largest maximum. 0; 2 for a block too short for
// its counts; 8.
REC_API int32_t WDReadLengthRanges(WDSettings* settings, const ModelBlock* block);
// Takes the histogram block apart; the eight parameters from `folder`
// replace the first settings. 0; 2 for a short block; 8.
REC_API int32_t WDReadHistogram(WDSettings* settings, const ModelBlock* block, const char* folder);

REC_API int32_t WDOpen(WDSettings* settings, CVOpenStruct* open, FrameModels* charModel,
                       GaussModel* gauss, uint8_t loadCharNgram, uint8_t loadLM, const char* lmDir);
REC_API void WDClose(WDSettings* settings);

REC_API int32_t WDNew(WDSettings* settings, CVOpenStruct* open, WDInstance* decoder,
                      NewInfo* instance, int32_t value, uint32_t lmUse, void* callback);
REC_API int32_t WDBuild(WDInstance* decoder, NewInfo* instance);
REC_API int32_t WDReset(WDInstance* decoder, NewInfo* instance, int32_t flag, int32_t a, int32_t b,
                        int32_t value);
REC_API int32_t WDDataClear(WDInstance* decoder, NewInfo* instance, int32_t flag,
                            WDSettings* settings, int32_t a, int32_t b, int32_t value,
                            int32_t resetLM);
REC_API int32_t WDDataComplete(WDSettings* settings, FrameModels* models, WDInstance* decoder,
                               NewInfo* instance);
REC_API int32_t WDPurge(WDInstance* decoder, NewInfo* instance);
REC_API int32_t WDFree(WDInstance* decoder, NewInfo* instance);

// record: four 32-bit words, the first 16.
REC_API int32_t WDLangMdlUseGet(WDInstance* decoder, uint32_t* record, void* ignored);
REC_API int32_t WDLangMdlUseSet(WDInstance* decoder, uint32_t* record, void* ignored);

REC_API int32_t WDSetDictionaries(void* ignored, WDInstance* decoder, WDWordSet* sets);
REC_API void WDSetFswgs(void* ignored, WDInstance* decoder, WDWordSet* sets);
