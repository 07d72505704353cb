/*
 * Reads page sets of formats 10 and 11, either whole or one page at a time. readTable() takes the
 * header, page table, free list and trailing demarshaller data into information_, checks them and
 * lists a cached page for each entry kept; the attribute offset it finds is what
 * readPageSetAttributes() later relies on. A page body nests scribbles and strokes, with
 * attributes after each scribble and after the page. All of this shares one stream, so the methods
 * that jump to an offset note the position first and return to it when done. attachStream() moves
 * the handler to another stream whose header matches.
 */
#include "lumcore/files/ReaderV10.h"

#include <algorithm>
#include <memory>
#include <string>

#include "lumcore/attributes/AttributeDemarshaller.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/Reader.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageValue.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "platform/log/Log.h"

namespace Lumora {

namespace {

constexpr zoq::platform::log::Category kLog{"zoq.lumcore.reader"};

constexpr const char* kCorrupt = "Unknown exception (corrupt ink file)";

}  // namespace

ReaderV10::ReaderV10(bool version11)
    : information_(makeHandle<FileInformationV10>()), version11_(version11) {}

ReaderV10::~ReaderV10() = default;

// Returns false when the header holds -1 for either offset, in which case no page is listed. Read
// errors are turned into FileFormatException, so callers meet one type for bad data.
bool ReaderV10::readPageTable(AttributeDemarshaller* given) {
    std::unique_ptr<AttributeDemarshaller> made;
    AttributeDemarshaller& demarshaller = demarshallerOr(given, made);
    try {
        return readTable(demarshaller, given);
    } catch (const IOException& e) {
        throw FileFormatException("IO exception while reading page set: " + e.getMessage());
    }
}

void ReaderV10::releaseFileInformation() {
    // A new object takes its place instead of the old one being emptied, because others, such as a
    // PageSetUpdate, may still hold a handle to the old one.
    information_ = makeHandle<FileInformationV10>();
}

// Pages keep the demarshaller they were read with only when it outlives this
// call; without one they use the default when they are read.
bool ReaderV10::readTable(AttributeDemarshaller& demarshaller, AttributeDemarshaller* given) {
    demarshaller.resetDemarshaller();
    InkInputStream& in = stream();
    information_ = makeHandle<FileInformationV10>();
    FileInformationV10& info = *information_;
    // Kept because attachStream() returns to this place to compare the two offsets that follow.
    info.headerPosition = static_cast<std::int32_t>(in.tell());
    info.tableOffset = in.readInt();
    info.attributeOffset = in.readInt();
    if (info.tableOffset == -1 || info.attributeOffset == -1) {
        return false;
    }
    // The total size is what has been read plus what remains. The offsets can only be checked
    // against this upper limit for now; the lower limit, the end of the header, is known once the
    // page count has been read.
    const std::int64_t fileSize = in.tell() + remaining();
    if (info.tableOffset < 0 || info.tableOffset > fileSize || info.attributeOffset < 0 ||
        info.attributeOffset > fileSize) {
        throw FileFormatException(kCorrupt);
    }
    info.attributeTag = readByteArray();
    // Checked before any entry is read, so data with attributes this demarshaller cannot handle is
    // refused before a page is listed.
    if (!demarshaller.verifyAttributeTag(info.attributeTag)) {
        throw FileFormatException("Unable to handle PageSet Ink attributes");
    }
    info.pageCountPosition = static_cast<std::int32_t>(in.tell());
    const std::int32_t count = in.readInt();
    if (count < 0) {
        throw FileFormatException("Negative number of pages in page set: " + std::to_string(count));
    }
    const std::int32_t afterCount = static_cast<std::int32_t>(in.tell());
    // A table or attribute block inside the header would have the next
    // update write over the header.
    if (info.tableOffset < afterCount || info.attributeOffset < afterCount) {
        throw FileFormatException(kCorrupt);
    }
    in.seek(static_cast<std::uint32_t>(info.tableOffset));
    // Offset, size, width and height take 16 bytes, the two times 16 and the origin ID 16, which
    // makes 48; version 11 adds a page ID of 16 for 64. The vector still grows as needed, so the
    // reserved size need not equal the count.
    std::vector<FileInformationV10::PageEntry> entries;
    entries.reserve(static_cast<std::size_t>(capacityFor(count, version11_ ? 64 : 48)));
    for (std::int32_t i = 0; i < count; ++i) {
        FileInformationV10::PageEntry entry;
        entry.offset = in.readInt();
        entry.size = in.readInt();
        const float width = in.readFloat();
        const float height = in.readFloat();
        try {
            entry.pageSize = PageSize(width, height);
        } catch (const Exception&) {
            // Dimensions that PageSize rejects cost only the page's size, not the page: it is
            // listed as letter size and the rest of the table is still read.
            entry.pageSize = PageSize::_letterSize;
        }
        entry.created = in.readSDKTime();
        entry.modified = in.readSDKTime();
        entry.originID = in.read(16);
        // Version 10 stores a single ID, which then serves as both origin and page ID.
        entry.pageID = version11_ ? in.read(16) : entry.originID;
        // A read at the end of the data can come back short, so the lengths are tested before the
        // entry is kept.
        if (entry.pageID.length() != 16 || entry.originID.length() != 16) {
            throw IOException("end of file");
        }
        entries.push_back(entry);
    }
    const std::int32_t freeCount = readCount("Negative number of free blocks: ");
    info.freeSpace.clear();
    info.freeSpace.reserve(static_cast<std::size_t>(capacityFor(freeCount, 8)));
    for (std::int32_t i = 0; i < freeCount; ++i) {
        const std::int32_t offset = in.readInt();
        const std::int32_t length = in.readInt();
        info.freeSpace.emplace_back(offset, length);
    }
    demarshaller.interpretRandomAccessData(readByteArray());
    info.endOfData = static_cast<std::int32_t>(in.tell());
    // Taken before validate(), which can remove entries. Its result also counts free blocks, so it
    // cannot tell whether pages were lost: with 5 entries and one bad free block it gives 1, yet 5
    // entries remain and the file is not marked damaged for that.
    const std::size_t listed = entries.size();
    if (const std::int32_t dropped = info.validate(fileSize, entries); dropped > 0) {
        zoq::platform::log::warning(kLog, "ink file: ignored ", dropped,
                                    " damaged page table entries or free blocks");
    }
    // Writing the table back without the dropped pages would lose them for
    // good, and a trailer before the attribute block would be written over
    // pages: such a file is only read.
    if (entries.size() != listed || info.tableOffset < info.attributeOffset) {
        info.damage = "Damaged page table: the file can be read but not saved";
    }
    const Handle<TakesHandle> owner(owner_);
    for (const auto& entry : entries) {
        // Passes on the caller's pointer, which may be null, and not the local demarshaller, which
        // can be gone before the page is read.
        info.addCachedPage(this, given, owner, entry);
    }
    in.seek(static_cast<std::uint32_t>(afterCount));
    return true;
}

PageSet ReaderV10::interpretPageSet(AttributeDemarshaller* given) {
    std::unique_ptr<AttributeDemarshaller> made;
    AttributeDemarshaller& demarshaller = demarshallerOr(given, made);
    PageSet pageSet;
    try {
        // Here the local demarshaller may be given to the pages, since every page is read before
        // this method returns.
        readTable(demarshaller, &demarshaller);
        const std::int32_t count = information_->pageCount();
        for (std::int32_t i = 0; i < count; ++i) {
            const CachedPage page = information_->cachedPageAt(i);
            page.readFromStorage();
            // The set gets the content itself; the file place stays here.
            pageSet.addPage(Page(page.getPageValue()->resolve()));
            if (listener()) {
                // Reported after the page is added, so the listener sees a set that already holds
                // it: the first of 4 pages is reported as 1 of 4.
                listener()->progress(ReaderProgress(count, i + 1, pageSet));
            }
        }
        readPageSetAttributes(pageSet, &demarshaller);
    } catch (const IOException& e) {
        throw FileFormatException("IO exception while reading page set: " + e.getMessage());
    }
    // The listed pages were given a demarshaller that may end with this call, so the list must not
    // outlive it.
    information_ = makeHandle<FileInformationV10>();
    return pageSet;
}

Page ReaderV10::interpretPage(AttributeDemarshaller*) {
    throw FileFormatException("ReaderV10 only handles PageSet, not Page");
}

// Needs the attribute offset from an earlier readTable(); a negative one means there is nothing to
// read, and the page set is left untouched.
bool ReaderV10::readPageSetAttributes(PageSet& pageSet, AttributeDemarshaller* given) {
    if (information_->attributeOffset < 0) {
        return false;
    }
    std::unique_ptr<AttributeDemarshaller> made;
    AttributeDemarshaller& demarshaller = demarshallerOr(given, made);
    InkInputStream& in = stream();
    const std::int64_t back = in.tell();
    in.seek(static_cast<std::uint32_t>(information_->attributeOffset));
    readAttributesInto(pageSet, demarshaller);
    // The tail follows the attributes directly in the stream, so it can only be read after them.
    demarshaller.interpretTail(readByteArray());
    in.seek(static_cast<std::uint32_t>(back));
    return true;
}

void ReaderV10::readPageAt(Page& page, std::int32_t offset, AttributeDemarshaller* given) {
    if (offset < 0) {
        throw FileFormatException(kCorrupt);
    }
    std::unique_ptr<AttributeDemarshaller> made;
    AttributeDemarshaller& demarshaller = demarshallerOr(given, made);
    refreshSourceEnd();
    InkInputStream& in = stream();
    const std::int64_t back = in.tell();
    in.seek(static_cast<std::uint32_t>(offset));
    // Reset first, so that a failed read leaves -1 and not the length of the page read before.
    lastPageLength_ = -1;
    try {
        readPageBody(page, demarshaller);
    } catch (const IOException& e) {
        throw FileFormatException("IO exception while reading page: " + e.getMessage());
    }
    // Must be taken before the seek back: a body that starts at 500 and ends at 620 gives 120.
    lastPageLength_ = in.tell() - offset;
    in.seek(static_cast<std::uint32_t>(back));
}

void ReaderV10::readPageBody(Page& page, AttributeDemarshaller& demarshaller) {
    InkInputStream& in = stream();
    const std::int32_t count = readCount("Negative number of scribbles in page: ");
    // A scribble record takes at least 10 bytes, a stroke 2.
    InkArray<Scribble> scribbles(capacityFor(count, 10));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int64_t time = in.readSDKTime();
        const std::int32_t strokeCount = readCount("Negative number of strokes in scribble: ");
        InkArray<Stroke> strokes(capacityFor(strokeCount, 2));
        // A lone stroke has a flag in front: true means its own time follows, false that it shares
        // the scribble's time. With several strokes there is no flag and each one stores its time.
        if (strokeCount == 1) {
            const bool ownTime = in.readBoolean();
            const std::int64_t strokeTime = ownTime ? in.readSDKTime() : time;
            strokes.add(readStroke(scribbles, strokes, strokeTime));
        } else {
            for (std::int32_t s = 0; s < strokeCount; ++s) {
                const std::int64_t strokeTime = in.readSDKTime();
                strokes.add(readStroke(scribbles, strokes, strokeTime));
            }
        }
        Scribble scribble(time, strokes);
        readAttributesInto(scribble, demarshaller);
        // Added only once its strokes are read, so while they are being read the size of this list
        // is the index of the current scribble, which readStroke() relies on.
        scribbles.add(scribble);
    }
    // The page receives its scribbles only after all of them have been read, so an error among
    // them leaves the page without a partial set.
    for (std::int32_t i = 0; i < scribbles.size(); ++i) {
        page.addScribble(scribbles.at(i));
    }
    readAttributesInto(page, demarshaller);
}

