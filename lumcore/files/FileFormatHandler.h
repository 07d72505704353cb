#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "lumcore/base/Bytes.h"
#include "lumcore/device/HuffmanDeviceCodec.h"

namespace Lumora {

class AttributeDemarshaller;
class AttributeHandler;
class IOListener;
class InkInputStream;
class Page;
class PageSet;
class Reader;
class Scribble;

// One reader of ink data of a given format number. The reader has consumed
// the format number before setup() is called.
class FileFormatHandler {
public:
    virtual ~FileFormatHandler();

    // In-memory reading; formats that cannot do it refuse.
    virtual void setup(InkInputStream& stream, Reader& reader, IOListener* listener);
    virtual void setup(std::istream& stream, Reader& reader, IOListener* listener) = 0;
    virtual PageSet interpretPageSet(AttributeDemarshaller* demarshaller) = 0;
    // Reads with the handler's demarshaller.
    virtual PageSet interpretPageSet(AttributeHandler& handler);
    virtual Page interpretPage(AttributeDemarshaller* demarshaller) = 0;
    virtual bool supportsRandomAccess() const { return false; }
    // False when nothing was read (an unfinished file).
    virtual bool readPageTable(AttributeDemarshaller* demarshaller);
    // False when the file holds no page-set attribute block.
    virtual bool readPageSetAttributes(PageSet& pageSet, AttributeDemarshaller* demarshaller);
    virtual void readPageAt(Page& page, std::int32_t offset, AttributeDemarshaller* demarshaller);
    // How many bytes the last readPageAt took from the file; -1 when the
    // format does not tell.
    virtual std::int64_t lastPageLength() const { return -1; }

protected:
    FileFormatHandler() = default;
    FileFormatHandler(const FileFormatHandler&) = delete;
    FileFormatHandler& operator=(const FileFormatHandler&) = delete;
};

// Sequential reading of the record layout shared by the ink file versions.
// Nothing is allocated for a count or length from the file beyond what the
// stream can still hold.
class FileFormatHandlerBase : public FileFormatHandler {
public:
    ~FileFormatHandlerBase() override;

    void setup(InkInputStream& stream, Reader& reader, IOListener* listener) override;
    void setup(std::istream& stream, Reader& reader, IOListener* listener) override;
    using FileFormatHandler::interpretPageSet;
    PageSet interpretPageSet(AttributeDemarshaller* demarshaller) override;
    Page interpretPage(AttributeDemarshaller* demarshaller) override;

    // Reads the points of a stroke of pointCount points.
    virtual Stroke readPoints(std::int32_t pointCount, std::int64_t timestamp) = 0;

    std::int32_t readCompactInt();
    // Bytes that end early come back short; a negative length is corrupt.
    Bytes readByteArray();
    // A negative count is corrupt. A count may exceed what the bytes left
    // can hold: callers read entry by entry, so the first read past the end
    // reports it, and reserve no more than capacityFor gives.
    std::int32_t readCount(const char* negativeMessage);
    // How many entries of at least entrySize bytes to make room for.
    std::int32_t capacityFor(std::int32_t count, std::int32_t entrySize);

protected:
    FileFormatHandlerBase() = default;
    InkInputStream& stream();
    bool hasStream() const { return stream_ != nullptr; }
    IOListener* listener() const { return listener_; }
    // Reads from now on from stream, made over source; a stream position is
    // the source position plus frameShift. The handler owns the stream.
    void adoptStream(std::unique_ptr<InkInputStream> stream, std::istream& source,
                     std::int64_t frameShift);
    static std::int64_t sourcePosition(std::istream& source);
    // The file may have grown since it was opened (an update in place).
    void refreshSourceEnd();

    // Reads one version-8 page into page; the page's dates follow its scribbles.
    void readPageV8(Page& page, AttributeDemarshaller& demarshaller);
    void readPageRecordV8(Page& page, AttributeDemarshaller& demarshaller);
    Scribble readScribbleV8(AttributeDemarshaller& demarshaller);
    void readAttributesInto(Scribble& scribble, AttributeDemarshaller& demarshaller);
    void readAttributesInto(Page& page, AttributeDemarshaller& demarshaller);
    void readAttributesInto(PageSet& pageSet, AttributeDemarshaller& demarshaller);
    // The demarshaller given, or a default one that made holds.
    static AttributeDemarshaller& demarshallerOr(AttributeDemarshaller* given,
                                                 std::unique_ptr<AttributeDemarshaller>& made);
    // Bytes the stream can still deliver, or a large bound when unknown.
    std::int64_t remaining();

private:
    std::unique_ptr<InkInputStream> owned_;
    InkInputStream* stream_ = nullptr;
    std::istream* source_ = nullptr;
    std::int64_t sourceEnd_ = -1;
    // Stream position minus source position.
    std::int64_t frameShift_ = 0;
    IOListener* listener_ = nullptr;
};

// Reads ink file version 8.
class ReaderV8 : public FileFormatHandlerBase {
public:
    ReaderV8();
    ~ReaderV8() override;
    using FileFormatHandlerBase::setup;
    void setup(InkInputStream& stream, Reader& reader, IOListener* listener) override;
    void setup(std::istream& stream, Reader& reader, IOListener* listener) override;
    Stroke readPoints(std::int32_t pointCount, std::int64_t timestamp) override;

protected:
    HuffmanDeviceCodec codec_;
};

}  // namespace Lumora
