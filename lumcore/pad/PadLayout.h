#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/BoundingBox.h"

namespace Lumora {

class InkOutputStream;
class PageSet;

// The layout of a pad file: an 8-byte header (the format number, the offset
// of the index), the device events of every upload, and the index after them.
namespace PadLayout {

constexpr std::int32_t formatNumber = 0x50616400;
constexpr std::int32_t headerLength = 8;
// The whole of a new pad: the format number and no index yet.
constexpr std::array<char, headerLength> newPadHeader = {0x50, 0x61, 0x64, 0, 0, 0, 0, 0};
// The version the writer stores; readers take 0 to 3.
constexpr std::int32_t indexVersion = 3;
constexpr std::uint32_t pageIDLength = 16;
constexpr std::uint32_t hiddenRegionLength = 16;

// The index's stored header events, in index order: body offsets of the
// events an upload sent first, -1 where none came.
enum StoredEvent { pageSetupEvent, pageTableEvent, leftMenuListEvent, rightMenuListEvent };

}  // namespace PadLayout

// What a pad's index says, read in one pass. A damaged index is not thrown
// at: the value tells where the damage lies and keeps what was read, so that
// a reader can show the pages before it while a writer refuses to rewrite it.
class PadIndex {
public:
    // Up to `count` bytes at a file offset, fewer at the end of the file.
    using ReadAt = std::function<Bytes(std::int64_t offset, std::uint32_t count)>;

    struct PageRecord {
        std::int64_t time = 0;
        std::array<std::uint8_t, PadLayout::pageIDLength> pageID{};
        std::vector<BoundingBox> hiddenRegions;
    };

    // One block of one page's events; the first block of a page carries the
    // page's record.
    struct Entry {
        std::int32_t page = 0;
        std::int32_t rightMenuID = 0;
        std::int64_t time = 0;
        std::int32_t offset = 0;
        std::int32_t length = 0;
        std::optional<PageRecord> record;
    };

    struct Damage {
        // File offset of the field found damaged.
        std::int64_t offset = 0;
        std::string what;
    };

    enum class Found {
        notAPad,
        // The header of a pad that never had an upload.
        noIndex,
        index,
    };

    // Reads the header and the index of a pad file `fileLength` bytes long.
    // Reading goes on past damage that leaves the layout in step (a stored
    // offset or block outside the file, a negative version or block count);
    // it stops at damage that does not, and at the end of the bytes. A
    // negative version reads as 0, a version above 3 as 3.
    static PadIndex parse(const ReadAt& readAt, std::int64_t fileLength);

    // Writes the index in the current version.
    void write(InkOutputStream& out) const;

    Found found() const { return found_; }
    bool whole() const { return found_ != Found::notAPad && !damage_; }
    // The first damage met, if any; a file that is no pad (an empty one
    // included) is damaged at its first byte.
    const std::optional<Damage>& damage() const { return damage_; }
    // True when reading stopped at the damage: the entries end there, and
    // the last one may lack its record or some of its regions.
    bool cut() const { return cut_; }

    std::int32_t indexOffset() const { return indexOffset_; }
    // Bytes the index took, up to where reading stopped.
    std::int32_t indexLength() const { return indexLength_; }
    // The stored version, clamped to 0..3.
    std::int32_t version() const { return version_; }
    // Reading reached past the stored event offsets.
    bool hasStoredOffsets() const { return hasStoredOffsets_; }
    std::int32_t storedOffset(PadLayout::StoredEvent event) const { return stored_[event]; }
    // The page geometry of version 3, when read.
    bool hasGeometry() const { return hasGeometry_; }
    float pageWidth() const { return pageWidth_; }
    float pageHeight() const { return pageHeight_; }
    std::int32_t xAdjust() const { return xAdjust_; }
    std::int32_t yAdjust() const { return yAdjust_; }
    const std::vector<Entry>& entries() const { return entries_; }

    // For the writer, which builds the index it stores.
    void setStoredOffset(PadLayout::StoredEvent event, std::int32_t offset) {
        stored_[event] = offset;
    }
    void setGeometry(float pageWidth, float pageHeight, std::int32_t xAdjust, std::int32_t yAdjust);
    void addEntry(Entry entry) { entries_.push_back(std::move(entry)); }

private:
    class Parser;

    Found found_ = Found::index;
    std::optional<Damage> damage_;
    bool cut_ = false;
    std::int32_t indexOffset_ = PadLayout::headerLength;
    std::int32_t indexLength_ = 0;
    std::int32_t version_ = PadLayout::indexVersion;
    bool hasStoredOffsets_ = false;
    std::array<std::int32_t, 4> stored_{-1, -1, -1, -1};
    bool hasGeometry_ = false;
    float pageWidth_ = 0;
    float pageHeight_ = 0;
    std::int32_t xAdjust_ = 0;
    std::int32_t yAdjust_ = 0;
    std::vector<Entry> entries_;
};

// Thrown where a pad file's bytes are damaged: no pad at all, or an index
// that does not read whole. Nothing is written to such a pad, and nothing
// read from it may stand for the whole pad; its bytes stay as they are, for
// repair. A reader's exception carries the file's name and the pages read
// before the damage, so that a caller can show them and say what is wrong.
class PadDamagedException : public IOException {
public:
    PadDamagedException(const std::string& message, PadIndex::Damage damage);
    // Names the damage and where it lies.
    explicit PadDamagedException(const PadIndex::Damage& damage);
    // The same, naming the file, with the pages read before the damage.
    PadDamagedException(const PadIndex::Damage& damage, const std::string& fileName,
                        const PageSet& readable);
    PadDamagedException(const PadDamagedException&) = default;
    PadDamagedException& operator=(const PadDamagedException&) = default;
    ~PadDamagedException() override;

    const PadIndex::Damage& damage() const { return damage_; }
    // "" when the pad was read from a stream without a name.
    const std::string& fileName() const { return fileName_; }
    // The pages read before the damage; an empty set when none were given.
    PageSet pageSet() const;

private:
    PadIndex::Damage damage_;
    std::string fileName_;
    // Shared by copies; a page set is itself a handle on shared pages.
    std::shared_ptr<const PageSet> readable_;
};

}  // namespace Lumora
