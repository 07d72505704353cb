#include "lumcore/files/WriterV10.h"

#include "lumcore/attributes/AttributeMarshaller.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

WriterV10::SharedStroke::~SharedStroke() = default;

WriterV10::WriterV10(std::ostream& stream, IOListener* listener) : WriterV8(stream, listener) {}

WriterV10::WriterV10(InkOutputStream& stream, IOListener* listener) : WriterV8(stream, listener) {}

WriterV10::~WriterV10() = default;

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
            const Page page = pageSet.pageAt(i);
            FileInformationV10::PageEntry entry;
            entry.pageSize = page.getPageSize();
            entry.created = page.getCreateDate();
            entry.modified = page.getModifyDate();
            entry.originID = page.getOriginID();
            entry.pageID = page.getPageID();
            info.pages.push_back(entry);
            writePageInfo(page, marshaller);
            ++pageIndex_;
            if (listener()) {
                listener()->progress(IOProgress(count, i + 1));
            }
        }
        writePageSetAttributes(pageSet, marshaller);
        info.tableOffset = static_cast<std::int32_t>(out().tell());
        for (const auto& entry : info.pages) {
            out().writeInt(entry.offset);
            out().writeInt(entry.size);
            out().writeFloat(entry.pageSize.width());
            out().writeFloat(entry.pageSize.height());
            out().writeSDKTime(entry.created);
            out().writeSDKTime(entry.modified);
            out().write(entry.originID);
            out().write(entry.pageID);
        }
        writeCompactInt(0);
        writeByteArray(marshaller ? marshaller->marshallRandomAccessData() : Bytes());
        const std::int64_t end = out().tell();
        info.endOfData = static_cast<std::int32_t>(end);
        out().seek(static_cast<std::uint32_t>(info.headerPosition - 4));
        out().writeInt(versionNumber());
        out().writeInt(info.tableOffset);
        out().writeInt(info.attributeOffset);
        out().seek(static_cast<std::uint32_t>(end));
    } catch (const IOException&) {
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

void WriterV10::writePage(const Page& page, AttributeMarshaller* marshaller) {
    information_ = makeHandle<FileInformationV10>();
    information_->pages.emplace_back();
    pageIndex_ = 0;
    WriterV8::writePage(page, marshaller);
}

void WriterV10::writePageInfo(const Page& page, AttributeMarshaller* marshaller) {
    const std::int64_t start = out().tell();
    sharedStrokes_.clear();
    sharedRecords_.clear();
    scribbleIndex_ = 0;
    WriterV8::writePageInfo(page, marshaller);
    auto& entry = information_->pages.at(static_cast<std::size_t>(pageIndex_));
    entry.offset = static_cast<std::int32_t>(start);
    entry.size = static_cast<std::int32_t>(out().tell() - start);
}

void WriterV10::writePageSetAttributes(const PageSet& pageSet, AttributeMarshaller* marshaller) {
    information_->attributeOffset = static_cast<std::int32_t>(out().tell());
    WriterV8::writePageSetAttributes(pageSet, marshaller);
}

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
        sharedStrokes_.push_back(stroke);
        sharedRecords_.push_back(makeHandle<SharedStroke>(scribbleIndex_, strokeIndex));
    }
    writeCompactInt(stroke.pointCount());
    writePoints(stroke);
}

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
    ++scribbleIndex_;
}

}  // namespace Lumora
