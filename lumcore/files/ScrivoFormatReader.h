#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/files/FileFormatHandler.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"

namespace Lumora {

class IOListener;
class InkInputStream;
class ScrivoFormatAttributeHandler;

// Reads a "Veda" document: a header, then nested records of documents, files
// and pages. Each page record makes a page, each stroke record a one-stroke
// scribble; keywords, bookmarks and the notebook description go to the
// handler. Every length and count comes from the file and is only ever used
// to skip or to read what actually arrives, never to allocate ahead.
class ScrivoFormatReader {
public:
    static constexpr std::int32_t formatNumber = 0x4E6F7465;
    static constexpr std::int32_t magicNumber = 0x31323332;
    static constexpr std::int32_t maxNotesLength = 1024;

    // `source` stands just after the format number.
    ScrivoFormatReader(std::istream& source, IOListener* listener);
    ScrivoFormatReader(const ScrivoFormatReader&) = delete;
    ScrivoFormatReader& operator=(const ScrivoFormatReader&) = delete;
    ~ScrivoFormatReader();

    // The handler may be null; it stays the caller's.
    PageSet readPageSet(ScrivoFormatAttributeHandler* handler);

    // The point coding the document's last page format named (1 until then).
    std::int32_t codingType() const { return codingType_; }
    const PageSize& pageSize() const { return pageSize_; }

private:
    using Code = std::optional<std::uint16_t>;

    void readHeader();
    // The next record code; none at the end of the data.
    Code readCode();
    // Skips n bytes; a negative n or one past the end is the end of the data.
    void skip(std::int64_t n);
    // Skips a 4-byte length and that many bytes.
    void skipSized();
    // Skips a 4-byte count n and `width` * n bytes.
    void skipCounted(std::int64_t width);
    // A 4-byte (wide) or unsigned 2-byte count; a negative one is the end of
    // the data.
    std::int64_t readCount(bool wide);
    std::string readText(std::uint32_t length);
    [[noreturn]] void fail(const std::string& message) const;

    void handleEvent(std::uint16_t code);
    void handleFileRecords();
    Code handleFile(std::uint16_t code);
    Code handlePage();
    Code handlePageRecord(std::uint16_t code);
    Code handleStroke();
    Code handleKeyword(bool wide);
    Code handleBookmark();
    void handleNotebookDescription();
    void skipItemList();
    void readPageFormat(bool shortFields, bool hasUnit, bool trailer);
    void reportPage();

    std::unique_ptr<InkInputStream> input_;
    PageSize pageSize_;
    PageSet pageSet_;
    Page currentPage_;
    std::int32_t pageIndex_ = -1;
    HuffmanDeviceCodec codec_;
    std::int32_t codingType_ = 1;
    std::int32_t pagesAnnounced_ = 0;
    std::int32_t pagesReported_ = 0;
    ScrivoFormatAttributeHandler* handler_ = nullptr;
    IOListener* listener_ = nullptr;
};

// The ink file reader's handler of the "Veda" format number.
class ReaderScrivo : public FileFormatHandler {
public:
    ReaderScrivo();
    ~ReaderScrivo() override;

    using FileFormatHandler::setup;
    void setup(std::istream& stream, Reader& reader, IOListener* listener) override;
    PageSet interpretPageSet(AttributeDemarshaller* demarshaller) override;
    PageSet interpretPageSet(AttributeHandler& handler) override;
    Page interpretPage(AttributeDemarshaller* demarshaller) override;

    static FileFormatHandler* create();

private:
    std::unique_ptr<ScrivoFormatReader> reader_;
    Reader* owner_ = nullptr;
};

}  // namespace Lumora
