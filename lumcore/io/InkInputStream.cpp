/*
 * Decodes numbers, strings and times from one of two backings: a std::istream read through an
 * owned buffer, or a block of memory that is never refilled. Integer reads go byte by byte through
 * readByte(), which refills an empty buffer and throws at the end, while the bulk reads take what
 * is there and return short. Both share readPosition_ and left_, whose sum marks the end of the
 * valid bytes in buffer_. With a stream behind it, bytes must leave the source through pull(),
 * because tell() works out the position from that count; seek() sets the count anew.
 */
#include "lumcore/io/InkInputStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <istream>

#include "lumcore/base/Exception.h"
#include "lumcore/io/Utf.h"

namespace Lumora {
namespace {

constexpr std::uint32_t sourceBufferSize = 4096;

// The year pivot of the short device time: two-digit years below it are in
// the 2000s.
constexpr int devicePivotYear = 95;

std::uint64_t bigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Nibbles above 9 are not rejected: 0x59 gives 59, and 0xA1 gives 10 * 10 + 1 = 101, which as a
// year since 1900 means 2001.
int packedDecimal(unsigned char byte) {
    return (byte >> 4) * 10 + (byte & 0x0F);
}

}  // namespace

InkInputStream::InkInputStream(std::istream& source, const char* prefix, std::uint32_t prefixLength)
    : source_(&source),
      owned_(std::make_unique<char[]>(sourceBufferSize)),
      buffer_(owned_.get()),
      capacity_(sourceBufferSize) {
    // A source without a stream buffer has to be caught here, since the next step calls through
    // rdbuf().
    failedAtStart_ = source.fail() || !source.rdbuf();
    if (!failedAtStart_) {
        // Asking the buffer directly leaves the stream's state flags alone when the source cannot
        // seek. The result is then -1, which makes seek() throw and tell() return -1 once the
        // prefix is used up.
        base_ =
            static_cast<std::int64_t>(source.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
    }
    // A non-null prefix, even an empty one, puts off the first read of the source until the prefix
    // is used up. The copy in prefix_ is kept because refills overwrite the buffer and seek() may
    // have to restore it.
    if (prefix) {
        prefixLength = std::min(prefixLength, sourceBufferSize);
        prefix_ = Bytes(prefix, prefixLength);
        if (prefixLength > 0) {
            std::memcpy(owned_.get(), prefix, prefixLength);
        }
        left_ = prefixLength;
        inPrefix_ = true;
        return;
    }
    // Reads ahead at once, so the source itself moves by up to 4096 bytes during construction. An
    // empty source shows only at the first read.
    refill();
}

InkInputStream::InkInputStream(const Bytes& data, std::uint32_t offset) {
    // Clamping keeps the subtraction below from wrapping: 10 bytes opened at offset 12 give an
    // empty stream.
    const std::uint32_t start = std::min(offset, data.length());
    capacity_ = data.length() - start;
    if (capacity_ > 0) {
        owned_ = std::make_unique<char[]>(capacity_);
        std::memcpy(owned_.get(), data.data() + start, capacity_);
    }
    buffer_ = owned_.get();
    left_ = capacity_;
}

InkInputStream::InkInputStream(const char* data, std::uint32_t length, std::uint32_t offset) {
    const std::uint32_t start = std::min(offset, length);
    // Moving the base pointer, with readPosition_ left at 0, is what makes tell() and seek() count
    // from the offset.
    buffer_ = data ? data + start : nullptr;
    capacity_ = data ? length - start : 0;
    left_ = capacity_;
}

InkInputStream::~InkInputStream() = default;

bool InkInputStream::refill() {
    if (!source_) {
        return false;
    }
    if (failedAtStart_) {
        sourceFailed_ = true;
        return false;
    }
    // The buffer is marked empty before the pull, so an exception that escapes pull() cannot leave
    // counters describing overwritten bytes.
    readPosition_ = 0;
    left_ = 0;
    inPrefix_ = false;
    const std::uint32_t got = pull(owned_.get(), capacity_);
    // A read that hits the end sets failbit together with eofbit, so failbit means a failure only
    // when eofbit is missing. The flags must be examined before clear() wipes them.
    sourceFailed_ = source_->bad() || (source_->fail() && !source_->eof());
    // Without this the leftover flags would make the next read or seek of the source fail at once.
    if (got < capacity_) {
        source_->clear();
    }
    left_ = got;
    return got > 0;
}

std::uint32_t InkInputStream::pull(char* data, std::uint32_t n) {
    const bool known = pulledKnown_;
    // Should the read throw something unexpected, the count is lost.
    pulledKnown_ = false;
    std::streamsize got = 0;
    // A source with an exception mask throws on a short read, but gcount() still tells how much
    // arrived, so both ways out give the same count.
    try {
        source_->read(data, static_cast<std::streamsize>(n));
        got = source_->gcount();
    } catch (const std::ios_base::failure&) {
        got = source_->gcount();
    }
    pulled_ += got;
    // A source that failed other than at its end may stand anywhere.
    pulledKnown_ = known && !source_->bad() && (!source_->fail() || source_->eof());
    return static_cast<std::uint32_t>(got);
}

// Over memory sourceFailed_ stays false, so the text there is "end of file".
void InkInputStream::throwAtEnd() const {
    throw IOException(sourceFailed_ ? "IO error" : "end of file");
}

char InkInputStream::readByte() {
    if (left_ == 0 && !refill()) {
        throwAtEnd();
    }
    --left_;
    return buffer_[readPosition_++];
}

bool InkInputStream::readBoolean() {
    return readByte() != 0;
}

// The bytes 12 34 give 0x1234 in big-endian order and 0x3412 in little-endian. The cast through
// unsigned char stops bytes from 0x80 up from sign-extending over the rest. If the data ends
// midway, the bytes already read stay consumed.
std::uint64_t InkInputStream::readOrdered(int bytes, bool little) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(readByte()));
        value = little ? value | (byte << (8 * i)) : (value << 8) | byte;
    }
    return value;
}

