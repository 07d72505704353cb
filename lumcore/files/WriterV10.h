#pragma once

#include <memory>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/files/FileInformationV10.h"
#include "lumcore/files/WriterV8.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {

class PageSetUpdate;
class RandomAccessFilePointers;

// Writes ink file version 11: pages stored once each, a stroke shared by
// several scribbles of a page stored once, and a page table for random access.
class WriterV10 : public WriterV8 {
public:
    // Where a shared stroke was first written on the page.
    class SharedStroke : public TakesHandle {
    public:
        SharedStroke(std::int32_t scribbleIndex, std::int32_t strokeIndex)
            : scribbleIndex(scribbleIndex), strokeIndex(strokeIndex) {}
        ~SharedStroke() override;
        const std::int32_t scribbleIndex;
        const std::int32_t strokeIndex;
    };

    WriterV10(std::ostream& stream, IOListener* listener);
    WriterV10(InkOutputStream& stream, IOListener* listener);
    ~WriterV10() override;

    std::int32_t versionNumber() const override { return 11; }
    void writePageSet(const PageSet& pageSet, AttributeMarshaller* marshaller) override;
    // Lays out an update in place of the file that information and pointers
    // describe, for PageSetUpdate to write: new and changed page bodies go
    // into free space or after the data, then come the attribute block, page
    // table and free list. A failure here (a text too long to store) leaves
    // the information and the pages as they were.
    std::unique_ptr<PageSetUpdate> prepareUpdate(const Handle<FileInformationV10>& information,
                                                 const Handle<RandomAccessFilePointers>& pointers,
                                                 const PageSet& pageSet,
                                                 AttributeMarshaller* marshaller);
    // One page body into the best-fitting free space or after the data.
    void writeIncrementalPageInfo(const Page& page, AttributeMarshaller* marshaller);
    // A single page in the version-8 single-page layout with version-11 bodies.
    void writePage(const Page& page, AttributeMarshaller* marshaller) override;
    void writeHeader(AttributeMarshaller* marshaller) override;
    void writePageInfo(const Page& page, AttributeMarshaller* marshaller) override;
    void writePageSetAttributes(const PageSet& pageSet, AttributeMarshaller* marshaller) override;
    void writeScribble(const Scribble& scribble, AttributeMarshaller* marshaller) override;

    // What the last full write laid out.
    const Handle<FileInformationV10>& fileInformation() const { return information_; }

private:
    // A page body at the current position, strokes shared within the page
    // written once.
    void writePageBody(const Page& page, AttributeMarshaller* marshaller);
    void writePageTable(const FileInformationV10& info);
    void writeStroke(const Stroke& stroke, std::int32_t strokeIndex);
    // Attribute block, page table, free list and random-access data, in
    // memory; attributesLength is the attribute block's share.
    Bytes buildTableBlock(const PageSet& pageSet, AttributeMarshaller* marshaller,
                          std::int32_t& attributesLength);

    Handle<FileInformationV10> information_;
    PageSetUpdate* update_ = nullptr;
    std::int32_t pageIndex_ = 0;
    std::vector<Stroke> sharedStrokes_;
    std::vector<Handle<SharedStroke>> sharedRecords_;
    std::int32_t scribbleIndex_ = 0;
};

}  // namespace Lumora
