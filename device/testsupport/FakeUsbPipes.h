#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "device/kxserial/UsbPipes.h"
#include "platform/testing/Watched.h"

namespace kxtest {

// USB pipes without a device: records the size of every write, and fails its
// blocked read when told the cable was pulled.
class FakeUsbPipes final : public kxserial::UsbPipes {
public:
    std::mutex mutex;
    std::vector<std::size_t> writes;

    // The cable is pulled: the blocked read fails.
    void unplug() { ended_ = true; }

    int read(std::uint8_t*, std::size_t) override {
        // Blocks as a device's read does, woken by the pull or the cancel.
        while (!ended_.waitFor(true, std::chrono::hours(1))) {
        }
        return -1;
    }
    bool write(const std::uint8_t*, std::size_t size) override {
        std::lock_guard lock(mutex);
        writes.push_back(size);
        return true;
    }
    void cancel() override { ended_ = true; }

private:
    zoq::test::Watched<bool> ended_{false};
};

}  // namespace kxtest
