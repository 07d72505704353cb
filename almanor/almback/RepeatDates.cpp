#include "almanor/almback/RepeatDates.h"

#include <algorithm>
#include <set>

namespace almback {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long dayNumber(int y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civil(long long z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe) + static_cast<int>(era * 400) + (m <= 2 ? 1 : 0);
}

long long dayOf(const AlmDateTime& t) {
    return dayNumber(t.wYear, t.bMonth, t.bDay);
}

int weekday(long long day) {
    // 1970-01-01 was a Thursday (4).
    return static_cast<int>(((day % 7) + 7 + 4) % 7);
}

unsigned monthLength(int y, unsigned m) {
    const long long next = m == 12 ? dayNumber(y + 1, 1, 1) : dayNumber(y, m + 1, 1);
    return static_cast<unsigned>(next - dayNumber(y, m, 1));
}

// Moves or drops a day on a weekend; -1 drops it.
long long applyWeekendRule(long long day, int rule) {
    const int wd = weekday(day);
    if (wd != 0 && wd != 6) {
        return day;
    }
    const bool saturday = wd == 6;
    switch (rule) {
        case 1:
            return -1;
        case 2:
            return day - (saturday ? 1 : 2);
        case 3:
            return day + (saturday ? 2 : 1);
        case 4:
            return day + (saturday ? -1 : 1);
        default:
            return day;
    }
}

std::vector<int> selected(const AlmRepeatDescriptor& d, int limit) {
    std::vector<int> out;
    for (int i = 0; d.days != nullptr && i < d.dayCount; ++i) {
        if (d.days[i] < limit) {
            out.push_back(d.days[i]);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The days of one month that the pattern of time frame 2 or 3 selects.
std::vector<long long> monthDays(int y, unsigned m, int frame, const std::vector<int>& days) {
    std::vector<long long> out;
    const long long first = dayNumber(y, m, 1);
    const unsigned length = monthLength(y, m);
    for (int n : days) {
        if (frame == 2) {
            if (static_cast<unsigned>(n) < length) {
                out.push_back(first + n);
            }
            continue;
        }
        const int week = n / 7;
        const int wd = n % 7;
        long long day = first + (wd - weekday(first) + 7) % 7 + 7LL * week;
        if (week == 4) {
            while (day >= first + length) {
                day -= 7;
            }
        }
        if (day < first + length) {
            out.push_back(day);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::vector<AlmDateTime> repeatDates(const AlmRepeatDescriptor& d) {
    const long long startDay = dayOf(d.start);
    const long long endDay = dayOf(d.end);
    const long long every = std::max<int>(1, d.every);
    std::vector<long long> days;
    auto add = [&](long long day) {
        if (day > startDay && day <= endDay) {
            days.push_back(day);
        }
    };
    int y = 0;
    unsigned m = 0;
    unsigned md = 0;
    civil(startDay, y, m, md);
    switch (d.timeFrame) {
        case 1: {
            std::vector<int> weekdays = selected(d, 7);
            if (weekdays.empty()) {
                weekdays.push_back(weekday(startDay));
            }
            for (long long week = startDay - weekday(startDay);
                 week <= endDay && days.size() < kMaxRepeatInstances; week += 7 * every) {
                for (int wd : weekdays) {
                    add(week + wd);
                }
            }
            break;
        }
        case 2:
        case 3: {
            const int frame = d.timeFrame;
            std::vector<int> picked = selected(d, frame == 2 ? 52 : 35);
            if (picked.empty()) {
                picked.push_back(frame == 2 ? static_cast<int>(md) - 1
                                            : static_cast<int>((md - 1) / 7) * 7 +
                                                  weekday(startDay));
            }
            for (long long k = 0; days.size() < kMaxRepeatInstances; k += every) {
                const long long months = static_cast<long long>(m) - 1 + k;
                const int year = y + static_cast<int>(months / 12);
                const auto month = static_cast<unsigned>(months % 12 + 1);
                if (year > 9999 || dayNumber(year, month, 1) > endDay) {
                    break;
                }
                for (long long day : monthDays(year, month, frame, picked)) {
                    add(day);
                }
            }
            break;
        }
        case 4:
            for (long long k = every; y + k <= 9999 && days.size() < kMaxRepeatInstances;
                 k += every) {
                const int year = y + static_cast<int>(k);
                const long long day = dayNumber(year, m, std::min(md, monthLength(year, m)));
                if (day > endDay) {
                    break;
                }
                add(day);
            }
            break;
        default:
            break;
    }
    std::set<long long> moved;
    for (long long day : days) {
        const long long to = applyWeekendRule(day, d.weekends);
        if (to > startDay) {
            moved.insert(to);
        }
    }
    std::vector<AlmDateTime> out = {d.start};
    for (long long day : moved) {
        if (out.size() >= kMaxRepeatInstances) {
            break;
        }
        AlmDateTime t = d.start;
        unsigned month = 0;
        unsigned dom = 0;
        int year = 0;
        civil(day, year, month, dom);
        t.wYear = static_cast<uint16_t>(year);
        t.bMonth = static_cast<uint8_t>(month);
        t.bDay = static_cast<uint8_t>(dom);
        out.push_back(t);
    }
    return out;
}

}  // namespace almback
