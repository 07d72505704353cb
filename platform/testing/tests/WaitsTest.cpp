/*
 * Runs the wait helpers of the testing library against a small table of cases, one where the
 * awaited change comes after 20 ms and one where it stays away. The first test waits for a change
 * made by an event of the same thread, the second for a flag that another thread sets without
 * posting an event, and the third checks a window of fixed length.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/testing/CoreApplication.h"
#include "platform/testing/EventWait.h"
#include "platform/testing/PollWait.h"

namespace {

using namespace std::chrono_literals;

// What another thread does, and whether the wait should see it.
struct WaitCase {
    const char* name;
    bool otherActs;
    std::chrono::milliseconds limit;  // short where it is waited out
};
// The acting case may have a long limit because its waits end early; the idle one sits out its
// limit in full.
constexpr WaitCase kWaitCases[] = {{"the other side acts", true, 10s},
                                   {"it never acts", false, 100ms}};

TEST(WaitsTest, AnEventWaitWakesOnAPostedCallAndGivesUpAtItsLimit) {
    zoq::test::coreApplication();
    for (const WaitCase& c : kWaitCases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        QTimer call;  // an event of this thread, as a signal or a posted call is
        call.setSingleShot(true);
        QObject::connect(&call, &QTimer::timeout, [&done] { done = true; });
        if (c.otherActs) {
            call.start(20ms);
        }
        EXPECT_EQ(zoq::test::processEventsUntil([&done] { return done; }, c.limit), c.otherActs);
    }
}

TEST(WaitsTest, WaitsForStateThatNoEventAnnouncesLookAgainUntilTheirLimit) {
    zoq::test::coreApplication();
    for (const WaitCase& c : kWaitCases) {
        SCOPED_TRACE(c.name);
        // Atomic because the other thread writes it while the wait reads it.
        std::atomic<bool> set{false};
        std::thread other([&] {
            if (c.otherActs) {
                std::this_thread::sleep_for(20ms);
                set = true;
            }
        });
        const auto isSet = [&set] { return set.load(); };
        const auto start = std::chrono::steady_clock::now();
        // The extra 10ms makes the wait look again by itself, since storing to `set` wakes no
        // event loop.
        EXPECT_EQ(zoq::test::processEventsUntil(isSet, c.limit, 10ms), c.otherActs);
        if (c.otherActs) {  // seen when it happened, not at the limit
            EXPECT_LT(std::chrono::steady_clock::now() - start, zoq::test::scaled(c.limit) / 2);
        }
        EXPECT_EQ(zoq::test::pollUntil(isSet, c.limit), c.otherActs);
        // Joined within the round, as the thread refers to this round's `set` and `c`.
        other.join();
    }
}

TEST(WaitsTest, AWindowRunsTheEventsThatFallInItAndLastsItsTime) {
    zoq::test::coreApplication();
    int fired = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&fired] { ++fired; });
    tick.start(10ms);
    const auto start = std::chrono::steady_clock::now();
    zoq::test::processEventsFor(100ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_GE(fired, 1);
}

}  // namespace
