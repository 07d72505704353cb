#pragma once

// The word n-gram language model: the word class file ("ss593c.s2p"), the
// interpolation weights (".lam"), the control index (".lmc") and n-gram file
// (".lmg") whose bigram and trigram lists are read on demand into a chain of
// stack blocks, and the category scores (".tmc"). Every offset and count
// read from these files is checked against the file's size.

#include <cstdint>
#include <cstdio>

#include "recognition/runtime/RecTypes.h"

constexpr uint32_t LM_FIRST_BLOCK_SIZE = 200000;
constexpr uint32_t LM_BLOCK_HEADER = 16;
constexpr uint32_t LM_BLOCK_LIMIT = 12;
constexpr uint32_t LM_BLOCK_ROUNDING = 4096;
constexpr int32_t LM_STATUS_BAD_FILES = 88;
constexpr int32_t LM_CATEGORY_ZERO_SCORE = -434;
constexpr uint16_t LM_LIST_END = 0xFFFF;
constexpr uint16_t LM_EMPTY_SCORE = 0x8100;
constexpr int32_t LM_NOT_FOUND = 1000;

// One block of the stack chain; its data follows the 16-byte header.
struct LMStackBlock {
    LMStackBlock* next;
    uint32_t size;  // of the whole block, header included
    uint32_t fill;  // offset of the first free byte
};
static_assert(sizeof(LMStackBlock) == LM_BLOCK_HEADER);

struct LMStacks {
    LMStackBlock* first;
    LMStackBlock* current;
    uint32_t blockCount;
    uint32_t highWater;  // the most bytes ever in use in the first block
};

// A bigram or trigram list as loaded: entries of `entrySize` bytes, each
// with a 16-bit word number and a 16-bit score, then 0xFFFF.
struct LMList {
    const uint8_t* entries;
    uint32_t count;
    uint8_t entrySize;      // 8 or 6 for bigrams, 4 for trigrams
    uint8_t wordOffset;     // of the word number within an entry
    int16_t backoff;        // bigram lists
    void* address;          // what LMRelease gives back; null for the empty list
    uint32_t trigramBase;   // bigram lists: file offset of the trigram area
    uint32_t trigramLimit;  // and of the end of the block
};

struct LanguageModel {
    uint8_t* classFile;  // "ss593c.s2p", whole
    uint32_t classSize;
    uint8_t isClass;  // 1 "CLASS", 0 "PROBS"
    uint32_t longestWord;
    uint32_t lengthTable;    // offset of the length table
    uint8_t* interpolation;  // ".lam", whole
    uint32_t interpolationSize;
    FILE* ngramFile;
    uint32_t ngramSize;
    uint32_t form;        // 1, 2, 3 ...
    int32_t extraValue;   // form 2's first word
    uint8_t* index;       // the control file after its header
    uint32_t indexWords;  // bigram blocks indexed (offset and length each)
    uint16_t* unigrams;
    uint32_t unigramCount;
    int16_t* categoryScores;
    uint32_t categoryCount;
    LMStacks stacks;
};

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
