#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/fs/UniqueFd.h"

namespace zoq::platform {

// Replaces a file so that a crash leaves either the old or the new contents:
// the bytes go to a new file created exclusively beside the target, which
// commit() flushes, renames over the target and makes durable by flushing the
// folder. Destroyed without commit(), the new file is removed and the target is
// untouched. An existing target's owner (as far as this process may give it)
// and permission bits carry over to the new file.
// A target that is a symbolic link keeps its link: the file it leads to is the
// one replaced (the new file is written beside that one).
//
//     AtomicFile file(path);
//     file.write(header);
//     file.write(body);
//     file.commit();
//
// Errors are std::system_error carrying errno.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const void* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    void write(std::span<const std::uint8_t> bytes) { write(bytes.data(), bytes.size()); }

    // Flushes, renames over the target, flushes the folder. After a failure the
    // target is untouched and the new file removed.
    void commit();

    // Drops the new file now; the target stays as it was.
    void discard() noexcept;

    bool committed() const { return committed_; }
    // The file replaced: the given path, or the file its links lead to.
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& tempPath() const { return tempPath_; }

    // The new file's descriptor, for writers that need one (duplicate it before
    // handing it to fdopen). -1 once committed or discarded.
    int fd() const { return fd_.get(); }

private:
    std::filesystem::path target_;
    std::filesystem::path tempPath_;
    UniqueFd fd_;
    bool committed_ = false;
};

// The whole of `bytes` as the new contents of `path`, durably (see AtomicFile).
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// fsync of a folder, so that a rename or a removal in it survives a crash.
void syncFolder(const std::filesystem::path& folder);

// Removes the new files that killed writers left in `folder` (".name.tmp-…"),
// for an owner to call as it starts. A file is only removed when no process
// still holds it open for writing and it has not changed for `minimumAge`.
// Answers how many were removed; a folder that cannot be read removes none.
int sweepStaleTemporaries(const std::filesystem::path& folder,
                          std::chrono::seconds minimumAge = std::chrono::seconds(60));

}  // namespace zoq::platform
