#pragma once

// Whether a reading of digits and separators holds the values its shape
// promises. The dictionary's digit patterns admit any digit at every place,
// so "14/75/3417" fits the pattern of a date and "30:16:52" that of a time;
// the search drops such readings so that the best plausible one leads.
//
// Shapes that are checked (fields of digits, one separator between them):
//   times   h:mm, h:mm:ss (one or two hour digits): hour up to 24, minutes
//           and seconds two digits up to 59;
//   dates   d.m.y, d/m/y, d-m-y and their month-first forms (one or two
//           digits each for the first two fields, two or four for the
//           year): both first fields 1 to 31, at least one of them up to 12;
//           yyyy-mm-dd: month 1 to 12, day 1 to 31.
// Everything else (words, amounts, phone numbers, fractions, versions) is
// plausible.

#include <string_view>

#include "recognition/engine/EngineRecords.h"

REC_API bool BSNumberFieldsPlausible(std::string_view text);
