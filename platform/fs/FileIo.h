#pragma once

#include "platform/fs/WriteStep.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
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

// Gives the file open as `fd` the owner and group of `like`, as far as this
// process may: another user's file stays ours (with `like`'s group where we
// are in it). Best effort, for files about to take the place of `like`.
void giveOwner(int fd, const struct stat& like) noexcept;

// The folder holding `path`: "." for a bare file name.
std::filesystem::path folderOf(const std::filesystem::path& path);

// Twelve random lower-case hex digits, for the names of new files beside others.
std::string randomSuffix();

}  // namespace zoq::platform::detail
