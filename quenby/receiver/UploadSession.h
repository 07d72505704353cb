#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/kxconnect/KxConnection.h"
#include "platform/fs/UniqueFd.h"

class UploadSessionHost;

// What both upload protocols share: taking frames with the packet time-out,
// answering, the published transfer status and the upload file.
class UploadSession {
public:
    using Bytes = std::vector<std::uint8_t>;
    enum class Outcome { Complete, Failed, FailedAfterRetries };

    // `rawAnswers`: answers go out as bare bytes (1.x), else as stream packets.
    UploadSession(UploadSessionHost& receiver, KxConnection& connection, bool rawAnswers);
    ~UploadSession();
    UploadSession(const UploadSession&) = delete;
    UploadSession& operator=(const UploadSession&) = delete;

    // Copies a taken frame and gives its buffer back.
    static Bytes take(KxConnection& connection, const KxReceivedFrame& frame);
    // The next frame; false when none came within the packet time-out or the
    // receiver is stopping.
    bool next(Bytes* frame);
    void answer(std::uint8_t byte);

    void publish();
    void announce(std::uint32_t total);
    // Asks the program for the path (synchronous progress 0); false ends the
    // session with the error code already set.
    bool askPath();
    // Creates the upload file; false with errno as the error code.
    bool createFile();
    bool write(const std::uint8_t* data, std::size_t size);
    // Removes the unfinished file and the empty name reserved for it.
    void deleteFile();
    void received(std::uint32_t count);
    void post(int code);
    void fail(std::uint32_t errorCode);
    // Ends the session: answers an abort, deletes the file and reports, or
    // reports completion; publishes the final status.
    void finish(Outcome outcome);

    std::uint32_t total() const { return status_.totalBytes; }
    std::uint32_t receivedBytes() const { return status_.receivedBytes; }
    UploadSessionHost& receiver() { return receiver_; }

private:
    // The receiver clock's time of day, as the status records it.
    std::uint32_t nowSeconds() const;
    // The whole upload takes its given name; false with the error code set.
    bool giveName();

    UploadSessionHost& receiver_;
    KxConnection& connection_;
    bool rawAnswers_;
    KxDataXfrStatus status_{};
    zoq::platform::UniqueFd fd_;
    bool created_ = false;
};
