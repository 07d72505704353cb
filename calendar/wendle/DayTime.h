#pragma once

#include <cstdint>
#include <ctime>

// Calendar days in local time, as the synchronisation run walks them. Times
// are 64-bit seconds since 1970; daylight saving is left to the C library
// (tm_isdst = -1), so a day across a change still starts at 00:00:01.
namespace wendle {

using Seconds = std::int64_t;

struct DayBounds {
    Seconds start;  // 00:00:01 local time
    Seconds end;    // 23:59:59 local time
};

std::tm localTime(Seconds time);
Seconds toSeconds(std::tm date);  // normalises a copy
DayBounds dayBounds(const std::tm& date);
// The next date's 00:00:01, normalised (31 December rolls to 1 January).
std::tm nextDay(std::tm cursor);
// `time` broken down, `minutes` added to its clock, normalised.
Seconds addMinutes(Seconds time, int minutes);

}  // namespace wendle
