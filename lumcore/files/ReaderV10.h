#pragma once

#include "lumcore/base/Handle.h"
#include "lumcore/files/FileFormatHandler.h"
#include "lumcore/files/FileInformationV10.h"

namespace Lumora {

// Reads ink file versions 10 and 11, whole or page by page through the page
// table at the end of the file.
class ReaderV10 : public ReaderV8 {
public:
    explicit ReaderV10(bool version11);
    ~ReaderV10() override;

    using FileFormatHandlerBase::interpretPageSet;
    PageSet interpretPageSet(AttributeDemarshaller* demarshaller) override;
    Page interpretPage(AttributeDemarshaller* demarshaller) override;
    bool supportsRandomAccess() const override { return true; }
    bool readPageTable(AttributeDemarshaller* demarshaller) override;
    bool readPageSetAttributes(PageSet& pageSet, AttributeDemarshaller* demarshaller) override;
    void readPageAt(Page& page, std::int32_t offset, AttributeDemarshaller* demarshaller) override;
    std::int64_t lastPageLength() const override { return lastPageLength_; }

    const Handle<FileInformationV10>& fileInformation() const { return information_; }
    // Starts over with empty information; the old one stays with its holders.
    void releaseFileInformation();
    bool isVersion11() const { return version11_; }
    // Pages read from the table keep owner alive while they are unread: it
    // keeps this handler and the demarshaller they were given.
    void setPageOwner(TakesHandle* owner) { owner_ = owner; }

    // Reads from stream from now on when it holds the same file as the one
    // read: same version, header offsets and header attributes. Otherwise
    // false, and nothing changes.
    bool attachStream(std::istream* stream);

private:
    bool readTable(AttributeDemarshaller& demarshaller, AttributeDemarshaller* given);
    void readPageBody(Page& page, AttributeDemarshaller& demarshaller);
    Stroke readStroke(const InkArray<Scribble>& previous, const InkArray<Stroke>& current,
                      std::int64_t time);

    Handle<FileInformationV10> information_;
    TakesHandle* owner_ = nullptr;
    bool version11_;
    std::int64_t lastPageLength_ = -1;
};

}  // namespace Lumora
