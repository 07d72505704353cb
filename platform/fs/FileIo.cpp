#include "platform/fs/FileIo.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/fs/UniqueFd.h"

namespace zoq::platform::detail {

void throwErrno(int error, std::string_view what, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(),
                            std::string(what) + " \"" + path.string() + "\"");
}

void throwErrno(std::string_view what, const std::filesystem::path& path) {
    throwErrno(errno, what, path);
}

void writeAll(int fd, const void* data, std::size_t size, const std::filesystem::path& path) {
    if (!platform::writeAll(fd, data, size)) {
        throwErrno("cannot write", path);
    }
}

void pwriteAll(int fd, const void* data, std::size_t size, off_t offset,
               const std::filesystem::path& path) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("cannot write", path);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
}

std::size_t preadAll(int fd, void* data, std::size_t size, off_t offset,
                     const std::filesystem::path& path) {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("cannot read", path);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void fsyncOrThrow(int fd, const std::filesystem::path& path) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            throwErrno("cannot flush", path);
        }
    }
}

}  // namespace zoq::platform::detail
