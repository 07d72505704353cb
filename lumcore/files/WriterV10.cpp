/*
 * Writes ink files whose header points to an attribute block and a page table, so that a page can
 * be found by its offset and size. A full write goes through the stream once with placeholder
 * offsets and then seeks back to fill them in. An update in place instead builds changed page
 * bodies and a new block in memory and hands them to a PageSetUpdate. Both routes keep positions
 * in the shared file information and use the same page body code, which stores a stroke shared
 * within a page once.
 */
#include "lumcore/files/WriterV10.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/attributes/AttributeMarshaller.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/PageSetUpdate.h"
#include "lumcore/files/RandomAccessFilePointers.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

namespace {

// The header (version and the two offsets) and the page count, which the
// update writes last, once everything they point at is in place.
void setHeaderAndCount(PageSetUpdate& update, std::int32_t version, const FileInformationV10& info,
                       std::int32_t pages) {
    // These three integers must keep the order that writeHeader and the final seek in writePageSet
    // use, since they replace the same fields.
    BytesStream header;
    {
        InkOutputStream fields(header);
        fields.writeInt(version);
        fields.writeInt(info.tableOffset);
        fields.writeInt(info.attributeOffset);
    }
    const Bytes headerBytes = header.getBytes();
    update.setHeader(std::string(headerBytes.data(), headerBytes.length()));
    BytesStream pageCount;
    // The count is a plain integer, not a compact one, so a new value fits over the old whatever
    // its size.
    InkOutputStream(pageCount).writeInt(pages);
    const Bytes countBytes = pageCount.getBytes();
    update.setPageCount(std::string(countBytes.data(), countBytes.length()));
}

}  // namespace

WriterV10::SharedStroke::~SharedStroke() = default;

WriterV10::WriterV10(std::ostream& stream, IOListener* listener) : WriterV8(stream, listener) {}

WriterV10::WriterV10(InkOutputStream& stream, IOListener* listener) : WriterV8(stream, listener) {}

WriterV10::~WriterV10() = default;

// Needs the file information to exist already, as the positions are stored there. The noted
// position lies just after the version: for a file that starts at 0 it is 4.
void WriterV10::writeHeader(AttributeMarshaller* marshaller) {
    out().writeInt(versionNumber());
    information_->headerPosition = static_cast<std::int32_t>(out().tell());
    // The offsets stay -1 until the blocks they point to are complete.
    out().writeInt(-1);
    out().writeInt(-1);
    information_->attributeTag = marshaller ? marshaller->attributeTag() : Bytes();
    writeByteArray(information_->attributeTag);
}

void WriterV10::writePageSet(const PageSet& pageSet, AttributeMarshaller* marshaller) {
    // Kept so that a failed write can put the stream back where it stood; the stream has to
    // support seeking.
    const std::int64_t start = out().tell();
    information_ = makeHandle<FileInformationV10>();
    pageIndex_ = 0;
    if (listener()) {
        listener()->start();
    }
    try {
        if (marshaller) {
            marshaller->resetMarshaller();
        }
        writeHeader(marshaller);
        FileInformationV10& info = *information_;
        const std::int32_t count = pageSet.pageCount();
        info.pageCountPosition = static_cast<std::int32_t>(out().tell());
        out().writeInt(count);
        for (std::int32_t i = 0; i < count; ++i) {
            // The page is added before it is written, because writePageInfo records the place on
            // the cached page at pageIndex_. That index therefore has to move in step with i.
            info.addPage(pageSet.pageAt(i));
            writePageInfo(info.pages().at(i), marshaller);
            ++pageIndex_;
            if (listener()) {
                listener()->progress(IOProgress(count, i + 1));
            }
        }
        writePageSetAttributes(pageSet, marshaller);
        // The attribute offset was noted by the call above; the table begins where the attributes
        // and their tail end.
        info.tableOffset = static_cast<std::int32_t>(out().tell());
        writePageTable(info);
        // The count of free spaces, none in a file written in one go. An update writes its list at
        // this point of the block.
        writeCompactInt(0);
        writeByteArray(marshaller ? marshaller->marshallRandomAccessData() : Bytes());
        const std::int64_t end = out().tell();
        info.endOfData = static_cast<std::int32_t>(end);
        // Steps back over the four-byte version too, so version and offsets are rewritten
        // together. The end was noted first, so the stream can return there afterwards.
        out().seek(static_cast<std::uint32_t>(info.headerPosition - 4));
        out().writeInt(versionNumber());
        out().writeInt(info.tableOffset);
        out().writeInt(info.attributeOffset);
        out().seek(static_cast<std::uint32_t>(end));
    } catch (const IOException&) {
        // The error state is cleared before the seek, since a failed standard stream does not
        // move.
        out().clear();
        out().seek(static_cast<std::uint32_t>(start));
        if (listener()) {
            listener()->finish();
        }
        throw;
    }
    if (listener()) {
        listener()->finish();
    }
}

