#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "device/kxserial/LinkFraming.h"
#include "device/kxserial/SerialPort.h"
#include "device/kxserial/UsbPipes.h"
#include "platform/fs/UniqueFd.h"

namespace kxserial {

// The waits of the transports; tests shorten them.
struct TransportTimings {
    std::int64_t keepAlivePeriodMs = 5000;
    std::int64_t keepAliveIdleMs = 3000;
    std::int64_t keepAliveProbeWaitMs = 10;
    std::int64_t probeWaitMs = 20000;
    std::int64_t firstDataWaitMs = 3000;
    std::int64_t writeStallMs = 1000;
    std::int64_t infraredStallMs = 3000;
    std::int64_t infraredStallSleepMs = 200;
};

// Milliseconds of the monotonic clock.
std::int64_t monotonicMs();

// Tries real-time priority for the calling thread (the highest, or the lowest
// real-time one for threads that only need to run before ordinary ones); stays
// as it is without the privilege.
void raiseThreadPriority(bool highest = true);

// One open transport at a time: a serial port, the virtual infrared port (a
// serial port with the keep-alive), or the USB pipes. Received bytes go, in
// order and on the transport's own thread, to the byte sink.
class Transport {
public:
    enum class Kind { Serial = 0, Usb = 1 };
    using ByteSink = std::function<void(const std::uint8_t*, std::size_t, std::int64_t nowMs)>;
    using LinkLostSink = std::function<void()>;

    Transport();
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    void setSinks(ByteSink bytes, LinkLostSink linkLost);
    void setTimings(const TransportTimings& timings) { timings_ = timings; }
    void setUsbFactory(UsbPipesFactory factory) { usbFactory_ = std::move(factory); }

    // 0 open; 1 a set-up step failed; 2 the port or device cannot be opened;
    // 5 a port is already open. An empty name means COM1, a baud rate below
    // 1200 means 115200.
    int OpenTransport(std::string_view portName, std::uint32_t baud);
    int CloseTransport();
    // 0 written, 1 failed.
    int WriteTransport(const std::uint8_t* data, std::size_t size);
    // A framed send (under the infrared probe lock) or a raw one. 0 handed
    // over; 1 when the link is not open or the probe lock did not come.
    int sendFrame(std::span<const std::uint8_t> header, std::span<const std::uint8_t> payload,
                  bool raw);
    // Fills words 1 … 11 of the port list.
    void SerialEnumeratePorts(std::uint32_t* portList);
    // The open serial line, or -1.
    int SerialGetComHandle() const;

    bool isOpen() const { return open_; }
    bool infrared() const { return infrared_; }
    Kind kind() const { return kind_; }
    std::string portName() const;

private:
    int openSerial(std::string_view portName, std::uint32_t baud);
    int openCommon();
    void receiveSerial();
    void receiveUsb();
    void deliver(const std::uint8_t* data, std::size_t size);
    void keepAlive();
    void stopThreads();
    int writeSerial(const std::uint8_t* data, std::size_t size);
    bool waitForData(std::int64_t timeoutMs);

    TransportTimings timings_;
    UsbPipesFactory usbFactory_;
    ByteSink bytes_;
    LinkLostSink linkLost_;
    LinkEncoder encoder_;

    std::atomic<bool> open_{false};
    std::atomic<bool> infrared_{false};
    Kind kind_ = Kind::Serial;
    SerialPort port_;
    std::unique_ptr<UsbPipes> usb_;
    mutable std::mutex nameMutex_;
    std::string portName_;

    std::atomic<std::int64_t> lastReceiveMs_{0};
    std::atomic<std::int64_t> lastFramedSendMs_{0};

    std::mutex dataMutex_;
    std::condition_variable dataArrived_;
    bool dataSignaled_ = false;

    std::timed_mutex probe_;
    std::atomic<bool> stopping_{false};
    zoq::platform::UniqueFd wakeFd_;
    std::mutex keepAliveMutex_;
    std::condition_variable keepAliveWake_;
    std::thread receiveThread_;
    std::thread keepAliveThread_;
};

}  // namespace kxserial
