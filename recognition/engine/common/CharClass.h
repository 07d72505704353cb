#pragma once

// Case mapping and classification of 8-bit character codes: Latin-1 letters
// (Windows-1252 in 0x80 to 0x9F), with the ISO 8859-15 pairs at 0xA6/0xA8,
// 0xB4/0xB8, 0xBC/0xBD and 0xBE/0xFF. Every function takes a code 0 to 255;
// other values are looked up modulo 256.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

// The three tables: for an upper-case letter its lower-case letter, for a
// lower-case letter its upper-case letter (0 elsewhere), and 1 for printable
// codes.
const uint8_t* CharLowerTable();
const uint8_t* CharUpperTable();
const uint8_t* CharPrintableTable();

REC_API int CharToLower(int code);
REC_API int BSCaseCounterpart(int code);
REC_API int CharIsLetter(int code);
REC_API int CharIsAlnum(int code);
REC_API int CharIsUnprintable(int code);
REC_API int CharIsVisible(int code);
REC_API int CharIsLower(int code);
REC_API int CharIsPrintable(int code);
REC_API int CharIsPunct(int code);
REC_API int CharIsUpper(int code);
