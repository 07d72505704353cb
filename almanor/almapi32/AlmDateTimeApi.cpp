#include <ctime>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almutil/AlmDate.h"

namespace almapi {

AlmDateTime currentLocalTime() {
    AlmDateTime value{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        value.wYear = static_cast<uint16_t>(local.tm_year + 1900);
        value.bMonth = static_cast<uint8_t>(local.tm_mon + 1);
        value.bDay = static_cast<uint8_t>(local.tm_mday);
        value.bHour = static_cast<uint8_t>(local.tm_hour);
        value.bMinute = static_cast<uint8_t>(local.tm_min);
        value.bSecond = static_cast<uint8_t>(local.tm_sec);
    }
    return value;
}

}  // namespace almapi

namespace {

bool isNoDate(const AlmDateTime* v, int n) {
    return v != nullptr && v->wYear == n && v->bMonth == n && v->bDay == n && v->bHour == n &&
           v->bMinute == n && v->bSecond == n && v->gmtOffset == n;
}

}  // namespace

using almapi::exportFrame;
using almapi::exportFrameVoid;

extern "C" int AlmAPIGetDateTime(AlmDateTime* value) {
    return exportFrame(0, [&] { return almutil::currentDateTime(value); });
}

extern "C" int AlmAPIAdjustDateTime(AlmDateTime* value, int32_t years, int32_t months, int32_t days,
                                    int32_t hours, int32_t minutes, int32_t seconds,
                                    int32_t milliseconds) {
    return exportFrame(0, [&] {
        return almutil::adjustDateTime(value, years, months, days, hours, minutes, seconds,
                                       milliseconds);
    });
}

extern "C" int AlmAPIDateTimeToString(const AlmDateTime* value, char* buffer, int32_t parts,
                                      int32_t style, int32_t size) {
    return exportFrame(0, [&] {
        return size <= 0 ? 0
                         : almutil::dateTimeToString(value, buffer, parts, style,
                                                     static_cast<std::size_t>(size));
    });
}

extern "C" int AlmAPIDiffDateTime(const AlmDateTime* from, const AlmDateTime* to, int32_t* days,
                                  int32_t* hours, int32_t* minutes, int32_t* seconds) {
    return exportFrame(
        0, [&] { return almutil::diffDateTime(from, to, days, hours, minutes, seconds); });
}

extern "C" int AlmAPIDateTimeCompare(const AlmDateTime* a, const AlmDateTime* b) {
    return exportFrame(0, [&] { return almutil::compareDateTime(a, b); });
}

extern "C" int AlmAPIDateCompare(const AlmDateTime* a, const AlmDateTime* b) {
    return exportFrame(0, [&] { return almutil::compareDate(a, b); });
}

extern "C" void AlmAPISetNoDateHigh(AlmDateTime* value) {
    exportFrameVoid([&] { almutil::setNoDateHigh(value); });
}

extern "C" void AlmAPISetNoDateLow(AlmDateTime* value) {
    exportFrameVoid([&] { almutil::setNoDateLow(value); });
}

extern "C" int AlmAPIIsNoDateLow(const AlmDateTime* value) {
    return isNoDate(value, 1) ? 1 : 0;
}

extern "C" int AlmAPIIsNoDateHigh(const AlmDateTime* value) {
    return isNoDate(value, 2) ? 1 : 0;
}

extern "C" int AlmAPIDateTimeGetWeekStart(void) {
    return exportFrame(0, [] { return almutil::weekStart(); });
}

extern "C" void AlmAPIDateTimeSetWeekStart(int32_t day) {
    if (day < 0 || day > 6) {
        return;
    }
    exportFrameVoid([&] { almutil::setWeekStart(day); });
}

extern "C" int AlmAPIDateTimeDayOfWeek(const AlmDateTime* value, int32_t relative) {
    return exportFrame(0, [&] { return almutil::dayOfWeek(value, relative, 0); });
}

extern "C" int AlmAPIDateTimeIsWeekend(int32_t day) {
    if (day < 0 || day > 6) {
        return 0;
    }
    return exportFrame(0, [&] { return almutil::isWeekend(day); });
}

extern "C" int AlmAPIDateTimeGetNumDaysInMonth(const AlmDateTime* value) {
    return exportFrame(0, [&] { return almutil::daysInMonth(value); });
}

extern "C" int AlmAPIIsValidDateTime(const AlmDateTime* value) {
    return exportFrame(0, [&] { return almutil::isValidDateTime(value); });
}
