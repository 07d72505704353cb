/*
 * Encodes numbers, strings and times into bytes for one of two sinks, a std::ostream or a
 * BytesStream; exactly one of stream_ and bytes_ is set. Multi-byte numbers are laid out by
 * writeOrdered(), and output ends in the pointer form of write(), which picks the sink and turns
 * stream failures into IOException. That translation needs the exception mask set by the
 * constructor, and errno cleared before each stream call so that failureText() gives the reason
 * for that call. Positions are relative to start_, which tell() subtracts and seek() adds.
 */
#include "lumcore/io/InkOutputStream.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <ostream>

#include "lumcore/base/Exception.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/Utf.h"

namespace Lumora {
namespace {

// Holds values from 0 to 159, whose tens still fit one nibble: 59 gives 0x59 and 159 gives 0xF9.
unsigned char packedDecimal(int value) {
    return static_cast<unsigned char>(((value / 10) << 4) | (value % 10));
}

}  // namespace

InkOutputStream::InkOutputStream(std::ostream& sink) : stream_(&sink) {
    errno = 0;
    try {
        const auto start = static_cast<std::int64_t>(sink.tellp());
        // A sink that has no position answers -1. Starting from 0 then lets tell() hand on that -1
        // unchanged.
        start_ = start < 0 ? 0 : start;
        // Setting the mask throws at once if the sink already carries one of these bits, so a sink
        // that had failed earlier is reported here.
        sink.exceptions(std::ios::failbit | std::ios::badbit);
    } catch (const std::ios_base::failure&) {
        throw IOException(failureText());
    }
}

InkOutputStream::InkOutputStream(BytesStream& sink) : bytes_(&sink), start_(sink.tell()) {}

void InkOutputStream::write(const char* data, std::uint32_t n) {
    if (bytes_) {
        bytes_->appendBytes(data, n);
        return;
    }
    errno = 0;
    try {
        stream_->write(data, static_cast<std::streamsize>(n));
    } catch (const std::ios_base::failure&) {
        throw IOException(failureText());
    }
}

void InkOutputStream::write(const Bytes& bytes) {
    write(bytes.data(), bytes.length());
}

// Takes at most 8 bytes, the size of the array. For 0x1234 in two bytes the shifts are 8 then 0,
// giving 12 34; little-endian reverses them to give 34 12.
void InkOutputStream::writeOrdered(std::uint64_t value, int bytes, bool little) {
    char data[8];
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (little ? i : bytes - 1 - i);
        data[i] = static_cast<char>((value >> shift) & 0xFF);
    }
    write(data, static_cast<std::uint32_t>(bytes));
}

void InkOutputStream::writeBoolean(bool value) {
    writeByte(value ? 1 : 0);
}

void InkOutputStream::writeByte(char value) {
    write(&value, 1);
}

void InkOutputStream::writeShort(std::int16_t value) {
    writeOrdered(static_cast<std::uint16_t>(value), 2, littleEndian_);
}

void InkOutputStream::writeLittleShort(std::int16_t value) {
    writeOrdered(static_cast<std::uint16_t>(value), 2, true);
}

void InkOutputStream::writeInt(std::int32_t value) {
    writeOrdered(static_cast<std::uint32_t>(value), 4, littleEndian_);
}

void InkOutputStream::writeLittleInt(std::int32_t value) {
    writeOrdered(static_cast<std::uint32_t>(value), 4, true);
}

// Ignores littleEndian_, as do doubles and SDK times, to match the input stream, which reads them
// big-endian whatever its switch says.
void InkOutputStream::writeFloat(float value) {
    writeOrdered(std::bit_cast<std::uint32_t>(value), 4, false);
}

void InkOutputStream::writeDouble(double value) {
    writeOrdered(std::bit_cast<std::uint64_t>(value), 8, false);
}

void InkOutputStream::writeSDKTime(std::int64_t seconds) {
    // Unsigned arithmetic wraps instead of overflowing for absurd times.
    writeOrdered(static_cast<std::uint64_t>(seconds) * 1000u, 8, false);
}

void InkOutputStream::writeDeviceTime(std::int64_t seconds) {
    unsigned char data[6] = {};
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&time, &local)) {
        data[0] = packedDecimal(local.tm_mon + 1);
        data[1] = packedDecimal(local.tm_mday);
        data[2] = packedDecimal(local.tm_year);
        data[3] = packedDecimal(local.tm_hour);
        data[4] = packedDecimal(local.tm_min);
        data[5] = packedDecimal(local.tm_sec);
    }
    write(reinterpret_cast<const char*>(data), sizeof data);
}

std::string InkOutputStream::failureText() {
    // Copied first because building the string may itself change errno.
    const int error = errno;
    return error != 0 ? std::string("Error writing file: ") + std::strerror(error)
                      : std::string("Error writing file");
}

// Runs the whole encoding just to measure it, and does not apply maxUTFLength, so the result can
// be larger than what writeUTF() accepts.
std::size_t InkOutputStream::storedUTFLength(std::string_view text) {
    return utf::encodeForStorage(text).size();
}

void InkOutputStream::writeUTF(const std::string& text) {
    // Encoding comes first because the length goes ahead of the bytes and counts the encoded form.
    // A character above U+FFFF takes 4 bytes in the text but 6 when stored, so text under the
    // limit can still exceed it.
    const std::string encoded = utf::encodeForStorage(text);
    if (encoded.size() > maxUTFLength) {
        throw TextTooLongException("Text too long to store: " + std::to_string(encoded.size()) +
                                   " bytes, at most " + std::to_string(maxUTFLength));
    }
    writeUnsignedShort(static_cast<std::uint16_t>(encoded.size()));
    write(encoded.data(), static_cast<std::uint32_t>(encoded.size()));
}

std::int64_t InkOutputStream::tell() const {
    if (bytes_) {
        return std::int64_t{bytes_->tell()} - start_;
    }
    errno = 0;
    try {
        return static_cast<std::int64_t>(stream_->tellp()) - start_;
    } catch (const std::ios_base::failure&) {
        throw IOException(failureText());
    }
}

void InkOutputStream::seek(std::uint32_t position) {
    if (bytes_) {
        bytes_->seek(static_cast<std::uint32_t>(start_ + position));
        return;
    }
    errno = 0;
    try {
        stream_->seekp(static_cast<std::streamoff>(start_ + position));
    } catch (const std::ios_base::failure&) {
        throw IOException(failureText());
    }
}

// After a failure a std::ostream keeps its error bits and writes nothing more until they are
// cleared. With a BytesStream sink this does nothing.
void InkOutputStream::clear() {
    if (stream_) {
        stream_->clear();
    }
}

}  // namespace Lumora
