/*
 * Replaces the tablet driver with one that records sent frames and plays received ones. inject
 * copies a frame into a free buffer and announces its id on a new thread; the buffer stays taken
 * until releaseBuffer. The threads are kept until unregister joins them.
 */
#include "device/testsupport/InProcessTabletDriver.h"

#include <cstring>

namespace kxtest {

InProcessTabletDriver::~InProcessTabletDriver() {
    unregister();
}

void InProcessTabletDriver::registerCompletion(Completion completion) {
    std::lock_guard lock(mutex_);
    completion_ = std::move(completion);
}

void InProcessTabletDriver::unregister() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        completion_ = nullptr;
        threads.swap(callbacks_);
    }
    // Joined outside the lock, because a callback that calls releaseBuffer needs mutex_ and would
    // otherwise deadlock. A callback must not call unregister itself, as its thread would be
    // joining itself.
    for (auto& t : threads) {
        t.join();
    }
}

int InProcessTabletDriver::openLink(const LinkOpenParams&) {
    std::lock_guard lock(mutex_);
    ++opens;
    return openResult;
}

void InProcessTabletDriver::closeLink() {}

int InProcessTabletDriver::sendFrame(std::span<const std::uint8_t> header,
                                     std::span<const std::uint8_t> payload, std::uint32_t flags) {
    std::lock_guard lock(mutex_);
    sent_.push_back({{header.begin(), header.end()}, {payload.begin(), payload.end()}, flags});
    return 0;
}

kxserial::ReceiveBuffer* InProcessTabletDriver::receiveBuffers() {
    return buffers_.data();
}

int InProcessTabletDriver::releaseBuffer(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    if (id < 8) {
        inUse_[id] = false;
    }
    return 0;
}

// Also returns false when no completion is registered or the content exceeds one buffer.
bool InProcessTabletDriver::inject(std::span<const std::uint8_t> content) {
    std::lock_guard lock(mutex_);
    if (!completion_ || content.size() > kxserial::kReceiveDataSize) {
        return false;
    }
    for (std::uint32_t id = 0; id < 8; ++id) {
        if (inUse_[id]) {
            continue;
        }
        inUse_[id] = true;
        buffers_[id].id = id;
        buffers_[id].length = static_cast<std::uint32_t>(content.size());
        std::memcpy(buffers_[id].data, content.data(), content.size());
        // The thread holds its own copy of the completion, so unregister can clear the member
        // while a callback is still running.
        callbacks_.emplace_back([completion = completion_, id] { completion(1, id); });
        return true;
    }
    return false;
}

std::vector<InProcessTabletDriver::Sent> InProcessTabletDriver::sent() {
    std::lock_guard lock(mutex_);
    return sent_;
}

}  // namespace kxtest
