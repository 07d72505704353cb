/*
 * Gives automation clients their entry objects: the device, its connection status, settings and
 * pen-down objects. A device or status request first calls startLink_ and asks the held manager
 * only when the link is up, while settings and pen-down objects are made without it. Each device
 * object gets its own copy of the options and a handle that does not keep the device alive.
 */
#include "device/glyphon/manager/DuvAdedozManager.h"

#include "device/glyphon/DeviceLink.h"
#include "device/glyphon/pendown/PenDown.h"
#include "device/glyphon/settings/DuvAdedozSettings.h"

namespace glyphon {
namespace {

// The connection status values of the type library.
constexpr std::int32_t kConnected = 0;
constexpr std::int32_t kNotConnected = 2;

}  // namespace

CDuvAdedozManager::CDuvAdedozManager()
    : CDuvAdedozManager(
          std::make_unique<Lumora::DuvAdedozManager>(), [] { return startDeviceLinkOnce(); },
          DeviceOptions::system()) {}

CDuvAdedozManager::CDuvAdedozManager(std::unique_ptr<Lumora::DuvAdedozManager> manager,
                                     LinkStarter startLink, DeviceOptions options)
    : manager_(std::move(manager)),
      startLink_(std::move(startLink)),
      options_(std::move(options)) {}

HRESULT CDuvAdedozManager::get_DuvAdedoz(std::shared_ptr<IDuvAdedoz>* device) {
    if (device == nullptr) {
        return E_POINTER;
    }
    // Cleared first, so a caller that ignores an E_POINTER from below is left with null and not
    // with an earlier device.
    device->reset();
    if (!startLink_() || manager_->getDuvAdedoz() == nullptr) {
        return E_POINTER;
    }
    auto made = std::make_shared<CDuvAdedoz>(options_);
    made->setDevice(manager_->deviceHandle());
    *device = std::move(made);
    return S_OK;
}

// No link counts as not connected, not as an error: the answer is then 2 with S_OK, and
// isConnected is not asked.
HRESULT CDuvAdedozManager::get_ConnectionStatus(std::int32_t* status) {
    if (status == nullptr) {
        return E_POINTER;
    }
    *status = startLink_() && manager_->isConnected() ? kConnected : kNotConnected;
    return S_OK;
}

HRESULT CDuvAdedozManager::get_InkDevSettings(std::shared_ptr<IDuvAdedozSettings>* settings) {
    if (settings == nullptr) {
        return E_POINTER;
    }
    *settings = std::make_shared<CDuvAdedozSettings>();
    return S_OK;
}

HRESULT CDuvAdedozManager::get_PenDown(std::shared_ptr<IPenDown>* penDown) {
    if (penDown == nullptr) {
        return E_POINTER;
    }
    *penDown = std::make_shared<CPenDown>();
    return S_OK;
}

}  // namespace glyphon
