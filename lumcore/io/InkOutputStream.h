#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "lumcore/base/Bytes.h"

namespace Lumora {

class BytesStream;

// Writes the shared encoding of every ink format into a standard stream or a
// BytesStream: big-endian unless switched to little-endian, IEEE floats, UTF
// strings with a 16-bit length, SDK and device times. Positions count from
// where the sink stood when the stream was made.
class InkOutputStream {
public:
    // Switches the stream's exception mask to failbit|badbit (left so after
    // this object is gone) and reports every failure as IOException.
    explicit InkOutputStream(std::ostream& sink);
    explicit InkOutputStream(BytesStream& sink);
    InkOutputStream(const InkOutputStream&) = delete;
    InkOutputStream& operator=(const InkOutputStream&) = delete;

    void writeBoolean(bool value);
    void writeByte(char value);
    void writeUnsignedByte(unsigned char value) { writeByte(static_cast<char>(value)); }
    void writeShort(std::int16_t value);
    void writeUnsignedShort(std::uint16_t value) { writeShort(static_cast<std::int16_t>(value)); }
    void writeLittleShort(std::int16_t value);
    void writeLittleUnsignedShort(std::uint16_t value) {
        writeLittleShort(static_cast<std::int16_t>(value));
    }
    void writeInt(std::int32_t value);
    void writeUnsignedInt(std::uint32_t value) { writeInt(static_cast<std::int32_t>(value)); }
    void writeLittleInt(std::int32_t value);
    void writeFloat(float value);
    void writeDouble(double value);
    // Seconds as an 8-byte millisecond count.
    void writeSDKTime(std::int64_t seconds);
    // Six packed-decimal bytes of local time: month, day, years since 1900,
    // hour, minute, second (2001 is 0xA1); six zeros when the time cannot be
    // converted.
    void writeDeviceTime(std::int64_t seconds);
    // "Error writing file: " and the system's reason for the stream call
    // that just failed (errno, cleared before the call), or "Error writing
    // file" alone when the system gave none.
    static std::string failureText();

    // The most bytes a stored UTF string holds.
    static constexpr std::size_t maxUTFLength = 65535;
    // The stored length of the text; throws IOException for text that is
    // not UTF-8.
    static std::size_t storedUTFLength(std::string_view text);
    // The stored length and bytes of the text up to its first NUL. Throws
    // IOException, writing nothing, for text that is not UTF-8, and
    // TextTooLongException for text whose encoding exceeds maxUTFLength.
    void writeUTF(const std::string& text);
    void write(const Bytes& bytes);
    void write(const char* data, std::uint32_t n);

    std::int64_t tell() const;
    void seek(std::uint32_t position);
    void clear();
    void useLittleEndian() { littleEndian_ = true; }

private:
    void writeOrdered(std::uint64_t value, int bytes, bool little);

    std::ostream* stream_ = nullptr;
    BytesStream* bytes_ = nullptr;
    bool littleEndian_ = false;
    std::int64_t start_ = 0;
};

}  // namespace Lumora
