#pragma once

// The "cluster" component: splits the strokes of a page into words and lines
// for the controller, either stroke by stroke as they arrive (on-line mode) or
// in one run over the whole page (batch mode).
//
// Every entry is called as entry(handle, parameter block, component table) and
// returns a status of RecTypes.h. The component starts no threads and takes no
// locks: a component handle, its open contexts and their instances serve one
// thread at a time.

#include <cstdint>

#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

// Configuration items of CLConfig.
constexpr uint32_t CL_SET_XWORDGAP = 0x040007D3;
constexpr uint32_t CL_SET_YWORDGAP = 0x040007D4;
constexpr uint32_t CL_GET_XWORDGAP = 0x040007D5;
constexpr uint32_t CL_GET_YWORDGAP = 0x040007D6;

// Statuses a stroke or a word is reported with.
enum ClVerdict : int32_t {
    CL_FIRST_STROKE = 0,  // the first stroke of a cycle
    CL_SAME_WORD = 2,
    CL_NEW_WORD = 12,  // a word has just ended; the next one is on the same line
    CL_NEW_LINE = 13,  // a word has just ended; the next one starts a new line
};

// CLInit: output receives the component handle. CLOpen: input is the
// controller's SetupInfo, output receives the open handle. Both use the
// runtime's RequestBlock.

// CLNew: the instance attribute set is a SetupInfo whose component entries
// carry the per-component items (compAttrs).
struct ClNewParams {
    uint32_t size;
    void* instance;               // out
    const SetupInfo* attributes;  // in
};

// CLConfig: a set takes the low 16 bits of value; a get writes all 32.
struct ClConfigParams {
    uint32_t size;
    uint32_t item;
    int32_t value;
    void* reserved;
};

// CLMetricsSet: metrics points at the controller's fifteen-word guide
// metrics record, which the component keeps referring to.
struct ClMetricsParams {
    uint32_t size;
    uint32_t metricsSize;
    uint32_t reserved;
    const int32_t* metrics;
};

// CLDatumAdd. The controller sets status to 2 when strokes were added before,
// else 0; only on-line mode overwrites it.
struct ClDatumParams {
    const void* datum;  // the controller's stroke record
    int32_t status;     // out
    uint8_t temporalMode;
    int32_t forwarded0;  // fields the controller hands on to the recognizer
    uint16_t line;       // out: the line index of a group that has just closed
    uint16_t forwarded1;
    int32_t forwarded2;
    int32_t forwarded3;
    uint8_t forwardedGroup[20];
};

// CLDataComplete. wordCount 0 asks for a batch run; later calls read out word
// wordIndex as the positions firstRecord .. lastRecord of the stroke set.
struct ClCompleteParams {
    int32_t status;  // out: 12 or 13
    uint8_t unused;
    uint8_t more;      // out: 2 after the run, then 1 while words remain, else 0
    uint8_t training;  // in
    uint32_t wordCount;
    uint32_t wordIndex;
    uint32_t firstRecord;   // out
    uint32_t lastRecord;    // out
    MemDirectory* strokes;  // in: the datums in writing order; a run reorders them
    uint16_t line;          // out, on-line mode only
};

REC_API int32_t CLInit(void* handle, void* request, ComponentEntry* table);
REC_API int32_t CLTerm(void* handle, void* request, ComponentEntry* table);
REC_API int32_t CLOpen(void* handle, void* request, ComponentEntry* table);
REC_API int32_t CLClose(void* handle, void* request, ComponentEntry* table);
REC_API int32_t CLNew(void* handle, void* request, ComponentEntry* table);
REC_API int32_t CLFree(void* handle, void* request, ComponentEntry* table);
REC_API int32_t CLConfig(void* handle, void* request, ComponentEntry* table);
REC_API int32_t CLDatumAdd(void* handle, void* request, ComponentEntry* table);
REC_API int32_t CLDataComplete(void* handle, void* request, ComponentEntry* table);
REC_API int32_t CLDataClear(void* handle, void* request, ComponentEntry* table);
REC_API int32_t CLMetricsSet(void* handle, void* request, ComponentEntry* table);
// Takes the training request's symbols (RETrainDataRequest of RecSymbol) as
// the text written on the page, for learning the gap model.
REC_API int32_t CLTrainDataSet(void* handle, void* request, ComponentEntry* table);
