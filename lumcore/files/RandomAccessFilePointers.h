#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "lumcore/base/Handle.h"

namespace zoq::platform {
class RollbackJournal;
}

namespace Lumora {

class AttributeDemarshaller;
class FileFormatHandler;
class ReaderV10;
class Storage;

// What a notebook kept in a file needs to reach it: the storage's streams,
// the demarshaller its attributes are read with for its whole life, and the
// format-10/11 handler that reads single pages. Unread pages hold this object,
// so a page that outlives its page set can still be read.
class RandomAccessFilePointers : public TakesHandle {
public:
    // A file storage's leftover rollback journal is applied before the file
    // is opened, so an update cut short by a crash never shows.
    explicit RandomAccessFilePointers(Storage& storage);
    ~RandomAccessFilePointers() override;
    RandomAccessFilePointers(const RandomAccessFilePointers&) = delete;
    RandomAccessFilePointers& operator=(const RandomAccessFilePointers&) = delete;

    // The handler for reading pages one at a time, made on first use. Throws
    // IOException for data without a format number, UnsupportedAccessException
    // for formats without random access; null for other random-access formats.
    ReaderV10* handler();
    bool supportsIncrementalUpdate() const { return incremental_; }
    AttributeDemarshaller* demarshaller() const { return demarshaller_.get(); }
    std::istream* inputStream() const { return in_.get(); }
    std::ostream* outputStream() const { return out_.get(); }
    // The file behind a file storage; empty for other storages.
    const std::string& filePath() const { return path_; }

    // Takes the other storage's streams when it holds the same file.
    bool replaceStorage(Storage& storage);

    // Page set values sharing these pointers; when the last lets go, the
    // handler forgets the page list, whose unread pages refer back here.
    void attachValue() { ++values_; }
    void detachValue();

    // Durable in-place updates: while a journal is armed, every range of the
    // file is saved to it before it is overwritten.
    void armJournal(zoq::platform::RollbackJournal* journal) { journal_ = journal; }
    void prepareOverwrite(std::int64_t offset, std::int64_t size);
    // Flushes the output stream, and with a journal armed makes the file's
    // bytes durable.
    void syncOutput();
    // Drops the output stream, with whatever it still buffers, and opens a
    // new one on the file; for other storages the stream's state is cleared.
    void reopenOutput();

private:
    std::unique_ptr<AttributeDemarshaller> demarshaller_;
    std::unique_ptr<std::istream> in_;
    std::unique_ptr<std::ostream> out_;
    std::unique_ptr<ReaderV10> handler_;
    bool handlerMade_ = false;
    bool incremental_ = false;
    std::string path_;
    std::int32_t values_ = 0;
    zoq::platform::RollbackJournal* journal_ = nullptr;
};

}  // namespace Lumora
