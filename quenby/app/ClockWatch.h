#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "platform/fs/UniqueFd.h"

class QSocketNotifier;

// Tells when the system clock is set: a real-time timer armed far ahead with
// TFD_TIMER_CANCEL_ON_SET is cancelled by every change of the clock.
class ClockWatch : public QObject {
public:
    explicit ClockWatch(std::function<void()> changed);
    ~ClockWatch() override;
    ClockWatch(const ClockWatch&) = delete;
    ClockWatch& operator=(const ClockWatch&) = delete;

    bool isWatching() const { return static_cast<bool>(fd_); }

private:
    bool arm();
    void readable();

    std::function<void()> changed_;
    zoq::platform::UniqueFd fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
