#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

struct ArchiveServices;

// One pad of the archive: its file, time span, number and visibility, and the
// edits clients make to its file. Times are seconds since 1970.
class CPadInfo {
public:
    CPadInfo(std::string fileName, std::int64_t startTime, std::int64_t endTime, std::int32_t padNo,
             bool visible, std::shared_ptr<ArchiveServices> services);

    zoq::platform::com::HRESULT get_FileName(std::string* value) const;
    zoq::platform::com::HRESULT get_StartTime(std::int64_t* value) const;
    zoq::platform::com::HRESULT get_EndTime(std::int64_t* value) const;
    zoq::platform::com::HRESULT get_PadNo(std::int32_t* value) const;
    zoq::platform::com::HRESULT get_Visible(std::int32_t* value) const;
    // S_FALSE when refused: the active pad stays shown, and without an
    // archive nothing changes.
    zoq::platform::com::HRESULT put_Visible(std::int32_t value);
    zoq::platform::com::HRESULT IsEmpty(std::int32_t* value) const;

    // What the getters above answer, read at one moment: a listing of the
    // archive reads every pad's values, under one lock a pad.
    struct Values {
        std::string fileName;
        std::int64_t startTime = 0;
        std::int64_t endTime = 0;
        std::int32_t padNo = 0;
        std::int32_t visible = 0;
        std::int32_t isEmpty = 0;
    };
    Values values() const;

    // Page and scribble indexes are 0-based.
    zoq::platform::com::HRESULT HideInk(std::int32_t pageIndex,
                                        const zoq::platform::com::Variant& scribbles);
    zoq::platform::com::HRESULT InsertPageEvent(std::int32_t pageIndex, std::int32_t scribbleIndex,
                                                std::int32_t newPageIndex, std::int32_t propagate);
    // Moves `count` scribbles (all to the page's end when count <= 0) from
    // `scribbleIndex` on to `newPageIndex`.
    zoq::platform::com::HRESULT MoveInk(std::int32_t pageIndex, std::int32_t scribbleIndex,
                                        std::int32_t count, std::int32_t newPageIndex);

    // For the archive.
    void SetEndTime(std::int64_t time);
    std::int32_t padNo() const { return padNo_; }
    std::string fileName() const;

private:
    zoq::platform::com::HRESULT moveInkLocked(std::int32_t page, std::int32_t scribble,
                                              std::int32_t count, std::int32_t newPage);

    mutable std::recursive_mutex mutex_;
    std::string fileName_;
    std::int64_t startTime_;
    std::int64_t endTime_;
    const std::int32_t padNo_;  // fixed for life, so it is read without the lock
    std::int32_t visible_;
    std::shared_ptr<ArchiveServices> services_;
};
