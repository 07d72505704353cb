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

}  // namespace zoq::platform::ipc
