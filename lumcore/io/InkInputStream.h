#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "lumcore/base/Bytes.h"

namespace Lumora {

// Reads the shared encoding of every ink format: big-endian unless switched
// to little-endian, IEEE floats, UTF strings with a 16-bit length, SDK and
// device times. Single-value reads throw IOException at the end of the data;
// bulk reads hand over what there is. Positions count from the point where the
// stream was made (the first prefix byte, or the construction offset).
class InkInputStream {
public:
    // Reads `source` through a 4096-byte buffer. A prefix holds bytes already
    // taken from the source that logically come first (at most 4096).
    explicit InkInputStream(std::istream& source, const char* prefix = nullptr,
                            std::uint32_t prefixLength = 0);
    // Reads a copy of the bytes from `offset` on.
    InkInputStream(const Bytes& data, std::uint32_t offset);
    // Reads caller memory from `offset` up to `length`; the memory must
    // outlive the stream.
    InkInputStream(const char* data, std::uint32_t length, std::uint32_t offset);
    InkInputStream(const InkInputStream&) = delete;
    InkInputStream& operator=(const InkInputStream&) = delete;
    ~InkInputStream();

    bool readBoolean();
    char readByte();
    unsigned char readUnsignedByte() { return static_cast<unsigned char>(readByte()); }
    std::int16_t readShort();
    std::uint16_t readUnsignedShort() { return static_cast<std::uint16_t>(readShort()); }
    std::int16_t readLittleShort();
    std::uint16_t readLittleUnsignedShort() {
        return static_cast<std::uint16_t>(readLittleShort());
    }
    std::int32_t readInt();
    std::uint32_t readUnsignedInt() { return static_cast<std::uint32_t>(readInt()); }
    std::int32_t readLittleInt();

    // These four read in bulk and do not throw at the end of the data: bytes
    // that are missing count as 0.
    float readFloat();
    double readDouble();
    // Seconds from an 8-byte millisecond count (truncated toward zero).
    std::int64_t readSDKTime();
    // The long form is an 8-byte millisecond count (negative taken as 0); the
    // short form six packed-decimal bytes of local time, month first, with
    // two-digit years below 95 in the 2000s.
    std::int64_t readDeviceTime(bool longForm);

    // A UTF string as UTF-8; a string cut off by the end of the data ends there.
    std::string readUTF();

    // Up to n bytes; fewer when the data ends first. Grows only with the bytes
    // that actually arrive, whatever n says.
    Bytes read(std::uint32_t n);
    std::uint32_t read(char* data, std::uint32_t n);
    std::uint32_t skipBytes(std::uint32_t n);
    std::uint32_t available() const;

    std::int64_t tell() const;
    void seek(std::uint32_t position);
    void useLittleEndian() { littleEndian_ = true; }

private:
    // Refills an empty buffer; false when nothing more arrives.
    bool refill();
    [[noreturn]] void throwAtEnd() const;
    // Reads n bytes straight from the source and keeps count of them.
    std::uint32_t pull(char* data, std::uint32_t n);
    // The position worked out from where the source says it stands.
    std::int64_t askSource() const;
    // Reads in bulk, taking missing bytes as 0.
    std::uint64_t readBigEndian(int bytes);
    std::uint64_t readOrdered(int bytes, bool little);

    std::istream* source_ = nullptr;
    std::unique_ptr<char[]> owned_;
    const char* buffer_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::uint32_t readPosition_ = 0;
    std::uint32_t left_ = 0;
    bool littleEndian_ = false;
    Bytes prefix_;
    // Whether the buffer holds the prefix rather than bytes of the source.
    bool inPrefix_ = false;
    // Whether the last refill stopped because the source failed, not at its end.
    bool sourceFailed_ = false;
    // A source handed over in the failed state gives nothing but "IO error".
    bool failedAtStart_ = false;
    std::int64_t base_ = -1;
    // Bytes taken from the source since base_, so that tell() needs no call
    // into it (a seek on a file each time). Unknown once a read or seek of the
    // source failed, until the next good seek.
    std::int64_t pulled_ = 0;
    bool pulledKnown_ = true;
};

}  // namespace Lumora
