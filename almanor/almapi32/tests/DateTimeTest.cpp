#include <gtest/gtest.h>

#include <tuple>

#include "almanor/almapi32/almapi32.h"

namespace {

AlmDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int off = 0) {
    return AlmDateTime{static_cast<uint16_t>(y), static_cast<uint8_t>(mo), static_cast<uint8_t>(d),
                       static_cast<uint8_t>(h),  static_cast<uint8_t>(mi), static_cast<uint8_t>(s),
                       static_cast<uint8_t>(off)};
}

auto fields(const AlmDateTime& v) {
    return std::make_tuple(v.wYear, v.bMonth, v.bDay, v.bHour, v.bMinute, v.bSecond, v.gmtOffset);
}

}  // namespace

TEST(DateTimeTest, NoDateValuesCompareEveryField) {
    AlmDateTime low{};
    AlmAPISetNoDateLow(&low);
    EXPECT_EQ(fields(low), fields(dt(1, 1, 1, 1, 1, 1, 1)));
    EXPECT_EQ(AlmAPIIsNoDateLow(&low), 1);
    EXPECT_EQ(AlmAPIIsNoDateHigh(&low), 0);
    const AlmDateTime almost = dt(1, 1, 1, 1, 1, 1, 0);
    EXPECT_EQ(AlmAPIIsNoDateLow(&almost), 0);
    AlmDateTime high{};
    AlmAPISetNoDateHigh(&high);
    EXPECT_EQ(AlmAPIIsNoDateHigh(&high), 1);
    EXPECT_EQ(AlmAPIIsNoDateLow(&high), 0);
    EXPECT_EQ(AlmAPIIsNoDateLow(nullptr), 0);
    // They sit at the two ends of date order.
    const AlmDateTime day = dt(2024, 6, 1);
    EXPECT_EQ(AlmAPIDateTimeCompare(&low, &day), -1);
    EXPECT_EQ(AlmAPIDateTimeCompare(&high, &day), 1);
    EXPECT_EQ(AlmAPIDateCompare(&day, &high), -1);
}

TEST(DateTimeTest, WeekStartAndWeekend) {
    AlmAPIDateTimeSetWeekStart(1);
    EXPECT_EQ(AlmAPIDateTimeGetWeekStart(), 1);
    AlmAPIDateTimeSetWeekStart(7);
    AlmAPIDateTimeSetWeekStart(-1);
    EXPECT_EQ(AlmAPIDateTimeGetWeekStart(), 1);
    const AlmDateTime monday = dt(2024, 7, 1);
    EXPECT_EQ(AlmAPIDateTimeDayOfWeek(&monday, 0), 1);
    EXPECT_EQ(AlmAPIDateTimeDayOfWeek(&monday, 1), 0);
    AlmAPIDateTimeSetWeekStart(0);
    EXPECT_EQ(AlmAPIDateTimeIsWeekend(0), 1);
    EXPECT_EQ(AlmAPIDateTimeIsWeekend(6), 1);
    EXPECT_EQ(AlmAPIDateTimeIsWeekend(3), 0);
    EXPECT_EQ(AlmAPIDateTimeIsWeekend(7), 0);
    EXPECT_EQ(AlmAPIDateTimeIsWeekend(-1), 0);
}

TEST(DateTimeTest, ComparisonsAndValidity) {
    const AlmDateTime a = dt(2024, 2, 29, 23, 59, 59);
    const AlmDateTime b = dt(2024, 3, 1, 0, 0, 0);
    const AlmDateTime sameDay = dt(2024, 2, 29, 0, 0, 0, 9);
    EXPECT_EQ(AlmAPIDateTimeCompare(&a, &b), -1);
    EXPECT_EQ(AlmAPIDateTimeCompare(&b, &a), 1);
    EXPECT_EQ(AlmAPIDateTimeCompare(&a, &a), 0);
    EXPECT_EQ(AlmAPIDateCompare(&a, &sameDay), 0);
    EXPECT_EQ(AlmAPIDateCompare(&a, &b), -1);

    struct Case {
        AlmDateTime value;
        int valid;
    };
    for (const Case& c :
         {Case{dt(2024, 2, 29), 1}, Case{dt(2023, 2, 29), 0}, Case{dt(1900, 2, 29), 0},
          Case{dt(2000, 2, 29), 1}, Case{dt(2024, 4, 31), 0}, Case{dt(2024, 13, 1), 0},
          Case{dt(2024, 1, 1, 24), 0}, Case{dt(2024, 1, 1, 23, 60), 0}, Case{dt(2024, 0, 1), 0}}) {
        EXPECT_EQ(AlmAPIIsValidDateTime(&c.value), c.valid)
            << c.value.wYear << "-" << int(c.value.bMonth) << "-" << int(c.value.bDay);
    }
    const AlmDateTime feb = dt(2023, 2, 1);
    const AlmDateTime leapFeb = dt(2024, 2, 1);
    EXPECT_EQ(AlmAPIDateTimeGetNumDaysInMonth(&feb), 28);
    EXPECT_EQ(AlmAPIDateTimeGetNumDaysInMonth(&leapFeb), 29);
}