// Plans an update without sending anything to the writer's own stream. New and dirty pages get
// fresh bodies, clean ones keep theirs, and the attributes, table and free list form one new
// block. The information is changed along the way, so the update keeps the old places and restores
// them when a step fails.
std::unique_ptr<PageSetUpdate> WriterV10::prepareUpdate(
    const Handle<FileInformationV10>& information, const Handle<RandomAccessFilePointers>& pointers,
    const PageSet& pageSet, AttributeMarshaller* marshaller) {
    if (!information || !information->isComplete() || !pointers) {
        throw Exception("No complete file information for an update in place");
    }
    information_ = information;
    pageIndex_ = 0;
    FileInformationV10& info = *information_;
    auto update = std::make_unique<PageSetUpdate>(information, pointers);
    update_ = update.get();
    if (listener()) {
        listener()->start();
    }
    const std::int32_t oldBlock = info.attributeOffset;
    const std::int32_t oldEnd = info.endOfData;
    // Without appended bodies the new block goes where the old one began.
    std::int32_t blockPosition = oldBlock;
    std::int32_t attributesLength = 0;
    Bytes block;
    std::vector<CachedPage> written;
    try {
        const std::int32_t count = pageSet.pageCount();
        std::vector<std::pair<std::int32_t, std::int32_t>> oldBodies;
        for (std::int32_t i = 0; i < count; ++i) {
            pageIndex_ = i;
            const CachedPage page = info.cachedPageAt(i);
            const std::int32_t offset = page.getFileOffset();
            // An offset of -1 marks a page that has no place in the file yet.
            if (offset == -1 || page.isDirty()) {
                // Must come before the page is marked or moved, or the restore would have only the
                // new state to return to.
                update->keepPlace(page);
                page.setDirty(true);
                if (offset != -1) {
                    // Only collected here, not freed: were it free at once, a later page of this
                    // loop could be given room that the file's present table still points to.
                    oldBodies.emplace_back(offset, page.getFileSize());
                }
                writeIncrementalPageInfo(page, marshaller);
                written.push_back(page);
            }
            if (listener()) {
                listener()->progress(IOProgress(count, i + 1));
            }
        }
        // Bodies appended after the data push the block behind them.
        if (info.endOfData != oldEnd) {
            // With the old block at 900 to 1000 and a body of 50 bytes appended, the data ends at
            // 1050. The new block then starts there, and the 100 bytes of the old one become free
            // space.
            blockPosition = info.endOfData;
            info.addFreeSpace(oldBlock, oldEnd - oldBlock);
        }
        for (std::int32_t i = 0; i < info.deletedPages().size(); ++i) {
            // Deleted pages are noted before they are taken off the list, so that a failure can
            // bring their places back.
            update->keepPlace(CachedPage(info.deletedPages().at(i), false));
        }
        info.takeDeletedPages(true);
        for (const auto& [offset, size] : oldBodies) {
            // All bodies have their room by now, and the block is not built yet, so its free list
            // includes these spaces.
            info.addFreeSpace(offset, size);
        }
        block = buildTableBlock(pageSet, marshaller, attributesLength);
    } catch (const Exception& e) {
        // Puts the old places back before the error leaves, so the information again describes the
        // file as it is.
        update->restore();
        update_ = nullptr;
        if (listener()) {
            listener()->finish();
        }
        if (dynamic_cast<const TextTooLongException*>(&e)) {
            // The text error is turned into an IOException that keeps its message, so callers have
            // one kind of failure to handle.
            throw IOException(e.getMessage());
        }
        // A failure the system reported (a full disk) keeps the reason.
        const std::string& why = e.getMessage();
        throw IOException(why.starts_with("Error writing file: ") ? why : "Error writing file");
    }
    update_ = nullptr;
    // The test write never lands inside the old block, which stays the
    // file's valid one until the header moves.
    std::int32_t trailer = blockPosition + static_cast<std::int32_t>(block.length());
    // A block of 60 bytes written at 900 over one that ended at 1000 would give 960, so the
    // trailer is raised to 1000.
    if (blockPosition == oldBlock && trailer < oldEnd) {
        trailer = oldEnd;
    }
    update->setTrailerPosition(trailer);
    // These have to be set before setHeaderAndCount, which reads both offsets. If that 60-byte
    // block has 20 bytes of attributes, the table is at 920 and the data ends at 960, below the
    // trailer.
    info.attributeOffset = blockPosition;
    info.tableOffset = blockPosition + attributesLength;
    info.endOfData = blockPosition + static_cast<std::int32_t>(block.length());
    update->setBlock(blockPosition, std::string(block.data(), block.length()));
    setHeaderAndCount(*update, versionNumber(), info, pageSet.pageCount());
    // Clean from now on: an edit made while the update is written makes the
    // page dirty again for the next one, and a failed update puts the old
    // places back.
    for (const CachedPage& page : written) {
        page.setDirty(false);
    }
    if (listener()) {
        listener()->finish();
    }
    return update;
}

