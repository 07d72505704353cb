#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/UniqueFd.h"

namespace zoq::platform {

// Makes an in-place update of an existing file crash-safe. Before bytes of the
// file are overwritten, their old contents (and, once, the file's old length)
// go to a journal beside it ("<name>-journal"), flushed together with the
// folder; then the new bytes are written; commit() flushes the file and removes
// the journal. A crash at any point leaves the old contents, once recover() has
// run, or the new ones: every opener of such a file calls recover() first.
//
//     RollbackJournal journal(path);        // recovers a leftover journal first
//     journal.write(offset, bytes);          // saves the old bytes, then writes
//     journal.commit();
//
// Callers that write through their own stream call preserve(offset, size) before
// overwriting a range, flush their stream, then commit().
//
// Each journal entry carries a checksum, so a journal torn by a crash while it
// was written (before the file was touched) is recognised and discarded.
// While a journal is armed the file holds an exclusive flock, and recover()
// leaves a file alone whose update is still running in another process.
//
// Errors are std::system_error carrying errno.
class RollbackJournal {
public:
    // "<file name>-journal" beside `file`.
    static std::filesystem::path journalPath(const std::filesystem::path& file);

    // Rolls `file` back from a leftover journal: restores the saved bytes and the
    // old length, flushes the file, removes the journal. A journal whose header
    // is torn is removed without touching the file. Returns true when the file
    // was rolled back. Nothing to do (no journal) is cheap.
    static bool recover(const std::filesystem::path& file);

    // Opens the existing `file` read-write for an in-place update: recovers a
    // leftover journal, takes the lock, then creates the journal (exclusively)
    // with the file's current length, flushed. Throws EBUSY when another process
    // is updating the file.
    explicit RollbackJournal(std::filesystem::path file);

    // Not committed: rolls the file back at once (an exception unwound the
    // update). When that fails too, the journal stays for the next recover().
    ~RollbackJournal();

    RollbackJournal(RollbackJournal&& other) noexcept;
    RollbackJournal& operator=(RollbackJournal&& other) noexcept;
    RollbackJournal(const RollbackJournal&) = delete;
    RollbackJournal& operator=(const RollbackJournal&) = delete;

    // Saves the current bytes of [offset, offset + size) to the journal and
    // flushes it. Bytes past the old length need no saving (the old length is
    // restored); bytes saved before are kept as first saved.
    void preserve(std::uint64_t offset, std::uint64_t size);

    // preserve() then write the bytes at `offset` (the file may grow).
    void write(std::uint64_t offset, const void* data, std::size_t size);
    void write(std::uint64_t offset, std::string_view bytes) {
        write(offset, bytes.data(), bytes.size());
    }
    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        write(offset, bytes.data(), bytes.size());
    }

    // Sets the file's length (shrinking saves the cut bytes first).
    void truncate(std::uint64_t length);

    // Flushes the file and removes the journal: the update is done and durable.
    void commit();

    // Puts the old contents back now and removes the journal.
    void rollback();

    bool active() const { return fd_.ok(); }
    const std::filesystem::path& path() const { return file_; }
    std::uint64_t originalSize() const { return originalSize_; }

    // The file opened read-write (valid until commit() or rollback()).
    int fd() const { return fd_.get(); }

private:
    void close() noexcept;

    std::filesystem::path file_;
    std::filesystem::path journal_;
    UniqueFd fd_;
    UniqueFd journalFd_;
    std::uint64_t originalSize_ = 0;
    std::uint64_t journalSize_ = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> saved_;  // offset, size
};

}  // namespace zoq::platform
