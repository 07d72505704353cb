#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "device/kxserial/TabletDriver.h"

namespace kxtest {

// A tablet driver inside the process: keeps what is sent, and delivers frames
// the test injects from a callback thread of its own, as the driver's
// completion routine would.
class InProcessTabletDriver final : public kxserial::TabletDriver {
public:
    struct Sent {
        std::vector<std::uint8_t> header;
        std::vector<std::uint8_t> payload;
        std::uint32_t flags;
    };

    ~InProcessTabletDriver() override;

    void registerCompletion(Completion completion) override;
    void unregister() override;
    int openLink(const LinkOpenParams& params) override;
    void closeLink() override;
    int sendFrame(std::span<const std::uint8_t> header, std::span<const std::uint8_t> payload,
                  std::uint32_t flags) override;
    kxserial::ReceiveBuffer* receiveBuffers() override;
    int releaseBuffer(std::uint32_t id) override;

    // A frame's content (address byte first) arriving from the notepad; false
    // when no buffer is free.
    bool inject(std::span<const std::uint8_t> content);
    std::vector<Sent> sent();
    int openResult = 0;
    int opens = 0;

private:
    std::mutex mutex_;
    Completion completion_;
    std::vector<Sent> sent_;
    std::vector<kxserial::ReceiveBuffer> buffers_ = std::vector<kxserial::ReceiveBuffer>(8);
    bool inUse_[8] = {};
    std::vector<std::thread> callbacks_;
};

}  // namespace kxtest
