#include "almanor/almutil/AlmDate.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace almutil {
namespace {

std::atomic<int> gWeekStart{0};

bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool isNoDate(const AlmDateTime& v, int n) {
    return v.wYear == n && v.bMonth == n && v.bDay == n && v.bHour == n && v.bMinute == n &&
           v.bSecond == n && v.gmtOffset == n;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

long long secondsOf(const AlmDateTime& v) {
    return daysFromCivil(v.wYear, v.bMonth, v.bDay) * 86400LL + v.bHour * 3600LL +
           v.bMinute * 60LL + v.bSecond;
}

// Sort key that puts no-date-low first and no-date-high last.
int rank(const AlmDateTime& v) {
    if (isNoDate(v, 1)) {
        return -1;
    }
    return isNoDate(v, 2) ? 1 : 0;
}

int sign(long long v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

}  // namespace

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return kDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0);
}

int daysInMonth(const AlmDateTime* value) {
    return value == nullptr ? 0 : daysInMonth(value->wYear, value->bMonth);
}

int isValidDateTime(const AlmDateTime* v) {
    if (v == nullptr) {
        return 0;
    }
    const bool ok = v->wYear >= 1 && v->wYear <= 9999 && v->bMonth >= 1 && v->bMonth <= 12 &&
                    v->bDay >= 1 && v->bDay <= daysInMonth(v->wYear, v->bMonth) && v->bHour < 24 &&
                    v->bMinute < 60 && v->bSecond < 60;
    return ok ? 1 : 0;
}

int adjustDateTime(AlmDateTime* v, int years, int months, int days, int hours, int minutes,
                   int seconds, int milliseconds) {
    if (!isValidDateTime(v) || rank(*v) != 0) {
        return 0;
    }
    long long monthIndex = static_cast<long long>(v->wYear) * 12 + (v->bMonth - 1) +
                           static_cast<long long>(years) * 12 + months;
    long long year = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    int month = static_cast<int>(monthIndex - year * 12) + 1;
    if (year < 1 || year > 9999) {
        return 0;
    }
    int day = v->bDay;
    if (day > daysInMonth(static_cast<int>(year), month)) {
        day = daysInMonth(static_cast<int>(year), month);
    }
    long long total = daysFromCivil(year, month, day) * 86400LL + v->bHour * 3600LL +
                      v->bMinute * 60LL + v->bSecond;
    total += static_cast<long long>(days) * 86400 + static_cast<long long>(hours) * 3600 +
             static_cast<long long>(minutes) * 60 + seconds + milliseconds / 1000;
    long long dayCount = total >= 0 ? total / 86400 : (total - 86399) / 86400;
    long long rest = total - dayCount * 86400;
    long long y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civilFromDays(dayCount, y, m, d);
    if (y < 1 || y > 9999) {
        return 0;
    }
    v->wYear = static_cast<uint16_t>(y);
    v->bMonth = static_cast<uint8_t>(m);
    v->bDay = static_cast<uint8_t>(d);
    v->bHour = static_cast<uint8_t>(rest / 3600);
    v->bMinute = static_cast<uint8_t>(rest / 60 % 60);
    v->bSecond = static_cast<uint8_t>(rest % 60);
    return 1;
}

int dateTimeToString(const AlmDateTime* v, char* buffer, int parts, int style, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    if (!isValidDateTime(v) || parts < 0 || parts > 2 || style < 0 || style > 2) {
        return 0;
    }
    char date[16] = "";
    char time[16] = "";
    if (parts != 2) {
        const int y = v->wYear, m = v->bMonth, d = v->bDay;
        if (style == 0) {
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
        } else if (style == 1) {
            std::snprintf(date, sizeof date, "%02d/%02d/%04d", d, m, y);
        } else {
            std::snprintf(date, sizeof date, "%02d/%02d/%04d", m, d, y);
        }
    }
    if (parts != 1) {
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", v->bHour, v->bMinute, v->bSecond);
    }
    char text[40];
    const int length =
        std::snprintf(text, sizeof text, "%s%s%s", date, parts == 0 ? " " : "", time);
    if (length < 0 || static_cast<std::size_t>(length) >= size) {
        return 0;
    }
    std::snprintf(buffer, size, "%s", text);
    return length;
}

