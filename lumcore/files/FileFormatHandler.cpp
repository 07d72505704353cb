/*
 * Holds the default answers of a file format handler and the shared reading of format-8 style
 * records: page set, pages, scribbles, strokes and attributes. After setup(), interpretPageSet()
 * or interpretPage() walks the records in file order, each level reading its count, its children
 * and then its attributes, while readPoints() is left to the format, as in ReaderV8. Readers share
 * one stream and one position, so each record must be consumed completely before the next can be
 * read. Counts are checked against what the source still holds, so a damaged length does not cause
 * a huge allocation.
 */
#include "lumcore/files/FileFormatHandler.h"

#include <algorithm>
#include <ctime>
#include <istream>
#include <limits>
#include <string>

#include "lumcore/attributes/AttributeDemarshaller.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {

namespace {

constexpr const char* kUnsupportedRandomAccess = "File format does not support random access";
constexpr const char* kCorrupt = "Unknown exception (corrupt ink file)";

// Whole seconds, because the value is compared directly with scribble times in readPageRecordV8().
std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

FileFormatHandler::~FileFormatHandler() = default;

// A format that can be read from an InkInputStream overrides this; for the others the call fails
// at once instead of leaving the handler without a stream.
void FileFormatHandler::setup(InkInputStream&, Reader&, IOListener*) {
    throw UnsupportedAccessException("File format does not support BytesStream reading");
}

// Formats without device events need only the demarshaller, so this overload forwards to the other
// one; the device formats override it.
PageSet FileFormatHandler::interpretPageSet(AttributeHandler& handler) {
    return interpretPageSet(handler.getDemarshaller());
}

// This and the next two calls make up random access: a format that lacks it inherits the throwing
// versions.
bool FileFormatHandler::readPageTable(AttributeDemarshaller*) {
    throw UnsupportedAccessException(kUnsupportedRandomAccess);
}

bool FileFormatHandler::readPageSetAttributes(PageSet&, AttributeDemarshaller*) {
    throw UnsupportedAccessException(kUnsupportedRandomAccess);
}

void FileFormatHandler::readPageAt(Page&, std::int32_t, AttributeDemarshaller*) {
    throw UnsupportedAccessException(kUnsupportedRandomAccess);
}

FileFormatHandlerBase::~FileFormatHandlerBase() = default;

// The stream is borrowed and must outlive the reading. It is used from its present position, with
// nothing given back or skipped.
void FileFormatHandlerBase::setup(InkInputStream& stream, Reader&, IOListener* listener) {
    stream_ = &stream;
    listener_ = listener;
}

void FileFormatHandlerBase::setup(std::istream& source, Reader& reader, IOListener* listener) {
    // Positions count from the start of the file, so the format number the
    // reader consumed is given back as a prefix.
    const std::int32_t number = reader.lastReadFormatNumber();
    // High byte first, as in the file: number 8 becomes 0, 0, 0, 8.
    const char prefix[4] = {static_cast<char>(number >> 24), static_cast<char>(number >> 16),
                            static_cast<char>(number >> 8), static_cast<char>(number)};
    // The shift turns source positions into positions of the new stream. If the file begins at
    // source offset 100, the source now stands at 104 and the shift is 4 - 104 = -100, so a source
    // end of 600 becomes 500.
    adoptStream(std::make_unique<InkInputStream>(source, prefix, 4), source,
                4 - sourcePosition(source));
    // The prefix is there only for the position; the records start after it.
    stream_->skipBytes(4);
    listener_ = listener;
}

// Falls back to 0 when there is no buffer or the buffer cannot tell its position.
std::int64_t FileFormatHandlerBase::sourcePosition(std::istream& source) {
    auto* buffer = source.rdbuf();
    if (!buffer) {
        return 0;
    }
    const auto here = static_cast<std::int64_t>(buffer->pubseekoff(0, std::ios::cur, std::ios::in));
    return here >= 0 ? here : 0;
}

// Takes ownership of the stream but only borrows the source, which must live as long as the
// handler reads. The shift has to be stored before refreshSourceEnd(), which adds it to the end
// position.
void FileFormatHandlerBase::adoptStream(std::unique_ptr<InkInputStream> stream,
                                        std::istream& source, std::int64_t frameShift) {
    source_ = &source;
    // -1 means that the end is unknown, and it stays so if the source cannot seek.
    sourceEnd_ = -1;
    frameShift_ = frameShift;
    owned_ = std::move(stream);
    stream_ = owned_.get();
    refreshSourceEnd();
}

// Finds the end by seeking there and back, leaving the read position unchanged. When the seek
// fails, sourceEnd_ keeps its former value.
void FileFormatHandlerBase::refreshSourceEnd() {
    auto* buffer = source_ ? source_->rdbuf() : nullptr;
    if (!buffer) {
        return;
    }
    // Seeking the buffer back to where it was keeps the stream's own
    // read-ahead valid.
    const auto here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    const auto last = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    if (here >= 0 && last >= here) {
        sourceEnd_ = static_cast<std::int64_t>(last) + frameShift_;
    }
    if (here >= 0) {
        buffer->pubseekpos(here, std::ios::in);
    }
}

// Returns the caller's demarshaller, or else a default one that made then owns. The reference is
// valid only as long as made, so the caller declares made in the scope that does the reading.
AttributeDemarshaller& FileFormatHandlerBase::demarshallerOr(
    AttributeDemarshaller* given, std::unique_ptr<AttributeDemarshaller>& made) {
    if (given) {
        return *given;
    }
    made.reset(Reader::getDefaultAttributeDemarshaller());
    // Reader may have no default to give; the trivial demarshaller takes its place so that callers
    // need no null check.
    if (!made) {
        made = std::make_unique<TrivialDemarshaller>();
    }
    return *made;
}

InkInputStream& FileFormatHandlerBase::stream() {
    if (!stream_) {
        throw FileFormatException("setup() not called");
    }
    return *stream_;
}

// Bytes left to read, used to judge counts from the file. With an unknown end it returns the
// largest 32-bit value, so that no record is refused merely because its source cannot seek.
std::int64_t FileFormatHandlerBase::remaining() {
    InkInputStream& in = stream();
    if (!source_) {
        return in.available();
    }
    const std::int64_t position = in.tell();
    if (sourceEnd_ < 0 || position < 0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return std::max<std::int64_t>(sourceEnd_ - position, 0);
}

// One byte for values up to 254; 0xFF announces a four-byte integer. The byte 0x07 gives 7, while
// 0xFF 00 00 01 2C gives 300. The wide form can also yield a negative number, so callers have to
// check for it.
std::int32_t FileFormatHandlerBase::readCompactInt() {
    InkInputStream& in = stream();
    const unsigned char first = in.readUnsignedByte();
    if (first != 0xFF) {
        return first;
    }
    return in.readInt();
}

// The stored number is the length plus one: 0 gives a default Bytes without reading further, 1
// reads zero bytes, and 6 reads five.
Bytes FileFormatHandlerBase::readByteArray() {
    std::int32_t n = 0;
    try {
        n = readCompactInt();
    } catch (const IOException& e) {
        throw FileFormatException("IO exception (corrupt ink file): " + e.getMessage());
    }
    if (n == 0) {
        return Bytes();
    }
    if (n < 0) {
        throw FileFormatException(kCorrupt);
    }
    // The stream collects what arrives rather than allocating the length.
    return stream().read(static_cast<std::uint32_t>(n - 1));
}

// The message is a prefix to which the bad count is appended, so it should end in a separator.
std::int32_t FileFormatHandlerBase::readCount(const char* negativeMessage) {
    const std::int32_t count = readCompactInt();
    if (count < 0) {
        throw FileFormatException(std::string(negativeMessage) + std::to_string(count));
    }
    return count;
}

// Gives an initial capacity, not a limit: at least 1, and at most count, 65536 or the entries that
// still fit. With 500 bytes left and entries of 10, a count of 1000000 reserves 50 and a count of
// 3 reserves 3.
std::int32_t FileFormatHandlerBase::capacityFor(std::int32_t count, std::int32_t entrySize) {
    // A source of unknown length bounds nothing; past this the arrays grow
    // as the entries arrive.
    constexpr std::int64_t largestReserve = 1 << 16;
    const std::int64_t fits = std::min(remaining() / entrySize, largestReserve);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(fits, 1, std::max(count, 1)));
}

// Reads the tag, the pages, the page-set attributes and the tail, in that order. A failure inside
// the try block is rethrown as FileFormatException carrying the page set so far, so the caller can
// still get at the pages that were read.
PageSet FileFormatHandlerBase::interpretPageSet(AttributeDemarshaller* given) {
    std::unique_ptr<AttributeDemarshaller> made;
    AttributeDemarshaller& demarshaller = demarshallerOr(given, made);
    PageSet pageSet;
    try {
        // The demarshaller may have served another file, so it is reset before it sees this file's
        // tag.
        demarshaller.resetDemarshaller();
        if (!demarshaller.verifyAttributeTag(readByteArray())) {
            throw FileFormatException("Unable to handle PageSet Ink attributes");
        }
        const std::int32_t pages = readCount("Negative number of pages in page set: ");
        for (std::int32_t i = 0; i < pages; ++i) {
            Page page;
            readPageV8(page, demarshaller);
            // Added only once it is complete, so a page that fails halfway is not in the page set
            // handed over with the exception.
            pageSet.addPage(page);
            if (listener_) {
                // Reported after the page is added: the first of 5 pages reports 1 of 5, and the
                // page set passed along already contains it.
                listener_->progress(ReaderProgress(pages, i + 1, pageSet));
            }
        }
        readAttributesInto(pageSet, demarshaller);
        demarshaller.interpretTail(readByteArray());
    } catch (const FileFormatException& e) {
        throw FileFormatException(e.getMessage(), pageSet);
    } catch (const IOException& e) {
        throw FileFormatException("IO exception while reading page set: " + e.getMessage(),
                                  pageSet);
    } catch (const std::bad_alloc&) {
        throw FileFormatException(kCorrupt, pageSet);
    }
    return pageSet;
}

// A single page has the same frame as a page set, tag first and tail last, but without a page
// count. No partial result goes with a failure here.
Page FileFormatHandlerBase::interpretPage(AttributeDemarshaller* given) {
    std::unique_ptr<AttributeDemarshaller> made;
    given = &demarshallerOr(given, made);
    given->resetDemarshaller();
    if (!given->verifyAttributeTag(readByteArray())) {
        throw FileFormatException("Unable to handle Page Ink attributes");
    }
    Page page;
    readPageV8(page, *given);
    given->interpretTail(readByteArray());
    return page;
}

// Restates a stream failure as a format error that says it happened in a page; interpretPageSet()
// then attaches the pages read before it.
void FileFormatHandlerBase::readPageV8(Page& page, AttributeDemarshaller& demarshaller) {
    try {
        readPageRecordV8(page, demarshaller);
    } catch (const IOException& e) {
        throw FileFormatException("IO exception while reading page: " + e.getMessage());
    }
}

// Reads the scribbles first and derives the page's dates from their times: scribbles at 300 and
// 500 give creation time 300 and modify date 500.
void FileFormatHandlerBase::readPageRecordV8(Page& page, AttributeDemarshaller& demarshaller) {
    const std::int32_t count = readCount("Negative number of scribbles in page: ");
    // A scribble record takes at least 10 bytes: its time and two counts.
    InkArray<Scribble> scribbles(capacityFor(count, 10));
    // Starting from now means that an empty page counts as created now, and that scribbles dated
    // in the future do not move the creation time past the present.
    std::int64_t earliest = nowSeconds();
    std::int64_t latest = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        Scribble scribble = readScribbleV8(demarshaller);
        earliest = std::min(earliest, scribble.getTimestamp());
        latest = std::max(latest, scribble.getTimestamp());
        scribbles.add(scribble);
    }
    // A creation time of 0 would mean "now" to the page: keep the epoch apart.
    page = Page(scribbles, PageSize::_letterSize, earliest > 0 ? earliest : nowSeconds());
    readAttributesInto(page, demarshaller);
    // Set after the attributes, so that the latest scribble time is what remains as the modify
    // date.
    page.setModifyDate(latest);
}

