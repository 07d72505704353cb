/*
 * Keeps an undo log beside a file while it is changed in place, and plays it back when the change
 * is not finished. The constructor locks the file, replays a leftover log and writes a new header;
 * write() and truncate() pass through preserve(), which flushes the old bytes before they change.
 * commit() ends the update by deleting the log, while rollback(), the destructor and recover()
 * share applyJournal(). The lock lives in the file's descriptor, which also tells whether an
 * update is active, so closing it ends both.
 */
#include "platform/fs/RollbackJournal.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

// Journal layout, little-endian:
//   header: "ZOQJRNL1", u64 old length, u32 CRC-32 of the preceding 16 bytes, u32 zero
//   entry:  u64 offset, u64 length, the saved bytes, u32 CRC-32 of all three
// Entries are appended and flushed one by one before the bytes they save are
// overwritten, so the first entry that does not check out (torn by a crash)
// and everything after it saved bytes that were never touched.

namespace zoq::platform {
namespace {

constexpr std::array<char, 8> kMagic = {'Z', 'O', 'Q', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t kHeaderSize = 24;
// Leaves out the CRC-32 that follows the data, hence the separate 4 in the size sums: an entry
// saving 100 bytes takes 16 + 100 + 4 = 120.
constexpr std::size_t kEntryHeadSize = 16;
constexpr std::size_t kChunk = std::size_t{64} * 1024;

// Shifting byte by byte fixes the order on disk whatever the machine's own: 0x0102 is stored as 02
// 01 and six zero bytes.
void putU64(unsigned char* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

void putU32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

std::uint64_t getU64(const unsigned char* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | in[i];
    }
    return value;
}

std::uint32_t getU32(const unsigned char* in) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | in[i];
    }
    return value;
}

// Passing the previous result as `running` continues a checksum over several pieces; 0 starts a
// new one. The cast to uInt cuts nothing off, since callers pass at most kChunk bytes at a time.
std::uint32_t crc(std::uint32_t running, const void* data, std::size_t size) {
    return static_cast<std::uint32_t>(
        crc32(running, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

std::uint64_t fileSize(int fd, const std::filesystem::path& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        detail::throwErrno("cannot examine", path);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// One checked entry. Only its place is kept, not its bytes, so a large journal does not have to
// fit in memory; the replay reads them from `dataPos`.
struct Entry {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t dataPos;  // where the saved bytes start in the journal
};

struct ParsedJournal {
    bool valid = false;  // header intact
    std::uint64_t oldLength = 0;
    std::vector<Entry> entries;
};

// Reads and checks the journal; stops at the first entry that does not check out.
ParsedJournal parseJournal(int fd, const std::filesystem::path& path) {
    ParsedJournal parsed;
    const std::uint64_t size = fileSize(fd, path);
    unsigned char header[kHeaderSize];
    if (detail::preadAll(fd, header, kHeaderSize, 0, path) != kHeaderSize ||
        std::memcmp(header, kMagic.data(), kMagic.size()) != 0 ||
        getU32(header + 16) != crc(0, header, 16)) {
        return parsed;
    }
    parsed.valid = true;
    parsed.oldLength = getU64(header + 8);

    std::vector<unsigned char> buffer(kChunk);
    std::uint64_t pos = kHeaderSize;
    // `pos` stays at or below `size`, so the unsigned subtraction cannot wrap. With a 144-byte
    // journal, `pos` 24 leaves 120 and a `room` of 100; an entry of length 100 fits exactly and
    // moves `pos` to 144, which ends the loop.
    while (size - pos >= kEntryHeadSize + 4) {
        unsigned char head[kEntryHeadSize];
        if (detail::preadAll(fd, head, kEntryHeadSize, static_cast<off_t>(pos), path) !=
            kEntryHeadSize) {
            break;
        }
        const std::uint64_t offset = getU64(head);
        const std::uint64_t length = getU64(head + 8);
        const std::uint64_t room = size - pos - kEntryHeadSize - 4;
        // The length is untrusted until the checksum matches, so it is bounded before it steers
        // the reads. Testing `offset` first keeps `oldLength - offset` from wrapping, and no sum
        // of two stored numbers is formed that could overflow.
        if (length > room || offset > parsed.oldLength || length > parsed.oldLength - offset) {
            break;
        }
        std::uint32_t sum = crc(0, head, kEntryHeadSize);
        const std::uint64_t dataPos = pos + kEntryHeadSize;
        std::uint64_t done = 0;
        bool complete = true;
        while (done < length) {
            const std::size_t step =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - done));
            if (detail::preadAll(fd, buffer.data(), step, static_cast<off_t>(dataPos + done),
                                 path) != step) {
                complete = false;
                break;
            }
            sum = crc(sum, buffer.data(), step);
            done += step;
        }
        unsigned char stored[4];
        if (!complete ||
            detail::preadAll(fd, stored, 4, static_cast<off_t>(dataPos + length), path) != 4 ||
            getU32(stored) != sum) {
            break;
        }
        parsed.entries.push_back({offset, length, dataPos});
        pos = dataPos + length + 4;
    }
    return parsed;
}

// Bytes past the file's present end can only come back from saved entries (a
// shrinking update saves what it cuts before cutting). A journal claiming a
// longer old length without them is not one of ours: growing the file from it
// would only invent zeros.
bool restoresWholeLength(const ParsedJournal& parsed, std::uint64_t currentSize) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const Entry& entry : parsed.entries) {
        ranges.emplace_back(entry.offset, entry.offset + entry.length);
    }
    // With the ranges in order of their start, one pass is enough. For an old length of 100 and a
    // present size of 40, an entry for 40 to 100 raises `covered` to 100; an entry for 60 to 100
    // alone leaves a gap, so `covered` stays 40 and the journal is rejected.
    std::sort(ranges.begin(), ranges.end());
    std::uint64_t covered = currentSize;
    for (const auto& [begin, end] : ranges) {
        if (begin <= covered) {
            covered = std::max(covered, end);
        }
    }
    return covered >= parsed.oldLength;
}

// A journal that is already gone counts as removed. The folder flush makes the removal last:
// otherwise a crash could bring the name back, and the next recovery would undo changes made
// since.
void removeJournal(const std::filesystem::path& journal) {
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
        detail::throwErrno("cannot remove", journal);
    }
    syncFolder(detail::folderOf(journal));
}

