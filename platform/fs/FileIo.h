#pragma once

#include "platform/fs/WriteStep.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

// Internal to platform/fs: the step hook and whole-buffer file I/O.
namespace zoq::platform::detail {

// Calls the test hooks, if any, before `step`. An error the test injects is
// thrown as the step's own system call would fail: `what` and `path` are the
// words and the file that failure names.
void reachStep(WriteStep step, std::string_view what, const std::filesystem::path& path);

[[noreturn]] void throwErrno(std::string_view what, const std::filesystem::path& path);
[[noreturn]] void throwErrno(int error, std::string_view what, const std::filesystem::path& path);

// Whole-buffer I/O that retries on EINTR and short counts; throw on failure.
void writeAll(int fd, const void* data, std::size_t size, const std::filesystem::path& path);
void pwriteAll(int fd, const void* data, std::size_t size, off_t offset,
               const std::filesystem::path& path);
// Reads up to `size` bytes at `offset`; returns the count (short only at the end).
std::size_t preadAll(int fd, void* data, std::size_t size, off_t offset,
                     const std::filesystem::path& path);
void fsyncOrThrow(int fd, const std::filesystem::path& path);

}  // namespace zoq::platform::detail
