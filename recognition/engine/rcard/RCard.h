#pragma once

// Rcard files: stroke logs and training data as text cards. A card is a line
// that starts with "=" and a card letter; an rcard record is one datum (a
// word, a character or a line of ink): head cards, a record header, labels,
// an optional context card and one stroke card per stroke with its points.

#include <cstdint>
#include <cstdio>

#include "recognition/engine/EngineRecords.h"
#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

// RCardRead's result at the end of the file.
constexpr int32_t RCARD_END_OF_FILE = 1001;
// Lines SkipUntil and GSReadStrokeInfo read hold at most this many characters;
// the caller's buffer holds one more.
constexpr uint32_t RCARD_SHORT_LINE = 200;

// A label: its length after the label rules and its text (terminated), or
// length 0 and no text.
struct RCardLabel {
    uint16_t length;
    char* text;
};

struct RCardHeader {
    int32_t strokeCount;
    int32_t values[4];  // the second to fifth header values
    char flag;          // the character at index 27 of a long "R" card, else 0
};

struct RCardNumberLabel {  // "N" and "E" head cards
    int16_t number;
    RCardLabel label;
};

struct RCardNumbers {  // "D" head card
    int32_t values[3];
};

struct RCardPCard {  // "P" head card
    int32_t number;
    char first;
    char second;
};

struct RCardContext {
    int32_t firstNumber;
    RCardLabel first;
    int32_t secondNumber;
    RCardLabel second;
};

struct RCardStroke {
    int32_t identifier;
    int32_t pointCount;
    int32_t secondValue;
    int32_t* points;  // pointCount x, y pairs
};

struct RCardRecord {
    RCardHeader* header;
    RCardLabel title;  // "T", or the label of an "M" header
    RCardLabel lLabel;
    RCardLabel fLabel;
    RCardLabel gLabel;
    RCardContext* context;
    RCardNumberLabel* nCard;
    RCardNumbers* dCard;
    RCardPCard* pCard;
    RCardNumberLabel* eCard;
    uint32_t strokeCount;
    RCardStroke* strokes;
};

// Called after a card has been read or written with the stream, the card's
// data and the table's user value; a non-zero result ends the read or write
// with that status.
typedef int32_t (*RCardCallback)(FILE* stream, void* card, void* user);

struct RCardCallbacks {
    RCardCallback endOfRecord;  // the record
    RCardCallback header;       // RCardHeader
    RCardCallback label;        // RCardLabel of "T", "F" and "G"
    RCardCallback context;      // RCardContext
    RCardCallback stroke;       // RCardStroke
    RCardCallback nCard;
    RCardCallback eCard;
    RCardCallback dCard;
    RCardCallback pCard;
    void* user;
};

// Reads one record into `record` (cleared first); its parts come from
// `heaps`. Modes: 0 and 1 plain records, 2 ignores further "R" cards, 3 joins
// the batches of a line and lifts each batch's y (28000 for the first, 400
// less for each later one). 0, 1, 2 (malformed card), 8, 1001 (end of file)
// or a callback's status. The caller releases what was read, also on failure
// (RCardFree or the directory).
REC_API int32_t RCardRead(FILE* stream, RCardRecord* record, MemDirectory* heaps,
                          RCardCallbacks* callbacks, int32_t mode);
// Frees every part of a record read by RCardRead and clears it.
REC_API int32_t RCardFree(RCardRecord* record);
// Writes the record's head cards, header, labels and strokes. 87 without a
// header, 2 when a line cannot be written, or a callback's status.
REC_API int32_t RCardWrite(FILE* stream, RCardRecord* record, RCardCallbacks* callbacks);

// The stroke-log card of one stroke; the running card number is read, then
// incremented. 0.
REC_API int32_t WriteStrokeCard(const StrokeRecord* stroke, uint16_t* cardNumber, FILE* stream);
// The "=R" and "=T" cards of a word. 0 (stream errors are not reported).
REC_API int32_t WriteStrokeInfoToRcardFile(const StrokeInfo* info, const char* label, FILE* stream);
// Reads the next "=R" card into the header and skips to the next "=T" card.
// 0, or 1 when either card is missing.
REC_API int32_t GSReadStrokeInfo(StrokeInfo* info, FILE* stream, char ignored);
// Reads lines of at most RCARD_SHORT_LINE characters into `buffer` (room for
// RCARD_SHORT_LINE + 1) until one starts with `prefix`. 0 when found, 1 at the
// end of the stream.
REC_API int32_t SkipUntil(FILE* stream, const char* prefix, char* buffer);
// Copies `newLabel` (`newLength` characters) into *label, first replacing the
// buffer by one of the new length when it is too short. No new label empties
// the buffer. 0 or 8.
REC_API int32_t ChangeLabel(MemDirectory* heaps, char** label, uint16_t* bufferLength,
                            const char* newLabel, uint16_t newLength);
// Debug trace of a stroke-information header; 1 after a warning without one.
REC_API int32_t GSPrintStrokeHeader(const StrokeInfo* info);
REC_API int32_t PrintStrokeInfo(const StrokeRecord* stroke);
