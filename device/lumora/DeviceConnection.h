#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One stream of the notepad's link as the device library uses it: a reading
// part and a writing part that each stop for good after a link failure, and
// the transaction of one verb with its response.
namespace Lumora {

// The session ids shared by every connection of the process.
std::uint32_t ownSessionId();
void setOwnSessionId(std::uint32_t id);
std::uint32_t negotiatedSessionId();
void setNegotiatedSessionId(std::uint32_t id);
// The current time in seconds, as a session id.
std::uint32_t sessionIdNow();

struct LinkFrame {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    // Sends made on the stream before the frame arrived.
    std::uint32_t afterSend = 0;
};

// The stream calls of the connection manager, with their result codes; an
// interface so that tests can put a scripted link in its place.
class DeviceLink {
public:
    virtual ~DeviceLink() = default;
    virtual int open(std::uint32_t stream) = 0;
    virtual int send(const std::uint8_t* data, std::uint32_t length) = 0;
    // The number of the last send on the stream; a frame with a lower
    // `afterSend` arrived before it. 0 where the link does not count.
    virtual std::uint32_t lastSendNumber() const { return 0; }
    // 0 a frame, 1 failure, 7 nothing came within `timeoutMs`.
    virtual int get(LinkFrame& frame, std::int64_t timeoutMs) = 0;
    virtual int release() = 0;
    virtual void close() = 0;
};

// The link of this process's connection manager.
std::unique_ptr<DeviceLink> makeStreamLink();

class PortInput {
public:
    PortInput(DeviceLink* link, std::int64_t timeoutMs) : link_(link), timeoutMs_(timeoutMs) {}
    LinkFrame read();
    void releaseHeld();
    void setErrorState() { error_ = true; }
    const LinkFrame& held() const { return frame_; }

private:
    DeviceLink* link_;
    std::int64_t timeoutMs_;
    LinkFrame frame_;
    bool holding_ = false;
    bool error_ = false;
};

class PortOutput {
public:
    explicit PortOutput(DeviceLink* link) : link_(link) {}
    void write(const std::uint8_t* bytes, std::size_t count);
    void setErrorState() { error_ = true; }

private:
    DeviceLink* link_;
    bool error_ = false;
};

class DeviceConnection {
public:
    static constexpr int kNegotiationTimedOut = 101;

    // Opens the stream; `link` defaults to the connection manager's.
    DeviceConnection(std::uint32_t stream, std::int64_t readTimeoutMs,
                     std::unique_ptr<DeviceLink> link = nullptr);
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;

    // 0 ready, the open result, or 101 after a timed-out negotiation.
    int getStatus() const { return status_; }
    // The PC side's session negotiation; a time-out sets status 101, any
    // other failure is raised.
    void negotiate();

    // One verb and its accepted response, sent at most three times when the
    // reply times out. The response stays held until the next read. A frame
    // that arrived before the verb went out (the late answer to a verb that
    // timed out) is dropped, never taken for the answer.
    LinkFrame transaction(const std::vector<std::uint8_t>& message, bool checkSession = true);

    PortInput& input() { return input_; }
    PortOutput& output() { return output_; }
    std::uint32_t countTransaction() { return ++handled_; }

private:
    std::unique_ptr<DeviceLink> link_;
    PortInput input_;
    PortOutput output_;
    int status_ = 0;
    bool opened_ = false;
    int triesLeft_ = 3;
    std::uint32_t handled_ = 0;
};

}  // namespace Lumora