int currentDateTime(AlmDateTime* v) {
    if (v == nullptr) {
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    v->wYear = static_cast<uint16_t>(local.tm_year + 1900);
    v->bMonth = static_cast<uint8_t>(local.tm_mon + 1);
    v->bDay = static_cast<uint8_t>(local.tm_mday);
    v->bHour = static_cast<uint8_t>(local.tm_hour);
    v->bMinute = static_cast<uint8_t>(local.tm_min);
    // A leap second reads as the last ordinary second.
    v->bSecond = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    v->gmtOffset = 0;
    return 1;
}

int diffDateTime(const AlmDateTime* from, const AlmDateTime* to, int32_t* days, int32_t* hours,
                 int32_t* minutes, int32_t* seconds) {
    if (!isValidDateTime(from) || !isValidDateTime(to)) {
        return 0;
    }
    const long long diff = secondsOf(*to) - secondsOf(*from);
    const long long magnitude = diff < 0 ? -diff : diff;
    const int s = diff < 0 ? -1 : 1;
    if (days != nullptr) {
        *days = static_cast<int32_t>(s * (magnitude / 86400));
    }
    if (hours != nullptr) {
        *hours = static_cast<int32_t>(s * (magnitude / 3600 % 24));
    }
    if (minutes != nullptr) {
        *minutes = static_cast<int32_t>(s * (magnitude / 60 % 60));
    }
    if (seconds != nullptr) {
        *seconds = static_cast<int32_t>(s * (magnitude % 60));
    }
    return 1;
}

int compareDateTime(const AlmDateTime* a, const AlmDateTime* b) {
    if (a == nullptr || b == nullptr) {
        return 2;
    }
    if (rank(*a) != rank(*b) || rank(*a) != 0) {
        return sign(rank(*a) - rank(*b));
    }
    return sign(secondsOf(*a) - secondsOf(*b));
}

int compareDate(const AlmDateTime* a, const AlmDateTime* b) {
    if (a == nullptr || b == nullptr) {
        return 2;
    }
    if (rank(*a) != rank(*b) || rank(*a) != 0) {
        return sign(rank(*a) - rank(*b));
    }
    return sign(daysFromCivil(a->wYear, a->bMonth, a->bDay) -
                daysFromCivil(b->wYear, b->bMonth, b->bDay));
}

int dayOfWeek(const AlmDateTime* v, int relative, int /*reserved*/) {
    if (!isValidDateTime(v)) {
        return -1;
    }
    const long long days = daysFromCivil(v->wYear, v->bMonth, v->bDay);
    // 1970-01-01 was a Thursday (4).
    int day = static_cast<int>(((days % 7) + 7 + 4) % 7);
    if (relative != 0) {
        day = (day - gWeekStart.load() + 7) % 7;
    }
    return day;
}

void setWeekStart(int day) {
    if (day >= 0 && day <= 6) {
        gWeekStart.store(day);
    }
}

int isWeekend(int day) {
    return day == 0 || day == 6 ? 1 : 0;
}

int weekStart() {
    return gWeekStart.load();
}

void setNoDateHigh(AlmDateTime* v) {
    if (v != nullptr) {
        *v = AlmDateTime{2, 2, 2, 2, 2, 2, 2};
    }
}

void setNoDateLow(AlmDateTime* v) {
    if (v != nullptr) {
        *v = AlmDateTime{1, 1, 1, 1, 1, 1, 1};
    }
}

}  // namespace almutil

namespace almutil {

int dayCode(const AlmDateTime* value) {
    if (value == nullptr || value->wYear <= 2 || isValidDateTime(value) == 0) {
        return 12;
    }
    const int day = dayOfWeek(value, 0, 0);
    return day < 0 ? 12 : day;
}

}  // namespace almutil
