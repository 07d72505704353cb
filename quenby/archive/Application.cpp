/*
 * Builds the Application that ties the pad archive to the pad types and keeps one instance
 * reachable program-wide. Create installs two callbacks in the services, loads the archive and
 * then the pad types, and publishes the instance only after the pad types have loaded. The
 * callbacks come back through the public getters, so they see whatever is loaded at that moment.
 * One mutex guards the program-wide pointer, another the reads of an instance's members.
 */
#include "quenby/archive/Application.h"

#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadInfo.h"
#include "quenby/archive/PadTypes.h"

using namespace zoq::platform::com;

namespace {

std::mutex currentMutex;
std::shared_ptr<CApplication> current;

PadGeometry currentGeometry(const CApplication& app) {
    PadGeometry geometry;
    std::shared_ptr<CPadTypes> types;
    std::shared_ptr<CPadType> type;
    // The order matters: types is dereferenced only once get_PadTypes has succeeded. Either
    // failure yields a default PadGeometry.
    if (FAILED(app.get_PadTypes(&types)) || FAILED(types->get_CurrentType(&type))) {
        return geometry;
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    type->get_PadWidth(&width);
    type->get_PadHeight(&height);
    type->get_XAdjust(&geometry.xAdjust);
    type->get_YAdjust(&geometry.yAdjust);
    // Device points are hundredths of a centimetre.
    geometry.width = static_cast<float>(width) * 0.01f;
    // A height of 2970 becomes 29.7 centimetres; the adjustments are passed on unscaled.
    geometry.height = static_cast<float>(height) * 0.01f;
    return geometry;
}

bool visibilityFixed(const CApplication& app, std::int32_t padNo) {
    std::shared_ptr<CPadArchive> archive;
    // With no archive loaded, every pad number counts as fixed.
    if (FAILED(app.get_Archive(&archive))) {
        return true;
    }
    // Without an active pad no number is equal.
    std::shared_ptr<CPadInfo> active;
    return SUCCEEDED(archive->get_ActivePad(&active)) && active->padNo() == padNo;
}

}  // namespace

std::shared_ptr<CApplication> CApplication::Create(std::shared_ptr<ArchiveServices> services,
                                                   HRESULT* result) {
    // Callers that only want the Application may pass no result.
    HRESULT ignored = S_OK;
    if (result == nullptr) {
        result = &ignored;
    }
    auto app = std::make_shared<CApplication>();
    // The archive and its pads ask for the current pad type and the active pad
    // through their services; an Application that is gone answers as none.
    const std::weak_ptr<CApplication> weak = app;
    // A shared_ptr captured here would let the services keep the Application alive. Both callbacks
    // must be set before services is moved into the archive load below.
    services->padGeometry = [weak] {
        const std::shared_ptr<CApplication> holder = weak.lock();
        return holder ? currentGeometry(*holder) : PadGeometry{};
    };
    services->visibilityFixed = [weak](std::int32_t padNo) {
        const std::shared_ptr<CApplication> holder = weak.lock();
        return holder && visibilityFixed(*holder, padNo);
    };
    HRESULT archiveResult = S_OK;
    // archive_ is still empty while Load runs, so a callback made during it gets the default
    // geometry or true. archiveResult stays local; callers notice a failure through get_Archive.
    app->archive_ = CPadArchive::Load(std::move(services), &archiveResult);
    app->padTypes_ = CPadTypes::Load(result);
    // Returning here leaves any previously published Application in place.
    if (FAILED(*result)) {
        return nullptr;
    }
    std::lock_guard lock(currentMutex);
    current = app;
    return app;
}

std::shared_ptr<CApplication> CApplication::Current() {
    std::lock_guard lock(currentMutex);
    // The returned copy shares ownership, so the caller's Application survives a later
    // ClearCurrent.
    return current;
}

void CApplication::ClearCurrent() {
    std::lock_guard lock(currentMutex);
    current.reset();
}

HRESULT CApplication::get_Archive(std::shared_ptr<CPadArchive>* value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    if (!archive_) {
        return E_FAIL;
    }
    *value = archive_;
    return S_OK;
}

HRESULT CApplication::get_PadTypes(std::shared_ptr<CPadTypes>* value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    if (!padTypes_) {
        return E_FAIL;
    }
    *value = padTypes_;
    return S_OK;
}
