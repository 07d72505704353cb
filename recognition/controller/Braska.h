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
// Every entry has the component function type of RecTypes.h, as the
// interface calls it through its bound table; the comments name the records
// the handle and request point to. Entries that read no request or table give
// them defaults, for callers in this process.
//
// One thread at a time: the controller takes no locks, so a controller, its
// open handles, their instances and the results made from them must not be
// used from two threads at once.

#include <cstdint>

#include "recognition/runtime/ControllerRecords.h"
#include "recognition/runtime/RecTypes.h"

// Set-up and instances.
REC_API int32_t REInit(void* unused, void* request /* RequestBlock* */, ComponentEntry* unused2);
REC_API int32_t RETerm(void* controller, void* request = nullptr, ComponentEntry* table = nullptr);
REC_API int32_t REOpen(void* controller, void* request /* RequestBlock* */, ComponentEntry* passOn);
REC_API int32_t REClose(void* open, void* unused, ComponentEntry* passOn);
REC_API int32_t RENew(void* open, void* request /* RENewRequest* */, ComponentEntry* passOn);
REC_API int32_t REFree(void* instance, void* unused, ComponentEntry* unused2);
REC_API int32_t REResetToDefaults(void* instance, void* request /* RENewRequest* */,
                                  ComponentEntry* table = nullptr);
REC_API int32_t REConfig(void* instance, void* item /* REConfigItem* */, ComponentEntry* passOn);
REC_API int32_t REMetricsGet(void* instance, void* request /* REMetricsRequest* */,
                             ComponentEntry* table = nullptr);
REC_API int32_t REMetricsSet(void* instance, void* request /* REMetricsRequest* */,
                             ComponentEntry* table = nullptr);
REC_API int32_t RELangMdlUseGet(void* instance, void* record /* uint32_t* */,
                                ComponentEntry* passOn);
REC_API int32_t RELangMdlUseSet(void* instance, void* record /* uint32_t* */,
                                ComponentEntry* passOn);

// Recognition.
REC_API int32_t REDatumAdd(void* instance, void* request /* REDatumRequest* */,
                           ComponentEntry* table = nullptr);
REC_API int32_t REDataComplete(void* instance, void* request /* RECompleteRequest* */,
                               ComponentEntry* table = nullptr);
REC_API int32_t REDataClear(void* instance, void* unused, ComponentEntry* unused2);

// Results.
REC_API int32_t REResultHandlesGet(void* instance, void* request /* REHandlesRequest* */,
                                   ComponentEntry* table = nullptr);
REC_API int32_t REResultInfoGet(void* caller, void* request /* REInfoRequest* */,
                                ComponentEntry* table = nullptr);
REC_API int32_t REResultHandleFree(void* caller, void* request /* REFreeRequest* */,
                                   ComponentEntry* table = nullptr);
REC_API int32_t REResultAlternateHandlesGet(void* caller, void* request /* REAlternatesRequest* */,
                                            ComponentEntry* table = nullptr);
REC_API int32_t REAnsChoicesMaxGet(void* instance, void* choices /* uint32_t* */,
                                   ComponentEntry* table = nullptr);
// The count is the request word itself.
REC_API int32_t REAnsChoicesMaxSet(void* instance, void* count, ComponentEntry* table = nullptr);
REC_API int32_t REAnsHandlesGet(void* handle, void* request /* uint32_t* */,
                                ComponentEntry* table = nullptr);
REC_API int32_t REAnsInfoGet(void* handle, void* request /* uint32_t* */,
                             ComponentEntry* table = nullptr);
REC_API int32_t REAnsHandlePreserve(void* handle, void* request, ComponentEntry* table = nullptr);
REC_API int32_t REAnsHandleDestroy(void* handle, void* request, ComponentEntry* table = nullptr);

// Symbols.
REC_API int32_t RESymGet(void* instance, void* request /* RESymRequest* */,
                         ComponentEntry* table = nullptr);
REC_API int32_t RESymSet(void* instance, void* request /* RESymRequest* */,
                         ComponentEntry* table = nullptr);

// Training.
REC_API int32_t RETrainAbilityGet(void* open, void* request /* RETrainAbilityRequest* */,
                                  ComponentEntry* table = nullptr);
REC_API int32_t RETrainDataSet(void* instance, void* request /* RETrainDataRequest* */,
                               ComponentEntry* table = nullptr);
REC_API int32_t RETrainDataGet(void* instance, void* request /* RETrainDataRequest* */,
                               ComponentEntry* table = nullptr);
REC_API int32_t RETrainStatusGet(void* instance, void* request /* RETrainStatusRequest* */,
                                 ComponentEntry* table = nullptr);
REC_API int32_t RETrainRevert(void* open, void* request = nullptr, ComponentEntry* table = nullptr);
REC_API int32_t RETrainSave(void* open, void* request = nullptr, ComponentEntry* table = nullptr);
REC_API int32_t RETrainBackup(void* controller, void* request /* RETrainFileRequest* */,
                              ComponentEntry* table = nullptr);
REC_API int32_t RETrainRestore(void* controller, void* request /* RETrainFileRequest* */,
                               ComponentEntry* table = nullptr);
REC_API int32_t RETrainOffline(void* controller, void* request = nullptr,
                               ComponentEntry* table = nullptr);
REC_API int32_t RETrainProcess(void* controller, void* request /* RETrainProcessRequest* */,
                               ComponentEntry* table = nullptr);

// Word lists and grammars, handed to the "wordlist" and "wordgrammar"
// components unchanged.
REC_API int32_t REWordAdd(void* controller, void* request /* REWordAddRequest* */,
                          ComponentEntry* table = nullptr);
REC_API int32_t REWordDelete(void* controller, void* request /* REWordAddRequest* */,
                             ComponentEntry* table = nullptr);
REC_API int32_t REWordCreate(void* controller, void* request /* REWordCreateRequest* */,
                             ComponentEntry* table = nullptr);
REC_API int32_t REWordDestroy(void* controller, void* list, ComponentEntry* table = nullptr);
REC_API int32_t REWordGlobalGet(void* controller, void* request /* REWordGlobalRequest* */,
                                ComponentEntry* table = nullptr);
REC_API int32_t REWordFileRead(void* controller, void* request /* REWordFileRequest* */,
                               ComponentEntry* table = nullptr);
REC_API int32_t REWordFileWrite(void* controller, void* request /* REWordFileRequest* */,
                                ComponentEntry* table = nullptr);
REC_API int32_t REWordQuery(void* controller, void* request /* REWordQueryRequest* */,
                            ComponentEntry* table = nullptr);
REC_API int32_t REWordCoercionGet(void* instance, void* request, ComponentEntry* table = nullptr);
REC_API int32_t REWordCoercionSet(void* instance, void* request, ComponentEntry* table = nullptr);
REC_API int32_t REWordGet(void* instance, void* request, ComponentEntry* table = nullptr);
REC_API int32_t REWordSet(void* instance, void* list, ComponentEntry* table = nullptr);
REC_API int32_t REGrammarAdd(void* controller, void* request /* REGrammarAddRequest* */,
                             ComponentEntry* table = nullptr);
REC_API int32_t REGrammarCreate(void* controller, void* request /* REGrammarCreateRequest* */,
                                ComponentEntry* table = nullptr);
REC_API int32_t REGrammarDestroy(void* controller, void* grammar, ComponentEntry* table = nullptr);
REC_API int32_t REGrammarSet(void* instance, void* grammar, ComponentEntry* table = nullptr);
