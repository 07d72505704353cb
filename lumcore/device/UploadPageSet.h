#pragma once

#include <cstdint>
#include <map>

#include "lumcore/base/Handle.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"
#include "lumcore/model/SparsePageSetValue.h"

namespace Lumora {

// The pages of a device upload by page number. Every number up to the highest
// a page event named is a slot: it holds the page the reader put there, or
// is pending (opened or skipped by a page event, not written on yet). While
// the upload is read a pending slot shows the reader's placeholder; once
// reading is finished it shows an empty page of the upload's page size,
// dated from the page event that opened it, made when first asked for. An
// upload that names a high page number therefore costs only the pages it
// writes on.
class UploadPageSetValue : public SparsePageSetValue {
public:
    explicit UploadPageSetValue(const Page& placeholder);
    ~UploadPageSetValue() override;

    // Opens the slots up to `count`, pending since `time`.
    void openSlots(std::int32_t count, std::int64_t time);
    // Puts a page into an open slot.
    void putPage(std::int32_t index, const Page& page);
    // Pending slots become empty pages of this size from now on.
    void finishReading(const PageSize& pageSize);
    // The pages put or made so far.
    std::int32_t pagesBuilt() const;

protected:
    Page sparsePageAt(std::int32_t number) override;
    std::int32_t sparseIndexOf(const Page& page) override;

private:
    Page pendingPage(std::int32_t index) const;

    Page placeholder_;
    PageSize pageSize_;
    std::map<std::int32_t, Page> pages_;
    // The first slot each page event opened, with that event's time.
    std::map<std::int32_t, std::int64_t> openings_;
    bool reading_ = true;
};

// An upload's pages as a page set.
class UploadPageSet : public PageSet {
public:
    explicit UploadPageSet(const Handle<UploadPageSetValue>& value);
};

}  // namespace Lumora
