/*
 * Keeps a document's bytes in memory behind the Storage interface, so tests can run readers and
 * writers without a disk and then inspect or spoil the result. The streams MemoryStorage hands out
 * each have their own position but share one MemoryFile, so bytes written through one can be read
 * through another at once. Reads go through readable(), which may show stale bytes, while writes
 * go to bytes and stop short at failAfter. The shared pointer keeps the bytes alive for a stream
 * that outlives its storage.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

#include "lumcore/io/Storage.h"

namespace Lumora::test {

// The bytes behind a MemoryStorage, with what tests need to watch or break.
struct MemoryFile {
    std::string bytes;
    std::int64_t bytesRead = 0;
    std::int64_t bytesWritten = 0;
    // Writes fail once this many bytes were written in all; -1: never.
    std::int64_t failAfter = -1;
    // While set, reads see stale instead of what was written.
    bool staleReads = false;
    std::string stale;

    const std::string& readable() const { return staleReads ? stale : bytes; }
};

// An unbuffered stream over a MemoryFile, so every byte read or written is
// seen by the file at once.
class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(std::shared_ptr<MemoryFile> file) : file_(std::move(file)) {}

protected:
    int_type underflow() override {
        if (position_ >= file_->readable().size()) {
            return traits_type::eof();
        }
        // to_int_type turns a byte such as 0xFF into 255, so it cannot be mistaken for eof().
        return traits_type::to_int_type(file_->readable()[position_]);
    }
    int_type uflow() override {
        const int_type c = underflow();
        if (c != traits_type::eof()) {
            ++position_;
            ++file_->bytesRead;
        }
        return c;
    }
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        const std::string& from = file_->readable();
        const std::size_t left = position_ < from.size() ? from.size() - position_ : 0;
        const auto k = std::min<std::size_t>(left, static_cast<std::size_t>(n));
        std::memcpy(s, from.data() + position_, k);
        position_ += k;
        file_->bytesRead += static_cast<std::int64_t>(k);
        return static_cast<std::streamsize>(k);
    }
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) {
            return traits_type::not_eof(c);
        }
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        auto k = static_cast<std::size_t>(n);
        if (file_->failAfter >= 0) {
            // With failAfter at 10 and 8 bytes already written, a write of 5 stores 2 and returns
            // 2, and the stream takes the short count as a failure. The lower bound of 0 keeps a
            // limit that is already passed from becoming a huge unsigned count.
            const std::int64_t allowed =
                std::max<std::int64_t>(file_->failAfter - file_->bytesWritten, 0);
            k = std::min<std::size_t>(k, static_cast<std::size_t>(allowed));
        }
        // A write inside the existing bytes overwrites them. One that starts past the end, say at
        // 12 after 10 bytes, grows the string and leaves zeros in the gap.
        if (position_ + k > file_->bytes.size()) {
            file_->bytes.resize(position_ + k);
        }
        std::memcpy(file_->bytes.data() + position_, s, k);
        position_ += k;
        file_->bytesWritten += static_cast<std::int64_t>(k);
        return static_cast<std::streamsize>(k);
    }
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
        std::int64_t base = 0;
        if (dir == std::ios::cur) {
            base = static_cast<std::int64_t>(position_);
        } else if (dir == std::ios::end) {
            // The end is that of the written bytes, even while staleReads gives readers a string
            // of another length.
            base = static_cast<std::int64_t>(file_->bytes.size());
        }
        const std::int64_t target = base + off;
        if (target < 0) {
            return pos_type(off_type(-1));
        }
        position_ = static_cast<std::size_t>(target);
        return pos_type(target);
    }
    pos_type seekpos(pos_type pos, std::ios::openmode which) override {
        return seekoff(off_type(pos), std::ios::beg, which);
    }

private:
    std::shared_ptr<MemoryFile> file_;
    std::size_t position_ = 0;
};

class MemoryStream : public std::iostream {
public:
    explicit MemoryStream(std::shared_ptr<MemoryFile> file)
        : std::iostream(nullptr), buffer_(std::move(file)) {
        // buffer_ is constructed after the base class, so the base has to start without a buffer.
        // Setting it here also clears the badbit that the null buffer left behind.
        rdbuf(&buffer_);
    }

private:
    MemoryBuffer buffer_;
};

// A storage in memory that may be updated in place.
class MemoryStorage : public Storage {
public:
    explicit MemoryStorage(std::string bytes = {}) : file(std::make_shared<MemoryFile>()) {
        file->bytes = std::move(bytes);
    }
    std::unique_ptr<std::istream> createInputStream() override {
        return std::make_unique<MemoryStream>(file);
    }
    std::unique_ptr<std::ostream> createOutputStream() override {
        return std::make_unique<MemoryStream>(file);
    }
    bool supportsIncrementalUpdate() const override { return incremental; }

    std::shared_ptr<MemoryFile> file;
    bool incremental = true;
};

}  // namespace Lumora::test
