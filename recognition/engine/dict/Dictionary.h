#pragma once

// Word dictionaries: letter tries of words with a trie of deleted words that
// hides words of the first, optionally backed by a compressed module, chained
// for the decoder. Results: 0 found or done, 1000 not found, 87 invalid
// argument or read-only dictionary, 8 out of memory, 2 file error.

#include <cstdint>
#include <cstdio>

#include "recognition/engine/EngineRecords.h"

constexpr int32_t WD_NOT_FOUND = 1000;
// Insertion failures: no node could be allocated, no link block could be.
constexpr int32_t WD_NODE_ALLOC_FAILED = 2147483647;
constexpr int32_t WD_LINK_ALLOC_FAILED = 2147483646;

// Digits fold to '_'; every other character stands for itself.
REC_API int WDFoldCharacter(int code);

REC_API int32_t WDNewDictionary(WDDictionary** dictionary, const char* name, void* ignored,
                                WDDictionary** chainHead);
REC_API int32_t WDDestroyDictionary(WDDictionary* dictionary);
REC_API int32_t WDActivateDictionary(WDDictionary* dictionary);
REC_API int32_t WDInactivateDictionary(WDDictionary* dictionary);
REC_API WDDictionary* WDGetActiveDict(WDDictionary* dictionary);

REC_API int32_t WDAddWordDictionary(WDDictionary* dictionary, const char* word);
REC_API int32_t WDAddWordDictionaryNoAlias(WDDictionary* dictionary, const char* word,
                                           void* ignored);
REC_API int32_t WDDeleteWordDictionary(WDDictionary* dictionary, const char* word);
// The three optional outputs are set to null, null and 1 when the word is found.
REC_API int32_t WDGetWordDictionary(WDDictionary* dictionary, const char* word, void** out1,
                                    void** out2, int32_t* out3);
REC_API int32_t WDGetWordActiveDicts(WDDictionary* first, const char* word, void** out1,
                                     void** out2, int32_t* out3, int32_t lowerCase);

// `words` holds up to `count` zero-terminated words; an empty one ends it early.
REC_API int32_t WDCompileNewDictionary(WDDictionary** dictionary, uint32_t type, const char* name,
                                       const char* words, uint32_t count, void* ignored,
                                       WDDictionary** chainHead);
REC_API int32_t WDCompileNewDictionaryNoAlias(WDDictionary** dictionary, uint32_t type,
                                              const char* name, const char* words, uint32_t count,
                                              void* ignored, WDDictionary** chainHead);

REC_API int32_t WDReadDictionary(const char* folder, WDDictionary** dictionary, int32_t named,
                                 void* ignored, WDDictionary** chainHead);
REC_API int32_t InitDictFiles(WDDictionary* dictionary);
REC_API int32_t OpenDictFiles(const char* folder, WDDictionary* dictionary);
REC_API int32_t WDLoadFileDictionary(WDDictionary* dictionary);
REC_API int32_t CloseDictFiles(WDDictionary* dictionary);
REC_API int32_t WDCloseDictionary(WDDictionary* dictionary);
REC_API int32_t WDWriteDictionary(WDDictionary* dictionary, const char* folder);
REC_API int32_t WDGetDictionaryElements(WDDictionary* dictionary, const char* name);
REC_API int32_t WDGetModifications(WDDictionary* dictionary, uint32_t* count);
REC_API int32_t WDPrintDictionary(WDDictionary* dictionary, FILE* stream);

// Each definition is a key character, one space, then its alias characters.
REC_API int32_t WDBuildCharAliasMaps(WDDictionary* dictionary, const char* const* definitions,
                                     uint32_t count);