// The littleEndian_ switch reaches only this method, readInt() and what is built on them,
// including the length in readUTF(); floats and times stay big-endian.
std::int16_t InkInputStream::readShort() {
    return static_cast<std::int16_t>(readOrdered(2, littleEndian_));
}

std::int16_t InkInputStream::readLittleShort() {
    return static_cast<std::int16_t>(readOrdered(2, true));
}

std::int32_t InkInputStream::readInt() {
    return static_cast<std::int32_t>(readOrdered(4, littleEndian_));
}

std::int32_t InkInputStream::readLittleInt() {
    return static_cast<std::int32_t>(readOrdered(4, true));
}

// Takes at most 8 bytes. The missing ones are the low-order ones: with only 3F 80 left,
// readFloat() sees 0x3F800000 and returns 1.0.
std::uint64_t InkInputStream::readBigEndian(int bytes) {
    unsigned char data[8] = {};
    read(reinterpret_cast<char*>(data), static_cast<std::uint32_t>(bytes));
    return bigEndian(data, bytes);
}

float InkInputStream::readFloat() {
    return std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(4)));
}

double InkInputStream::readDouble() {
    return std::bit_cast<double>(readBigEndian(8));
}

std::int64_t InkInputStream::readSDKTime() {
    return static_cast<std::int64_t>(readBigEndian(8)) / 1000;
}

std::int64_t InkInputStream::readDeviceTime(bool longForm) {
    if (longForm) {
        const auto milliseconds = static_cast<std::int64_t>(readBigEndian(8));
        return milliseconds < 0 ? 0 : milliseconds / 1000;
    }
    unsigned char data[6] = {};
    read(reinterpret_cast<char*>(data), sizeof data);
    std::tm time{};
    time.tm_mon = packedDecimal(data[0]) - 1;
    time.tm_mday = packedDecimal(data[1]);
    time.tm_year = packedDecimal(data[2]);
    // 0x07 becomes 107, the year 2007, while 0x99 stays 99 for 1999 and 0xA1 stays 101 for 2001.
    if (time.tm_year < devicePivotYear) {
        time.tm_year += 100;
    }
    time.tm_hour = packedDecimal(data[3]);
    time.tm_min = packedDecimal(data[4]);
    time.tm_sec = packedDecimal(data[5]);
    // A negative value lets mktime decide whether daylight saving time applies. mktime also
    // normalises fields out of range instead of refusing them: six zero bytes mean day 0 of month
    // -1 in 2000 and come out as 30 November 1999.
    time.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&time));
}

std::string InkInputStream::readUTF() {
    const std::uint16_t length = readUnsignedShort();
    // The length counts stored bytes, not characters. Reading it throws at the end of the data,
    // whereas a short body is passed on as it is; a cut inside a multi-byte code then makes
    // decodeStored() throw.
    const Bytes encoded = read(length);
    return utf::decodeStored(
        std::string_view(encoded.data() ? encoded.data() : "", encoded.length()));
}

