#pragma once

#include <cstdint>
#include <memory>

#include "device/lumora/DuvAdedoz.h"
#include "device/lumora/PortConfig.h"

namespace Lumora {

// Makes, keeps and drops the one DuvAdedoz, with the read time-out that
// suits the kind of port in use. Never raises: no device means none.
class DuvAdedozManager {
public:
    static constexpr std::int64_t DEVICE_TIMEOUT_SERIAL = 3000;
    static constexpr std::int64_t DEVICE_TIMEOUT_USB = 3000;
    static constexpr std::int64_t DEVICE_TIMEOUT_IR = 10000;

    // Without a port source the process-wide port configuration is used.
    explicit DuvAdedozManager(std::shared_ptr<PortSource> ports = nullptr);
    virtual ~DuvAdedozManager();
    // One owner per device, so that it is destroyed exactly once.
    DuvAdedozManager(const DuvAdedozManager&) = delete;
    DuvAdedozManager& operator=(const DuvAdedozManager&) = delete;

    virtual DuvAdedoz* getDuvAdedoz(std::int64_t timeoutMs);
    virtual DuvAdedoz* getDuvAdedoz();
    virtual bool isConnected(std::int64_t first, std::int64_t second);
    virtual bool isConnected();
    // Drops the device: its stream closes at once, and every handle to it
    // expires.
    void reset();

    // The device as a handle that does not keep it: whoever uses it locks
    // it for the call, and finds it gone once the manager dropped it.
    std::weak_ptr<DuvAdedoz> deviceHandle() const { return device_; }

protected:
    void queryTimeOuts();
    // Makes the device; a seam for tests.
    virtual std::unique_ptr<DuvAdedoz> makeDevice(std::int64_t timeoutMs);

    std::int64_t firstTimeoutMs_ = DEVICE_TIMEOUT_SERIAL;
    std::int64_t secondTimeoutMs_ = DEVICE_TIMEOUT_SERIAL;

private:
    // The only owner, so that dropping the device destroys it.
    std::shared_ptr<DuvAdedoz> device_;
    std::unique_ptr<PortConfig> ownPorts_;
};

}  // namespace Lumora