// Plays `journal` back over the file open as `fileFd`, then removes it. The
// caller holds the file's lock. Returns false when the journal was torn before
// the file was touched (it is removed all the same).
bool applyJournal(int fileFd, const std::filesystem::path& file,
                  const std::filesystem::path& journal) {
    const UniqueFd journalFd(::open(journal.c_str(), O_RDONLY | O_CLOEXEC));
    if (journalFd.get() < 0) {
        if (errno == ENOENT) {
            return false;
        }
        detail::throwErrno("cannot open", journal);
    }
    const ParsedJournal parsed = parseJournal(journalFd.get(), journal);
    if (!parsed.valid || !restoresWholeLength(parsed, fileSize(fileFd, file))) {
        removeJournal(journal);
        return false;
    }
    // Later entries first, so that bytes saved twice end up as first saved.
    std::vector<unsigned char> buffer(kChunk);
    // The journal is only read here, so a crash or error halfway does no harm: the same replay can
    // run again from the start and ends with the same bytes.
    for (auto it = parsed.entries.rbegin(); it != parsed.entries.rend(); ++it) {
        for (std::uint64_t done = 0; done < it->length;) {
            const std::size_t step =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, it->length - done));
            detail::preadAll(journalFd.get(), buffer.data(), step,
                             static_cast<off_t>(it->dataPos + done), journal);
            detail::pwriteAll(fileFd, buffer.data(), step, static_cast<off_t>(it->offset + done),
                              file);
            done += step;
        }
    }
    if (parsed.oldLength > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::ftruncate(fileFd, static_cast<off_t>(parsed.oldLength)) != 0) {
        detail::throwErrno("cannot restore the length of", file);
    }
    // The restored bytes must be on disk before the journal goes. In the other order a crash could
    // leave a half-restored file with nothing to repair it from.
    detail::fsyncOrThrow(fileFd, file);
    removeJournal(journal);
    return true;
}

// Locks `fd` for an update; false when another open file holds the lock.
bool tryLock(int fd, const std::filesystem::path& path) {
    // LOCK_NB makes a held lock show up as EWOULDBLOCK instead of a wait; only a call interrupted
    // by a signal is tried again. The lock belongs to the open file, so it lasts until the
    // descriptor is closed.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            detail::throwErrno("cannot lock", path);
        }
    }
    return true;
}

}  // namespace

// Appends to the name with +=, since /= would make a path below the file. "/d/a" gives
// "/d/a-journal", in the same folder.
std::filesystem::path RollbackJournal::journalPath(const std::filesystem::path& file) {
    std::filesystem::path journal = file;
    journal += "-journal";
    return journal;
}

