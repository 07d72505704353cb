#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "device/glyphon/GlyphonClient.h"
#include "device/glyphon/manager/DuvAdedoz.h"
#include "device/lumora/DuvAdedozManager.h"

namespace glyphon {

// Owns one device library manager and hands out device objects for its one
// device, settings objects and pen-down objects.
class CDuvAdedozManager final : public IDuvAdedozManager {
public:
    // Starts the process's device link; false when there is none.
    using LinkStarter = std::function<bool()>;

    // The device library manager with its defaults, started at the first
    // device request.
    CDuvAdedozManager();
    CDuvAdedozManager(std::unique_ptr<Lumora::DuvAdedozManager> manager, LinkStarter startLink,
                      DeviceOptions options);

    HRESULT get_DuvAdedoz(std::shared_ptr<IDuvAdedoz>* device) override;
    HRESULT get_ConnectionStatus(std::int32_t* status) override;
    HRESULT get_InkDevSettings(std::shared_ptr<IDuvAdedozSettings>* settings) override;
    HRESULT get_PenDown(std::shared_ptr<IPenDown>* penDown) override;

    Lumora::DuvAdedozManager& heldManager() { return *manager_; }

private:
    std::unique_ptr<Lumora::DuvAdedozManager> manager_;
    LinkStarter startLink_;
    DeviceOptions options_;
};

}  // namespace glyphon
