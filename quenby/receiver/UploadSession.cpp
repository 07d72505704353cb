#include "quenby/receiver/UploadSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/fs/AtomicFile.h"
#include "quenby/receiver/UnfinishedUploads.h"
#include "quenby/receiver/UploadReceiver.h"

UploadSession::UploadSession(UploadSessionHost& receiver, KxConnection& connection, bool rawAnswers)
    : receiver_(receiver), connection_(connection), rawAnswers_(rawAnswers) {
    status_ = {1, nowSeconds(), 0, 0, 0};
    publish();
}

UploadSession::~UploadSession() = default;

std::uint32_t UploadSession::nowSeconds() const {
    return static_cast<std::uint32_t>(receiver_.timing().clock->wallSeconds());
}

UploadSession::Bytes UploadSession::take(KxConnection& connection, const KxReceivedFrame& frame) {
    Bytes bytes(frame.data, frame.data + frame.length);
    KxReleaseFrame(connection.stream);
    return bytes;
}

bool UploadSession::next(Bytes* frame) {
    const std::int64_t timeout = receiver_.timing().packetTimeoutMs;
    const zoq::platform::Clock& clock = *receiver_.timing().clock;
    // Waits are cut into slices so a stop is seen soon even when its wake-up
    // came between the check and the wait.
    const std::int64_t slice = std::max<std::int64_t>(receiver_.timing().waitSliceMs, 1);
    const std::atomic<bool>& stop = receiver_.stopRequested();
    std::int64_t deadline = clock.steadyMs() + timeout;
    while (!stop) {
        const std::int64_t left = deadline - clock.steadyMs();
        if (left <= 0) {
            return false;
        }
        using Result = zoq::platform::ipc::Event::WaitResult;
        if (connection_.event.wait(std::min(left, slice), &stop) != Result::Signaled) {
            continue;
        }
        KxReceivedFrame received{};
        if (KxGetFrame(connection_.stream, &received, 0) == 0) {
            *frame = take(connection_, received);
            return true;
        }
        // Signalled without a frame: wait afresh, without spinning.
        deadline = clock.steadyMs() + timeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void UploadSession::answer(std::uint8_t byte) {
    const KxFrame frame{&byte, 1, rawAnswers_ ? 1u : 0u};
    KxSendFrame(connection_.stream, &frame);
}

void UploadSession::publish() {
    KxSetDataXfrStatus(connection_.stream, &status_);
}

void UploadSession::announce(std::uint32_t total) {
    status_.totalBytes = total;
    status_.receivedBytes = 0;
    publish();
}

bool UploadSession::askPath() {
    UploadProgressInfo& info = receiver_.progress();
    info.errorCode = 0;
    bool stopped = false;
    const std::optional<std::string> path = receiver_.askUploadPath(&stopped);
    if (!path) {
        // A stop while the program had not answered counts as a time-out.
        info.errorCode = stopped ? kErrorTimeout : 0;
        return false;
    }
    info.uploadFile = *path;
    return true;
}

bool UploadSession::createFile() {
    // Written under a marked name until whole: a kill mid-upload leaves a
    // file that start-up knows to remove, never a piece under an upload's name.
    fd_.reset(::open(UnfinishedUploadPath(receiver_.progress().uploadFile).c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd_) {
        receiver_.progress().errorCode = static_cast<std::uint32_t>(errno);
        return false;
    }
    created_ = true;
    post(kProgressFileCreated);
    return true;
}

bool UploadSession::write(const std::uint8_t* data, std::size_t size) {
    if (!zoq::platform::writeAll(fd_.get(), data, size)) {
        receiver_.progress().errorCode = static_cast<std::uint32_t>(errno);
        return false;
    }
    return true;
}

void UploadSession::deleteFile() {
    fd_.reset();
    if (created_) {
        const std::string& upload = receiver_.progress().uploadFile;
        ::unlink(UnfinishedUploadPath(upload).c_str());
        RemoveEmptyReservation(upload);
        created_ = false;
    }
}

bool UploadSession::giveName() {
    const std::string& upload = receiver_.progress().uploadFile;
    if (::rename(UnfinishedUploadPath(upload).c_str(), upload.c_str()) != 0) {
        fail(static_cast<std::uint32_t>(errno));
        return false;
    }
    try {
        zoq::platform::syncFolder(std::filesystem::path(upload).parent_path());
    } catch (const std::system_error& error) {
        // The upload is whole under its name; only a crash could still undo
        // the rename, and then the marked file is removed at the next start.
        fail(static_cast<std::uint32_t>(error.code().value()));
        return false;
    }
    return true;
}

void UploadSession::received(std::uint32_t count) {
    status_.receivedBytes += count;
    publish();
    post(kProgressBlockStored);
}

void UploadSession::post(int code) {
    receiver_.reportProgress(code);
}

void UploadSession::fail(std::uint32_t errorCode) {
    receiver_.progress().errorCode = errorCode;
}

void UploadSession::finish(Outcome outcome) {
    bool durable = true;
    if (fd_) {
        // The program hands the file on at once: it must be on disk first.
        durable = outcome != Outcome::Complete || ::fsync(fd_.get()) == 0;
        if (!durable) {
            fail(static_cast<std::uint32_t>(errno));
            outcome = Outcome::Failed;
        }
        fd_.reset();
        if (outcome == Outcome::Complete && !giveName()) {
            outcome = Outcome::Failed;
        }
    }
    receiver_.resetReady();
    const bool complete = outcome == Outcome::Complete;
    if (!complete) {
        answer(0x51);
        deleteFile();
    }
    // The final status is out before the final report, so whoever acts on
    // the report reads the status it describes.
    status_.state = complete ? 2 : 3;
    status_.endTime = nowSeconds();
    publish();
    if (complete) {
        post(kProgressComplete);
    } else {
        post(outcome == Outcome::FailedAfterRetries ? kProgressFailedString : kProgressFailed);
    }
}
