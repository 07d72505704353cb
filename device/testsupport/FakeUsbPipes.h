#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "device/kxserial/UsbPipes.h"

namespace kxtest {

// USB pipes without a device: records the size of every write, and fails its
// blocked read when told the cable was pulled.
class FakeUsbPipes final : public kxserial::UsbPipes {
public:
    std::mutex mutex;
    std::vector<std::size_t> writes;
    std::atomic<bool> unplugged{false};
    std::atomic<bool> cancelled{false};

    int read(std::uint8_t*, std::size_t) override {
        while (!unplugged && !cancelled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }
    bool write(const std::uint8_t*, std::size_t size) override {
        std::lock_guard lock(mutex);
        writes.push_back(size);
        return true;
    }
    void cancel() override { cancelled = true; }
};

}  // namespace kxtest
