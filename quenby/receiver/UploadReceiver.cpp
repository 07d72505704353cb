#include "quenby/receiver/UploadReceiver.h"

#include <strings.h>

#include <chrono>
#include <utility>

#include "device/kxmouse/KxMouse.h"
#include "device/kxserial/SerialPorts.h"
#include "platform/registry/Registry.h"
#include "quenby/receiver/UploadProtocol.h"

namespace reg = zoq::platform::registry;

namespace {

constexpr std::string_view kSettingsKey = "Software\\ZOQ\\ZOQ Quenby\\Settings";
constexpr std::string_view kLogFileValue = "logfile";
constexpr std::size_t kMaxPath = 260;
constexpr std::int64_t kWaitSliceMs = 100;

// Waits for a frame on `connection` until `stop`; false when stopped.
bool waitForFrame(KxConnection& connection, const std::atomic<bool>& stop) {
    using Result = zoq::platform::ipc::Event::WaitResult;
    while (!stop) {
        if (connection.event.wait(kWaitSliceMs, &stop) == Result::Signaled) {
            return true;
        }
    }
    return false;
}

}  // namespace

UploadReceiverEvents::~UploadReceiverEvents() = default;

void UploadPathReply::accept(std::string path) {
    std::lock_guard lock(mutex_);
    if (state_ == State::Waiting) {
        state_ = State::Accepted;
        path_ = std::move(path);
    }
    changed_.notify_all();
}

void UploadPathReply::refuse() {
    std::lock_guard lock(mutex_);
    if (state_ == State::Waiting) {
        state_ = State::Refused;
    }
    changed_.notify_all();
}

void UploadPathReply::cancel() {
    std::lock_guard lock(mutex_);
    if (state_ == State::Waiting) {
        state_ = State::Cancelled;
    }
    changed_.notify_all();
}

std::optional<std::string> UploadPathReply::wait(bool* cancelled) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::Waiting; });
    *cancelled = state_ == State::Cancelled;
    if (state_ != State::Accepted) {
        return std::nullopt;
    }
    return path_;
}

UploadReceiver::UploadReceiver(UploadReceiverEvents& events, UploadReceiverTiming timing)
    : events_(events), timing_(timing) {}

UploadReceiver::~UploadReceiver() {
    Stop();
}

bool UploadReceiver::waitListenerEnded(std::int64_t ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return listenerEnded_; });
}

bool UploadReceiver::IsRunning() {
    return listener_.joinable() && !waitListenerEnded(timing_.startCheckMs);
}

bool UploadReceiver::Start(bool quiet) {
    if (listener_.joinable()) {
        if (!waitListenerEnded(0)) {
            return true;  // already running
        }
        listener_.join();
    }
    logPath_.reset();
    const reg::RegKey settings =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kSettingsKey, reg::KEY_READ);
    if (settings) {
        std::optional<std::string> path = settings.queryString(kLogFileValue);
        if (path && path->size() < kMaxPath) {
            logPath_ = std::move(path);
        }
    }
    {
        std::lock_guard lock(mutex_);
        listenerEnded_ = false;
        ready_ = true;
    }
    stopListener_ = false;
    progress_.errorCode = 0;
    progress_.detail.clear();
    listener_ = std::thread([this] { ListenerThread(); });

    const bool ended = waitListenerEnded(timing_.startCheckMs);
    events_.receiverState(!ended);
    if (!quiet && waitListenerEnded(timing_.startCheckMs) && progress_.errorCode != 0) {
        KxConnectionConfig config{};
        KxConnectionGetConfig(&config);
        config.portName[sizeof config.portName - 1] = '\0';
        const bool usb = strcasecmp(config.portName, "USB") == 0;
        progress_.detail = progress_.errorCode == 2 && !usb
                               ? kxserial::describeOpenFailure(config.portName)
                               : std::string{};
        progress_.errorCode = progress_.errorCode == 2 && usb
                                  ? kStringUsbOpenFailed
                                  : kStringOpenFailedBase + progress_.errorCode;
        events_.uploadProgress(kProgressFailedString, progress_);
        listener_.join();
        return false;
    }
    if (!tabletOpen_) {
        KxTabletOpen();  // the pen-as-mouse library follows the receiver; its result is not used
        tabletOpen_ = true;
    }
    if (service_.joinable()) {
        service_.join();
    }
    stopService_ = false;
    service_ = std::thread([this] { ServiceThread(); });
    return true;
}