// The record is the time, the stroke count, the strokes and the attributes. Strokes have no time
// of their own in it, so each one is given the scribble's.
Scribble FileFormatHandlerBase::readScribbleV8(AttributeDemarshaller& demarshaller) {
    const std::int64_t time = stream().readSDKTime();
    const std::int32_t count = readCount("Negative number of strokes in scribble: ");
    // A stroke record takes at least its point count and its byte array.
    InkArray<Stroke> strokes(capacityFor(count, 2));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t points = readCompactInt();
        if (points < 0) {
            throw FileFormatException("Negative number of points in stroke: " +
                                      std::to_string(points));
        }
        strokes.add(readPoints(points, time));
    }
    Scribble scribble(time, strokes);
    readAttributesInto(scribble, demarshaller);
    return scribble;
}

namespace {

// Reads a count and then that many byte arrays, turning each into an attribute through demarshall.
// The holder is written to once, after the last record, and only if at least one attribute came
// out.
template <class Holder, class Demarshall>
void readAttributeList(FileFormatHandlerBase& handler, Holder& holder, const char* negative,
                       Demarshall&& demarshall) {
    const std::int32_t count = handler.readCount(negative);
    if (count == 0) {
        return;
    }
    AttributeSet attributes = holder.getAttributes();
    bool added = false;
    for (std::int32_t i = 0; i < count; ++i) {
        // The bytes are consumed even when demarshall returns null for a record it does not turn
        // into an attribute; skipping the read would misplace the next record.
        Handle<Attribute> attribute = demarshall(handler.readByteArray());
        if (!attribute.isNull()) {
            attributes.addAttribute(attribute);
            added = true;
        }
    }
    if (added) {
        holder.setAttributes(attributes);
    }
}

}  // namespace

