/*
 * Builds a page set from a stream of records, each led by a two-byte code, after a fixed header.
 * Document events lead to file records, file records to pages, and pages to strokes, keywords and
 * bookmarks. From the file records down, a method returns the next code it has read, so a code
 * that ends a page travels up to the level that handles it. The levels share the input, the page
 * set being built, the current page and its index. ReaderScrivo fits this to the file handler
 * interface and needs setup() before it can read.
 */
#include "lumcore/files/ScrivoFormatReader.h"

#include <algorithm>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/ScrivoFormatAttributeHandler.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Point.h"
#include "lumcore/model/Scribble.h"
#include "platform/log/Log.h"

namespace Lumora {
namespace {

constexpr zoq::platform::log::Category kLog{"zoq.lumcore.reader"};

// The header ends at offset 72; the format number (4 bytes) is already read.
constexpr std::uint32_t kHeaderMagicAt = 32 - 4;
// Handed to every readDeviceTime() call here, so all records read their times in the same form.
constexpr bool kShortTime = false;

// Decides where a page ends: any other code, such as 4 for the next page, goes back to
// handleFile(). The list must match the cases in handlePageRecord(), whose default reads the next
// code without skipping the record's data. Codes 26, 27, 59 and 60 are also file records, but
// belong to the page while one is open.
bool isPageCode(std::uint16_t code) {
    switch (code) {
        case 1:
        case 2:
        case 26:
        case 27:
        case 30:
        case 31:
        case 32:
        case 33:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
        case 50:
        case 54:
        case 55:
        case 56:
        case 57:
        case 59:
        case 60:
        case 62:
        case 63:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Letter size holds for pages that come before any usable page format record.
ScrivoFormatReader::ScrivoFormatReader(std::istream& source, IOListener* listener)
    : input_(std::make_unique<InkInputStream>(source)),
      pageSize_(PageSize::_letterSize),
      listener_(listener) {}

ScrivoFormatReader::~ScrivoFormatReader() = default;

// The exception carries the pages read so far, so whoever catches it can still get at them.
void ScrivoFormatReader::fail(const std::string& message) const {
    throw FileFormatException(message, pageSet_);
}

// Goes in steps of at most 1 MiB, because skipBytes() takes a 32-bit count while n may be larger.
// A step that comes up short means the data has ended and throws, as does a negative length from
// the file.
void ScrivoFormatReader::skip(std::int64_t n) {
    if (n < 0) {
        throw IOException("negative length");
    }
    while (n > 0) {
        const auto step = static_cast<std::uint32_t>(std::min<std::int64_t>(n, 1 << 20));
        if (input_->skipBytes(step) != step) {
            throw IOException("end of file");
        }
        n -= step;
    }
}

// The length does not count its own 4 bytes. A negative one is refused by skip().
void ScrivoFormatReader::skipSized() {
    skip(input_->readInt());
}

// The product is taken in 64 bits: 2^30 entries of width 16 make 2^34 bytes, which would overflow
// 32.
void ScrivoFormatReader::skipCounted(std::int64_t width) {
    skip(width * std::int64_t{input_->readInt()});
}

// Wide counts take 4 bytes and may be negative in the file; narrow ones take 2 and cannot be.
std::int64_t ScrivoFormatReader::readCount(bool wide) {
    const std::int64_t count = wide ? input_->readInt() : input_->readUnsignedShort();
    if (count < 0) {
        throw IOException("negative count");
    }
    return count;
}

std::string ScrivoFormatReader::readText(std::uint32_t length) {
    // A text cut off by the end of the data keeps what arrived.
    const Bytes bytes = input_->read(length);
    return std::string(bytes.data(), bytes.length());
}

// Codes are little-endian whatever byte order the header chose. Running out of data here is a
// normal end and gives no code, while running out inside a record throws IOException.
ScrivoFormatReader::Code ScrivoFormatReader::readCode() {
    try {
        return input_->readLittleUnsignedShort();
    } catch (const IOException&) {
        return std::nullopt;
    }
}

PageSet ScrivoFormatReader::readPageSet(ScrivoFormatAttributeHandler* handler) {
    // The handler is borrowed for this call and may be null; it is not freed here.
    handler_ = handler;
    if (handler_) {
        handler_->reset();
    }
    pageSet_ = PageSet();
    currentPage_ = Page();
    pageIndex_ = -1;
    pagesReported_ = 0;
    // A header cut short is an error, whereas the event loop below takes the same exception as the
    // end of the document.
    try {
        readHeader();
    } catch (const IOException& e) {
        fail(std::string("IO error: ") + e.what());
    }
    try {
        for (Code code = readCode(); code; code = readCode()) {
            handleEvent(*code);
        }
    } catch (const IOException&) {
        // The end of the data, or a record cut short at the document level.
    }
    // Also reached when the last document-level record was cut short, so the handler can finish
    // with the pages that did arrive.
    if (handler_) {
        handler_->postProcess(pageSet_);
    }
    return pageSet_;
}

// With 4 bytes already read, the skip leads to offset 32, the magic number ends at 36, the version
// at 38, the page count at 44 and the byte order flag at 49; the last 23 bytes lead to 72.
void ScrivoFormatReader::readHeader() {
    skip(kHeaderMagicAt);
    const std::int32_t magic = input_->readInt();
    if (magic != magicNumber) {
        fail("Bad magic number (" + std::to_string(magic) + ") for ScrivoFormat file");
    }
    const std::int32_t version = input_->readLittleShort();
    skip(2);
    pagesAnnounced_ = input_->readLittleInt();
    skip(4);
    const char byteOrder = input_->readByte();
    // The flag counts only above version 9. The stroke codec must be switched together with the
    // input, or point data would be decoded in the wrong order. The version and page count above
    // are read as little-endian in either case.
    if (version > 9 && byteOrder == 1) {
        input_->useLittleEndian();
        codec_.setLittleEndian(true);
    }
    skip(11 + 12);
}

void ScrivoFormatReader::handleEvent(std::uint16_t code) {
    switch (code) {
        case 3:
            skip(15);
            break;
        case 5:
            skip(10);
            break;
        case 7:
        case 8:
        case 14:
            skip(11);
            break;
        case 10:
            skip(18);
            // Returns only when no code is left, so file records take up the rest of the data.
            handleFileRecords();
            break;
        case 11:
            skip(7);
            break;
        case 12:
            skip(26);
            break;
        case 13:
            skip(18);
            break;
        case 15:
        case 32:
            skipSized();
            break;
        case 28:
            readPageFormat(false, false, true);
            break;
        case 34:
            readPageFormat(false, true, true);
            break;
        case 58:
            skip(14);
            break;
        case 64:
            readPageFormat(true, true, false);
            break;
        default:
            zoq::platform::log::warning(
                kLog, "Unhandled Event in ScrivoFormatReader::handleEvent() ", code);
            // An unknown record is taken to begin with its length, which lets reading go on behind
            // it.
            skipSized();
            break;
    }
}

// One reader for three layouts: code 28 has 4-byte fields and no unit, code 34 adds the unit byte,
// and code 64 has 2-byte fields with a unit but no trailer. The size applies to pages made from
// now on.
void ScrivoFormatReader::readPageFormat(bool shortFields, bool hasUnit, bool trailer) {
    skip(16);
    // Must be called in file order, with the unit byte read between height and resolution.
    const auto field = [&]() -> std::int32_t {
        return shortFields ? input_->readShort() : input_->readInt();
    };
    const std::int32_t width = field();
    const std::int32_t height = field();
    const char unit = hasUnit ? input_->readByte() : 0;
    const std::int32_t resolution = field();
    // Unit 1 means tenths, so 216 gives 21.6. Otherwise the size is divided by the resolution and
    // turned from inches into centimetres: 850 at 100 gives 21.59. The cast to double keeps the
    // fraction of 8.5.
    if (unit == 1) {
        pageSize_ = PageSize(static_cast<float>(width * 0.1), static_cast<float>(height * 0.1));
    } else if (resolution > 0) {
        // A page size of a non-positive resolution would be infinite; the
        // previous size stays.
        pageSize_ = PageSize(static_cast<float>(width / static_cast<double>(resolution) * 2.54),
                             static_cast<float>(height / static_cast<double>(resolution) * 2.54));
    }
    codingType_ = input_->readUnsignedByte();
    if (trailer) {
        skip(17 + 1);
    }
}

void ScrivoFormatReader::handleFileRecords() {
    Code code = readCode();
    while (code) {
        try {
            code = handleFile(*code);
        } catch (const IOException& e) {
            // Unlike at document level, a file record cut short makes the whole read fail.
            fail(std::string("IO error in handleFile(): ") + e.what());
        }
    }
}

ScrivoFormatReader::Code ScrivoFormatReader::handleFile(std::uint16_t code) {
    switch (code) {
        case 4:
            // handlePage() has already read the code that ended the page; reading another one here
            // would lose it.
            return handlePage();
        case 9:
            skip(19);
            break;
        case 26:
        case 27:
            skipSized();
            break;
        case 53:
            skip(13);
            break;
        case 59:
            handleNotebookDescription();
            break;
        case 60:
            skip(14);
            skipCounted(4);
            skipCounted(16);
            break;
        default:
            zoq::platform::log::warning(
                kLog, "Unhandled Event in ScrivoFormatReader::handleFile() ", code);
            skipSized();
            break;
    }
    return readCode();
}

ScrivoFormatReader::Code ScrivoFormatReader::handlePage() {
    skip(4);
    const std::int64_t time = input_->readDeviceTime(kShortTime);
    skip(4);
    ++pageIndex_;
    currentPage_ = Page(pageSize_, time);
    // The page joins the set before its records are read, and currentPage_ shares it, so strokes
    // added later show up in the set and a failure still delivers the part already read.
    pageSet_.addPage(currentPage_);
    Code code;
    try {
        code = readCode();
        while (code && isPageCode(*code)) {
            code = handlePageRecord(*code);
        }
    } catch (const IOException& e) {
        fail(std::string("IO error in handlePage(): ") + e.what());
    }
    // Comes after the last record of the page, so the listener sees it complete.
    reportPage();
    return code;
}

void ScrivoFormatReader::reportPage() {
    if (!listener_) {
        return;
    }
    ++pagesReported_;
    // Without a usable page count in the header, both numbers are reported as 0.
    if (pagesAnnounced_ > 0) {
        listener_->progress(ReaderProgress(pagesAnnounced_, pagesReported_, pageSet_));
    } else {
        listener_->progress(ReaderProgress(0, 0, pageSet_));
    }
}

void ScrivoFormatReader::skipItemList() {
    skip(10);
    const std::int64_t items = input_->readInt();
    if (items < 0) {
        throw IOException("negative count");
    }
    // Each item takes at least 7 bytes, so a hostile count ends with the data.
    for (std::int64_t i = 0; i < items; ++i) {
        skip(3);
        // An item with a count of 2 takes 3 + 4 + 8 = 15 bytes.
        skipCounted(4);
    }
}

// Strokes, keywords and bookmarks look ahead for records that belong to them and so return the
// next code themselves; the other cases leave that to the end of the method.
ScrivoFormatReader::Code ScrivoFormatReader::handlePageRecord(std::uint16_t code) {
    switch (code) {
        case 1:
        case 2:
            return handleStroke();
        case 26:
        case 27:
        case 30:
        case 32:
        case 33:
        case 42:
        case 57:
            skipSized();
            break;
        case 31:
        case 62:
            skipItemList();
            break;
        case 41:
            return handleKeyword(true);
        case 43:
        case 45:
        case 46:
        case 47:
        case 48:
            skip(4);
            break;
        case 44:
            fail("handleHyperlink(): not yet implemented");
        case 50:
            fail("handleUncompressedStroke(): not yet implemented");
        case 54:
            skip(6);
            break;
        case 55:
            return handleBookmark();
        case 56:
            skip(10);
            skipCounted(4);
            skip(16);
            break;
        case 59:
            handleNotebookDescription();
            break;
        case 60:
            skip(14);
            skipCounted(4);
            skipCounted(16);
            break;
        case 63:
            return handleKeyword(false);
        default:
            break;
    }
    return readCode();
}

ScrivoFormatReader::Code ScrivoFormatReader::handleStroke() {
    skip(4);
    const std::int64_t time = input_->readDeviceTime(kShortTime);
    const std::uint16_t length = input_->readUnsignedShort();
    // The length counts itself; below 2 there is no point data at all.
    if (length < 2) {
        fail("zero length stroke");
    }
    // A length of 22 leaves 20 bytes of point data.
    const std::uint32_t dataLength = length - 2u;
    const Bytes data = input_->read(dataLength);
    // read() may return less than asked at the end of the data, so the length is checked before
    // decoding.
    if (data.length() < dataLength) {
        fail("Stroke point data too short");
    }
    const std::uint16_t pointCount = input_->readUnsignedShort();
    const Stroke stroke = codec_.decodeStroke(data, pointCount, time);
    // Cleared so that an error in this stroke does not carry over to the next.
    codec_.clearDecodeError();
    const Scribble scribble(time, stroke);
    if (currentPage_.scribbleCount() == 0) {
        // A page is dated by its first stroke, not by its page record.
        Page page(pageSize_, time);
        // The handler is given the page set to change, so it may hold fewer pages than were read;
        // the clamp keeps the index inside it. For the third page of three, page 2 is deleted and
        // the new one goes in at 2, the end.
        const std::int32_t at = std::min(pageIndex_, pageSet_.pageCount() - 1);
        pageSet_.deletePageAt(at);
        pageSet_.insertPageAt(page, at);
        // Without this, the strokes would go to the page just taken out of the set.
        currentPage_ = page;
    }
    currentPage_.addScribble(scribble);
    // Each stroke moves the date on, so the page ends up with the time of the last stroke read.
    currentPage_.setModifyDate(time);
    try {
        Code code = readCode();
        // Codes 49 and 61 belong to the stroke and are not page codes; left unread, they would end
        // the page too early.
        while (code && (*code == 49 || *code == 61)) {
            if (*code == 49) {
                skip(4);
                skipCounted(4);
            } else {
                skip(20);
            }
            code = readCode();
        }
        return code;
    } catch (const IOException& e) {
        fail(std::string("IO error in handleStroke(): ") + e.what());
    }
}

// Code 41 comes here with 4-byte counts and indices, code 63 with 2-byte ones; the layout is
// otherwise the same.
ScrivoFormatReader::Code ScrivoFormatReader::handleKeyword(bool wide) {
    skip(4);
    const std::int64_t time = input_->readDeviceTime(kShortTime);
    const std::int16_t type = input_->readShort();
    const std::int64_t groups = readCount(wide);
    InkArray<Scribble> ink;
    std::vector<std::string> texts;
    // Every group reads at least a few bytes, so a hostile count ends with the
    // data; the arrays grow only with what was read.
    for (std::int64_t g = 0; g < groups; ++g) {
        const std::int64_t scribbles = readCount(wide);
        for (std::int64_t s = 0; s < scribbles; ++s) {
            const std::int64_t index = wide ? input_->readInt() : input_->readUnsignedShort();
            // A keyword can name only scribbles already read into the current page, so its strokes
            // must come before it.
            if (index < 0 || index >= currentPage_.scribbleCount()) {
                fail("Keyword names a scribble not on its page");
            }
            ink.add(currentPage_.scribbleAt(static_cast<std::int32_t>(index)));
        }
        skip(4);
        skip(input_->readUnsignedShort());
        const std::int64_t textCount = readCount(wide);
        texts.clear();
        for (std::int64_t t = 0; t < textCount; ++t) {
            texts.push_back(readText(input_->readUnsignedShort()));
        }
    }
    // Keywords of other types are still read in full, since that is the only way to reach the
    // record behind them.
    if (type == 1 && handler_) {
        handler_->handleKeyword(texts.data(), static_cast<std::int32_t>(texts.size()), time, ink,
                                pageSet_, pageIndex_);
    }
    Code code = readCode();
    // Code 51 may follow a keyword and is not a page code, so it is taken here; otherwise it would
    // end the page.
    if (code && *code == 51) {
        skip(6);
        code = readCode();
    }
    return code;
}

ScrivoFormatReader::Code ScrivoFormatReader::handleBookmark() {
    skip(4);
    const std::int64_t time = input_->readDeviceTime(kShortTime);
    skip(4);
    // The length is a single byte, so a bookmark text has at most 255 bytes.
    const std::string text = readText(input_->readUnsignedByte());
    if (handler_) {
        handler_->handleBookmark(text, time, pageSet_, pageIndex_);
    }
    Code code = readCode();
    // Code 52 belongs to the bookmark in the same way as 51 to a keyword.
    if (code && *code == 52) {
        skip(6);
        code = readCode();
    }
    return code;
}

// Serves both file and page records, and leaves reading the next code to its caller.
void ScrivoFormatReader::handleNotebookDescription() {
    skip(10);
    const std::uint16_t length = input_->readUnsignedShort();
    // Checked before the text is read, so an oversized length stops the read at once.
    if (length > maxNotesLength) {
        fail("File Notes length invalid");
    }
    const std::string text = readText(length);
    if (handler_) {
        handler_->handleNotebookDescription(text, pageSet_);
    }
}

ReaderScrivo::ReaderScrivo() = default;
ReaderScrivo::~ReaderScrivo() = default;

// The caller owns the new handler.
FileFormatHandler* ReaderScrivo::create() {
    return new ReaderScrivo();
}

void ReaderScrivo::setup(std::istream& stream, Reader& reader, IOListener* listener) {
    owner_ = &reader;
    // Only the first call sets the stream and listener; later calls change the owner alone.
    if (!reader_) {
        reader_ = std::make_unique<ScrivoFormatReader>(stream, listener);
    }
}

PageSet ReaderScrivo::interpretPageSet(AttributeDemarshaller*) {
    if (!reader_) {
        throw FileFormatException("setup() not called on ReaderScrivo");
    }
    // The default handler is made for this one read and freed on return. The demarshaller is not
    // used.
    const std::unique_ptr<ScrivoFormatAttributeHandler> handler(
        Reader::getDefaultScrivoFormatHandler());
    return reader_->readPageSet(handler.get());
}

PageSet ReaderScrivo::interpretPageSet(AttributeHandler& handler) {
    if (!reader_) {
        throw FileFormatException("setup() not called on ReaderScrivo");
    }
    // A handler supplied by the caller's AttributeHandler is used but not freed here, unlike the
    // fallback below.
    if (ScrivoFormatAttributeHandler* own = handler.getScrivoFormatHandler()) {
        return reader_->readPageSet(own);
    }
    const std::unique_ptr<ScrivoFormatAttributeHandler> fallback(
        Reader::getDefaultScrivoFormatHandler());
    return reader_->readPageSet(fallback.get());
}

Page ReaderScrivo::interpretPage(AttributeDemarshaller*) {
    throw FileFormatException("ReaderScrivo only handles PageSet, not Page");
}

}  // namespace Lumora