std::uint32_t InkInputStream::read(char* data, std::uint32_t n) {
    std::uint32_t copied = std::min(n, left_);
    if (copied > 0) {
        std::memcpy(data, buffer_ + readPosition_, copied);
        readPosition_ += copied;
        left_ -= copied;
    }
    if (copied == n || !source_ || failedAtStart_) {
        return copied;
    }
    inPrefix_ = false;
    // The rest bypasses the buffer: with 100 bytes buffered and n = 5000, 100 are copied and 4900
    // go straight into the caller's memory.
    copied += pull(data + copied, n - copied);
    if (copied < n) {
        source_->clear();
    }
    // The buffer is empty here, so nothing is lost. The result is ignored because the count to
    // return is already settled.
    refill();
    return copied;
}

Bytes InkInputStream::read(std::uint32_t n) {
    if (!source_) {
        const std::uint32_t take = std::min(n, left_);
        Bytes bytes(buffer_ + readPosition_, take);
        readPosition_ += take;
        left_ -= take;
        return bytes;
    }
    // The length may come from damaged data: collect what arrives instead of
    // allocating n up front.
    std::string collected;
    while (collected.size() < n) {
        if (left_ == 0 && !refill()) {
            break;
        }
        const auto take =
            static_cast<std::uint32_t>(std::min<std::size_t>(left_, n - collected.size()));
        collected.append(buffer_ + readPosition_, take);
        readPosition_ += take;
        left_ -= take;
    }
    return Bytes(collected.data(), static_cast<std::uint32_t>(collected.size()));
}

// Skips by consuming buffers rather than seeking, so it works on sources that cannot seek and
// keeps pulled_ right.
std::uint32_t InkInputStream::skipBytes(std::uint32_t n) {
    std::uint32_t skipped = 0;
    while (skipped < n) {
        if (left_ == 0 && !refill()) {
            break;
        }
        const std::uint32_t take = std::min(left_, n - skipped);
        readPosition_ += take;
        left_ -= take;
        skipped += take;
    }
    return skipped;
}

std::uint32_t InkInputStream::available() const {
    if (!source_ || failedAtStart_) {
        return left_;
    }
    // For a stream the result is only an estimate: in_avail() tells what the source's buffer takes
    // to be ready, and its -1 counts as 0. Over memory the result is exact.
    const std::streamsize more = source_->rdbuf()->in_avail();
    return left_ + static_cast<std::uint32_t>(std::max<std::streamsize>(more, 0));
}

std::int64_t InkInputStream::tell() const {
    if (!source_) {
        return readPosition_;
    }
    if (inPrefix_) {
        return readPosition_;
    }
    if (failedAtStart_ || base_ < 0) {
        return -1;
    }
    if (!pulledKnown_) {
        return askSource();
    }
    // With a 4-byte prefix, 4096 bytes pulled and 4000 still unread, the position is 4 + 4096 -
    // 4000 = 100.
    return static_cast<std::int64_t>(prefix_.length()) + pulled_ - left_;
}

std::int64_t InkInputStream::askSource() const {
    const auto position =
        static_cast<std::int64_t>(source_->rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
    if (position < 0) {
        return -1;
    }
    // The source stands behind the bytes still waiting in the buffer, so left_ comes off here too.
    return static_cast<std::int64_t>(prefix_.length()) + (position - base_) - left_;
}

void InkInputStream::seek(std::uint32_t position) {
    if (!source_) {
        readPosition_ = std::min(position, capacity_);
        left_ = capacity_ - readPosition_;
        return;
    }
    if (failedAtStart_ || base_ < 0) {
        throw IOException("IO error");
    }
    const std::uint32_t prefixLength = prefix_.length();
    // A position inside the prefix sends the source back to base_, where reading goes on after the
    // prefix. With base_ 4 and a 4-byte prefix, position 10 maps to source offset 4 + 6 = 10.
    const std::int64_t target =
        base_ + (position < prefixLength ? 0 : std::int64_t{position} - prefixLength);
    // seekg() does nothing on a stream in the failed state, hence the clear() first. A throw can
    // be swallowed because fail() reports the same outcome below.
    try {
        source_->clear();
        source_->seekg(static_cast<std::streamoff>(target));
    } catch (const std::ios_base::failure&) {
    }
    const bool failed = source_->fail();
    source_->clear();
    // The buffered bytes are dropped even when the seek failed; tell() then asks the source where
    // it stands.
    readPosition_ = 0;
    left_ = 0;
    inPrefix_ = false;
    pulled_ = target - base_;
    pulledKnown_ = !failed;
    if (failed) {
        throw IOException("IO error");
    }
    if (position < prefixLength) {
        // Fits the buffer because the constructor cut the prefix to the buffer's size.
        std::memcpy(owned_.get(), prefix_.data(), prefixLength);
        readPosition_ = position;
        left_ = prefixLength - position;
        inPrefix_ = true;
    }
}

}  // namespace Lumora
