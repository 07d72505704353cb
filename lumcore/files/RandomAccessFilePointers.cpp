/*
 * Ties one storage's input and output streams to the handler that reads single pages from it.
 * Construction recovers an interrupted update and opens the streams; handler() then reads the
 * format number on first use. During an in-place update the order matters: a journal is armed,
 * prepareOverwrite() runs before the bytes of a range change, and syncOutput() marks the points
 * where earlier writes must have landed. After a failed update, reopenOutput() gives a fresh
 * output stream.
 */
#include "lumcore/files/RandomAccessFilePointers.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <istream>
#include <ostream>
#include <system_error>

#include "lumcore/attributes/AttributeDemarshaller.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/ReaderV10.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "lumcore/io/FileStorage.h"
#include "lumcore/io/InkOutputStream.h"
#include "platform/fs/RollbackJournal.h"

namespace Lumora {

namespace {

// The writers switch failures of the stream to exceptions; either way a
// failed flush is an IOException here.
void flush(std::ostream& out) {
    // A successful call need not reset errno, so a value left by earlier work could be mistaken
    // for the cause of this failure.
    errno = 0;
    try {
        out.flush();
    } catch (const std::ios_base::failure&) {
    }
    if (out.fail()) {
        throw IOException(InkOutputStream::failureText());
    }
}

}  // namespace

RandomAccessFilePointers::RandomAccessFilePointers(Storage& storage)
    : demarshaller_(Reader::getDefaultAttributeDemarshaller()),
      incremental_(storage.supportsIncrementalUpdate()) {
    // The default factory may be null or return null; the fallback keeps demarshaller() from ever
    // returning null.
    if (!demarshaller_) {
        demarshaller_ = std::make_unique<TrivialDemarshaller>();
    }
    if (const auto* file = dynamic_cast<const FileStorage*>(&storage)) {
        path_ = file->getName();
        try {
            zoq::platform::RollbackJournal::recover(path_);
        } catch (const std::system_error& e) {
            throw IOException(std::string("Unable to recover interrupted update: ") + e.what());
        }
    }
    // The output stream first: it creates a missing file, which then opens
    // as empty data.
    out_ = storage.createOutputStream();
    in_ = storage.createInputStream();
}

RandomAccessFilePointers::~RandomAccessFilePointers() = default;

ReaderV10* RandomAccessFilePointers::handler() {
    if (handlerMade_ || !in_) {
        return handler_.get();
    }
    // Set before the attempt, because the attempt consumes the format number from in_. After a
    // throw, later calls return null instead of reading on from the wrong place.
    handlerMade_ = true;
    Reader reader(*in_, nullptr);
    std::unique_ptr<FileFormatHandler> made(reader.prepareToReadPageSet(demarshaller_.get()));
    if (dynamic_cast<ReaderV10*>(made.get()) != nullptr) {
        handler_.reset(static_cast<ReaderV10*>(made.release()));
        handler_->setPageOwner(this);
    }
    return handler_.get();
}

bool RandomAccessFilePointers::replaceStorage(Storage& storage) {
    std::unique_ptr<std::ostream> out = storage.createOutputStream();
    std::unique_ptr<std::istream> in = storage.createInputStream();
    // The new streams stay local until the handler accepts the input, so a refusal leaves the
    // current streams, path and flag as they were.
    if (handler_ && !handler_->attachStream(in.get())) {
        return false;
    }
    in_ = std::move(in);
    out_ = std::move(out);
    incremental_ = storage.supportsIncrementalUpdate();
    const auto* file = dynamic_cast<const FileStorage*>(&storage);
    path_ = file ? file->getName() : std::string();
    return true;
}

void RandomAccessFilePointers::detachValue() {
    // This object owns the handler, whose page list holds pages that hold this object; dropping
    // the list breaks that ring, which would otherwise keep the streams open.
    if (--values_ <= 0 && handler_) {
        handler_->releaseFileInformation();
    }
}

void RandomAccessFilePointers::prepareOverwrite(std::int64_t offset, std::int64_t size) {
    if (!journal_ || size <= 0) {
        return;
    }
    // Buffered bytes must reach the file before its old bytes are copied.
    flush(*out_);
    try {
        journal_->preserve(static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(size));
    } catch (const std::system_error& e) {
        throw IOException(std::string("Error writing file: ") + e.what());
    }
}

void RandomAccessFilePointers::syncOutput() {
    if (!out_) {
        return;
    }
    flush(*out_);
    // The flush only hands bytes to the system; fsync forces them to disk, through the journal's
    // descriptor because a std::ostream offers none.
    if (journal_ && journal_->active() && ::fsync(journal_->fd()) != 0) {
        throw IOException("Unable to flush the file");
    }
}

void RandomAccessFilePointers::reopenOutput() {
    if (path_.empty()) {
        if (out_) {
            out_->clear();
        }
        return;
    }
    // Destroyed first: whatever it still holds lands now, not after the
    // file has been put back.
    out_.reset();
    // Opening with in and out together keeps the file's contents, where out alone would empty it.
    // If opening fails, out_ stays null.
    auto update =
        std::make_unique<std::fstream>(path_, std::ios::in | std::ios::out | std::ios::binary);
    if (*update) {
        out_ = std::move(update);
    }
}

}  // namespace Lumora
