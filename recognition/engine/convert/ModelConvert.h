#pragma once

// Conversion of a training folder's text and raw files into the binary model
// files the recognizer opens: "words" and "algrph" into versioned big-endian
// images, "lxlen" into length tables, "basf" and "fen<n>" into little-endian
// images. Every input is untrusted; every output replaces the old file whole.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

// Frame counts above this are refused: a length table has a row of
// MaxFrames + 1 scores for every lexeme.
constexpr uint32_t LXLEN_MAX_FRAMES = 4095;
// Cells of a length table (lexemes x (MaxFrames + 1)) at most.
constexpr uint64_t LXLEN_MAX_CELLS = uint64_t{1} << 24;
constexpr int32_t LXLEN_INT_FLOOR = -1000000;
constexpr double LXLEN_DOUBLE_FLOOR = -1e306;
constexpr int32_t FENONE_TRANSITION_FLOOR = -32768;

// Converts every file of `folder` it finds; a step that fails is skipped.
// Always 0.
REC_API int32_t FileToMMF(const char* folder);

// Reads the lexeme length text at `inputPath` for the symbol set of `folder`
// and writes folder/lxlen.int and folder/lxlen.flt. 0; 2 when the input
// cannot be opened; 1 for a missing or short line, an unusable symbol set or
// an output that cannot be written; 8 for memory.
REC_API int32_t WDReadLexlengthRange(const char* inputPath, const char* folder, uint16_t charCount);

// The single steps, each 0 or a status. `charCount` comes from the words step.
int32_t ConvertWordsFile(const char* folder, uint16_t* charCount);
int32_t ConvertAllographFile(const char* folder, uint16_t charCount);
int32_t ConvertBaseformFile(const char* folder);
int32_t ConvertFenoneFile(const char* folder, uint16_t codebook);

// A fenone transition log probability as the ".int" file stores it.
int32_t FenoneTransitionScore(double probability);