TEST(DateTimeTest, AdjustmentCrossesMonthEndsAndLeapDays) {
    struct Case {
        AlmDateTime from;
        int years, months, days, hours;
        AlmDateTime to;
    };
    const Case cases[] = {
        {dt(2024, 1, 31), 0, 1, 0, 0, dt(2024, 2, 29)},  // clamped to the month's end
        {dt(2023, 1, 31), 0, 1, 0, 0, dt(2023, 2, 28)},
        {dt(2024, 2, 29), 1, 0, 0, 0, dt(2025, 2, 28)},
        {dt(2024, 2, 28), 0, 0, 1, 0, dt(2024, 2, 29)},
        {dt(2024, 2, 29), 0, 0, 1, 0, dt(2024, 3, 1)},
        {dt(2024, 3, 1), 0, 0, -1, 0, dt(2024, 2, 29)},
        {dt(2024, 12, 31, 23), 0, 0, 0, 1, dt(2025, 1, 1, 0)},
        {dt(2024, 3, 31), 0, -1, 0, 0, dt(2024, 2, 29)},
        {dt(2024, 5, 15, 10, 0, 0, 7), 0, 14, 0, 0, dt(2025, 7, 15, 10, 0, 0, 7)},
    };
    for (const Case& c : cases) {
        AlmDateTime v = c.from;
        EXPECT_EQ(AlmAPIAdjustDateTime(&v, c.years, c.months, c.days, c.hours, 0, 0, 0), 1);
        EXPECT_EQ(fields(v), fields(c.to));
    }
    AlmDateTime noDate{};
    AlmAPISetNoDateHigh(&noDate);
    EXPECT_EQ(AlmAPIAdjustDateTime(&noDate, 0, 0, 1, 0, 0, 0, 0), 0);
    AlmDateTime last = dt(9999, 12, 31);
    EXPECT_EQ(AlmAPIAdjustDateTime(&last, 0, 0, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(fields(last), fields(dt(9999, 12, 31)));
}

TEST(DateTimeTest, DifferenceTextAndNow) {
    const AlmDateTime from = dt(2024, 2, 28, 22, 0, 0);
    const AlmDateTime to = dt(2024, 3, 1, 23, 30, 15);
    int32_t days = 0, hours = 0, minutes = 0, seconds = 0;
    EXPECT_EQ(AlmAPIDiffDateTime(&from, &to, &days, &hours, &minutes, &seconds), 1);
    EXPECT_EQ(std::make_tuple(days, hours, minutes, seconds), std::make_tuple(2, 1, 30, 15));
    EXPECT_EQ(AlmAPIDiffDateTime(&to, &from, &days, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(days, -2);

    char text[200];
    EXPECT_EQ(AlmAPIDateTimeToString(&to, text, 0, 2, sizeof text), 19);
    EXPECT_STREQ(text, "03/01/2024 23:30:15");
    char tiny[5];
    EXPECT_EQ(AlmAPIDateTimeToString(&to, tiny, 0, 0, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "");

    AlmDateTime now{};
    EXPECT_EQ(AlmAPIGetDateTime(&now), 1);
    EXPECT_EQ(AlmAPIIsValidDateTime(&now), 1);
    EXPECT_EQ(now.gmtOffset, 0);
}
