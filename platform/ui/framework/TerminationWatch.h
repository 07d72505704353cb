#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zoq::platform::ui {

// Ends a program through its orderly exit when the session asks it to end:
// SIGTERM (a logout, a shutdown), SIGINT and SIGHUP run `end` in the event
// loop, where the program keeps what it must and quits, instead of dying in
// the signal. One watch at a time; the signals go back to their default
// handling when it goes.
class TerminationWatch {
public:
    explicit TerminationWatch(std::function<void()> end);
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    // False when the signals could not be taken over (no pipe).
    bool active() const { return notifier_ != nullptr; }

private:
    std::function<void()> end_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool ending_ = false;
};

}  // namespace zoq::platform::ui