Stroke ReaderV10::readStroke(const InkArray<Scribble>& previous, const InkArray<Stroke>& current,
                             std::int64_t time) {
    // Zero or more is a count of points that follow, -1 marks a reference to an earlier stroke,
    // and other negative values are errors.
    const std::int32_t points = readCompactInt();
    if (points >= 0) {
        return readPoints(points, time);
    }
    if (points != -1) {
        throw FileFormatException("Negative number of points in stroke: " + std::to_string(points));
    }
    // A reference to a stroke already read on this page; the stored time is
    // the referenced stroke's own.
    const std::int32_t scribbleIndex = readCompactInt();
    const std::int32_t strokeIndex = readCompactInt();
    // With two scribbles finished, index 0 or 1 names one of them and 2 the one in progress, of
    // which only the strokes already read can be named. References forward or out of range reach
    // the throw at the end.
    if (scribbleIndex >= 0 && scribbleIndex < previous.size()) {
        const Scribble& scribble = previous.at(scribbleIndex);
        if (strokeIndex >= 0 && strokeIndex < scribble.strokeCount()) {
            return scribble.strokeAt(strokeIndex);
        }
    } else if (scribbleIndex == previous.size() && strokeIndex >= 0 &&
               strokeIndex < current.size()) {
        return current.at(strokeIndex);
    }
    throw FileFormatException(kCorrupt);
}