// Looks for the journal before opening the file, so the usual case costs one lstat. That look
// happens without the lock, so the journal may be gone once the lock is held; applyJournal() opens
// it anew and answers false then.
bool RollbackJournal::recover(const std::filesystem::path& file) {
    const std::filesystem::path journal = journalPath(file);
    struct stat info {};
    if (::lstat(journal.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        detail::throwErrno("cannot examine", journal);
    }
    const UniqueFd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            // Nothing left to roll back into: the journal is stale.
            removeJournal(journal);
            return false;
        }
        detail::throwErrno("cannot open", file);
    }
    if (!tryLock(fd.get(), file)) {
        return false;  // another process is updating the file right now
    }
    return applyJournal(fd.get(), file, journal);
}

// `journal_` is built from `file_`, not from the parameter, which has been moved from by then;
// this relies on `file_` being declared first. The file is opened without O_CREAT, so a missing
// one is an error.
RollbackJournal::RollbackJournal(std::filesystem::path file)
    : file_(std::move(file)), journal_(journalPath(file_)) {
    fd_.reset(::open(file_.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd_) {
        detail::throwErrno("cannot open", file_);
    }
    try {
        if (!tryLock(fd_.get(), file_)) {
            detail::throwErrno(EBUSY, "another process is updating", file_);
        }
        // Has to come after the lock and before the size is taken, because a replay can change the
        // length: a file grown from 100 to 150 by an interrupted update is 100 again when
        // measured.
        applyJournal(fd_.get(), file_, journal_);
        originalSize_ = fileSize(fd_.get(), file_);

        // The mode 0600 keeps the saved contents from other users, even where the file itself is
        // readable by them.
        journalFd_.reset(::open(journal_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!journalFd_) {
            detail::throwErrno("cannot create", journal_);
        }
        unsigned char header[kHeaderSize] = {};
        std::memcpy(header, kMagic.data(), kMagic.size());
        putU64(header + 8, originalSize_);
        putU32(header + 16, crc(0, header, 16));
        detail::reachStep(WriteStep::JournalWrite, "cannot write", journal_);
        detail::writeAll(journalFd_.get(), header, kHeaderSize, journal_);
        journalSize_ = kHeaderSize;
        detail::reachStep(WriteStep::JournalFlush, "cannot flush", journal_);
        detail::fsyncOrThrow(journalFd_.get(), journal_);
        detail::reachStep(WriteStep::FlushFolder, "cannot flush folder",
                          detail::folderOf(journal_));
        // Flushing the journal alone does not secure its name in the folder. Without this a crash
        // could lose the journal after the file had already been changed.
        syncFolder(detail::folderOf(journal_));
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the new journal is removed
        // here. An empty `journalFd_` means this object created none, and whatever has that name
        // is left alone.
        if (journalFd_) {
            ::unlink(journal_.c_str());  // nothing was written to the file yet
        }
        close();
        throw;
    }
}

RollbackJournal::~RollbackJournal() {
    if (!active()) {
        return;
    }
    try {
        rollback();
    } catch (...) {
        // The journal stays behind; the next opener rolls the file back.
        close();
    }
}

// Moving `fd_` leaves -1 in `other`, which makes it inactive: its destructor then does not roll
// back the update that now belongs to this object.
RollbackJournal::RollbackJournal(RollbackJournal&& other) noexcept
    : file_(std::move(other.file_)),
      journal_(std::move(other.journal_)),
      fd_(std::move(other.fd_)),
      journalFd_(std::move(other.journalFd_)),
      originalSize_(other.originalSize_),
      journalSize_(other.journalSize_),
      saved_(std::move(other.saved_)) {}

// An unfinished update held by the target is rolled back before its members are replaced;
// otherwise its file would stay half changed with the lock released. A failure cannot leave a
// noexcept function, so the journal is left for a later recovery.
RollbackJournal& RollbackJournal::operator=(RollbackJournal&& other) noexcept {
    if (this != &other) {
        if (active()) {
            try {
                rollback();
            } catch (...) {
                close();
            }
        }
        file_ = std::move(other.file_);
        journal_ = std::move(other.journal_);
        fd_ = std::move(other.fd_);
        journalFd_ = std::move(other.journalFd_);
        originalSize_ = other.originalSize_;
        journalSize_ = other.journalSize_;
        saved_ = std::move(other.saved_);
    }
    return *this;
}

void RollbackJournal::preserve(std::uint64_t offset, std::uint64_t size) {
    if (!active()) {
        detail::throwErrno(EBADF, "no update in progress on", file_);
    }
    // Only the old contents matter: the old length is restored anyway.
    if (offset >= originalSize_ || size == 0) {
        return;
    }
    // Cuts the range at the old end: with an old length of 100, offset 90 and size 50 save only 10
    // bytes.
    size = std::min(size, originalSize_ - offset);
    // Skips a range only when a single earlier one contains it whole. A partial overlap is saved
    // again, perhaps with bytes already changed, which is harmless because the replay applies the
    // earliest entry last.
    for (const auto& [savedOffset, savedSize] : saved_) {
        if (offset >= savedOffset && offset + size <= savedOffset + savedSize) {
            return;
        }
    }

    unsigned char head[kEntryHeadSize];
    putU64(head, offset);
    putU64(head + 8, size);
    std::uint32_t sum = crc(0, head, kEntryHeadSize);
    detail::reachStep(WriteStep::JournalWrite, "cannot write", journal_);
    const off_t entryPos = static_cast<off_t>(journalSize_);
    detail::pwriteAll(journalFd_.get(), head, kEntryHeadSize, entryPos, journal_);
    std::vector<unsigned char> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size)));
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - done));
        if (detail::preadAll(fd_.get(), buffer.data(), step, static_cast<off_t>(offset + done),
                             file_) != step) {
            detail::throwErrno(EIO, "file shrank during its update", file_);
        }
        detail::pwriteAll(journalFd_.get(), buffer.data(), step,
                          entryPos + static_cast<off_t>(kEntryHeadSize + done), journal_);
        sum = crc(sum, buffer.data(), step);
        done += step;
    }
    unsigned char tail[4];
    putU32(tail, sum);
    detail::pwriteAll(journalFd_.get(), tail, 4,
                      entryPos + static_cast<off_t>(kEntryHeadSize + size), journal_);
    detail::reachStep(WriteStep::JournalFlush, "cannot flush", journal_);
    detail::fsyncOrThrow(journalFd_.get(), journal_);
    // Advanced only after the flush, so an entry that failed partway is not counted and the next
    // one starts at the same position. Saving 100 bytes after the bare header moves it from 24 to
    // 144.
    journalSize_ += kEntryHeadSize + size + 4;
    saved_.emplace_back(offset, size);
}

