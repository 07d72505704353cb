/*
 * Closes descriptors exactly once and moves whole blocks of data through read and write, which may
 * handle less than asked. copyAll() is built from the other two helpers.
 */
#include "platform/fs/UniqueFd.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace zoq::platform {

// Being handed the descriptor already held leaves it open.
void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd) {
        // The descriptor is gone even when close reports EINTR on Linux:
        // never close it twice.
        ::close(fd_);
    }
    fd_ = fd;
}

// Releases first, so the destructor cannot close the number again. Holding none counts as success.
bool UniqueFd::close() noexcept {
    const int fd = release();
    return fd < 0 || ::close(fd) == 0;
}

bool writeAll(int fd, const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;  // nothing more fits
            }
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// An error after some bytes still answers -1, and the partial count is lost.
ssize_t readAll(int fd, void* data, std::size_t size) noexcept {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Only a count of 0 ends the copy: 100 KiB arrive as 65536, 36864 and then 0 bytes. On failure,
// what was already written stays in `to`.
bool copyAll(int from, int to) noexcept {
    std::array<char, std::size_t{64} * 1024> buffer{};
    for (;;) {
        const ssize_t got = readAll(from, buffer.data(), buffer.size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

}  // namespace zoq::platform
