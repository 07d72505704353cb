#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "device/kxserial/KxSerial.h"
#include "device/kxserial/ReceiveBuffers.h"

namespace kxserial {

// The tablet driver that frames and unframes by itself. While the shared
// driver mode word is 1 every link call goes to it instead of a transport.
// Its calls mirror the driver's control codes.
class TabletDriver {
public:
    // Kind 1 and a buffer id announce a received frame.
    using Completion = std::function<void(std::uint32_t kind, std::uint32_t bufferId)>;

    virtual ~TabletDriver() = default;
    virtual void registerCompletion(Completion completion) = 0;  // code 4/1, then 4/3
    virtual void unregister() = 0;                               // code 4/2
    virtual int openLink(const LinkOpenParams& params) = 0;      // code 1: first output word
    virtual void closeLink() = 0;                                // code 2
    virtual int sendFrame(std::span<const std::uint8_t> header,
                          std::span<const std::uint8_t> payload,
                          std::uint32_t flags) = 0;  // code 3
    // Code 4/4: the driver's table of eight receive buffers, or null.
    virtual ReceiveBuffer* receiveBuffers() = 0;
    virtual int releaseBuffer(std::uint32_t id) = 0;  // code 4/5
};

// Installs the driver in the host and sets the driver mode word to 1 (null
// removes it and sets the mode back to 0). Only the host's own streams can
// read frames then: the driver's buffers live in the host process.
void setTabletDriver(std::unique_ptr<TabletDriver> driver);

}  // namespace kxserial
