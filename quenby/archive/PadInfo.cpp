#include "quenby/archive/PadInfo.h"

#include "lumcore/base/Exception.h"
#include "lumcore/pad/PadLayout.h"
#include "platform/registry/Registry.h"
#include "quenby/archive/ArchiveKeys.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadFileEditor.h"

namespace reg = zoq::platform::registry;
using namespace zoq::platform::com;

CPadInfo::CPadInfo(std::string fileName, std::int64_t startTime, std::int64_t endTime,
                   std::int32_t padNo, bool visible, std::shared_ptr<ArchiveServices> services)
    : fileName_(std::move(fileName)),
      startTime_(startTime),
      endTime_(endTime),
      padNo_(padNo),
      visible_(visible ? 1 : 0),
      services_(std::move(services)) {}

namespace {

template <class T>
HRESULT copyOut(std::recursive_mutex& mutex, const T& from, T* to) {
    if (to == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex);
    *to = from;
    return S_OK;
}

// Runs a pad file edit: a damaged pad is logged and answers kPadDamaged; a
// file that cannot be opened and any other exception become E_FAIL.
template <class F>
HRESULT guardedEdit(const std::string& pad, F&& edit) {
    try {
        return edit();
    } catch (const Lumora::PadDamagedException& damage) {
        logDamagedPad(pad, damage);
        return kPadDamaged;
    } catch (const PadFileOpenError&) {
        return E_FAIL;
    } catch (const Lumora::Exception&) {
        return E_FAIL;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

}  // namespace

HRESULT CPadInfo::get_FileName(std::string* value) const {
    return copyOut(mutex_, fileName_, value);
}
HRESULT CPadInfo::get_StartTime(std::int64_t* value) const {
    return copyOut(mutex_, startTime_, value);
}
HRESULT CPadInfo::get_EndTime(std::int64_t* value) const {
    return copyOut(mutex_, endTime_, value);
}
HRESULT CPadInfo::get_PadNo(std::int32_t* value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = padNo_;
    return S_OK;
}
HRESULT CPadInfo::get_Visible(std::int32_t* value) const {
    return copyOut(mutex_, visible_, value);
}

HRESULT CPadInfo::IsEmpty(std::int32_t* value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    *value = startTime_ == endTime_ ? 1 : 0;
    return S_OK;
}

CPadInfo::Values CPadInfo::values() const {
    Values values;
    values.padNo = padNo_;
    std::lock_guard lock(mutex_);
    values.fileName = fileName_;
    values.startTime = startTime_;
    values.endTime = endTime_;
    values.visible = visible_;
    values.isEmpty = startTime_ == endTime_ ? 1 : 0;
    return values;
}

std::string CPadInfo::fileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

void CPadInfo::SetEndTime(std::int64_t time) {
    std::lock_guard lock(mutex_);
    endTime_ = time;
}

HRESULT CPadInfo::put_Visible(std::int32_t value) {
    // Asked before this pad's lock is taken: the archive's append holds the
    // archive lock while it takes pad locks, so the reverse order here could
    // deadlock. The active pad only changes to a newly made pad, so the answer
    // cannot go stale for this one in a way that matters.
    const bool fixed = services_->visibilityFixed && services_->visibilityFixed(padNo_);

    std::lock_guard lock(mutex_);
    if (value == visible_) {
        return S_OK;
    }
    if (fixed) {
        return S_FALSE;
    }
    visible_ = value;
    const std::string path = std::string(quenby::keys::kPadArchive) + "\\" +
                             std::string(quenby::keys::kArchive) + "\\Pad" + std::to_string(padNo_);
    reg::RegKey key = reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_WRITE);
    if (key) {
        key.setDword(quenby::keys::kHidden, value == 1 ? 0 : 1);
    }
    services_->broadcastMervane();
    return S_OK;
}

HRESULT CPadInfo::HideInk(std::int32_t pageIndex, const Variant& scribbles) {
    const std::optional<std::vector<std::int32_t>> indexes = scribbles.integerArray();
    if (!indexes) {
        return E_INVALIDARG;
    }
    std::lock_guard lock(mutex_);
    std::lock_guard fileLock(*padFileMutex(fileName_));
    const HRESULT hr = guardedEdit(fileName_, [&] {
        return services_->editor->hideInk(fileName_, pageIndex, *indexes) ? S_OK : E_INVALIDARG;
    });
    if (hr == S_OK) {
        services_->broadcastMervane();
    }
    return hr;
}

HRESULT CPadInfo::InsertPageEvent(std::int32_t pageIndex, std::int32_t scribbleIndex,
                                  std::int32_t newPageIndex, std::int32_t propagate) {
    std::lock_guard lock(mutex_);
    std::lock_guard fileLock(*padFileMutex(fileName_));
    const HRESULT hr = guardedEdit(fileName_, [&] {
        return services_->editor->insertPageEvent(fileName_, pageIndex, scribbleIndex, newPageIndex,
                                                  propagate == 1)
                   ? S_OK
                   : E_INVALIDARG;
    });
    if (hr == S_OK) {
        services_->broadcastMervane();
    }
    return hr;
}

HRESULT CPadInfo::MoveInk(std::int32_t pageIndex, std::int32_t scribbleIndex, std::int32_t count,
                          std::int32_t newPageIndex) {
    std::lock_guard lock(mutex_);
    std::lock_guard fileLock(*padFileMutex(fileName_));
    return guardedEdit(
        fileName_, [&] { return moveInkLocked(pageIndex, scribbleIndex, count, newPageIndex); });
}

HRESULT CPadInfo::moveInkLocked(std::int32_t page, std::int32_t scribble, std::int32_t count,
                                std::int32_t newPage) {
    PadFileEditor& editor = *services_->editor;
    std::int64_t remain = scribble;
    std::int32_t last = editor.scribbleCount(fileName_, page);
    if (count > 0 && std::int64_t{last} > std::int64_t{scribble} + count) {
        remain = std::int64_t{last} - count;
        // Cut the run off from the scribbles behind it, so they stay.
        if (!editor.insertPageEvent(fileName_, page, scribble + count, page, false)) {
            return E_INVALIDARG;
        }
    }
    // Each pass moves what follows the cut of the current page; a pass that
    // moves nothing (the target is the page itself, or the file refuses)
    // would repeat for ever.
    while (true) {
        if (!editor.insertPageEvent(fileName_, page, scribble, newPage, false)) {
            return E_INVALIDARG;
        }
        const std::int32_t now = editor.scribbleCount(fileName_, page);
        if (now <= remain) {
            return S_OK;
        }
        if (now >= last) {
            return E_INVALIDARG;
        }
        last = now;
    }
}
