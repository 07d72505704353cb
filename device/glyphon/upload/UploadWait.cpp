/*
 * Requests an incremental upload where needed and follows it by polling the transfer status. A
 * snapshot taken before the request decides how to wait: after a finished upload, for a sign of a
 * new one; otherwise, for the end of the current one. Clocks, pause and status source come from
 * the context, and each waiting stage has its own time bound.
 */
#include "device/glyphon/upload/UploadWait.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace glyphon {
namespace {

enum State : std::uint32_t { NONE = 0, RUNNING = 1, COMPLETED = 2, FAILED_UPLOAD = 3 };

class Wait {
public:
    explicit Wait(const UploadWaitContext& context)
        : context_(context), deadline_(context.elapsedMs() + context.boundMs) {}
    bool expired() const { return context_.elapsedMs() >= deadline_; }

private:
    // Held by reference, so the context must outlive the Wait.
    const UploadWaitContext& context_;
    std::int64_t deadline_;
};

// One poll: pause, read; a failed read while an upload runs is tried again
// after the next pause. False when the bound came first.
bool poll(const UploadWaitContext& context, const Wait& wait, KxDataXfrStatus& current) {
    do {
        // Checked before the pause, so a wait can pass its bound by up to one pause and one read.
        if (wait.expired()) {
            return false;
        }
        context.pause(UploadWaitContext::kPollMs);
    } while (context.readStatus(&current) != 0 && current.state == RUNNING);
    return true;
}

// Compares a field that a new upload must alter. An old end time such as t0 - 50 will change; if
// the end time is not older than t0, the start time is tried, then the byte counts, since a new
// upload could carry the same second.
bool changed(const KxDataXfrStatus& snapshot, const KxDataXfrStatus& current, std::int64_t t0) {
    if (snapshot.endTime < t0) {
        return current.endTime != snapshot.endTime;
    }
    if (snapshot.startTime < t0) {
        return current.startTime != snapshot.startTime;
    }
    return current.totalBytes != snapshot.totalBytes ||
           current.receivedBytes != snapshot.receivedBytes;
}

// After a finished upload: a sign that the new one began, or the window.
bool waitForNewUpload(const UploadWaitContext& context, const KxDataXfrStatus& snapshot) {
    const Wait wait(context);
    KxDataXfrStatus current = snapshot;
    const std::int64_t t0 = context.timeNow();
    std::int64_t now = t0;
    while (true) {
        // The first pass compares the snapshot with itself, so at least one poll follows. The end
        // of the window counts as success too.
        if (changed(snapshot, current, t0) || now >= t0 + UploadWaitContext::kChangeWindowSeconds) {
            return true;
        }
        if (!poll(context, wait, current)) {
            return false;
        }
        now = context.timeNow();
    }
}

// While an upload runs, or none was seen yet: its end.
bool waitForEnd(const UploadWaitContext& context, const KxDataXfrStatus& snapshot) {
    const Wait wait(context);
    KxDataXfrStatus current = snapshot;
    while (true) {
        if (!poll(context, wait, current)) {
            return false;
        }
        if (current.state == NONE) {
            return false;
        }
        // A failed upload has ended as well, so it also gives true.
        if (current.state == COMPLETED || current.state == FAILED_UPLOAD) {
            return true;
        }
    }
}

}  // namespace

UploadWaitContext UploadWaitContext::system() {
    UploadWaitContext context;
    context.timeNow = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    context.elapsedMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    context.pause = [](std::int64_t ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    return context;
}

bool uploadInkAndWait(Lumora::DuvAdedoz& device, const UploadWaitContext& context) {
    if (!device.isInkPresent()) {
        return true;
    }
    KxDataXfrStatus snapshot{};
    {
        // A connection manager that keeps failing is asked again, but not forever.
        const Wait wait(context);
        while (context.readStatus(&snapshot) != 0) {
            if (wait.expired()) {
                return false;
            }
        }
    }
    // The snapshot has to be read before this request, or the new upload could already be in it
    // and no change would be seen.
    if (snapshot.state != RUNNING) {
        device.incUpload();
    }
    if (snapshot.state == COMPLETED || snapshot.state == FAILED_UPLOAD) {
        return waitForNewUpload(context, snapshot);
    }
    return waitForEnd(context, snapshot);
}

}  // namespace glyphon
