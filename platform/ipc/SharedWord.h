#pragma once

#include <atomic>
#include <cstdint>

namespace zoq::platform::ipc {

// Atomic access to a 32-bit word of shared memory (counters, claims, flags)
// that other processes change at the same time.
inline std::atomic_ref<std::uint32_t> sharedWord(std::uint32_t& word) {
    return std::atomic_ref<std::uint32_t>(word);
}

// Whether the process lives. One that exited but was not reaped yet counts as gone.
bool processAlive(std::uint32_t pid);

// When the process started (clock ticks after boot), 0 when it is gone. With
// the pid it names one process for good: a pid reused later has another.
std::uint64_t processStartTime(std::uint32_t pid);
// Whether the process that had `startTime` still lives; a newer process that
// reuses its pid does not count.
bool processAlive(std::uint32_t pid, std::uint64_t startTime);

}  // namespace zoq::platform::ipc