// When preserve() throws, the file is left untouched. Writing 20 bytes at 90 into a file of 100
// saves the last 10 and grows it to 110; a rollback restores those 10 and cuts the file back to
// 100.
void RollbackJournal::write(std::uint64_t offset, const void* data, std::size_t size) {
    preserve(offset, size);
    detail::reachStep(WriteStep::InPlaceWrite, "cannot write", file_);
    detail::pwriteAll(fd_.get(), data, size, static_cast<off_t>(offset), file_);
}

void RollbackJournal::truncate(std::uint64_t length) {
    if (length < originalSize_) {
        preserve(length, originalSize_ - length);
    }
    detail::reachStep(WriteStep::InPlaceWrite, "cannot set the length of", file_);
    if (::ftruncate(fd_.get(), static_cast<off_t>(length)) != 0) {
        detail::throwErrno("cannot set the length of", file_);
    }
}

void RollbackJournal::commit() {
    if (!active()) {
        detail::throwErrno(EBADF, "no update in progress on", file_);
    }
    detail::reachStep(WriteStep::InPlaceFlush, "cannot flush", file_);
    // The new bytes must be durable while the journal still exists. If this or the unlink fails,
    // the object is still active and its destructor rolls the file back.
    detail::fsyncOrThrow(fd_.get(), file_);
    journalFd_.reset();
    detail::reachStep(WriteStep::JournalDelete, "cannot remove", journal_);
    if (::unlink(journal_.c_str()) != 0) {
        detail::throwErrno("cannot remove", journal_);
    }
    // From here the update stands; the lock goes with the descriptor.
    close();
    detail::reachStep(WriteStep::FlushFolder, "cannot flush folder", detail::folderOf(journal_));
    // An error from here on reaches the caller with the object already inactive, so no rollback
    // follows and the new contents stay in the file.
    syncFolder(detail::folderOf(journal_));
}

// Closes the journal's write descriptor first, as the replay opens the journal by its path. If the
// replay throws, `fd_` stays open and the lock held, so the call can be repeated.
void RollbackJournal::rollback() {
    if (!active()) {
        return;
    }
    journalFd_.reset();
    applyJournal(fd_.get(), file_, journal_);
    close();
}

// Does not touch the journal on disk. The paths stay set, which commit() relies on when it flushes
// the folder afterwards.
void RollbackJournal::close() noexcept {
    journalFd_.reset();
    fd_.reset();
    saved_.clear();
}

}  // namespace zoq::platform
