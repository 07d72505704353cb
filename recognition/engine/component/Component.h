#pragma once

// MARRIN's component entries: the component handle, the open (the models of
// one pair of data folders), the instance (one per recognition context),
// configuration, word sets, grammars, language-model use and the symbol set.
//
// One thread at a time: the settings of an open, its network cache and its
// instances are shared without a lock. Calls on one open (or any of its
// instances) must never overlap; sequential use from different threads is
// fine. Debug builds assert this.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/ControllerRecords.h"
#include "recognition/runtime/RecTypes.h"

// The entries' records are the controller's (ControllerRecords.h): the new
// entry's CVNewRequest, the configuration entry's REConfigItem and the symbol
// entry's RESymRequest.

constexpr uint32_t CV_CFG_BREAK_SET = 0x040007D0;
constexpr uint32_t CV_CFG_BREAK_GET = 0x040007D1;
constexpr uint32_t CV_CFG_BLCOUNT_SET = 0x040007D7;
constexpr uint32_t CV_CFG_BLCOUNT_GET = 0x040007D8;
constexpr uint32_t CV_CFG_MARRIN_MODE_SET = 0x040007D9;
constexpr uint32_t CV_CFG_MATCH_TYPE_GET = 0x040007DA;
constexpr uint32_t CV_CFG_UPPER_ONLY_GET = 0x040007DC;
constexpr uint32_t CV_CFG_ONE_WORD_SET = 0x040007DD;
constexpr uint32_t CV_CFG_ONE_WORD_GET = 0x040007DE;
constexpr uint32_t CV_CFG_CHAR_NGRAM_GET = 0x040007E1;

// Sizes of the open's and an instance's heaps at creation.
constexpr uint32_t CV_OPEN_HEAP_SIZE = 20000;
constexpr uint32_t CV_INSTANCE_HEAP_SIZE = 200000;
constexpr uint16_t CV_LABEL_CAPACITY = 200;

// The component handle every open is made under.
constexpr uintptr_t CV_COMPONENT_HANDLE = 1;

REC_API int32_t CVInit(void* ignored, void* record /* RequestBlock* */, ComponentEntry* table);
REC_API int32_t CVTerm(void* component, void* ignored, ComponentEntry* table);
// record->input: the set-up information; record->output receives the open.
// 0, 2, 8, 87 or the first failing step's status; a failed open leaves
// nothing allocated and its early-written handle must not be used.
REC_API int32_t CVOpen(void* ignored, void* record /* RequestBlock* */, ComponentEntry* table);
REC_API int32_t CVClose(void* open /* CVOpenStruct* */, void* ignored, ComponentEntry* table);
REC_API int32_t CVNew(void* open /* CVOpenStruct* */, void* record /* CVNewRequest* */,
                      ComponentEntry* table);
REC_API int32_t CVFree(void* instance /* NewInfo* */, void* ignored, ComponentEntry* table);
// The handle is the instance, or the open for the MarrinMode item. 87 for a
// null handle or record, 406 for an item not served.
REC_API int32_t CVConfig(void* handle, void* record /* REConfigItem* */, ComponentEntry* table);
REC_API int32_t CVWordSet(void* instance /* NewInfo* */, void* wordSet, ComponentEntry* table);
REC_API int32_t CVGrammarSet(void* instance /* NewInfo* */, void* grammar, ComponentEntry* table);
REC_API int32_t CVLangMdlUseGet(void* instance /* NewInfo* */, void* record /* uint32_t* */,
                                ComponentEntry* third);
REC_API int32_t CVLangMdlUseSet(void* instance /* NewInfo* */, void* record /* uint32_t* */,
                                ComponentEntry* third);
REC_API int32_t CVSymbolSet(void* instance /* NewInfo* */, void* record /* RESymRequest* */,
                            ComponentEntry* table);
REC_API int32_t CVSymbolGet(void* instance /* NewInfo* */, void* ignored, ComponentEntry* table);

// The open's steps. ReadSCCfg takes the attributes of the last component
// named "search" into the open information and the language-model folder
// (`lmDir`, 256 bytes); a text too long for its buffer gives 87.
REC_API int32_t ReadSCCfg(const SetupInfo* setup, EngineOpenInfo* info, char* lmDir);
// Copies the open information into the settings and reads the parameters
// of the model folder. 87 for more than 8 codebooks, a codebook number above
// 7 or a spliced size above 65535.
REC_API int32_t SetOpenInfo(CVOpenStruct* settings, const EngineOpenInfo* info);
// Makes the instance's first word slot.
REC_API int32_t SetNewInfo(NewInfo* instance);
// Loads the model images of the model folder; 0 or the failing image's status.
REC_API int32_t OpenAllFiles(CVOpenStruct* settings);
// Releases them; 0 or the first failing step's status (every image is
// released in any case).
REC_API int32_t CloseAllFiles(CVOpenStruct* settings);

namespace marrin {

// Checks that `folder` holds every model file the open needs, copying an
// "lxlen.mmf" over a missing "lxlen.int". 0; 2 when a file is missing; 87
// for more than 8 codebooks; the params reader's status.
int32_t checkModelFolder(const char* folder);
// Copies the system folder's models into the user folder. 0 or the first
// failing copy's status.
int32_t copyModelFolder(const char* systemFolder, const char* userFolder);

}  // namespace marrin
