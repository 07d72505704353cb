#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "almanor/almback/RepeatDates.h"

namespace {

using almback::AlmRepeatDescriptor;

AlmDateTime day(int year, int month, int dayOfMonth) {
    AlmDateTime value{};
    value.wYear = static_cast<uint16_t>(year);
    value.bMonth = static_cast<uint8_t>(month);
    value.bDay = static_cast<uint8_t>(dayOfMonth);
    value.bHour = 9;
    value.bMinute = 30;
    return value;
}

std::string text(const std::vector<AlmDateTime>& dates) {
    std::string out;
    for (const AlmDateTime& d : dates) {
        out += (out.empty() ? "" : " ") + std::to_string(d.wYear) + "-" +
               std::to_string(d.bMonth) + "-" + std::to_string(d.bDay);
        if (d.bHour != 9 || d.bMinute != 30) {
            out += "!clock";
        }
    }
    return out;
}

struct Case {
    const char* what;
    AlmDateTime start;
    AlmDateTime end;
    uint16_t frame;
    uint16_t every;
    std::vector<uint16_t> days;
    uint16_t weekends;
    const char* dates;
};

TEST(RepeatDatesTest, PatternsGiveTheirDays) {
    // 4 March 2030 is a Monday.
    const Case cases[] = {
        {"once", day(2030, 3, 4), day(2030, 6, 1), 0, 1, {1}, 0, "2030-3-4"},
        {"every second Monday", day(2030, 3, 4), day(2030, 4, 1), 1, 2, {1}, 0,
         "2030-3-4 2030-3-18 2030-4-1"},
        {"weekly on the start's weekday", day(2030, 3, 4), day(2030, 3, 18), 1, 0, {}, 0,
         "2030-3-4 2030-3-11 2030-3-18"},
        {"the 31st passes over short months", day(2030, 1, 31), day(2030, 6, 30), 2, 1, {30}, 0,
         "2030-1-31 2030-3-31 2030-5-31"},
        {"the second Monday", day(2030, 3, 4), day(2030, 5, 31), 3, 1, {8}, 0,
         "2030-3-4 2030-3-11 2030-4-8 2030-5-13"},
        {"yearly from 29 February", day(2028, 2, 29), day(2032, 3, 1), 4, 1, {}, 0,
         "2028-2-29 2029-2-28 2030-2-28 2031-2-28 2032-2-29"},
        {"an end before the start", day(2030, 3, 4), day(2030, 3, 1), 1, 1, {1, 2}, 0,
         "2030-3-4"},
        {"Saturdays kept", day(2030, 3, 4), day(2030, 3, 17), 1, 1, {6}, 0,
         "2030-3-4 2030-3-9 2030-3-16"},
        {"Saturdays skipped", day(2030, 3, 4), day(2030, 3, 17), 1, 1, {6}, 1, "2030-3-4"},
        {"Saturdays to Friday", day(2030, 3, 4), day(2030, 3, 17), 1, 1, {6}, 2,
         "2030-3-4 2030-3-8 2030-3-15"},
        {"Saturdays to Monday", day(2030, 3, 4), day(2030, 3, 17), 1, 1, {6}, 3,
         "2030-3-4 2030-3-11 2030-3-18"},
        {"Sundays to the nearest weekday", day(2030, 3, 4), day(2030, 3, 17), 1, 1, {0}, 4,
         "2030-3-4 2030-3-11 2030-3-18"},
        {"Friday and Saturday meet on Friday", day(2030, 3, 4), day(2030, 3, 10), 1, 1, {5, 6}, 2,
         "2030-3-4 2030-3-8"},
    };
    for (const Case& c : cases) {
        AlmRepeatDescriptor d{};
        d.start = c.start;
        d.end = c.end;
        d.timeFrame = c.frame;
        d.every = c.every;
        d.days = c.days.data();
        d.dayCount = static_cast<int32_t>(c.days.size());
        d.weekends = c.weekends;
        EXPECT_EQ(text(almback::repeatDates(d)), c.dates) << c.what;
    }
}

TEST(RepeatDatesTest, InstancesAreCappedAndDamagedDescriptorsEnd) {
    const uint16_t everyDay[] = {0, 1, 2, 3, 4, 5, 6};
    AlmRepeatDescriptor d{};
    d.start = day(2000, 1, 1);
    d.end = day(9999, 12, 31);
    d.timeFrame = 1;
    d.days = everyDay;
    d.dayCount = 7;
    EXPECT_EQ(almback::repeatDates(d).size(), almback::kMaxRepeatInstances);
    // Day numbers beyond the pattern's range and a month out of range.
    const uint16_t wild[] = {60000, 700};
    d.days = wild;
    d.dayCount = 2;
    for (uint16_t frame : {1, 2, 3, 4, 9}) {
        d.timeFrame = frame;
        d.start.bMonth = 13;
        EXPECT_LE(almback::repeatDates(d).size(), almback::kMaxRepeatInstances) << frame;
    }
}

}  // namespace
