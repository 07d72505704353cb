#include "lumcore/files/PageSetUpdate.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>

#include "lumcore/base/Exception.h"
#include "lumcore/files/RandomAccessFilePointers.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "platform/fs/RollbackJournal.h"

namespace Lumora {

namespace {

constexpr std::string_view kWriteFailure = "Error writing file";

// The time written at the trailer, read back from `in` at `position`; a read
// that fails answers something else than `written`.
std::int64_t readBackTime(std::istream& in, std::int32_t position, std::int64_t written) {
    in.clear();
    const std::streampos back = in.tellg();
    in.seekg(position);
    std::optional<std::int64_t> read;
    try {
        InkInputStream check(in);
        read = check.readSDKTime();
    } catch (const IOException&) {
        // Stays unequal: the write did not land.
    }
    in.clear();
    if (back >= 0) {
        in.seekg(back);
    }
    return read.value_or(written + 1);
}

}  // namespace

PageSetUpdate::PageSetUpdate(const Handle<FileInformationV10>& information,
                             const Handle<RandomAccessFilePointers>& pointers)
    : information_(information),
      pointers_(pointers),
      tableOffset_(information->tableOffset),
      attributeOffset_(information->attributeOffset),
      endOfData_(information->endOfData),
      headerPosition_(information->headerPosition),
      pageCountPosition_(information->pageCountPosition),
      baseOffset_(information->baseOffset),
      freeSpace_(information->freeSpace),
      deleted_(information->deletedPages()) {}

PageSetUpdate::~PageSetUpdate() {
    // An update never written, or failed with nobody taking the failure,
    // must not leave its pages clean.
    if (!finished_ && (!written_ || failure_)) {
        restore();
    }
}

void PageSetUpdate::keepPlace(const CachedPage& page) {
    if (const CachedPageValue* value = page.cachedValue()) {
        places_.push_back({page, value->place()});
    }
}

void PageSetUpdate::restore() {
    FileInformationV10& info = *information_;
    info.tableOffset = tableOffset_;
    info.attributeOffset = attributeOffset_;
    info.endOfData = endOfData_;
    info.freeSpace = freeSpace_;
    // Pages deleted while the update ran go on to the next one, each listed
    // once: else every failed save would multiply the list.
    InkArray<Page> deleted = deleted_;
    for (std::int32_t i = 0; i < info.deletedPages().size(); ++i) {
        const Page page = info.deletedPages().at(i);
        const CachedPageValue* value = CachedPage(page, false).cachedValue();
        bool listed = false;
        for (std::int32_t k = 0; k < deleted_.size() && !listed; ++k) {
            listed = CachedPage(deleted_.at(k), false).cachedValue() == value;
        }
        if (!listed) {
            deleted.add(page);
        }
    }
    info.restoreDeletedPages(deleted);
    for (const Kept& kept : places_) {
        if (CachedPageValue* value = kept.page.cachedValue()) {
            value->setPlace(kept.place);
        }
    }
}

void PageSetUpdate::write() noexcept {
    try {
        writeFile();
    } catch (...) {
        failure_ = std::current_exception();
    }
    written_ = true;
}

void PageSetUpdate::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    if (!written_) {
        restore();
        throw IOException(std::string(kWriteFailure));
    }
    if (!failure_) {
        return;
    }
    restore();
    std::rethrow_exception(failure_);
}

void PageSetUpdate::writeFile() {
    RandomAccessFilePointers& pointers = *pointers_;
    std::optional<zoq::platform::RollbackJournal> journal;
    try {
        if (!pointers.filePath().empty()) {
            journal.emplace(pointers.filePath());
            pointers.armJournal(&*journal);
        }
        std::ostream* out = pointers.outputStream();
        if (!out) {
            throw IOException(std::string(kWriteFailure));
        }
        out->exceptions(std::ios::goodbit);
        out->clear();
        try {
            for (const auto& [position, bytes] : bodies_) {
                writeAt(position, bytes);
            }
            checkTrailer();
        } catch (const Exception& e) {
            // A failure the system reported (a full disk) keeps the reason.
            const std::string& why = e.getMessage();
            throw IOException(why.starts_with(std::string(kWriteFailure) + ": ")
                                  ? why
                                  : std::string(kWriteFailure));
        }
        writeAt(blockPosition_, block_);
        pointers.syncOutput();
        writeAt(headerPosition_ - 4, header_);
        writeAt(pageCountPosition_, pageCount_);
        pointers.syncOutput();
        out->seekp(baseOffset_);
        if (journal) {
            journal->commit();
        }
        pointers.armJournal(nullptr);
    } catch (...) {
        pointers.armJournal(nullptr);
        if (journal && journal->active()) {
            // The stream goes first, with anything it still buffers, so
            // nothing lands after the file is put back.
            pointers.reopenOutput();
            try {
                journal->rollback();
            } catch (const std::system_error&) {
                // The journal stays; the next open rolls the file back.
            }
        } else if (std::ostream* out = pointers.outputStream()) {
            out->clear();
        }
        try {
            throw;
        } catch (const std::system_error& e) {
            throw IOException(std::string(kWriteFailure) + ": " + e.what());
        }
    }
}

void PageSetUpdate::writeAt(std::int32_t position, const std::string& bytes) {
    if (position < 0) {
        throw IOException(std::string(kWriteFailure));
    }
    RandomAccessFilePointers& pointers = *pointers_;
    pointers.prepareOverwrite(position, static_cast<std::int64_t>(bytes.size()));
    std::ostream& out = *pointers.outputStream();
    errno = 0;
    out.seekp(position);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out.fail()) {
        out.clear();
        throw IOException(InkOutputStream::failureText());
    }
}

// Writes the time where the block will end and reads it back through the
// storage: a file system that takes writes it cannot keep fails here, before
// anything the old file needs is touched.
void PageSetUpdate::checkTrailer() {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    BytesStream trailer;
    InkOutputStream(trailer).writeSDKTime(now);
    const Bytes bytes = trailer.getBytes();
    writeAt(trailer_, std::string(bytes.data(), bytes.length()));
    pointers_->syncOutput();
    std::int64_t readBack = now + 1;
    if (pointers_->filePath().empty()) {
        // The page reader shares this stream: it is left where it was.
        std::istream* in = pointers_->inputStream();
        if (!in) {
            throw IOException("Error writing trailer");
        }
        readBack = readBackTime(*in, trailer_, now);
    } else {
        // A stream of its own: the page set's thread may be reading pages.
        std::ifstream in(pointers_->filePath(), std::ios::binary);
        if (in) {
            readBack = readBackTime(in, trailer_, now);
        }
    }
    if (readBack != now) {
        throw IOException("Error writing trailer");
    }
}

}  // namespace Lumora
