#pragma once

#include <cstdint>
#include <memory>

#include "device/lumora/DeviceConnection.h"

namespace Lumora {

// A firmware image in memory: its bytes span end − start.
struct MemoryImage {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    const std::uint8_t* bytes = nullptr;
};

// Downloads firmware to the notepad on stream 4, one piece per transaction.
class FirmwareDevice {
public:
    static constexpr std::uint32_t kStream = 4;

    explicit FirmwareDevice(std::int64_t readTimeoutMs = 10000,
                            std::unique_ptr<DeviceLink> link = nullptr);
    int getStatus() const { return connection_.getStatus(); }
    // Stops at the first piece the notepad does not accept (raised).
    void download(std::uint8_t target, const MemoryImage& image);

private:
    DeviceConnection connection_;
};

}  // namespace Lumora
