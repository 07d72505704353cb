#pragma once

#include <atomic>
#include <cstdint>

namespace zoq::platform::ipc {

// A manual-reset event over one 32-bit word that may live in shared memory
// (0 reset, 1 set). The object is a view: copying it copies the reference.
class Event {
public:
    enum class WaitResult { Signaled, TimedOut, Stopped };

    Event() = default;
    explicit Event(std::uint32_t* word) : word_(word) {}

    bool valid() const { return word_ != nullptr; }
    void set() const;
    void reset() const;
    bool isSet() const;

    // Waits until the event is set, `timeoutMs` passed (a negative time-out
    // waits without limit) or `*stop` became true. Whoever sets `*stop` calls
    // wake() so the waiter notices at once.
    WaitResult wait(std::int64_t timeoutMs, const std::atomic<bool>* stop = nullptr) const;
    // Wakes every waiter without setting the event, so they look at their stop flags.
    void wake() const;

private:
    std::atomic_ref<std::uint32_t> ref() const { return std::atomic_ref<std::uint32_t>(*word_); }

    std::uint32_t* word_ = nullptr;
};

}  // namespace zoq::platform::ipc
