#include "quenby/app/UploadProgressHandler.h"

#include <utility>

#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"

namespace ids = quenby::ids;

namespace {

constexpr int kCounterIdle = -255;

unsigned frameIcon(int counter) {
    return ids::kIconFrames[((counter % 3) + 3) % 3];
}

}  // namespace

UploadProgressHandler::UploadProgressHandler(UploadProgressView& view,
                                             std::function<void()> setReady)
    : view_(view), setReady_(std::move(setReady)) {}

std::string UploadProgressHandler::text(unsigned id) const {
    return LoadResourceString(id);
}

std::optional<std::string> UploadProgressHandler::header(
    const std::filesystem::path& uploadsFolder) {
    const std::optional<std::filesystem::path> path = MakeUploadCopyName(uploadsFolder);
    return path ? std::optional<std::string>(path->string()) : std::nullopt;
}

void UploadProgressHandler::progress(int code, const UploadProgressInfo& info) {
    switch (code) {
        case kProgressFileCreated:
            counter_ = 0;
            view_.setTray(text(ids::kTipUploading) + text(ids::kTipReceiving), frameIcon(counter_));
            break;
        case kProgressBlockStored:
            ++counter_;
            view_.setTray(std::nullopt, frameIcon(counter_));
            break;
        case kProgressComplete:
            // The next upload may begin at once: what this one needs of the
            // user waits in the view's queue, not the notepad.
            setReady_();
            view_.setTray(text(ids::kTipUploading), idleIcon());
            view_.dispatchUpload(info.uploadFile);
            if (info.errorCode != 0) {
                view_.showSystemError(info.errorCode);
            }
            break;
        case kProgressFailed:
        case kProgressFailedString:
            setReady_();
            counter_ = kCounterIdle;
            view_.setTray(text(ids::kTipUploading), idleIcon());
            if (info.errorCode == 0) {
                break;
            }
            if (code == kProgressFailedString) {
                const std::string message = text(info.errorCode);
                view_.showErrorMessage(info.detail.empty() ? message
                                                           : message + "\n\n" + info.detail);
            } else {
                view_.showSystemError(info.errorCode);
            }
            break;
        default:
            break;
    }
    drain();
}

unsigned UploadProgressHandler::idleIcon() const {
    // A receiver that could not start reports its failure after its state:
    // the icon keeps saying that it is off.
    return running_ ? ids::kIconRunning : ids::kIconStopped;
}

void UploadProgressHandler::receiverState(bool running) {
    running_ = running;
    std::string tip = text(ids::kTitle);
    if (tip.empty()) {
        tip = "ZOQ Quenby";
    }
    if (!running) {
        tip += text(ids::kTipStopped);
    }
    view_.setTray(tip, running ? ids::kIconRunning : ids::kIconStopped);
}

void UploadProgressHandler::drain() {
    // A progress report that arrives while the queue drains is handled in
    // turn; it must not start a drain of its own inside this one.
    if (draining_) {
        return;
    }
    draining_ = true;
    view_.drainEvents();
    draining_ = false;
}