bool UploadReceiver::Stop() {
    if (service_.joinable()) {
        // The threads' waits are sliced, so each sees its stop within a slice.
        stopService_ = true;
        service_.join();
    }
    if (tabletOpen_) {
        KxTabletClose();
        tabletOpen_ = false;
    }
    if (listener_.joinable()) {
        stopListener_ = true;
        std::shared_ptr<UploadPathReply> pending;
        {
            std::lock_guard lock(mutex_);
            pending = pendingReply_;
        }
        if (pending) {
            pending->cancel();
        }
        {
            std::lock_guard lock(mutex_);
            changed_.notify_all();
        }
        listener_.join();
    }
    events_.receiverState(false);
    return true;
}

void UploadReceiver::SetReady() {
    std::lock_guard lock(mutex_);
    ready_ = true;
    changed_.notify_all();
}

void UploadReceiver::resetReady() {
    std::lock_guard lock(mutex_);
    ready_ = false;
}

void UploadReceiver::reportProgress(int code) {
    events_.uploadProgress(code, progress_);
}

std::optional<std::string> UploadReceiver::askUploadPath(bool* stopped) {
    auto reply = std::make_shared<UploadPathReply>();
    {
        std::lock_guard lock(mutex_);
        pendingReply_ = reply;
    }
    if (stopListener_) {
        reply->cancel();
    } else {
        events_.uploadHeader(progress_, reply);
    }
    std::optional<std::string> path = reply->wait(stopped);
    std::lock_guard lock(mutex_);
    pendingReply_.reset();
    return path;
}

void UploadReceiver::endListener() {
    std::lock_guard lock(mutex_);
    listenerEnded_ = true;
    changed_.notify_all();
}

void UploadReceiver::ListenerThread() {
    uploads_ = KxConnection{};
    uploads_.streamId = 2;
    const int opened = KxConnectionOpen(&uploads_);
    progress_.errorCode = static_cast<std::uint32_t>(opened);
    if (opened != 0) {
        return endListener();
    }
    while (true) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return ready_ || stopListener_; });
        }
        if (stopListener_ || !waitForFrame(uploads_, stopListener_)) {
            break;
        }
        KxReceivedFrame frame{};
        if (KxGetFrame(uploads_.stream, &frame, 0) != 0) {
            continue;
        }
        // A header starts a session only when this stream can hold the
        // channel; otherwise the device's retransmission is the recovery.
        if (frame.length > 0 && frame.data[0] == 0x02 && KxGetChannel(uploads_.stream) == 0) {
            if (frame.raw == 1) {
                ReceiveUploadV1(*this, uploads_, frame);
            } else {
                ReceiveUploadV2(*this, uploads_, frame);
            }
            KxReleaseChannel(uploads_.stream);
        } else {
            KxReleaseFrame(uploads_.stream);
        }
    }
    KxConnectionClose(uploads_.stream);
    endListener();
}

void UploadReceiver::ServiceThread() {
    services_ = KxConnection{};
    services_.streamId = 5;
    if (KxConnectionOpen(&services_) != 0) {
        return;  // uploads still work without service requests
    }
    events_.serviceRequest(1);
    while (waitForFrame(services_, stopService_)) {
        KxReceivedFrame frame{};
        if (KxGetFrame(services_.stream, &frame, 0) != 0) {
            continue;
        }
        if (frame.length > 0) {
            events_.serviceRequest(frame.data[0]);
        }
        KxReleaseFrame(services_.stream);
    }
    KxConnectionClose(services_.stream);
}
