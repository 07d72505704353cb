#pragma once

#include <cstdint>
#include <functional>

#include "device/kxconnect/KxConnection.h"
#include "device/lumora/DuvAdedoz.h"

namespace glyphon {

// What the upload wait reads and how it waits; tests put short clocks in.
struct UploadWaitContext {
    // The connection manager's transfer status; 0 when it answered.
    std::function<int(KxDataXfrStatus*)> readStatus = KxGetDataXfrStatus;
    // Seconds since 1970, the clock of the status' times.
    std::function<std::int64_t()> timeNow;
    // Milliseconds of a monotonic clock, for the bound.
    std::function<std::int64_t()> elapsedMs;
    std::function<void(std::int64_t ms)> pause;

    static constexpr std::int64_t kPollMs = 200;
    static constexpr std::int64_t kChangeWindowSeconds = 3;
    // No wait runs longer than the connection manager's own.
    std::int64_t boundMs = 300000;

    // The system clocks and sleep.
    static UploadWaitContext system();
};

// Asks the notepad for an incremental upload, unless one is running or
// there is no ink, and watches the transfer status until the upload has
// ended or visibly begun. False when the status shows no upload at all, or
// when a wait reached its bound. Device failures propagate.
bool uploadInkAndWait(Lumora::DuvAdedoz& device,
                      const UploadWaitContext& context = UploadWaitContext::system());

}  // namespace glyphon
