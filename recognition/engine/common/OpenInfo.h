#pragma once

// The engine open information: file names, folders and mode characters that
// the recognizer collects from the set-up information when it is opened.

#include <cstdint>

#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

// Size of each file-name buffer the record points to, terminator included.
constexpr uint32_t OPEN_INFO_NAME_SIZE = 128;
constexpr uint32_t OPEN_INFO_WORD_LIST_SIZE = 512;

struct EngineOpenInfo {
    char* modelFolder;   // "\proto" below the data root; first controller data folder
    char* userFolder;    // ".\user\temp" below the data root; second controller data folder
    char* stackFile;     // "ksn10.stk" below the data root
    char* nzOutFile;     // normalised-stroke output, "NZOutFile"
    char* alignOutFile;  // "AlignOutFile"
    char* nnFile;        // neural network, "NNFileName"
    uint8_t buildLexeme;
    char marrinMode;  // 'd'; attribute "MarrinMode"
    uint16_t decodeStyle;
    char trainMode;    // 0; attribute "TrainMode"
    char engineMode;   // 'e'; attribute "EngineMode"
    char engineStyle;  // '0'; attribute "EngineStyle"
    uint8_t normalizeFlag;
    uint8_t nzOutFlag;
    uint8_t deslopeFlag;  // digit value of attribute "DeslopeFlag"
    uint8_t flag;         // 1
    char* olInFile;       // online input, "disc.stk" below the data root
    uint8_t loadCharNgram;
    uint8_t loadLM;
    uint32_t word;
    char defaultWordList[OPEN_INFO_WORD_LIST_SIZE];  // "\cdict\vqincopt" below the data root
};

// Makes the record with its defaults in the heap-id directory, then applies
// the set-up information (which may be null). 8 when memory runs out.
REC_API int32_t OpenInfoMake(MemDirectory* heapIdDir, EngineOpenInfo** info,
                             const SetupInfo* setup);
REC_API int32_t OpenInfoDefaults(EngineOpenInfo** info, MemDirectory* heapIdDir);
// Mode characters from the attributes (the first in list order wins) and the
// two folders from the last "controller" component. 0.
REC_API int32_t OpenInfoApply(const SetupInfo* setup, EngineOpenInfo* info);
// The value character of the first attribute named `key` that has a value;
// *place keeps its value when there is none. 0.
REC_API int32_t AttribCharLookup(const SetupInfo* setup, const char* key, char* place);
