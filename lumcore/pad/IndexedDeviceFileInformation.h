#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/HandleVector.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/pad/IndexedDeviceFileBlock.h"
#include "lumcore/pad/PadLayout.h"

namespace Lumora {

class OpenPadFiles;

// An opened pad file: the stream, what its index says (blocks, header event
// positions, page size), its menu names and the codec of its strokes. Shared
// by the reader, the pad page set and every pad page that still has to read
// its ink. All reads are bounded by the file's length.
//
// A file opened by name stays open only while it is among the pad files
// read last (kOpenPadFiles of them): a program that reads every pad of a
// large archive would otherwise run out of open files. A closed one opens
// again on its next read, when the name still leads to the same file.
class IndexedDeviceFileInformation : public TakesHandle {
public:
    enum HeaderEvent { pageSetupEvent, pageTableEvent, leftMenuListEvent, rightMenuListEvent };

    // The pad files opened by name that are kept open at most.
    static constexpr std::size_t kOpenPadFiles = 64;
    // How many of them are open now.
    static std::size_t openPadFileCount();

    struct NameMapping {
        std::int32_t identifier;
        std::string longName;
        std::string shortName;
    };

    // Opens the named file; one that cannot be opened reads as empty.
    IndexedDeviceFileInformation(const std::string& fileName, std::int64_t readMarker,
                                 bool pageFlag);
    // Reads a stream that the information owns from now on.
    IndexedDeviceFileInformation(std::unique_ptr<std::istream> stream, std::int64_t readMarker,
                                 bool pageFlag);
    // Reads the caller's stream, which must outlive the information.
    IndexedDeviceFileInformation(std::istream& stream, std::int64_t readMarker, bool pageFlag);
    // The same, with `count` bytes already taken from the stream: file
    // offsets count from where those bytes began.
    IndexedDeviceFileInformation(std::istream& stream, const char* bytes, std::uint32_t count,
                                 std::int64_t readMarker, bool pageFlag);
    IndexedDeviceFileInformation(const IndexedDeviceFileInformation&) = delete;
    IndexedDeviceFileInformation& operator=(const IndexedDeviceFileInformation&) = delete;
    ~IndexedDeviceFileInformation() override;

    const std::string& fileName() const { return fileName_; }
    std::int64_t readMarker() const { return readMarker_; }
    bool pageFlag() const { return pageFlag_; }

    PageSize getPageSize() const { return pageSize_; }
    void setPageSize(const PageSize& size) { pageSize_ = size; }
    std::int32_t indexOffset() const { return indexOffset_; }
    std::int32_t indexLength() const { return indexLength_; }
    void setIndex(std::int32_t offset, std::int32_t length) {
        indexOffset_ = offset;
        indexLength_ = length;
    }
    // The body position of a stored header event; -1 when there is none.
    std::int32_t headerPosition(HeaderEvent event) const { return headerPositions_[event]; }
    void setHeaderPosition(HeaderEvent event, std::int32_t position) {
        headerPositions_[event] = position;
    }
    bool longTimes() const { return longTimes_; }
    void setLongTimes(bool longTimes) { longTimes_ = longTimes; }
    HuffmanDeviceCodec& codec() { return codec_; }

    std::int32_t blockCount() const { return blocks_.size(); }
    // Throws the vector's index exceptions outside 0..blockCount()-1.
    Handle<IndexedDeviceFileBlock> blockAt(std::int32_t index) const { return blocks_.at(index); }
    void addBlock(const Handle<IndexedDeviceFileBlock>& block) { blocks_.add(block); }
    // The first block whose time is not before `time`; blockCount() when none.
    std::int32_t firstBlockAtOrAfter(std::int64_t time) const;
    // The block whose bytes hold the file position; blockCount() when none.
    std::int32_t blockAtOffset(std::int64_t position) const;
    // A block's bytes as far as the file holds them; empty for a bad index.
    Bytes readBlockBytes(std::int32_t index) const;

    // Up to `count` bytes at a file offset, never past the end of the file;
    // the stream's position is kept.
    Bytes readAt(std::int64_t offset, std::uint32_t count) const;
    // The file's length counted from its first byte; 0 when unreadable.
    std::int64_t length() const { return length_; }
    // False for a file that could not be opened: a pad whose file its first
    // append has not made yet.
    bool opened() const { return opened_; }
    // Set by the index read of a file that was opened but is no whole pad.
    const std::optional<PadIndex::Damage>& damage() const { return damage_; }
    void setDamage(PadIndex::Damage damage) { damage_ = std::move(damage); }

    // "" for an identifier that no menu list named.
    std::string rightMenuLongName(std::int32_t identifier) const;
    std::string rightMenuShortName(std::int32_t identifier) const;
    // False, keeping the first names, when the identifier is already known.
    bool addRightMenuName(std::int32_t identifier, const std::string& longName,
                          const std::string& shortName);
    bool addLeftMenuName(std::int32_t identifier, const std::string& longName,
                         const std::string& shortName);
    // Sorted by identifier.
    const std::vector<NameMapping>& rightMenuNames() const { return rightMenu_; }
    const std::vector<NameMapping>& leftMenuNames() const { return leftMenu_; }

private:
    friend class OpenPadFiles;

    void attach(std::istream& stream, std::uint32_t alreadyTaken);
    // Opens a file opened by name again; false when it cannot be, or when
    // its name now leads to another file.
    bool reopen() const;
    static bool addName(std::vector<NameMapping>& names, std::int32_t identifier,
                        const std::string& longName, const std::string& shortName);
    const NameMapping* findRight(std::int32_t identifier) const;

    std::string fileName_;
    std::unique_ptr<std::istream> owned_;
    std::istream* stream_ = nullptr;
    // Of a file opened by name: its stream, and the file it was opened on.
    std::unique_ptr<std::ifstream> named_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identity_;
    // Guards the stream; the open files' list closes it only when it can take it.
    mutable std::mutex streamMutex_;
    // Stream position of the file's first byte.
    std::int64_t base_ = 0;
    std::int64_t length_ = 0;
    bool opened_ = false;
    std::optional<PadIndex::Damage> damage_;
    std::int64_t readMarker_;
    PageSize pageSize_ = PageSize::_letterSize;
    std::int32_t indexOffset_ = -1;
    std::int32_t indexLength_ = 0;
    std::array<std::int32_t, 4> headerPositions_{-1, -1, -1, -1};
    bool pageFlag_;
    bool longTimes_ = false;
    HandleVector<IndexedDeviceFileBlock> blocks_;
    std::vector<NameMapping> rightMenu_;
    std::vector<NameMapping> leftMenu_;
    HuffmanDeviceCodec codec_;
};

}  // namespace Lumora
