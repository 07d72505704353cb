#pragma once

#include <sys/types.h>

#include <cstddef>
#include <utility>

namespace zoq::platform {

// Owns a file descriptor and closes it when it goes. Movable, so an owner can
// hand its descriptor on; -1 stands for none.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool ok() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return ok(); }

    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held (if any) and takes `fd`.
    void reset(int fd = -1) noexcept;
    // Closes the descriptor and says whether close succeeded (errno set when
    // not): writers that must know their data reached the file use this.
    bool close() noexcept;

private:
    int fd_ = -1;
};

// Writes all `size` bytes, going on after signals and short writes; false
// (errno set, ENOSPC when a write takes nothing) on failure.
bool writeAll(int fd, const void* data, std::size_t size) noexcept;

// Reads until `size` bytes are in or the end of the file; the count read, or
// -1 (errno set) on failure.
ssize_t readAll(int fd, void* data, std::size_t size) noexcept;

// Copies everything from `from`'s position to its end into `to`; false (errno
// set) on failure.
bool copyAll(int from, int to) noexcept;

}  // namespace zoq::platform
