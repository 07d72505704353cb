/*
 * Builds the bytes of a document for the ScrivoFormatReader tests. The constructor writes the
 * header, and each further call appends one record or field and returns the builder, so calls
 * chain in file order. Header fields and record codes have a fixed byte order; s16 and s32 follow
 * little_.
 */
#pragma once

#include <cstdint>
#include <string>

#include "lumcore/files/ScrivoFormatReader.h"
#include "lumcore/io/InkInputStream.h"

namespace Lumora::test {

// Builds a document byte by byte; `little` chooses the order of the fields
// that follow the stream's byte order.
class Doc {
public:
    explicit Doc(std::int16_t version = 9, bool switchOrder = false) {
        be32(ScrivoFormatReader::formatNumber);
        zeros(28);
        be32(ScrivoFormatReader::magicNumber);
        le16(version);
        zeros(2);
        le32(3);
        zeros(4);
        u8(switchOrder ? 1 : 0);
        zeros(23);
        // Set after the header, and only for versions above 9: a version 9 document with
        // switchOrder carries the flag byte, but its fields still have the high byte first.
        little_ = version > 9 && switchOrder;
    }
    Doc& u8(int v) {
        bytes_.push_back(static_cast<char>(v));
        return *this;
    }
    Doc& zeros(int n) {
        bytes_.append(static_cast<std::size_t>(n), '\0');
        return *this;
    }
    Doc& le16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // The low half goes first. The masks make negative values work too: -2 gives FE FF FF FF.
    Doc& le32(std::int32_t v) { return le16(v & 0xFFFF).le16((v >> 16) & 0xFFFF); }
    Doc& be16(int v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    Doc& be32(std::int32_t v) { return be16((v >> 16) & 0xFFFF).be16(v & 0xFFFF); }
    Doc& code(int c) { return le16(c); }
    Doc& s16(int v) { return little_ ? le16(v) : be16(v); }
    Doc& s32(std::int32_t v) { return little_ ? le32(v) : be32(v); }
    Doc& text(const std::string& t) {
        bytes_ += t;
        return *this;
    }
    // Month, day, year, hour, minute, second as packed decimal.
    Doc& time(int minute) { return u8(0x01).u8(0x02).u8(0x63).u8(0x10).u8(minute).u8(0x00); }
    Doc& fileRecord() { return code(10).zeros(18); }
    Doc& page(int minute) { return code(4).zeros(4).time(minute).zeros(4); }
    // A stroke of one point: 4 bytes of point data.
    Doc& stroke(int minute) { return code(1).zeros(4).time(minute).s16(6).zeros(4).s16(1); }
    // The length field and the text come from the same argument, so they agree as long as it fits
    // in 16 bits.
    Doc& notes(int length) {
        code(59).zeros(10).s16(length);
        return text(std::string(static_cast<std::size_t>(length), 'n'));
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    bool little_ = false;
};

// Decodes the same six bytes that Doc::time writes, so a test can compare a parsed time without
// working it out. The two have to change together. The minute is packed decimal: 0x45 means 45.
inline std::int64_t timeAt(int minute) {
    const char raw[] = {0x01, 0x02, 0x63, 0x10, static_cast<char>(minute), 0x00};
    InkInputStream in(raw, 6, 0);
    return in.readDeviceTime(false);
}

}  // namespace Lumora::test
