#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace zoq::test {

// Whether the process `pid` (a child of this one or not) has ended within
// `limit`, grown by slowdown(); true at once when there is no such process.
// The wait wakes on the kernel's notice of the process's end, not on a
// polling clock. A child is not reaped: waitpid() still finds its status.
bool waitForProcessEnd(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Reaps the child `pid` once it has ended and gives its exit code, or 128 and
// the signal that ended it; nullopt when it was still running after `limit`
// (grown by slowdown()), in which case it is left running.
std::optional<int> waitForChildExit(pid_t pid,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace zoq::test
