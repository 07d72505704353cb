#pragma once

// Integer score arithmetic of the recognizer. A score is 256 x log10 of a
// probability (0 is certainty, more negative is worse); values below
// SCORE_NONE_BELOW mean "no score". Fixed-point numbers with f fraction bits
// stand for x / 2^f.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

// The smallest real score; anything below it drops out of a log-add.
constexpr int32_t SCORE_NONE_BELOW = -32768;
// Entries of the log-add table: differences 0 to 600 add something.
constexpr int32_t LOG_ADD_TABLE_SIZE = 601;

// The table: entry c is round(256 x log10(1 + 10^(-c/256))).
const uint8_t* LogAddTable();

// The score of the sum of the two probabilities.
REC_API int32_t LogAdd(int32_t a, int32_t b);

// R with R / 2^shift close to e^(x / 2^bits); *scale receives 2^shift. Either
// out pointer may be null. Arguments beyond e^21 saturate at INT32_MAX.
REC_API int32_t FixedExp(int32_t* scale, uint8_t* shift, int32_t x, int32_t bits);

// Close to 131072 x ln(a / 131072), from at most `terms` series terms; for
// a <= 0 the most negative value.
REC_API int32_t FixedLog(int32_t a, int32_t terms);

// Close to 256 x log10(a / 131072).
REC_API int32_t FixedLogScore(int32_t a);

// The integer square root; 0 for a <= 0.
REC_API int32_t IntSqrtIter(int32_t a);

// floor(log2 a); 0 for a <= 1.
REC_API int32_t FloorLog2(int32_t a);
