/*
 * Converts between seconds and broken-down local time, leaving it to mktime to carry fields that
 * are out of range.
 */
#include "calendar/wendle/DayTime.h"

namespace wendle {

std::tm localTime(Seconds time) {
    const auto value = static_cast<std::time_t>(time);
    std::tm date{};
    localtime_r(&value, &date);
    return date;
}

Seconds toSeconds(std::tm date) {
    date.tm_isdst = -1;
    return static_cast<Seconds>(std::mktime(&date));
}

namespace {

Seconds at(std::tm date, int hour, int minute, int second) {
    date.tm_hour = hour;
    date.tm_min = minute;
    date.tm_sec = second;
    return toSeconds(date);
}

}  // namespace

DayBounds dayBounds(const std::tm& date) {
    return {at(date, 0, 0, 1), at(date, 23, 59, 59)};
}

std::tm nextDay(std::tm cursor) {
    // 31 December becomes day 32 here; mktime is called below to normalise cursor in place, and
    // its result is not needed.
    cursor.tm_mday += 1;
    cursor.tm_hour = 0;
    cursor.tm_min = 0;
    cursor.tm_sec = 1;
    cursor.tm_isdst = -1;
    std::mktime(&cursor);
    return cursor;
}

Seconds addMinutes(Seconds time, int minutes) {
    std::tm date = localTime(time);
    // 23:50 plus 20 gives minute 70, which becomes 00:10 of the next day.
    date.tm_min += minutes;
    return toSeconds(date);
}

}  // namespace wendle
