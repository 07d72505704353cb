#pragma once

// Fixed per-character knowledge of the word search, indexed by the 8-bit
// character code, and the mapping between codes and the frame models'
// character indices.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

constexpr uint16_t BS_NO_CHAR = 0xFFFF;

// Punctuation class bits.
constexpr uint8_t BS_PUNCT_DIGIT = 1;
constexpr uint8_t BS_PUNCT_OPENS = 2;   // the gap after it may be a word gap
constexpr uint8_t BS_PUNCT_CLOSES = 4;  // the gap before it may be a word gap

// Ascender/descender class: the frame bit a character needs.
constexpr uint8_t BS_NEEDS_ASCENDER = 1;
constexpr uint8_t BS_NEEDS_DESCENDER = 2;

// Multiplies the gap widths inside a character's span.
REC_API uint16_t BSGapWidthWeight(uint8_t code);
REC_API uint8_t BSPunctuationClass(uint8_t code);
// Strokes a character may have written later: dots, crossbars, accents.
REC_API uint8_t BSDelayedStrokeCount(uint8_t code);
REC_API uint8_t BSMostStrokes(uint8_t code);
REC_API uint8_t BSFewestStrokes(uint8_t code);
REC_API uint8_t BSFewestWholeStrokes(uint8_t code);
REC_API uint8_t BSAscenderDescender(uint8_t code);

// The n-gram mode's prior on the number of characters already on a path;
// longer paths take the last entry.
constexpr uint32_t BS_LENGTH_PRIOR_ENTRIES = 50;
REC_API int32_t BSWordLengthPrior(uint32_t characters);

// The character index of a code, BS_NO_CHAR when the models lack it.
REC_API uint16_t BSCharIndex(const FrameModels* models, uint16_t code);
// The code of a character index, 0xFF past the models' characters.
REC_API uint8_t BSCharCode(const FrameModels* models, uint16_t index);
