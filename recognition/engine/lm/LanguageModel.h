#pragma once

// The word n-gram language model: the word class file ("ss593c.s2p"), the
// interpolation weights (".lam"), the control index (".lmc") and n-gram file
// (".lmg") whose bigram and trigram lists are read on demand into a chain of
// stack blocks, and the category scores (".tmc"). Every offset and count
// read from these files is checked against the file's size.

#include <cstdint>
#include <cstdio>

#include "recognition/engine/EngineRecords.h"

constexpr int32_t LM_STATUS_BAD_FILES = 88;
constexpr int32_t LM_CATEGORY_ZERO_SCORE = -434;
constexpr uint16_t LM_LIST_END = 0xFFFF;
constexpr uint16_t LM_EMPTY_SCORE = 0x8100;
constexpr int32_t LM_NOT_FOUND = 1000;

// The stack chain: a first block of 200000 bytes.
REC_API int32_t LMStacksInit(LMStacks* stacks);
REC_API void LMStacksFree(LMStacks* stacks);
// Room for `bytes` from the chain, or null after a warning.
REC_API void* LMStackAlloc(LMStacks* stacks, uint32_t bytes);
// Gives back everything from `address` on in its block. 0, or 1 after an
// error line for an address no block holds or one already free.
REC_API int32_t LMRelease(void* address, LanguageModel* model);
REC_API int32_t LMStackRelease(LMStacks* stacks, void* address);

// Loads the model from `folder` (the LMDir setting; empty or null: the data
// root's "lm"). 0; 2 for files; 88 for a size or check value mismatch; 8.
REC_API int32_t LMInit(const char* folder, LanguageModel* model);
REC_API void LMFree(LanguageModel* model);

// The class-file hash of a word of `length` bytes, before the modulus.
REC_API uint32_t LMWordHash(const char* word, uint32_t length);
// 0 with the word's 16-bit value (unsigned in a class file, signed in a
// probability file); 1000 when absent or longer than the longest word.
REC_API int32_t LMWordValue(const LanguageModel* model, const char* word, int32_t* value,
                            int32_t lowerCase);

// The category score trunc(256 log10(1 / count)); category 0, and a count
// of 0, score -434.
REC_API int16_t LMCategoryScore(uint32_t category, uint16_t count);

// The bigram list of a context word. Non-zero when the word is known and its
// block was read; otherwise *list is the empty list.
REC_API int32_t LMStartContext(LanguageModel* model, LMList* list, uint32_t word);
// The trigram list of the pair (context word of `bigrams`, `second`).
// Non-zero when found; otherwise *list is the empty list.
REC_API int32_t LMTrigramRow(LanguageModel* model, const LMList* bigrams, uint16_t second,
                             LMList* list);
// Entry i of a list.
REC_API uint16_t LMListWord(const LMList* list, uint32_t i);
REC_API int16_t LMListScore(const LMList* list, uint32_t i);
