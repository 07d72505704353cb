#pragma once

// BRASKA, the engine controller: binds the components "search" (the
// recognizer; "search_tr" in engine mode 'o'), "cluster", "wordlist" and
// "wordgrammar" by name, keeps them in step, and turns their answers into
// ranked results.
//
// Three levels of handle: the controller (REInit), an open handle per user
// (REOpen) and an instance per recognition context (RENew). Every function
// returns a status of RecTypes.h; requests begin with their size (sizeof of
// their record in ControllerRecords.h), checked where a request has one. A
// handle of another kind than the function takes gives 6.
//
// One thread at a time: the controller takes no locks, so a controller, its
// open handles, their instances and the results made from them must not be
// used from two threads at once.

#include <cstdint>

#include "recognition/runtime/ControllerRecords.h"
#include "recognition/runtime/RecTypes.h"

// Set-up and instances.
REC_API int32_t REInit(void* unused, RequestBlock* request, void* unused2);
REC_API int32_t RETerm(void* controller);
REC_API int32_t REOpen(void* controller, RequestBlock* request, void* passOn);
REC_API int32_t REClose(void* open, void* unused, void* passOn);
REC_API int32_t RENew(void* open, RENewRequest* request, void* passOn);
REC_API int32_t REFree(void* instance, void* unused, void* unused2);
REC_API int32_t REResetToDefaults(void* instance, RENewRequest* request);
REC_API int32_t REConfig(void* instance, REConfigItem* item, void* passOn);
REC_API int32_t REMetricsGet(void* instance, REMetricsRequest* request);
REC_API int32_t REMetricsSet(void* instance, REMetricsRequest* request);
REC_API int32_t RELangMdlUseGet(void* instance, uint32_t* record, void* passOn);
REC_API int32_t RELangMdlUseSet(void* instance, uint32_t* record, void* passOn);

// Recognition.
REC_API int32_t REDatumAdd(void* instance, REDatumRequest* request);
REC_API int32_t REDataComplete(void* instance, RECompleteRequest* request);
REC_API int32_t REDataClear(void* instance, void* unused, void* unused2);

// Results.
REC_API int32_t REResultHandlesGet(void* instance, REHandlesRequest* request);
REC_API int32_t REResultInfoGet(void* caller, REInfoRequest* request);
REC_API int32_t REResultHandleFree(void* caller, REFreeRequest* request);
REC_API int32_t REResultAlternateHandlesGet(void* caller, REAlternatesRequest* request);
REC_API int32_t REAnsChoicesMaxGet(void* instance, uint32_t* choices);
REC_API int32_t REAnsChoicesMaxSet(void* instance, uint32_t choices);
REC_API int32_t REAnsHandlesGet(void* handle, uint32_t* request);
REC_API int32_t REAnsInfoGet(void* handle, uint32_t* request);
REC_API int32_t REAnsHandlePreserve(void* handle, void* request);
REC_API int32_t REAnsHandleDestroy(void* handle, void* request);

// Symbols.
REC_API int32_t RESymGet(void* instance, RESymRequest* request);
REC_API int32_t RESymSet(void* instance, RESymRequest* request);

// Training.
REC_API int32_t RETrainAbilityGet(void* open, RETrainAbilityRequest* request);
REC_API int32_t RETrainDataSet(void* instance, RETrainDataRequest* request);
REC_API int32_t RETrainDataGet(void* instance, RETrainDataRequest* request);
REC_API int32_t RETrainStatusGet(void* instance, RETrainStatusRequest* request);
REC_API int32_t RETrainRevert(void* open);
REC_API int32_t RETrainSave(void* open);
REC_API int32_t RETrainBackup(void* controller, RETrainFileRequest* request);
REC_API int32_t RETrainRestore(void* controller, RETrainFileRequest* request);
REC_API int32_t RETrainOffline(void* controller);
REC_API int32_t RETrainProcess(void* controller, RETrainProcessRequest* request);

// Word lists and grammars, handed to the "wordlist" and "wordgrammar"
// components unchanged.
REC_API int32_t REWordAdd(void* controller, REWordAddRequest* request);
REC_API int32_t REWordDelete(void* controller, REWordAddRequest* request);
REC_API int32_t REWordCreate(void* controller, REWordCreateRequest* request);
REC_API int32_t REWordDestroy(void* controller, void* list);
REC_API int32_t REWordGlobalGet(void* controller, REWordGlobalRequest* request);
REC_API int32_t REWordFileRead(void* controller, REWordFileRequest* request);
REC_API int32_t REWordFileWrite(void* controller, REWordFileRequest* request);
REC_API int32_t REWordQuery(void* controller, REWordQueryRequest* request);
REC_API int32_t REWordCoercionGet(void* instance, void* request);
REC_API int32_t REWordCoercionSet(void* instance, void* request);
REC_API int32_t REWordGet(void* instance, void* request);
REC_API int32_t REWordSet(void* instance, void* list);
REC_API int32_t REGrammarAdd(void* controller, REGrammarAddRequest* request);
REC_API int32_t REGrammarCreate(void* controller, REGrammarCreateRequest* request);
REC_API int32_t REGrammarDestroy(void* controller, void* grammar);
REC_API int32_t REGrammarSet(void* instance, void* grammar);
