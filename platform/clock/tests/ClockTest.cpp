/*
 * Checks the system clock against the C library's time, then checks that the manual clock stands
 * still until it is told to move.
 */
#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/testing/ManualClock.h"

namespace {

using namespace std::chrono_literals;

TEST(ClockTest, TheSystemClockReadsTheSystemsTime) {
    const zoq::platform::Clock& clock = zoq::platform::systemClock();
    // The reading is bracketed between two calls rather than compared for equality, since a second
    // may turn over in between.
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t wall = clock.wallSeconds();
    EXPECT_GE(wall, before);
    EXPECT_LE(wall, static_cast<std::int64_t>(std::time(nullptr)));
    const auto first = clock.steadyNow();
    EXPECT_LE(first, clock.steadyNow());
    // Both sides are cut to whole milliseconds, so the later reading may equal the earlier one but
    // not fall below it.
    EXPECT_LE(
        std::chrono::duration_cast<std::chrono::milliseconds>(first.time_since_epoch()).count(),
        clock.steadyMs());
}

TEST(ClockTest, AManualClockMovesOnlyWhenMovedOn) {
    zoq::test::ManualClock clock;
    const auto steady = clock.steadyNow();
    const auto wall = clock.wallNow();
    EXPECT_EQ(clock.steadyNow(), steady);
    EXPECT_EQ(clock.wallNow(), wall);

    clock.advance(1500ms);
    EXPECT_EQ(clock.steadyNow() - steady, 1500ms);
    EXPECT_EQ(clock.wallNow() - wall, 1500ms);
    // The step is a whole number of milliseconds, so the count grows by exactly 1500.
    EXPECT_EQ(
        clock.steadyMs(),
        std::chrono::duration_cast<std::chrono::milliseconds>(steady.time_since_epoch()).count() +
            1500);

    // A clock put right moves the time of day, not the intervals.
    clock.setWall(std::chrono::system_clock::time_point(1000s));
    EXPECT_EQ(clock.wallSeconds(), 1000);
    EXPECT_EQ(clock.steadyNow() - steady, 1500ms);
}

}  // namespace
