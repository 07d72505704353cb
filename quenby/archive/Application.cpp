#include "quenby/archive/Application.h"

#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/archive/PadTypes.h"

using namespace zoq::platform::com;

namespace {

std::mutex currentMutex;
std::shared_ptr<CApplication> current;

}  // namespace

std::shared_ptr<CApplication> CApplication::Create(std::shared_ptr<ArchiveServices> services,
                                                   HRESULT* result) {
    auto app = std::make_shared<CApplication>();
    HRESULT archiveResult = S_OK;
    app->archive_ = CPadArchive::Load(services, &archiveResult);
    app->padTypes_ = CPadTypes::Load(result);
    if (FAILED(*result)) {
        return nullptr;
    }
    std::lock_guard lock(currentMutex);
    current = app;
    return app;
}

std::shared_ptr<CApplication> CApplication::Current() {
    std::lock_guard lock(currentMutex);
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
