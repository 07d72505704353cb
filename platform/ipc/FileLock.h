#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/fs/UniqueFd.h"

namespace zoq::platform::ipc {

// A named lock: an exclusive flock on a file. The kernel drops it when the
// holder exits, however it exits, so "is it held" tells whether someone lives.
// The file and the folders made for it are private to the user (0600, 0700);
// a file or link under that name that is not is refused, and never held.
class FileLock {
public:
    // Waits up to `timeoutMs` (0 tries once, negative waits without limit).
    static std::optional<FileLock> acquire(const std::filesystem::path& path,
                                           std::int64_t timeoutMs = 0);
    // True when some process holds the lock now.
    static bool isHeld(const std::filesystem::path& path);

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace zoq::platform::ipc
