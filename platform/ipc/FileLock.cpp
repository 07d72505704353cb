#include "platform/ipc/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <thread>

namespace zoq::platform::ipc {
namespace {

UniqueFd openLockFile(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
}

}  // namespace

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& path,
                                          std::int64_t timeoutMs) {
    UniqueFd fd = openLockFile(path);
    if (!fd) {
        return std::nullopt;
    }
    if (timeoutMs < 0) {
        if (flock(fd.get(), LOCK_EX) == 0) {
            return FileLock(std::move(fd));
        }
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            return FileLock(std::move(fd));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool FileLock::isHeld(const std::filesystem::path& path) {
    const UniqueFd fd = openLockFile(path);
    if (!fd) {
        return false;
    }
    return flock(fd.get(), LOCK_SH | LOCK_NB) != 0;
}

}  // namespace zoq::platform::ipc
