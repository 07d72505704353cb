/*
 * Does file I/O on whole buffers and turns failures into std::system_error with the errno, the
 * action and the path. The loops carry on after interrupted calls and short counts, so a caller
 * sees either the full result or an exception; only a read may come back short. The remaining
 * helpers prepare a new file that is to stand beside or replace another: its folder, its name and
 * its owner.
 */
#include "platform/fs/FileIo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/fs/UniqueFd.h"
#include "platform/random/Random.h"

namespace zoq::platform::detail {

void throwErrno(int error, std::string_view what, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(),
                            std::string(what) + " \"" + path.string() + "\"");
}

void throwErrno(std::string_view what, const std::filesystem::path& path) {
    // errno is copied into the argument before the message is built, since building strings may
    // change it.
    throwErrno(errno, what, path);
}

void writeAll(int fd, const void* data, std::size_t size, const std::filesystem::path& path) {
    // Qualified, because the plain name would find this namespace's own writeAll.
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
        // After a short write the rest goes on from there: 4 of 10 bytes written at offset 100
        // leave 6 for offset 104.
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
        // Zero means the end of the file: asking for 8 bytes at offset 4 of a 10-byte file returns
        // 6.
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

void giveOwner(int fd, const struct stat& like) noexcept {
    struct stat own {};
    if (::fstat(fd, &own) != 0 || (own.st_uid == like.st_uid && own.st_gid == like.st_gid)) {
        return;
    }
    // Giving a file to another user usually needs privilege, so a refusal leads to a second try
    // with the group alone; -1 leaves the user as it is. Callers set the mode afterwards, as a
    // change of owner may clear set-id bits.
    if (::fchown(fd, like.st_uid, like.st_gid) != 0 && own.st_gid != like.st_gid) {
        ::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
    }
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    // An empty path could not be opened as a folder, as syncFolder does with this result.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string randomSuffix() {
    unsigned char bytes[6] = {};
    if (!randomBytes(bytes, sizeof bytes)) {
        // Exclusive creation still protects us; the name only has to differ.
        static unsigned counter = 0;
        // The process id separates processes and the counter separates calls within one.
        const unsigned value = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            // Only four bytes exist, so the last two repeat the first two; the remainder also
            // keeps the shift below 32.
            bytes[i] = static_cast<unsigned char>(value >> (8 * (i % 4)));
        }
    }
    std::string text;
    for (const unsigned char byte : bytes) {
        char hex[3];
        // Two padded digits per byte give exactly twelve; sweepStaleTemporaries passes over names
        // with another length or upper-case digits.
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

}  // namespace zoq::platform::detail
