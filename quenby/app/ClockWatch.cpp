/*
 * Reports changes of the system clock through a kernel timer set to a far-off absolute time.
 * Setting the clock cancels the timer, the read then fails with ECANCELED, and the callback runs
 * from the event loop. If the timer cannot be created or armed, the object stays idle and reports
 * nothing.
 */
#include "quenby/app/ClockWatch.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>

ClockWatch::ClockWatch(std::function<void()> changed)
    : changed_(std::move(changed)),
      fd_(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (!fd_ || !arm()) {
        fd_ = zoq::platform::UniqueFd();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readable(); });
}

ClockWatch::~ClockWatch() = default;

bool ClockWatch::arm() {
    itimerspec spec{};
    spec.it_value.tv_sec = INT32_MAX;  // never expires: only a clock change ends it
    return ::timerfd_settime(fd_.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec,
                             nullptr) == 0;
}

void ClockWatch::readable() {
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(fd_.get(), &expirations, sizeof expirations);
    if (got < 0 && errno == ECANCELED) {
        // Armed again before the callback, so the next change is already awaited while it runs.
        arm();
        if (changed_) {
            changed_();
        }
    }
}
