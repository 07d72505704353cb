#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "quenby/receiver/UploadReceiver.h"

// What the progress display does to the tray and the user; the main window
// implements it, tests record it.
class UploadProgressView {
public:
    virtual ~UploadProgressView() = default;
    // The tip (when given) and the icon of the tray.
    virtual void setTray(const std::optional<std::string>& tip, unsigned iconId) = 0;
    virtual void showErrorMessage(const std::string& text) = 0;
    virtual void showSystemError(std::int64_t code) = 0;
    // The complete upload goes on (to the archive and the applications).
    virtual void dispatchUpload(const std::string& path) = 0;
    // Lets the events that waited meanwhile run.
    virtual void drainEvents() = 0;
};

// The receiver's state and progress on the tray: names each upload file,
// animates while blocks arrive, hands a complete upload on, reports failures
// and readies the receiver for the next upload. UI thread only.
class UploadProgressHandler {
public:
    UploadProgressHandler(UploadProgressView& view, std::function<void()> setReady);

    // A header arrived: the new upload file's path, or nullopt to refuse the
    // session (no folder or file could be made). The caller answers the
    // receiver with it, then drains: what the drain runs may wait for the user.
    std::optional<std::string> header(const std::filesystem::path& uploadsFolder);
    void progress(int code, const UploadProgressInfo& info);
    void receiverState(bool running);

    // Lets the events that waited meanwhile run, once: a report that arrives
    // inside the drain does not start another.
    void drain();

    int counter() const { return counter_; }

private:
    std::string text(unsigned id) const;
    unsigned idleIcon() const;

    UploadProgressView& view_;
    std::function<void()> setReady_;
    int counter_ = 0;
    bool draining_ = false;
    bool running_ = true;
};
