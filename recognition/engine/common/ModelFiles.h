#pragma once

// Readers of the recognizer's small binary model files: the character list
// ("words.mmf"), the allograph table ("algrph.mmf"), the prototype means
// ("mnsN.int"), their covariances ("covN.int") and the prototype-given-
// character table ("pgcN.int"), and the "####" header of the newer files.
//
// The first four come in two generations: an older little-endian layout, and
// a newer big-endian one that begins with a zero word and version 1. Whatever
// a reader builds is sub-allocated from the caller's heap-id directory and is
// released with it, also when the reader fails half-way. Every count in a file
// is checked against the bytes the file still holds before anything is
// allocated for it.

#include <cstdint>
#include <cstdio>

#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

// Slots per character in the older allograph layout.
constexpr uint16_t ALLOGRAPH_OLD_SLOTS = 7;

struct MeansModel {
    uint16_t numProts;    // P
    uint16_t dim;         // D
    int32_t* protCounts;  // P values, one per prototype
    int32_t total;        // the single value after them
    int32_t* centres;     // P rows of D
};

struct CovarianceModel {
    uint16_t numProts;
    uint16_t dim;
    int32_t* protValues;  // P values
    int32_t* weights;     // P rows of D
};

// Reads `count` items of `size` bytes stored big-endian into host order.
// 1 for a count of 0, 2 unless all items were read, 87 for a size other
// than 1, 2, 4 or 8 (after reading).
REC_API int32_t ReadBigEndian(void* buffer, uint32_t size, uint32_t count, FILE* stream);

// folder/words.mmf: the N characters and a terminating zero, and N.
// 2 (missing, short, unknown version), 8, or 1 for a newer file with N = 0.
REC_API int32_t ReadWordsFile(MemDirectory* heapIdDir, const char* folder, char** characters,
                              uint16_t* count);

// folder/algrph.mmf with folder/words.mmf: T allograph ids, C characters,
// the inverse map (T entries: the character index of each id), the C
// counts, C id lists and the characters. 2 also for an older-layout count
// above 7 or an id of T or more; 1 for a newer-layout count of 0.
REC_API int32_t ReadAllographFile(MemDirectory* heapIdDir, uint16_t* allographCount,
                                  uint16_t* charCount, const char* folder, uint16_t** inverseMap,
                                  uint16_t** counts, uint16_t*** idLists, char** characters);

// 0; 2 (missing, short, too large); 1 for an unknown version; 8.
REC_API int32_t ReadMeansFile(MemDirectory* heapIdDir, const char* path, MeansModel* means);
// 0; 2 (missing, short, too large or unknown version); 8. Only the four
// fields of the record are written.
REC_API int32_t ReadCovarianceFile(MemDirectory* heapIdDir, const char* path,
                                   CovarianceModel* covariance);

// Skips a "####" header and gives its mode and version; a stream without one
// is rewound and counts as version 1 (mode untouched). 0 or 2.
REC_API int32_t ReadModelFileHeader(FILE* stream, uint8_t* mode, uint8_t* version);
// Writes a "####" header: the four-character tag, mode, version and the
// restLength bytes of `rest`. The length is big-endian above version 2 and
// little-endian otherwise, as the reader expects. 0, or 2 when writing fails.
REC_API int32_t WriteModelFileHeader(FILE* stream, const char* tag, uint8_t mode, uint8_t version,
                                     uint16_t restLength, const void* rest);
// Traces a header held in memory and moves *position past it; a buffer not
// starting with "####" gives version 1 and keeps the position. 0, or 2 when
// the header runs past the `available` bytes.
REC_API int32_t PrintModelFileHeader(const uint8_t** position, uint32_t available,
                                     uint8_t* version);

// The S x P signed 16-bit table of a pgc file. Versions 3 and up carry S and
// P big-endian, version 2 little-endian; older files (or none of the header)
// use the caller's counts. The file's counts replace the caller's.
// 0, 2, 8, or 1 when S x P is 0 in a file of version 3 or more.
REC_API int32_t ReadPrGaussGivChar(MemDirectory* heapIdDir, const char* path, int16_t** table,
                                   uint16_t* numProts, uint16_t* numSpell);
