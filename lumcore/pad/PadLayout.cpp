/*
 * Turns the bytes of a pad file into a PadIndex and writes a PadIndex back out. PadIndex::parse
 * checks the 8-byte header through the caller's ReadAt, then fetches the index in one block and
 * hands it to Parser, which fills the private fields of the PadIndex. Damage is recorded on the
 * value, and the exceptions defined here let callers raise it with a readable text. Parser and
 * PadIndex::write have to agree on field order, since the format is purely positional.
 */
#include "lumcore/pad/PadLayout.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/PageSet.h"

namespace Lumora {

using namespace PadLayout;

namespace {

// Ends a parse at damage that leaves nothing after it readable.
struct Stop {};

// A stored header event's body lies past the header and its own event header.
constexpr std::int32_t firstStoredOffset = headerLength + 5;

}  // namespace

// Walks the index once, front to back. A value that leaves the size of what follows unknown ends
// the walk through stop(); one that is merely out of range goes to note() and the walk continues.
class PadIndex::Parser {
public:
    Parser(PadIndex& index, const Bytes& bytes) : index_(index), in_(bytes, 0) {}

    // A Stop has already recorded its damage, so its handler is empty. For an IOException, note()
    // keeps an earlier damage if there is one, while cut_ is set either way.
    void run() {
        try {
            readIndex();
        } catch (const Stop&) {
        } catch (const IOException&) {
            damage("index ends early");
        }
        index_.indexLength_ = static_cast<std::int32_t>(in_.tell());
    }

private:
    void readIndex() {
        mark();
        const std::int32_t version = in_.readInt();
        if (version < 0) {
            note("negative index version");
        }
        index_.version_ = std::clamp(version, 0, indexVersion);
        for (std::int32_t& stored : index_.stored_) {
            mark();
            stored = in_.readInt();
            // With the index at 100, stored offsets from 13 to 99 pass, as does -1 for an absent
            // event.
            if (stored != -1 && (stored < firstStoredOffset || stored >= index_.indexOffset_)) {
                note("stored event outside the events");
            }
        }
        index_.hasStoredOffsets_ = true;
        if (index_.version_ >= 3) {
            mark();
            const float width = in_.readFloat();
            const float height = in_.readFloat();
            const std::int32_t x = in_.readInt();
            const std::int32_t y = in_.readInt();
            index_.setGeometry(width, height, x, y);
        }
        mark();
        const std::int32_t count = in_.readInt();
        if (count < 0) {
            note("negative block count");
        }
        // Entries carry no flag for a following record; a page's first appearance tells it, so the
        // pages met so far are kept here.
        std::vector<bool> seen;
        for (std::int32_t i = 0; i < count; ++i) {
            readEntry(seen);
        }
    }

    void readEntry(std::vector<bool>& seen) {
        mark();
        Entry entry;
        entry.page = in_.readShort();
        entry.rightMenuID = static_cast<std::int8_t>(in_.readByte());
        entry.time = in_.readSDKTime();
        entry.offset = in_.readInt();
        entry.length = in_.readInt();
        // Without a usable page number it cannot be told whether a record follows, so the walk has
        // to end.
        if (entry.page < 0) {
            stop("negative page index");
        }
        // The sum is formed in 64 bits because two large 32-bit values would overflow. With the
        // index at 100, a block at 8 of length 92 just fits.
        if (entry.offset < headerLength || entry.length < 0 ||
            std::int64_t{entry.offset} + entry.length > index_.indexOffset_) {
            note("block outside the events");
        }
        const auto page = static_cast<std::size_t>(entry.page);
        if (seen.size() <= page) {
            seen.resize(page + 1, false);
        }
        auto& entries = index_.entries_;
        // The entry goes in before its record is read, so a cut inside the record still leaves the
        // block listed.
        entries.push_back(std::move(entry));
        if (seen[page]) {
            return;
        }
        seen[page] = true;
        // What was read of a record stays on its entry when the index ends
        // inside it.
        PageRecord record;
        mark();
        record.time = in_.readSDKTime();
        // Versions 0 and 1 hold one more byte here; it is dropped, but must be consumed to keep
        // the page ID in step.
        if (index_.version_ < 2) {
            mark();
            in_.readByte();
        }
        mark();
        const Bytes id = in_.read(pageIDLength);
        if (id.length() != pageIDLength) {
            stop("index ends early");
        }
        std::copy_n(reinterpret_cast<const std::uint8_t*>(id.data()), pageIDLength,
                    record.pageID.begin());
        // Attached once time and ID are complete; regions are then added in place, so those read
        // before a cut are kept.
        entries.back().record = std::move(record);
        if (index_.version_ >= 1) {
            readHiddenRegions(*entries.back().record);
        }
    }

    void readHiddenRegions(PageRecord& record) {
        mark();
        const std::int32_t regions = in_.readInt();
        // Bounds the loop by the bytes left: 40 bytes allow at most 2 regions of 16. The negative
        // test comes first, since the cast would turn -1 into a huge count.
        if (regions < 0 ||
            static_cast<std::uint32_t>(regions) > in_.available() / hiddenRegionLength) {
            stop("bad hidden region count");
        }
        for (std::int32_t r = 0; r < regions; ++r) {
            mark();
            const float lx = in_.readFloat();
            const float ly = in_.readFloat();
            const float ux = in_.readFloat();
            const float uy = in_.readFloat();
            if (ux < lx || uy < ly) {
                stop("hidden region corners swapped");
            }
            record.hiddenRegions.emplace_back(lx, ly, ux, uy);
        }
    }

