#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "device/kxserial/KxSerial.h"
#include "platform/ipc/Event.h"

// The connection manager's client interface: every process of the user opens
// streams of the one link that the host process owns.

namespace kxconnect {
struct StreamBlock;
}

// A frame handed to the caller, read in place in the shared receive buffers.
struct KxReceivedFrame {
    std::uint32_t bufferId;
    const std::uint8_t* data;  // in this process's view
    std::uint32_t length;
    std::uint32_t raw;
    // Sends made on the stream before the frame arrived (see KxSendFrame).
    std::uint32_t afterSend;
};

using KxStreamCallback = void (*)(const KxReceivedFrame* frame);

struct KxConnection {
    std::uint32_t streamId = 0;                // set by the caller
    KxStreamCallback callback = nullptr;       // stream 1 only, in the host only
    kxconnect::StreamBlock* stream = nullptr;  // set by the call: the stream handle
    zoq::platform::ipc::Event event;           // set while a frame waits
};

struct KxFrame {
    const std::uint8_t* data;
    std::uint32_t length;
    std::uint32_t flags;  // bit 0: raw
};

struct KxDataXfrStatus {
    std::uint32_t state;  // 0 none, 1 running, 2 finished, 3 failed
    std::uint32_t startTime;
    std::uint32_t endTime;
    std::uint32_t totalBytes;
    std::uint32_t receivedBytes;
};

struct KxConnectionConfig {
    char portName[8];
    std::uint32_t baud;
};

// The device-change record of request 18, passed by value.
struct KxDeviceChange {
    std::uint32_t deviceType;  // 1 device node, 3 port, 6 handle
    std::uint32_t event;       // 0x8000 arrival, 0x8001 query remove, …
    std::uint32_t device;      // device number of the node or port
};

inline constexpr std::uint32_t kNotifyLinkOpened = 4097;
inline constexpr std::uint32_t kNotifyLinkClosed = 4098;
inline constexpr std::uint32_t kNotifyLinkReopened = 4099;
inline constexpr std::uint32_t kNotifyStreamOpened = 4100;
inline constexpr std::uint32_t kNotifyStreamClosed = 4101;
inline constexpr std::uint32_t kNotifyLinkLost = 4102;
inline constexpr std::uint32_t kNotifyDeviceAttached = 4103;

struct KxStartOptions : SerialStartOptions {};

// The explicit start every program makes before it uses the link; a failure
// (1) is fatal to the program. The host also starts its session thread.
int KxStartup(const KxStartOptions& options = {});
void KxShutdown();
// The host's connection notifications (code, parameter); set before KxStartup.
void KxSetNotificationSink(std::function<void(std::uint32_t, std::int32_t)> sink);
// The live host's process id, 0 when unknown.
std::uint32_t KxHostProcessId();

int KxConnectionOpen(KxConnection* connection);
int KxConnectionClose(kxconnect::StreamBlock* stream);
// `sendNumber`, when given, receives the number of this send on its stream;
// a frame whose `afterSend` is lower came before it, so it cannot be its answer.
int KxSendFrame(kxconnect::StreamBlock* stream, const KxFrame* frame,
                std::uint32_t* sendNumber = nullptr);
// A negative time-out waits without limit.
int KxGetFrame(kxconnect::StreamBlock* stream, KxReceivedFrame* frame, std::int64_t timeoutMs);
int KxReleaseFrame(kxconnect::StreamBlock* stream, std::uint32_t unused = 0);
int KxConnectionSetConfig(const KxConnectionConfig* config);
int KxConnectionGetConfig(KxConnectionConfig* config);
int KxEnumeratePorts(std::uint32_t* portList);
int KxDeviceAttached();
int KxSetDataXfrStatus(kxconnect::StreamBlock* stream, const KxDataXfrStatus* status);
int KxGetDataXfrStatus(KxDataXfrStatus* status);
int KxGetChannel(kxconnect::StreamBlock* stream);
int KxReleaseChannel(kxconnect::StreamBlock* stream);
int KxGetChannelOwner(std::uint32_t* owner);
int KxConnectionPowerBroadcast(std::uint32_t event, std::uint32_t parameter);
int KxConnectionDeviceChange(const KxDeviceChange* change);
int KxSetWindowHandle(std::uint32_t window);