// The body is written to memory first because its size must be known before space can be asked
// for.
void WriterV10::writeIncrementalPageInfo(const Page& page, AttributeMarshaller* marshaller) {
    BytesStream scratch;
    {
        InkOutputStream body(scratch);
        InkOutputStream* previous = redirect(&body);
        try {
            writePageBody(page, marshaller);
        } catch (...) {
            // The body stream is local, so the old target has to return even on an error, or the
            // writer would point to a dead stream.
            redirect(previous);
            throw;
        }
        redirect(previous);
    }
    const Bytes bytes = scratch.getBytes();
    const auto size = static_cast<std::int32_t>(bytes.length());
    const std::int32_t at = information_->allocateSpace(size);
    if (update_) {
        update_->addBody(at, std::string(bytes.data(), bytes.length()));
    }
    CachedPage(page, false).setOffsetAndSize(at, size, false);
}

// Builds the attributes, the page table, the free list and the random access data as one run of
// bytes. Pages must have their final offsets by now, because the table copies them.
Bytes WriterV10::buildTableBlock(const PageSet& pageSet, AttributeMarshaller* marshaller,
                                 std::int32_t& attributesLength) {
    BytesStream scratch;
    InkOutputStream block(scratch);
    InkOutputStream* previous = redirect(&block);
    try {
        // The base block: the attribute offset moves only once it is written.
        WriterBase::writePageSetAttributes(pageSet, marshaller);
        // The scratch stream starts at 0, so its position is the length of the attributes, and the
        // caller adds the block's place in the file.
        attributesLength = static_cast<std::int32_t>(block.tell());
        writePageTable(*information_);
        const auto& free = information_->freeSpace;
        writeCompactInt(static_cast<std::int32_t>(free.size()));
        for (const auto& space : free) {
            out().writeInt(space.offset);
            out().writeInt(space.length);
        }
        writeByteArray(marshaller ? marshaller->marshallRandomAccessData() : Bytes());
    } catch (...) {
        redirect(previous);
        throw;
    }
    redirect(previous);
    return scratch.getBytes();
}

// Gives the header and page code a one-page information to record into. No table is written here
// and nothing fills in the header's offsets.
void WriterV10::writePage(const Page& page, AttributeMarshaller* marshaller) {
    information_ = makeHandle<FileInformationV10>();
    information_->addPage(page);
    pageIndex_ = 0;
    WriterV8::writePage(page, marshaller);
}