    // The file offset of the field about to be read.
    void mark() { at_ = index_.indexOffset_ + in_.tell(); }

    void note(const char* what) {
        if (!index_.damage_) {
            index_.damage_ = Damage{at_, what};
        }
    }

    void damage(const char* what) {
        note(what);
        index_.cut_ = true;
    }

    [[noreturn]] void stop(const char* what) {
        damage(what);
        throw Stop{};
    }

    PadIndex& index_;
    InkInputStream in_;
    std::int64_t at_ = 0;
};

PadIndex PadIndex::parse(const ReadAt& readAt, std::int64_t fileLength) {
    PadIndex index;
    const Bytes header = readAt(0, headerLength);
    if (header.length() < 4) {
        index.found_ = Found::notAPad;
        index.damage_ = Damage{0, header.length() == 0 ? "the file is empty" : "no format number"};
        return index;
    }
    InkInputStream in(header, 0);
    if (in.readInt() != formatNumber) {
        index.found_ = Found::notAPad;
        index.damage_ = Damage{0, "no format number"};
        return index;
    }
    if (header.length() < headerLength) {
        index.damage_ = Damage{4, "header ends early"};
        index.cut_ = true;
        return index;
    }
    const std::int32_t offset = in.readInt();
    // Zero marks a pad without an index. No damage is recorded, and indexOffset() keeps its
    // default of 8, the end of the header.
    if (offset == 0) {
        index.found_ = Found::noIndex;
        return index;
    }
    index.indexOffset_ = offset;
    if (offset < headerLength || offset > fileLength) {
        index.damage_ = Damage{4, "index offset outside the file"};
        index.cut_ = true;
        return index;
    }
    // Capped at the 32-bit signed maximum so that the position kept in indexLength_ fits its type.
    const auto length = static_cast<std::uint32_t>(
        std::min<std::int64_t>(fileLength - offset, std::numeric_limits<std::int32_t>::max()));
    Parser(index, readAt(offset, length)).run();
    return index;
}

PadDamagedException::PadDamagedException(const std::string& message, PadIndex::Damage damage)
    : IOException(message), damage_(std::move(damage)) {}

namespace {

std::string padDamageText(const PadIndex::Damage& damage, const std::string& fileName) {
    return "Damaged IndexedDeviceFile" + (fileName.empty() ? std::string() : " " + fileName) +
           ": " + damage.what + " at byte " + std::to_string(damage.offset);
}

}  // namespace

PadDamagedException::PadDamagedException(const PadIndex::Damage& damage)
    : PadDamagedException(padDamageText(damage, {}), damage) {}

// Copies of the exception share one page set through the pointer.
PadDamagedException::PadDamagedException(const PadIndex::Damage& damage,
                                         const std::string& fileName, const PageSet& readable)
    : IOException(padDamageText(damage, fileName)),
      damage_(damage),
      fileName_(fileName),
      readable_(std::make_shared<const PageSet>(readable)) {}

PageSet PadDamagedException::pageSet() const {
    return readable_ ? *readable_ : PageSet();
}

PadDamagedException::~PadDamagedException() = default;

void PadIndex::setGeometry(float pageWidth, float pageHeight, std::int32_t xAdjust,
                           std::int32_t yAdjust) {
    hasGeometry_ = true;
    pageWidth_ = pageWidth;
    pageHeight_ = pageHeight;
    xAdjust_ = xAdjust;
    yAdjust_ = yAdjust;
}

// Stores the version 3 layout whatever version was parsed, so an index read from an older pad
// comes out upgraded. Geometry that was not set is stored as zeros. The file header is not written
// here; its index offset has to point at where this output starts.
void PadIndex::write(InkOutputStream& out) const {
    out.writeInt(indexVersion);
    for (const std::int32_t stored : stored_) {
        out.writeInt(stored);
    }
    out.writeFloat(pageWidth_);
    out.writeFloat(pageHeight_);
    out.writeInt(xAdjust_);
    out.writeInt(yAdjust_);
    out.writeInt(static_cast<std::int32_t>(entries_.size()));
    for (const Entry& entry : entries_) {
        out.writeShort(static_cast<std::int16_t>(entry.page));
        out.writeByte(static_cast<char>(entry.rightMenuID));
        out.writeSDKTime(entry.time);
        out.writeInt(entry.offset);
        out.writeInt(entry.length);
        // Parser expects a record at a page's first entry and at no later one. Callers of addEntry
        // must keep to that, or reading goes out of step.
        if (!entry.record) {
            continue;
        }
        const PageRecord& record = *entry.record;
        out.writeSDKTime(record.time);
        out.write(reinterpret_cast<const char*>(record.pageID.data()), pageIDLength);
        out.writeInt(static_cast<std::int32_t>(record.hiddenRegions.size()));
        for (const BoundingBox& box : record.hiddenRegions) {
            out.writeFloat(box.lx());
            out.writeFloat(box.ly());
            out.writeFloat(box.ux());
            out.writeFloat(box.uy());
        }
    }
}

}  // namespace Lumora
