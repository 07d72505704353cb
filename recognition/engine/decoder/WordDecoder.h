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
constexpr uint32_t WD_HIST_SETTINGS = 8;
constexpr uint32_t WD_WORK_HEAP_SIZE = 1024;

struct WDSearchParams {
    uint16_t width;
    int32_t delta;
    int32_t thrA;
    int32_t thrB;
    uint16_t thrC;
    uint16_t printStack;
    uint16_t dictMask;
    uint16_t fmWeight;
    uint16_t dmWeight;
    uint16_t dmDictSize;
    uint16_t wordWeight;
    uint16_t lmWeight;
    uint16_t bigramWidth;
    uint16_t lengthHistogram;
};

// The length histogram block: per measure a setting, a bin count, two
// scalings and bins x characters scores.
struct WDHistogram {
    char version[9];
    uint16_t measures;  // M
    int32_t* settings;
    uint16_t* binCounts;
    double* scale1;
    double* scale2;
    int32_t** tables;  // per measure, bins x characters
};

struct WDSettings {
    MemDirectory heaps;  // the decoder's heap directory
    uint8_t heapsMade;
    CVOpenStruct* open;
    FrameModels* charModel;
    GaussModel* gauss;
    WDSearchParams params;
    uint16_t maxAnswers;
    uint16_t elementCount;  // from the named file when SEARCH_LENGTHHISTOGRAM is 0
    // Lexeme lengths: per lexeme its range and maxFrames + 1 scores.
    uint16_t maxFrames;
    uint16_t minFrames;
    uint16_t lexemeCount;
    uint16_t* lexMin;
    uint16_t* lexMax;
    int32_t* lengthScores;  // lexemeCount rows of maxFrames + 1
    uint16_t charCount;
    uint16_t* charMin;
    uint16_t* charMax;
    WDHistogram histogram;
    uint8_t hasHistogram;
    MemDirectory dmHeaps;
    uint8_t dmHeapsMade;
    DMModel dm;
    NgramTable ngram;
    LanguageModel lm;
    uint8_t hasLM;
};

struct WDInstance {
    WDSettings* settings;
    NewInfo* instance;
    MemDirectory heaps;  // the instance's decoder heap directory
    uint8_t heapsMade;
    DMWork dm;
    MemDirectory mainLocal;
    uint8_t mainLocalMade;
    MemDirectory tempHeaps;
    uint8_t tempMade;
    MemDirectory ngramHeaps;
    uint8_t ngramMade;
    MemHeap* workHeap;
    void* callback;
    int32_t value;
    uint8_t lmUse;  // 0 to 6
    uint8_t matchType;
    uint8_t useCharNgram;
    uint8_t onlyOneWord;
    uint8_t upperCaseOnly;
    uint32_t answerCount;
    int32_t resetA;
    int32_t resetB;
    int32_t resetValue;
    uint32_t totalFrames;
    WDDictionary* dictionaries;
    WDFswg* grammars;
    uint16_t* charFilter;  // (type, character) pairs; left empty here
    uint32_t charFilterCount;
};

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
