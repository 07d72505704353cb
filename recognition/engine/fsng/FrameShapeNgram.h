#pragma once

// Frame-shape n-grams: per character, histograms of frame-shape classes for
// the first frame, the second, and later frames given one or two preceding
// shapes, read from "fsng.int" and scored frame by frame by the search.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

// Model types.
constexpr uint32_t FS_NGRAM_NONE = 0;
constexpr uint32_t FS_NGRAM_UNIGRAM = 16;
constexpr uint32_t FS_NGRAM_BIGRAM = 32;
constexpr uint32_t FS_NGRAM_BIGRAM_SKIP = 36;
constexpr uint32_t FS_NGRAM_TRIGRAM = 64;

// A running score never falls below this.
constexpr int32_t FS_NGRAM_FLOOR = -1000000000;

// The histogram tables of a model, each an array of histograms (null: absent).
enum FSNgramTable : uint8_t {
    FS_TABLE_UNIGRAM,  // B histograms: character
    FS_TABLE_FIRST,    // B: character
    FS_TABLE_BIGRAM,   // A x B: character x A + previous shape
    FS_TABLE_SKIP,     // A x B: character x A + shape two back
    FS_TABLE_SECOND,   // A x B: character x A + previous shape
    FS_TABLE_TRIGRAM,  // A x A x B: shape two back + A x (character x A + previous shape)
    FS_TABLE_COUNT
};

struct FSNgramModel {
    uint32_t charCount;  // B
    uint32_t shapeDim;   // A
    int32_t defaultScore;
    int32_t** tables[FS_TABLE_COUNT];  // each histogram holds A scores
    uint64_t tableSizes[FS_TABLE_COUNT];
    int32_t* charPrior;   // B scores, or null
    int32_t* shapePrior;  // A scores, or null
};

// Reads FSNGRAM from folder/params into *type; a leading x or X sets
// *optional (when given) to 1. The parameter lookup's status.
REC_API int32_t FSSetNGramType(const char* folder, uint8_t* optional, uint32_t* type);

// Reads an "fsng.int" file into a model allocated from `heapIdDir`; *model
// is null unless the result is 0. 1 for a missing file, bad magic, unknown
// tag, a table before the dimensions or a short table; 2 for a short
// dimension or default value; 8 for memory.
REC_API int32_t FSReadNGrams(const char* path, MemDirectory* heapIdDir, FSNgramModel** model);

// Adds the score of the frame at `position` within character `character` to
// *running; `shapes` points at the frame's shape, the earlier shapes lying
// just before it. Always 0.
REC_API int32_t FSDistanceNGramOK(uint32_t type, const FSNgramModel* model, int32_t* running,
                                  uint32_t character, uint32_t position, const uint16_t* shapes);