// The scribble already has its time and strokes here, so the demarshaller can consult them; pages
// and page sets likewise get their attributes after their contents.
void FileFormatHandlerBase::readAttributesInto(Scribble& scribble,
                                               AttributeDemarshaller& demarshaller) {
    readAttributeList(*this, scribble,
                      "Negative number of attributes with scribble: ", [&](const Bytes& record) {
                          return demarshaller.demarshallScribbleAttribute(record, scribble);
                      });
}

void FileFormatHandlerBase::readAttributesInto(Page& page, AttributeDemarshaller& demarshaller) {
    readAttributeList(*this, page,
                      "Negative number of attributes with page: ", [&](const Bytes& record) {
                          return demarshaller.demarshallPageAttribute(record, page);
                      });
}

void FileFormatHandlerBase::readAttributesInto(PageSet& pageSet,
                                               AttributeDemarshaller& demarshaller) {
    readAttributeList(*this, pageSet,
                      "Negative number of attributes with page set: ", [&](const Bytes& record) {
                          return demarshaller.demarshallPageSetAttribute(record, pageSet);
                      });
}

ReaderV8::ReaderV8() {
    codec_.setWideEscapes(true);
}

ReaderV8::~ReaderV8() = default;

// Turns the wide escapes on again, so that each file starts with the same codec setting, whatever
// happened since construction.
void ReaderV8::setup(InkInputStream& stream, Reader& reader, IOListener* listener) {
    FileFormatHandlerBase::setup(stream, reader, listener);
    codec_.setWideEscapes(true);
}

