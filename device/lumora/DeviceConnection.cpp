/*
 * Runs request and response exchanges over one stream and keeps the session ids that the whole
 * process shares. Constructing a connection opens the link; `negotiate` then sends the first verb
 * and stores the partner's session id, against which later transactions are checked by default. A
 * transaction writes through the output part, reads through the input part, and repeats the send
 * after a time-out. At most one received frame is held at a time, and its data pointer is good
 * only until the next read or release.
 */
#include "device/lumora/DeviceConnection.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "device/kxconnect/KxConnection.h"
#include "device/lumora/DeviceMessage.h"
#include "device/lumora/DuvAdedozException.h"

namespace Lumora {
namespace {

// Atomic because connections on different threads may share them. Relaxed order suffices for the
// single values, but it does not order the two ids with respect to each other.
std::atomic<std::uint32_t> ownId{0};
std::atomic<std::uint32_t> negotiatedId{0};

class StreamLink final : public DeviceLink {
public:
    int open(std::uint32_t stream) override {
        connection_.streamId = stream;
        const int rc = KxConnectionOpen(&connection_);
        open_ = rc == 0;
        return rc;
    }
    int send(const std::uint8_t* data, std::uint32_t length) override {
        const KxFrame frame{data, length, 0};
        return KxSendFrame(connection_.stream, &frame, &lastSend_);
    }
    std::uint32_t lastSendNumber() const override { return lastSend_; }
    int get(LinkFrame& frame, std::int64_t timeoutMs) override {
        KxReceivedFrame received{};
        const int rc = KxGetFrame(connection_.stream, &received, timeoutMs);
        if (rc == 0) {
            frame = {received.data, received.length, received.afterSend};
        }
        return rc;
    }
    int release() override { return KxReleaseFrame(connection_.stream); }
    void close() override {
        // The flag makes a second close, or a close after a failed open, do nothing.
        if (open_) {
            KxConnectionClose(connection_.stream);
            open_ = false;
        }
    }

private:
    KxConnection connection_;
    bool open_ = false;
    std::uint32_t lastSend_ = 0;
};

// Whether a frame arrived before the send numbered `sent` (numbers wrap).
bool arrivedBefore(std::uint32_t afterSend, std::uint32_t sent) {
    // The signed difference keeps the order right across the wrap: afterSend 0xFFFFFFFF against
    // sent 1 gives -2, so it came before. Equal numbers give 0, which counts as an answer to that
    // send.
    return static_cast<std::int32_t>(afterSend - sent) < 0;
}

}  // namespace

std::uint32_t ownSessionId() {
    return ownId.load(std::memory_order_relaxed);
}
void setOwnSessionId(std::uint32_t id) {
    ownId.store(id, std::memory_order_relaxed);
}
std::uint32_t negotiatedSessionId() {
    return negotiatedId.load(std::memory_order_relaxed);
}
void setNegotiatedSessionId(std::uint32_t id) {
    negotiatedId.store(id, std::memory_order_relaxed);
}

std::uint32_t sessionIdNow() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

std::unique_ptr<DeviceLink> makeStreamLink() {
    return std::make_unique<StreamLink>();
}

// Each frame taken by `read` is given back once; `holding_` makes repeated calls harmless.
// Clearing `frame_` keeps `held` from returning a pointer into a released frame.
void PortInput::releaseHeld() {
    if (holding_) {
        link_->release();
        holding_ = false;
        frame_ = {};
    }
}

// The previous frame is released even when the call then throws, so callers must copy what they
// need from it first.
LinkFrame PortInput::read() {
    releaseHeld();
    if (error_) {
        throw DuvAdedozException(
            "Client protocol error:  PortInput::read attempted while object in error state",
            DuvAdedozException::READ_IN_ERROR_STATE);
    }
    LinkFrame frame;
    const int rc = link_->get(frame, timeoutMs_);
    if (rc == 0) {
        frame_ = frame;
        holding_ = true;
        return frame_;
    }
    // A time-out leaves `error_` unset, which is what lets `transaction` send and read again. The
    // failures below set it, and later reads are then refused.
    if (rc == 7) {
        throw DuvAdedozException("Wait for partner's response timed out",
                                 DuvAdedozException::TIMED_OUT);
    }
    error_ = true;
    if (rc == 1) {
        throw DuvAdedozException("KXC_ERROR on read", DuvAdedozException::READ_ERROR);
    }
    throw DuvAdedozException("Unexpected return code " + std::to_string(rc) + " from KxGetFrame",
                             DuvAdedozException::UNEXPECTED_READ_RESULT);
}

// There is no retryable result here: any nonzero code puts the output part in its error state for
// good.
void PortOutput::write(const std::uint8_t* bytes, std::size_t count) {
    if (error_) {
        throw DuvAdedozException(
            "Client protocol error:  PortInput::write attempted while object in error state",
            DuvAdedozException::WRITE_IN_ERROR_STATE);
    }
    const int rc = link_->send(bytes, static_cast<std::uint32_t>(count));
    if (rc == 0) {
        return;
    }
    error_ = true;
    if (rc == 1) {
        throw DuvAdedozException("KXC_ERROR on write", DuvAdedozException::WRITE_ERROR);
    }
    throw DuvAdedozException("Unexpected return code " + std::to_string(rc) + " from KxSendFrame",
                             DuvAdedozException::UNEXPECTED_WRITE_RESULT);
}

// `link_` is declared before the two parts, so it is already set when they take its raw pointer,
// and it outlives them on destruction.
DeviceConnection::DeviceConnection(std::uint32_t stream, std::int64_t readTimeoutMs,
                                   std::unique_ptr<DeviceLink> link)
    : link_(link ? std::move(link) : makeStreamLink()),
      input_(link_.get(), readTimeoutMs),
      output_(link_.get()) {
    status_ = link_->open(stream);
    opened_ = status_ == 0;
    // A failed open does not throw. The caller sees it in `getStatus`, and both parts refuse to
    // work from then on.
    if (!opened_) {
        input_.setErrorState();
        output_.setErrorState();
    }
}

DeviceConnection::~DeviceConnection() {
    // The held frame goes back while the stream is still open. `opened_` is tested instead of
    // `status_`, because a timed-out negotiation changes the status of a stream that still needs
    // closing.
    input_.releaseHeld();
    if (opened_) {
        link_->close();
    }
}

void DeviceConnection::negotiate() {
    if (status_ != 0) {
        return;
    }
    triesLeft_ = 3;
    // Must come before `makeVerb`, which copies the own session id into the header.
    setOwnSessionId(sessionIdNow());
    try {
        // The session check is off because the partner's id is only learned from this reply.
        const LinkFrame reply =
            transaction(message::makeVerb(message::VERB, 0, 0, message::kVerbHeaderSize), false);
        setNegotiatedSessionId(message::readHeader(reply.data, reply.length).sessionId);
    } catch (const DuvAdedozException& e) {
        if (e.getCode() != DuvAdedozException::TIMED_OUT) {
            throw;
        }
        status_ = kNegotiationTimedOut;
    }
}

// With three tries, two time-outs lead to another send and the third is rethrown; other errors are
// rethrown at once. The counter is a member, so each way out of the loop sets it back to 3.
LinkFrame DeviceConnection::transaction(const std::vector<std::uint8_t>& message,
                                        bool checkSession) {
    LinkFrame frame;
    std::optional<std::uint32_t> firstSend;
    for (;;) {
        --triesLeft_;
        try {
            output_.write(message.data(), message.size());
            // Fixed at the first try so that a slow answer to it still counts after a resend. If
            // the tries are sends 5 and 6, a frame with afterSend 4 is dropped and one with 5 is
            // accepted.
            if (!firstSend) {
                firstSend = link_->lastSendNumber();
            }
            frame = input_.read();
            // An answer to any try of this verb will do; one that came before
            // the first is a late answer to an earlier verb.
            while (arrivedBefore(frame.afterSend, *firstSend)) {
                // Reading again releases the stale frame and waits with the full time-out; if that
                // runs out, it uses up the current try.
                frame = input_.read();
            }
            break;
        } catch (const DuvAdedozException& e) {
            if (e.getCode() == DuvAdedozException::TIMED_OUT && triesLeft_ > 0) {
                continue;
            }
            triesLeft_ = 3;
            throw;
        }
    }
    triesLeft_ = 3;
    // A rejected response throws outside the retry loop, so it is not sent again, and its frame
    // stays held until the next read.
    message::checkResponse(frame.data, frame.length, checkSession, negotiatedSessionId());
    return frame;
}

}  // namespace Lumora
