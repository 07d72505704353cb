#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

class CPadInfo;
struct ArchiveServices;

// The archive's outgoing events; called with the archive's lock held.
class ArchiveEvents {
public:
    virtual ~ArchiveEvents();
    virtual void OnAddNewPad(const std::shared_ptr<CPadInfo>& pad) = 0;
    virtual void OnAppendData(const std::shared_ptr<CPadInfo>& pad) = 0;
    virtual void OnSetActivePad(const std::shared_ptr<CPadInfo>& pad) = 0;
};

// The pad archive: the numbered pads of the registry, the active one that
// uploads go to, and the event commands run after an upload.
class CPadArchive {
public:
    // Loads from the registry; nullptr with the failure in `*result`.
    static std::shared_ptr<CPadArchive> Load(std::shared_ptr<ArchiveServices> services,
                                             zoq::platform::com::HRESULT* result);

    explicit CPadArchive(std::shared_ptr<ArchiveServices> services);

    zoq::platform::com::HRESULT get_Count(std::int32_t* value) const;
    zoq::platform::com::HRESULT get_Item(const zoq::platform::com::Variant& index,
                                         std::shared_ptr<CPadInfo>* value) const;
    std::vector<std::shared_ptr<CPadInfo>> Items() const;
    zoq::platform::com::HRESULT get_ActivePad(std::shared_ptr<CPadInfo>* value) const;
    // "<Archive Dir>/app-data/<name>"; a name that would leave that folder
    // ('/' or "..") is refused with E_INVALIDARG.
    zoq::platform::com::HRESULT GetAppSpecificDataPath(std::string_view appName,
                                                       std::string* value) const;

    bool CreatePad(std::int64_t startTime, bool makeActive);
    void AddPad(std::shared_ptr<CPadInfo> pad);
    zoq::platform::com::HRESULT SetActivePad(std::int32_t number);
    // 0 done; 1 appended but something after it failed; a failure HRESULT
    // when there is no active pad, and kPadDamaged (logged) when the active
    // pad's file is damaged: nothing is written then, and the upload file must
    // stay where it is. Other exceptions of the pad file writer pass on.
    std::int32_t AppendUploadToPad(const std::string& uploadFile);

    // Connection points: a cookie for Unadvise.
    std::uint32_t Advise(std::shared_ptr<ArchiveEvents> sink);
    void Unadvise(std::uint32_t cookie);

private:
    zoq::platform::com::HRESULT load();
    template <class F>
    void fire(F&& call);

    mutable std::recursive_mutex mutex_;
    std::vector<std::shared_ptr<CPadInfo>> pads_;
    std::int32_t active_ = 0;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<ArchiveEvents>>> sinks_;
    std::uint32_t nextCookie_ = 1;
    std::shared_ptr<ArchiveServices> services_;
};