void ReaderV8::setup(std::istream& stream, Reader& reader, IOListener* listener) {
    FileFormatHandlerBase::setup(stream, reader, listener);
    codec_.setWideEscapes(true);
}

Stroke ReaderV8::readPoints(std::int32_t pointCount, std::int64_t timestamp) {
    // Read before the count is judged, so the stream stands after the record in either case, also
    // for a stroke of no points. The first four bytes are left out of the bound: 10 bytes allow 2
    // * 6 + 1 = 13 points, and a count of 14 is refused.
    const Bytes data = readByteArray();
    // Each point after the first costs at least four code bits, so a count
    // beyond what the data can hold is damage, not a reason to allocate.
    if (pointCount > 2 * std::max<std::int64_t>(data.length() - 4, 0) + 1) {
        // Data cut short by the end of the file: the record runs out here.
        if (remaining() == 0) {
            // Thrown as IOException so that a file that simply ends is reported by readPageV8() as
            // a read failure, distinct from the corrupt-file message below.
            throw IOException("end of file");
        }
        throw FileFormatException(kCorrupt);
    }
    // There is nothing to decode, so the codec is not called; the 1 is just the capacity of an
    // empty point array.
    if (pointCount == 0) {
        return Stroke(timestamp, InkArray<Point>(1));
    }
    return codec_.decodeStroke(data, pointCount, timestamp);
}

}  // namespace Lumora
