#pragma once

// What the engine writes while it trains: the lexeme dump of a datum's
// projected frames, the character position table of the symbol set, the
// statistics of an rcard file and the ratio helper.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

constexpr uint16_t CM_NO_POSITION = 0xFFFF;
// The alignment output keeps at most this many strokes per character, each of
// at most this many points; the rest is left out.
constexpr uint32_t ALIGN_MAX_STROKES = 10;
constexpr uint32_t ALIGN_MAX_POINTS = 2560;
constexpr uint32_t CM_TABLE_SIZE = 257;
// GetRCardStats' result and ratio when no record has strokes.
constexpr int32_t RCARD_STATS_NONE = 5;

// 0 when both are 0, else 200 (a^2 - b^2) / (a^2 + b^2).
REC_API double CalcRatio(int32_t a, int32_t b);

// Reads the symbol set from the second folder when it is set and not empty,
// else from the first, and fills `table` (257 entries): entry 0 is 256,
// entry 1 + c the position of code c or 0xFFFF. The status of the reader.
REC_API int32_t CMGetPossibleCharacters(MemDirectory* heapIdDir, const char* firstFolder,
                                        const char* secondFolder, char** symbols, uint16_t* count,
                                        uint16_t* table);
REC_API int32_t CMGetDbgFlag(void* ignored1, void* ignored2, int32_t* flag);

// Words and non-space characters of every record's "T" label, and the
// characters per stroke of the records with fewer words than characters
// (else of the others). 0; 5 when the file cannot be opened or no record has
// strokes; the heap's status.
REC_API int32_t GetRCardStats(const char* folder, const char* name, uint32_t* words,
                              uint32_t* characters, double* ratio);

// Appends to "project0" in the second data folder, for every window centre of
// the current datum, the lexeme of the label's first character with the best
// average mixed score and the centre's projected values of codebook 0.
// 0; 2 "Error opening project file"; 8.
REC_API int32_t LexIdMarrinClose(void* ignored1, CVOpenStruct* settings, void* ignored2,
                                 NewInfo* instance);
REC_API int32_t LexIdMarrinTerminate(void* ignored);

// Forced alignment output of the current datum: the instance's label is
// replaced by the decoder's first answer, and when that answer is the label,
// the ink of each of its characters (the raw points behind the frames the
// decoder aligned to it) is written as an rcard record to AlignOutFile in the
// second data folder (the first when no second is set), rewritten in engine
// mode 'p', else appended. Clears *flag. 0; 2 when there is no file to open,
// or it cannot be opened or written; 8.
REC_API int32_t AlignDataComplete(CVOpenStruct* settings, NewInfo* instance, int32_t* flag);
