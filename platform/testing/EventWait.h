#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <chrono>

#include "platform/testing/Slowdown.h"

namespace zoq::test {

// Runs this thread's events until `done()` holds or `limit` (grown by
// slowdown()) has passed, and says whether it came to hold. Between events
// the thread sleeps rather than polls, so `done()` must come true through an
// event of this thread: a signal, a timer or a call posted to it.
template <class Done>
bool processEventsUntil(Done done, std::chrono::milliseconds limit) {
    bool timedOut = false;
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, [&timedOut] { timedOut = true; });
    limitTimer.start(scaled(limit));
    // Events one at a time rather than a nested loop: a loop does not run at
    // all once the program was told to quit, as a test's earlier one may be.
    while (!done() && !timedOut) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// Runs this thread's events for `window`, which does not grow with
// slowdown(): a time in which something must not happen. Sleeps between
// events.
inline void processEventsFor(std::chrono::milliseconds window) {
    bool over = false;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);  // a coarse one may end the window early
    QObject::connect(&end, &QTimer::timeout, [&over] { over = true; });
    end.start(window);
    while (!over) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The same for a state that changes without an event of this thread (a
// child's files, a blocking bus call's answer, a future): looked at again
// every `recheck` as well as after each event, and slept on in between.
template <class Done>
bool processEventsUntil(Done done, std::chrono::milliseconds limit,
                        std::chrono::milliseconds recheck) {
    QTimer recheckTimer;  // each tick is an event, which ends the sleep
    recheckTimer.start(recheck);
    return processEventsUntil(done, limit);
}

}  // namespace zoq::test
