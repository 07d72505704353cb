#pragma once

#include <cstddef>
#include <cstdint>

#include "almanor/almutil/AlmDateTime.h"

// almutil's date arithmetic. Gregorian calendar throughout (proleptic before
// 1582); years 1 to 9999. The week starts on Sunday (0) unless set otherwise;
// Saturday and Sunday are the weekend. `gmtOffset` is copied through and never
// takes part in arithmetic or comparison.
namespace almutil {

// 2155: 1 when every field is in range (the no-date values are valid).
int isValidDateTime(const AlmDateTime* value);
// 2156: shifts by years and months (the day clamped to the month's end), then
// by days, hours, minutes, seconds and milliseconds (whole seconds only).
// 1 when shifted; 0 for an invalid or no-date value or a result outside 1..9999.
int adjustDateTime(AlmDateTime* value, int years, int months, int days, int hours, int minutes,
                   int seconds, int milliseconds);
// 2157: writes the value as text. `parts`: 0 date and time, 1 date, 2 time.
// `style`: 0 "YYYY-MM-DD", 1 "DD/MM/YYYY", 2 "MM/DD/YYYY"; the time is "hh:mm:ss".
// Answers the text's length, 0 on failure (the buffer then holds "").
int dateTimeToString(const AlmDateTime* value, char* buffer, int parts, int style,
                     std::size_t size);
// 2160: the current local time, `gmtOffset` 0.
int currentDateTime(AlmDateTime* value);
// 2162: `to` - `from` as days, hours, minutes and seconds, all of one sign.
// Any out pointer may be null. 1 when computed, 0 for an invalid value.
int diffDateTime(const AlmDateTime* from, const AlmDateTime* to, int32_t* days, int32_t* hours,
                 int32_t* minutes, int32_t* seconds);
// 2163: -1, 0 or 1. No-date-low sorts before and no-date-high after every date.
// 2 for a null argument.
int compareDateTime(const AlmDateTime* a, const AlmDateTime* b);
// 2178: as 2163 over the date only.
int compareDate(const AlmDateTime* a, const AlmDateTime* b);
// 2164: 0 (Sunday) to 6; relative to the week start when `relative` is set.
// -1 for an invalid value.
int dayOfWeek(const AlmDateTime* value, int relative, int reserved);
// 2168: days in the value's month, 0 for an invalid month.
int daysInMonth(const AlmDateTime* value);
int daysInMonth(int year, int month);
void setWeekStart(int day);              // 2169
int isWeekend(int day);                  // 2171
int weekStart();                         // 2172
void setNoDateHigh(AlmDateTime* value);  // 2173
void setNoDateLow(AlmDateTime* value);   // 2174
// 2204: the day code of a date: its weekday 0 (Sunday) to 6, 12 for a no-date
// or invalid value.
int dayCode(const AlmDateTime* value);

}  // namespace almutil
