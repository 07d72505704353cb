#pragma once

// The "wordlist" component: word lists kept as the recognizer's dictionaries,
// so that a list handed to the recognizer is what its word decoder reads.
//
// A list handle points at a WDWordSet: kind 2 with the list's own dictionary
// while the list holds only its own words, kind 1 (a list of kind-2 sets)
// once it also refers to other lists' dictionaries. Adding another list
// (source kind 5) never copies words: the target refers to the source's
// dictionaries, which are shared and live as long as any list refers to them.
//
// Requests are the records of ControllerRecords.h (REWordCreateRequest,
// REWordAddRequest, REWordFileRequest, REWordQueryRequest,
// REWordGlobalRequest). Statuses: 0 success, 1000 a word that is not in the
// list, 87 a bad request or handle, 2 a file that cannot be read or written,
// 8 out of memory.
//
// Word files (modes 1 and 2): plain UTF-8 text, one word per line (a
// trailing carriage return is dropped, empty lines are skipped). Words are
// held in the engine's 8-bit codes (Latin-1); a word with a character above
// U+00FF, a malformed byte sequence or more than 255 bytes is skipped and
// counted (WLSkippedWords), never altered. Writing converts back to UTF-8.
// Mode 0x8000 reads a folder of dictionary images ("vqwrd*.mmf") and writes
// the list's own dictionary as images into a folder.
//
// The system dictionary: when the component is opened, the images of the
// "wordlist" data folder are read once into the global list (WLWordGlobalGet);
// reading that same folder with mode 0x8000 refers to the global list's
// dictionary instead of reading it again.
//
// One thread at a time: the component takes no locks.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

REC_API int32_t WLInit(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLTerm(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLOpen(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLClose(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLNew(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLFree(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLDataClear(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLDatumAdd(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordAdd(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordCoercionGet(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordCoercionSet(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordCreate(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordDelete(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordDestroy(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordFileRead(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordFileWrite(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordGet(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordGlobalGet(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordLockRead(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordLockWrite(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordQuery(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordSet(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordUnlockRead(void* handle, void* request, ComponentEntry* table);
REC_API int32_t WLWordUnlockWrite(void* handle, void* request, ComponentEntry* table);

// Words skipped by the list's last add or file read.
REC_API uint32_t WLSkippedWords(void* list);
