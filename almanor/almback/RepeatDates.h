#pragma once

#include <cstddef>
#include <vector>

#include "almanor/almback/AlmBackend.h"

// The dates of a repeat's instances. Internal to ALMBACK.
//
// Day numbers of the descriptor by time frame:
//   1 weekly: the weekdays 0 (Sunday) to 6;
//   2 monthly: number d is day d + 1 of the month (days a month lacks are passed over);
//   3 monthly: number 7w + d is weekday d of week w, w 0 to 3 the first to the
//     fourth such weekday of the month and 4 the last one;
//   4 yearly: the start's month and day (28 February in years without 29).
// With no day selected, the start's own day stands for the pattern. The master
// (the start) is always the first instance; the others are the pattern's days
// after it up to the end date, at the start's clock. Weekend rules move or drop
// instances that fall on a Saturday or Sunday; instances that meet on one day
// become one.
namespace almback {

inline constexpr std::size_t kMaxRepeatInstances = 1000;

std::vector<AlmDateTime> repeatDates(const AlmRepeatDescriptor& descriptor);

}  // namespace almback
