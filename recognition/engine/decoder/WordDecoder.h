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
// Read in the data folder when SEARCH_LENGTHHISTOGRAM is 0: a 16-bit
// little-endian element count.
constexpr const char* WD_ELEMENT_FILE = "elements.int";
// The search weights: unsigned 16-bit in the params file.
constexpr double WD_MAX_WEIGHT = 65535;

// Reads the search parameters from the second data directory when it is set
// and not empty, otherwise from the first. 0, the parameter lookup's status,
// or 87 when the file gives a search weight (SEARCH_FMWEIGHT, _DMWEIGHT,
// _WORDWEIGHT, _LMWEIGHT) that is no number, not finite, negative or above
// 65535: stored in 16 bits it would silently become another weight.
REC_API int32_t WDReadSearchParams(const char* firstFolder, const char* secondFolder,
                                   WDSearchParams* params);
// Reads the element count of `folder`/elements.int. 0; 2 when the file cannot
// be opened or is shorter than 2 bytes ("Reading Number of Elements.").
REC_API int32_t WDReadElementCount(const char* folder, uint16_t* count);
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
// WDReset with the last four arguments; with `resetLM` the language model's
// work heap is recreated and its stack chain starts again at the first block.
REC_API int32_t WDDataClear(WDInstance* decoder, NewInfo* instance, int32_t resetLM,
                            WDSettings* settings, int32_t flag, int32_t a, int32_t b,
                            int32_t value);
// Makes (or empties) the current word slot's search heaps and its answer and
// result directories, the instance's answer, temporary and n-gram heaps,
// empties the search's pools, runs the stack search and turns its answers
// into word-list nodes (WordListNodes.h); the temporary and n-gram heaps go
// again. The first failure's status; a slot whose heaps were made here keeps
// none when nothing came of it.
REC_API int32_t WDDataComplete(WDSettings* settings, FrameModels* models, WDInstance* decoder,
                               NewInfo* instance);
REC_API int32_t WDPurge(WDInstance* decoder, NewInfo* instance);
REC_API int32_t WDFree(WDInstance* decoder, NewInfo* instance);

// record: four 32-bit words, the first 16.
REC_API int32_t WDLangMdlUseGet(WDInstance* decoder, uint32_t* record, void* ignored);
REC_API int32_t WDLangMdlUseSet(WDInstance* decoder, uint32_t* record, void* ignored);

REC_API int32_t WDSetDictionaries(void* ignored, WDInstance* decoder, WDWordSet* sets);
REC_API void WDSetFswgs(void* ignored, WDInstance* decoder, WDWordSet* sets);