// Compares the format number, both offsets and the attribute tag with what was read before; the
// pages themselves are not compared. The handler keeps its present stream unless all of these
// match.
bool ReaderV10::attachStream(std::istream* source) {
    if (!source) {
        return false;
    }
    try {
        // Measured before the source is wrapped and read, since reading moves the position.
        const std::int64_t base = sourcePosition(*source);
        auto in = std::make_unique<InkInputStream>(*source);
        const FileInformationV10& info = *information_;
        if (in->readInt() != (version11_ ? 11 : 10) || info.headerPosition < 0) {
            return false;
        }
        in->seek(static_cast<std::uint32_t>(info.headerPosition));
        if (in->readInt() != info.tableOffset || in->readInt() != info.attributeOffset) {
            return false;
        }
        // The length is one byte, or 0xFF followed by a four-byte integer, and counts one more
        // than the tag has bytes: 5 means a tag of 4 bytes, while 0 and 1 both mean an empty one.
        std::int32_t length = in->readUnsignedByte();
        if (length == 0xFF) {
            length = in->readInt();
        }
        const std::int64_t tagLength = length > 0 ? length - 1 : 0;
        // The lengths are compared first, so a wild length from the file ends the test before that
        // many bytes are requested.
        if (length < 0 || tagLength != info.attributeTag.length() ||
            !(in->read(static_cast<std::uint32_t>(tagLength)) == info.attributeTag)) {
            return false;
        }
        in->readInt();
        in->seek(static_cast<std::uint32_t>(info.baseOffset + info.tableOffset));
        adoptStream(std::move(in), *source, -base);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace Lumora
