#pragma once

// The character n-gram table ("ngramx86.lut"): scores of a character after a
// context of up to three earlier characters, by character class and case.
//
// File: byte 0 the order n (1 to 4), a 16-bit root entry count at byte 2, then
// n 32-bit offsets: n - 1 level tables and the final table. Level entries are
// a 16-bit code pattern and the 16-bit index of the entry's first child in
// the next table, the next entry's child index ending the range; final
// entries are a code pattern alone. A pattern: bits 0-5 the class, bits 6-8
// the case selectors it serves, bits 9-15 a score step (score -8 x step).

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

constexpr int32_t NGRAM_ABSENT_SCORE = -1024;
// NgramLUTNext writes at most this many candidates.
constexpr uint32_t NGRAM_MAX_CANDIDATES = 512;

// Character classes.
constexpr uint16_t NGRAM_CLASS_DIGIT = 26;
constexpr uint16_t NGRAM_CLASS_PERIOD = 27;
constexpr uint16_t NGRAM_CLASS_SYMBOL = 37;
constexpr uint16_t NGRAM_CLASS_SPACE = 62;
constexpr uint16_t NGRAM_CLASS_OTHER = 63;

// Loads folder/ngramx86.lut. 0; 2 for a missing, short or inconsistent
// file; 8.
REC_API int32_t NgramLUTLoad(const char* folder, NgramTable* table);
REC_API void NgramLUTFree(NgramTable* table);

// The code of one character: class in bits 0-5, case in bits 8-9 (1 lower-
// case letter, 2 upper-case letter).
REC_API uint16_t NgramCharCode(unsigned char c);
// The codes of `length` characters with their case selectors resolved, and a
// terminating 0 (`codes` holds length + 1 entries).
REC_API void NgramResolveCodes(const char* text, uint32_t length, uint16_t* codes);

// The score of text[length - 1] after the characters before it. 0, or 1 for
// an empty text; *found 0 and -1024 when no context holds it. *used receives
// the context length that answered.
REC_API int32_t NgramLUTScore(const char* text, uint32_t length, const NgramTable* table,
                              int32_t* score, int32_t* found, uint32_t* used);
// The characters that may follow the context, with their scores: at most
// NGRAM_MAX_CANDIDATES of each. 0, or 87.
REC_API int32_t NgramLUTNext(const char* context, uint32_t length, const NgramTable* table,
                             char* characters, int32_t* scores, uint32_t* count, void* ignored);
// The score of a single character without context; 1 when absent.
REC_API int32_t NgramLUTSingle(unsigned char c, const NgramTable* table, int32_t* score);
