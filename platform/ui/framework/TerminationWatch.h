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

    // Until deferFromNow(), a signal ends the process in the handler with
    // status 0: for a start-up that holds nothing the kernel would not free
    // and may wait where no event loop runs.
    void endAtOnce();
    void deferFromNow();
    // A signal came, whether or not the loop has seen it yet: a start that
    // has not entered its loop checks this before entering.
    bool requested() const;

private:
    std::function<void()> end_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool ending_ = false;
};

}  // namespace zoq::platform::ui
