/*
 * Puts waiters to sleep in the kernel on the event's word and wakes them when it is set. The word
 * alone holds the state; wait() sleeps in short slices and looks at the word, the stop flag and
 * the deadline again after each, so a spurious or missed wake only costs time.
 */
#include "platform/ipc/Event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>

namespace zoq::platform::ipc {
namespace {

// A stop flag set between our look at it and the futex wait is seen after at
// most this long, even if its wake() came too early.
constexpr std::int64_t kStopSliceMs = 50;

// Sleeps only while the word still equals `expected`. The result is ignored because wait() checks
// everything again. No FUTEX_PRIVATE_FLAG, since waiters may be in other processes.
void futexWait(std::uint32_t* word, std::uint32_t expected, std::int64_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    syscall(SYS_futex, word, FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void futexWakeAll(std::uint32_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

void Event::set() const {
    // Stored before the wake: a waiter about to sleep then finds 1 instead of 0 and returns at
    // once.
    ref().store(1, std::memory_order_release);
    futexWakeAll(word_);
}

void Event::reset() const {
    ref().store(0, std::memory_order_release);
}

bool Event::isSet() const {
    return ref().load(std::memory_order_acquire) != 0;
}

void Event::wake() const {
    futexWakeAll(word_);
}

Event::WaitResult Event::wait(std::int64_t timeoutMs, const std::atomic<bool>* stop) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(timeoutMs, 0));
    for (;;) {
        // Looked at first, so a set event wins over a stop and over a time-out of 0.
        if (isSet()) {
            return WaitResult::Signaled;
        }
        if (stop != nullptr && stop->load(std::memory_order_acquire)) {
            return WaitResult::Stopped;
        }
        std::int64_t slice = 1000;
        if (timeoutMs >= 0) {
            const auto remaining = deadline - Clock::now();
            if (remaining <= Clock::duration::zero()) {
                return WaitResult::TimedOut;
            }
            // Rounded up: 0.4 ms left would otherwise become a wait of 0 and spin until the
            // deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
            slice = std::min<std::int64_t>(slice, left);
        }
        if (stop != nullptr) {
            slice = std::min(slice, kStopSliceMs);
        }
        futexWait(word_, 0, slice);
    }
}

}  // namespace zoq::platform::ipc
