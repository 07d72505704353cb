/*
 * Supplies pads for reading tests and the means to watch how they are read. PadFileBuilder gathers
 * events, versions and index entries and turns them into file bytes when bytes() is called.
 * BytesStorage serves such bytes through a stream that counts what is taken from it, so a test can
 * tell how much of a pad was loaded. RecordingPadHandler turns the reader's callbacks into a list
 * of short texts whose order can be compared.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "lumcore/device/AttributeHandler.h"
#include "lumcore/io/Storage.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/pad/PadPage.h"
#include "lumcore/pad/tests/PadFixtures.h"

namespace Lumora::test {

// One index entry; the page data is written after the first entry of a page.
struct BlockSpec {
    std::int32_t page;
    std::int32_t entry;
    std::int64_t time;
    // Counted from the start of the event area; block() turns it into a file offset.
    std::int32_t offset;
    std::int32_t length;
    // This field and the two below belong to the page, so their values count just in the first
    // entry added for a page and are ignored in later ones.
    std::int64_t pageTime = 0;
    char idByte = 'A';
    std::vector<std::array<float, 4>> hidden = {};
};

// Writes a pad file byte by byte: the header, the given event area and an
// index of any version.
class PadFileBuilder {
public:
    explicit PadFileBuilder(std::string events) : events_(std::move(events)) {}

    PadFileBuilder& version(std::int32_t v) {
        version_ = v;
        return *this;
    }
    // Event offsets within the event area; -1 for none.
    PadFileBuilder& headers(std::array<std::int32_t, 4> eventOffsets) {
        for (std::size_t i = 0; i < 4; ++i) {
            // Adds the eight-byte header and the five-byte event head, as the index points behind
            // the type byte: an event at 0 is stored as 13. A negative value becomes -1 and is not
            // shifted.
            headers_[i] = eventOffsets[i] < 0 ? -1 : eventOffsets[i] + 8 + 5;
        }
        return *this;
    }
    // These values reach the file for versions above 2; older indexes have no place for them.
    PadFileBuilder& size(float width, float height, std::int32_t x = 0, std::int32_t y = 0) {
        width_ = width;
        height_ = height;
        x_ = x;
        y_ = y;
        return *this;
    }
    // Offsets count within the event area.
    PadFileBuilder& block(BlockSpec spec) {
        // Moves the offset past the file header, so an event area offset of 0 is written as 8.
        spec.offset += 8;
        blocks_.push_back(std::move(spec));
        return *this;
    }

    // Changes nothing in the builder, so it can be called again after further settings. Versions
    // differ in three places: 0 and 1 have an extra byte per page, 1 and up have hidden boxes, and
    // 3 and up have the size fields.
    std::string bytes() const {
        std::string out = Upload::be32(0x50616400);
        // The index follows the events directly: 20 bytes of events put it at offset 28.
        out += Upload::be32(static_cast<std::int32_t>(8 + events_.size()));
        out += events_;
        out += Upload::be32(version_);
        for (const std::int32_t h : headers_) {
            out += Upload::be32(h);
        }
        if (version_ > 2) {
            out += floatBytes(width_) + floatBytes(height_) + Upload::be32(x_) + Upload::be32(y_);
        }
        out += Upload::be32(static_cast<std::int32_t>(blocks_.size()));
        // Remembers the pages whose data is already written. For entries on pages 0, 1 and 0 the
        // third gets its block fields alone.
        std::vector<std::int32_t> seen;
        for (const BlockSpec& b : blocks_) {
            out += Upload::be16(b.page);
            out.push_back(static_cast<char>(b.entry));
            // Times are stored multiplied by 1000, so a time of 5 in the spec becomes 5000 in the
            // file.
            out += Upload::be64(b.time * 1000) + Upload::be32(b.offset) + Upload::be32(b.length);
            if (std::find(seen.begin(), seen.end(), b.page) != seen.end()) {
                continue;
            }
            seen.push_back(b.page);
            out += Upload::be64(b.pageTime * 1000);
            // The extra byte sits between the page time and the ID; without it a reader of these
            // versions would take the ID one byte too early.
            if (version_ < 2) {
                out.push_back('\x7f');
            }
            out += std::string(16, b.idByte);
            if (version_ > 0) {
                // The count is written even when there are no boxes, while version 0 has no count
                // at all.
                out += Upload::be32(static_cast<std::int32_t>(b.hidden.size()));
                for (const auto& box : b.hidden) {
                    for (const float f : box) {
                        out += floatBytes(f);
                    }
                }
            }
        }
        return out;
    }

    static std::string floatBytes(float f) {
        std::uint32_t bits = 0;
        // Copies the bit pattern instead of converting the value: 1.0f gives the bytes 3f 80 00
        // 00.
        std::memcpy(&bits, &f, 4);
        return Upload::be32(static_cast<std::int32_t>(bits));
    }

private:
    std::string events_;
    std::int32_t version_ = 3;
    std::array<std::int32_t, 4> headers_{-1, -1, -1, -1};
    float width_ = 0;
    float height_ = 0;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::vector<BlockSpec> blocks_;
};

// A page setup event of a format-3 device with the given extent.
inline std::string pageSetupPayload(std::int32_t width, std::int32_t height,
                                    std::int32_t resolution) {
    // Gives the payload of 37 bytes without the five-byte event head, which the caller has to add.
    // Literals with null bytes carry their length so that they are not cut short.
    return std::string(6, '\0') + Upload::be32(width) + Upload::be32(height) +
           Upload::be32(resolution) + std::string("\x01\0", 2) + Upload::be32(20) +
           Upload::be32(22) + Upload::be32(15) + Upload::be32(150) + std::string(1, '\0');
}

// A read-only stream over bytes that counts what it hands out.
class CountingBuffer : public std::streambuf {
public:
    explicit CountingBuffer(std::string data) : data_(std::move(data)) {}
    // Bytes read again after a seek back count again; bytes skipped by a seek do not count.
    std::size_t bytesRead() const { return read_; }

protected:
    // No get area is ever set, so each single-character read comes through here or uflow and none
    // escapes the count. Peeking neither moves nor counts.
    int_type underflow() override {
        // The conversion keeps a byte of 0xff distinct from end of file.
        return position_ < data_.size() ? traits_type::to_int_type(data_[position_])
                                        : traits_type::eof();
    }
    int_type uflow() override {
        const int_type c = underflow();
        if (c != traits_type::eof()) {
            ++position_;
            ++read_;
        }
        return c;
    }
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        // The position never exceeds the size, so the subtraction cannot wrap; at the end it gives
        // 0 and the read returns nothing.
        const auto count =
            std::min<std::streamsize>(n, static_cast<std::streamsize>(data_.size() - position_));
        std::memcpy(s, data_.data() + position_, static_cast<std::size_t>(count));
        position_ += static_cast<std::size_t>(count);
        read_ += static_cast<std::size_t>(count);
        return count;
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? static_cast<off_type>(position_)
                                                          : static_cast<off_type>(data_.size());
        const off_type target = base + off;
        // A target equal to the size is allowed and means the end. Anything outside fails and
        // leaves the position as it was: with 10 bytes, -4 from the end gives 6, while -11 is
        // refused.
        if (target < 0 || target > static_cast<off_type>(data_.size())) {
            return pos_type(off_type(-1));
        }
        position_ = static_cast<std::size_t>(target);
        return pos_type(target);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
        return seekoff(off_type(pos), std::ios_base::beg, mode);
    }

private:
    std::string data_;
    std::size_t position_ = 0;
    std::size_t read_ = 0;
};

// An input stream that owns its counting buffer.
struct CountingHolder {
    explicit CountingHolder(std::string data) : buffer(std::move(data)) {}
    CountingBuffer buffer;
};
// The holder is the first base because bases are built in order: the buffer must exist before
// std::istream receives its address, and it is destroyed after the stream.
class CountingStream : private CountingHolder, public std::istream {
public:
    explicit CountingStream(std::string data)
        : CountingHolder(std::move(data)), std::istream(&buffer) {}
    const CountingBuffer& counter() const { return buffer; }
};

// Hands out counting streams on fixed bytes; the last one stays observable.
class BytesStorage : public Storage {
public:
    explicit BytesStorage(std::string data) : data_(std::move(data)) {}
    std::unique_ptr<std::istream> createInputStream() override {
        // Each stream gets its own copy of the bytes and starts at position 0 with a count of 0.
        auto stream = std::make_unique<CountingStream>(data_);
        // The stream belongs to the caller, so bytesRead() may be called only while the latest
        // stream is still alive.
        last_ = &stream->counter();
        return stream;
    }
    std::unique_ptr<std::ostream> createOutputStream() override { return nullptr; }
    std::size_t bytesRead() const { return last_ ? last_->bytesRead() : 0; }

private:
    std::string data_;
    const CountingBuffer* last_ = nullptr;
};

// Writes down every call as a short text.
class RecordingPadHandler : public PadAttributeHandler {
public:
    void reset() override { calls.push_back("reset"); }
    void handlePageTable(const unsigned char* table, std::int32_t flag) override {
        std::string entries;
        // Treats flag as the number of entries and reads no more than four. A table starting 1, 5,
        // 0, 0 with flag 99 is noted as "table 99 1,5,0,0".
        for (std::int32_t i = 0; i < std::min(flag, 4); ++i) {
            entries += std::to_string(table[i]) + (i + 1 < std::min(flag, 4) ? "," : "");
        }
        calls.push_back("table " + std::to_string(flag) + " " + entries);
    }
    void handlePageCreation(std::int32_t entry, Page&, PageSet& pageSet,
                            std::int32_t pageIndex) override {
        // Notes the page count at the moment of the call, which shows whether the page was already
        // in the set: "create 2 0/1".
        calls.push_back("create " + std::to_string(entry) + " " + std::to_string(pageIndex) + "/" +
                        std::to_string(pageSet.pageCount()));
    }
    void handlePageEvent(std::int32_t pageIndex, const std::int64_t& entry,
                         std::int64_t time) override {
        calls.push_back("page " + std::to_string(pageIndex) + " " + std::to_string(entry) + " " +
                        std::to_string(time));
    }
    void handleButtonEvent(const Bytes&, PageSet&, std::int32_t) override {
        calls.push_back("button");
    }
    void handleRightMenuList(std::int32_t count, const std::int32_t* ids, const std::string* longs,
                             const std::string*) override {
        calls.push_back("right list " + list(count, ids, longs));
    }
    void handleLeftMenuList(std::int32_t count, const std::int32_t* ids, const std::string* longs,
                            const std::string*) override {
        calls.push_back("left list " + list(count, ids, longs));
    }
    void handleRightMenuEvent(std::int32_t item, const std::int64_t& time, PageSet&,
                              std::int32_t pageIndex) override {
        calls.push_back("right " + std::to_string(item) + " " + std::to_string(time) + " " +
                        std::to_string(pageIndex));
    }
    void handleLeftMenuEvent(std::int32_t item, const std::int64_t& time, PageSet&,
                             std::int32_t pageIndex) override {
        calls.push_back("left " + std::to_string(item) + " " + std::to_string(time) + " " +
                        std::to_string(pageIndex));
    }
    void handlePageErase(const std::int64_t& time, std::int32_t pageIndex) override {
        calls.push_back("erase " + std::to_string(time) + " " + std::to_string(pageIndex));
    }
    void postProcess(PageSet& pageSet) override {
        calls.push_back("post set " + std::to_string(pageSet.pageCount()));
    }
    void postProcess(PadPage&, std::int32_t pageIndex) override {
        // The call is noted before it can fail, so a failed attempt also appears in the list.
        calls.push_back("post page " + std::to_string(pageIndex));
        // Fails as many calls as the test asks for and then works again: with 1, the first call
        // throws and a retry succeeds.
        if (failPostProcess > 0) {
            --failPostProcess;
            throw IOException("handler failed");
        }
    }

    // Matches by prefix, so "right" also counts the "right list" calls; use a longer prefix to
    // separate them.
    std::int32_t count(const std::string& prefix) const {
        return static_cast<std::int32_t>(
            std::count_if(calls.begin(), calls.end(),
                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    std::vector<std::string> calls;
    std::int32_t failPostProcess = 0;

private:
    static std::string list(std::int32_t count, const std::int32_t* ids, const std::string* names) {
        std::string out = std::to_string(count);
        for (std::int32_t i = 0; i < count; ++i) {
            out += " " + std::to_string(ids[i]) + "=" + names[i];
        }
        return out;
    }
};

}  // namespace Lumora::test