// Notes where the body starts and how long it is on the cached page at pageIndex_, which the
// caller must have set to this page.
void WriterV10::writePageInfo(const Page& page, AttributeMarshaller* marshaller) {
    const std::int64_t start = out().tell();
    writePageBody(page, marshaller);
    information_->cachedPageAt(pageIndex_)
        .setOffsetAndSize(static_cast<std::int32_t>(start),
                          static_cast<std::int32_t>(out().tell() - start), true);
}

// The memory of shared strokes starts afresh for each page, so a body refers only to itself. An
// update relies on this when it moves one page and leaves the others.
void WriterV10::writePageBody(const Page& page, AttributeMarshaller* marshaller) {
    sharedStrokes_.clear();
    sharedRecords_.clear();
    scribbleIndex_ = 0;
    WriterV8::writePageInfo(page, marshaller);
}

// One entry per page, in page order; it has to follow the bodies, whose offsets and sizes it
// repeats.
void WriterV10::writePageTable(const FileInformationV10& info) {
    const InkArray<Page>& pages = info.pages();
    for (std::int32_t i = 0; i < pages.size(); ++i) {
        const CachedPage page(pages.at(i), false);
        const PageSize size = page.getPageSize();
        out().writeInt(page.getFileOffset());
        out().writeInt(page.getFileSize());
        out().writeFloat(size.width());
        out().writeFloat(size.height());
        out().writeSDKTime(page.getCreateDate());
        out().writeSDKTime(page.getModifyDate());
        out().write(page.getOriginID());
        out().write(page.getPageID());
    }
}

// Records a position of the real stream, which is why buildTableBlock goes round it: there the
// position would be one in the scratch buffer.
void WriterV10::writePageSetAttributes(const PageSet& pageSet, AttributeMarshaller* marshaller) {
    information_->attributeOffset = static_cast<std::int32_t>(out().tell());
    WriterV8::writePageSetAttributes(pageSet, marshaller);
}

// A stroke with several users is written in full at its first place in the page; later places hold
// -1, which no point count can be, and the indices of that first place. If scribble 0 has it as
// its second stroke, a later scribble stores -1, 0, 1.
void WriterV10::writeStroke(const Stroke& stroke, std::int32_t strokeIndex) {
    if (stroke.getSharingCount() >= 2) {
        for (std::size_t i = 0; i < sharedStrokes_.size(); ++i) {
            if (sharedStrokes_[i] == stroke) {
                writeCompactInt(-1);
                writeCompactInt(sharedRecords_[i]->scribbleIndex);
                writeCompactInt(sharedRecords_[i]->strokeIndex);
                return;
            }
        }
        // Both lists grow together, so that an index found in one is valid in the other.
        sharedStrokes_.push_back(stroke);
        sharedRecords_.push_back(makeHandle<SharedStroke>(scribbleIndex_, strokeIndex));
    }
    writeCompactInt(stroke.pointCount());
    writePoints(stroke);
}

// A lone stroke stores its time only if it differs from the scribble's, with a flag to say so;
// otherwise each stroke stores its time without a flag. A scribble without strokes has just the
// count before its attributes.
void WriterV10::writeScribble(const Scribble& scribble, AttributeMarshaller* marshaller) {
    out().writeSDKTime(scribble.getTimestamp());
    const std::int32_t count = scribble.strokeCount();
    writeCompactInt(count);
    if (count == 1) {
        const Stroke stroke = scribble.strokeAt(0);
        const bool ownTime = stroke.getTimestamp() != scribble.getTimestamp();
        out().writeBoolean(ownTime);
        if (ownTime) {
            out().writeSDKTime(stroke.getTimestamp());
        }
        writeStroke(stroke, 0);
    } else {
        for (std::int32_t i = 0; i < count; ++i) {
            const Stroke stroke = scribble.strokeAt(i);
            out().writeSDKTime(stroke.getTimestamp());
            writeStroke(stroke, i);
        }
    }
    writeScribbleAttributes(scribble, marshaller);
    // Raised only after the strokes, so that the records made for them carry this scribble's own
    // index, counted from 0.
    ++scribbleIndex_;
}

}  // namespace Lumora
