/*
 * Converts pad information and page sets to and from clipboard blocks. A pad block holds a
 * two-byte name length, the name, a four-byte page count and four bytes for each index, all
 * big-endian; the writer produces this order and the reader walks it with one offset. Page sets
 * are left wholly to the ink library's reader, so their errors are its exceptions and not BadData.
 */
#include "scrivo/shell/PageClipboard.h"

#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/Reader.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"

namespace PageClipboard {

namespace {

constexpr qsizetype kLengthBytes = 2;
constexpr qsizetype kIntBytes = 4;

// Does no bounds check: the caller must have made sure that `width` bytes follow `at`.
std::uint32_t bigEndian(const QByteArray& block, qsizetype at, qsizetype width) {
    std::uint32_t value = 0;
    for (qsizetype i = 0; i < width; ++i) {
        value = (value << 8U) | static_cast<unsigned char>(block[at + i]);
    }
    return value;
}

}  // namespace

PadInfo ReadPadInfo(const QByteArray& block) {
    if (block.size() < kLengthBytes) {
        throw BadData("pad information without a name");
    }
    const qsizetype nameLength = bigEndian(block, 0, kLengthBytes);
    qsizetype at = kLengthBytes + nameLength;
    // The count must fit behind the name: a name of 3 bytes puts `at` at 5, so the block needs at
    // least 9 bytes.
    if (at + kIntBytes > block.size()) {
        throw BadData("pad information cut short");
    }
    PadInfo info;
    try {
        // The stream starts at the length prefix, which readUTF reads itself, and ends with the
        // name, so decoding cannot run into the count.
        Lumora::InkInputStream name(block.constData(), std::uint32_t(at), 0);
        info.padName = name.readUTF();
    } catch (const Lumora::Exception&) {
        throw BadData("pad information with a name that is not text");
    }
    const auto count = std::int32_t(bigEndian(block, at, kIntBytes));
    at += kIntBytes;
    // This check comes before the reserve, so a false count cannot demand a huge allocation.
    // Dividing avoids an overflowing product: 10 bytes left allow 2 indexes, and bytes beyond the
    // counted ones are ignored.
    if (count < 0 || qsizetype(count) > (block.size() - at) / kIntBytes) {
        throw BadData("pad information with a bad page count");
    }
    info.pageIndexes.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i, at += kIntBytes) {
        const auto index = std::int32_t(bigEndian(block, at, kIntBytes));
        if (index < 0) {
            throw BadData("pad information with a negative page index");
        }
        info.pageIndexes.push_back(index);
    }
    return info;
}

QByteArray WritePadInfo(const PadInfo& info) {
    Lumora::BytesStream bytes;
    Lumora::InkOutputStream stream(bytes);
    stream.writeUTF(info.padName);
    stream.writeInt(std::int32_t(info.pageIndexes.size()));
    for (const std::int32_t index : info.pageIndexes) {
        stream.writeInt(index);
    }
    const Lumora::Bytes written = bytes.getBytes();
    return QByteArray(written.data(), qsizetype(written.length()));
}

Lumora::PageSet ReadPageSet(const QByteArray& block) {
    Lumora::InkInputStream stream(block.constData(), std::uint32_t(block.size()), 0);
    Lumora::Reader reader(stream, nullptr);
    Lumora::AttributesAggregator demarshaller;
    return reader.readPageSet(&demarshaller);
}

}  // namespace PageClipboard
