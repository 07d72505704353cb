#include "platform/ipc/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/ipc/PrivateFile.h"
#include "platform/log/Log.h"

namespace zoq::platform::ipc {
namespace {

constexpr log::Category kLockLog{"zoq.platform.ipc"};

// A lock file that someone else made, or a link planted in its place, could
// be held by that someone for ever or make us write elsewhere: only a file of
// ours alone counts.
UniqueFd openLockFile(const std::filesystem::path& path) {
    if (!path.parent_path().empty() && !makePrivateFolders(path.parent_path())) {
        return {};
    }
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        log::error(kLockLog, "Cannot open the lock file ", path.string(), ": ",
                   std::generic_category().message(errno));
        return {};
    }
    if (!isPrivateFile(fd.get(), path.string())) {
        return {};
    }
    return fd;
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
