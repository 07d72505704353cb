#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/kxconnect/KxConnection.h"
#include "platform/clock/Clock.h"

// Error codes a session leaves in the progress record: system errors (errno
// values and the named time-out) and string ids of the program's resources.
inline constexpr std::uint32_t kErrorTimeout = 1460;
inline constexpr std::uint32_t kStringOpenFailedBase = 10601;  // + the open result
inline constexpr std::uint32_t kStringUsbOpenFailed = 10613;
inline constexpr std::uint32_t kStringUploadFailed = 10614;

// Progress codes of an upload session.
enum UploadProgress : int {
    kProgressHeader = 0,  // a header was accepted; the path is asked for
    kProgressFileCreated = 1,
    kProgressBlockStored = 2,
    kProgressComplete = 3,       // the upload file is closed
    kProgressRestart = 4,        // the file is gone, a new header follows
    kProgressFailed = -1,        // errorCode: a system error, or 0 for no message
    kProgressFailedString = -2,  // errorCode: a string id
};

struct UploadProgressInfo {
    std::string uploadFile;
    std::uint32_t errorCode = 0;
    // Said after the message of errorCode: what the system says about the
    // port that could not be opened.
    std::string detail = {};
};

// The answer to a header: the upload file's path, or a refusal. The receiver
// stops waiting for it when it is stopped, so an answer that never comes (the
// window is busy, or waits for the receiver itself) cannot hold it up.
class UploadPathReply {
public:
    void accept(std::string path);
    void refuse();
    // The receiver's side: the path, or nullopt when refused; `cancelled`
    // tells a stop apart from a refusal.
    std::optional<std::string> wait(bool* cancelled);
    void cancel();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    enum class State { Waiting, Accepted, Refused, Cancelled } state_ = State::Waiting;
    std::string path_;
};

// What the receiver tells the program. Called on the receiver's threads.
class UploadReceiverEvents {
public:
    virtual ~UploadReceiverEvents();
    // A header was accepted: answer through `reply`, now or later.
    virtual void uploadHeader(const UploadProgressInfo& info,
                              std::shared_ptr<UploadPathReply> reply) = 0;
    virtual void uploadProgress(int code, const UploadProgressInfo& info) = 0;
    virtual void serviceRequest(int code) = 0;
    virtual void receiverState(bool running) = 0;
};

struct UploadReceiverTiming {
    std::int64_t packetTimeoutMs = 10000;  // a device silent this long has gone
    std::int64_t startCheckMs = 250;       // how long a start watches the listener
    // What the packet time-out is measured on and the session's times are
    // stamped from; tests move their own on to reach the time-out without
    // waiting for it. It outlives the receiver.
    const zoq::platform::Clock* clock = &zoq::platform::systemClock();
    // The longest real wait for a frame before the clock is read again: a
    // clock that tests move on is seen within this much.
    std::int64_t waitSliceMs = 100;
};

// What an upload session needs of the receiver that runs it. Sessions run on
// the listener thread and reach the receiver through this alone.
class UploadSessionHost {
public:
    virtual const UploadReceiverTiming& timing() const = 0;
    // Set while the receiver stops: the session ends at once.
    virtual const std::atomic<bool>& stopRequested() const = 0;
    // The record the progress reports carry; a session writes its error code.
    virtual UploadProgressInfo& progress() = 0;
    // Asks the program for the upload path; nullopt when refused or stopped
    // (`*stopped`).
    virtual std::optional<std::string> askUploadPath(bool* stopped) = 0;
    // Reports a progress code with the progress record.
    virtual void reportProgress(int code) = 0;
    // The session is over: no upload is taken until the program is ready again.
    virtual void resetReady() = 0;
    // Where the 2.x protocol logs its sessions, when asked to.
    virtual const std::optional<std::string>& sessionLogPath() const = 0;

protected:
    ~UploadSessionHost() = default;
};

// The program's link to the notepad: a listener thread on stream 2 that runs
// upload sessions, and a service thread on stream 5 that forwards the device's
// service codes.
class UploadReceiver final : private UploadSessionHost {
public:
    explicit UploadReceiver(UploadReceiverEvents& events, UploadReceiverTiming timing = {});
    ~UploadReceiver();
    UploadReceiver(const UploadReceiver&) = delete;
    UploadReceiver& operator=(const UploadReceiver&) = delete;

    // False (and a progress -2 report) when stream 2 cannot be opened and
    // `quiet` is clear.
    bool Start(bool quiet);
    // Ends both threads; a session in progress fails as a time-out.
    bool Stop();
    // The program is done with the last session's final report: the next
    // upload may begin.
    void SetReady();
    // The listener has not ended within the start check time.
    bool IsRunning();

private:
    // The sessions' side.
    const UploadReceiverTiming& timing() const override { return timing_; }
    const std::atomic<bool>& stopRequested() const override { return stopListener_; }
    UploadProgressInfo& progress() override { return progress_; }
    std::optional<std::string> askUploadPath(bool* stopped) override;
    void reportProgress(int code) override;
    void resetReady() override;
    const std::optional<std::string>& sessionLogPath() const override { return logPath_; }

    void ListenerThread();
    void ServiceThread();
    bool waitListenerEnded(std::int64_t ms);
    void endListener();

    UploadReceiverEvents& events_;
    UploadReceiverTiming timing_;
    UploadProgressInfo progress_;
    std::optional<std::string> logPath_;

    KxConnection uploads_;
    KxConnection services_;
    std::thread listener_;
    std::thread service_;
    std::atomic<bool> stopListener_{false};
    std::atomic<bool> stopService_{false};

    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool listenerEnded_ = false;
    bool tabletOpen_ = false;
    std::shared_ptr<UploadPathReply> pendingReply_;
};
