/*
 * Carries the link's bytes over a serial line, a serial line used as virtual infrared, or USB
 * pipes. Opening picks the medium and starts a receive thread, which hands what it reads to the
 * byte sink; infrared adds a keep-alive thread. Sending goes through the frame encoder, which
 * calls back into WriteTransport, or past it for raw data. The threads watch stopping_ and are
 * woken through an eventfd, a USB cancel and a condition variable, and they must be joined before
 * the port or pipes they use are closed or replaced.
 */
#include "device/kxserial/Transport.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "device/kxserial/LinkSettings.h"

namespace kxserial {
namespace {

constexpr std::size_t kSerialReadChunk = 100;
constexpr std::size_t kUsbReadChunk = 1024;
constexpr std::size_t kUsbWritePiece = 8;
// Stands in for any requested rate below 1200, 0 included.
constexpr std::uint32_t kDefaultBaud = 115200;

void sleepMs(std::int64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The port named by the virtual infrared value: "COM" and a digit 2 … 9.
std::string infraredPortName(const std::string& value) {
    // Only the first digit counts, so "COM3:" gives "COM3" and "COM25" gives "COM2", while "COM1"
    // and "COM12" are refused.
    if (value.size() >= 4 && value.compare(0, 3, "COM") == 0 && value[3] >= '2' &&
        value[3] <= '9') {
        return value.substr(0, 4);
    }
    return {};
}

}  // namespace

// Read from the steady clock, so setting the system time cannot upset the idle and stall checks
// built on it.
std::int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void raiseThreadPriority(bool highest) {
    sched_param param{};
    param.sched_priority =
        highest ? sched_get_priority_max(SCHED_FIFO) : sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // needs privileges; fine without
}

Transport::Transport()
    : usbFactory_(openLibusbPipes), encoder_([this](const std::uint8_t* data, std::size_t size) {
          return WriteTransport(data, size);
      }) {
    // Non-blocking, so that draining it in stopThreads returns at once even when nothing was
    // written.
    wakeFd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

Transport::~Transport() {
    // Joins the threads while the members they use still exist; destroying a joinable std::thread
    // would end the program.
    CloseTransport();
}

// No lock guards the sinks, and the receive thread calls them, so set them before opening.
void Transport::setSinks(ByteSink bytes, LinkLostSink linkLost) {
    bytes_ = std::move(bytes);
    linkLost_ = std::move(linkLost);
}

// Returns a copy made under the lock, as opening and closing may change the name meanwhile.
std::string Transport::portName() const {
    std::lock_guard lock(nameMutex_);
    return portName_;
}

// Returns 0 when open, 5 when a link is open already, 2 when the port is unknown or cannot be
// opened, and 1 when a later set-up step fails.
int Transport::OpenTransport(std::string_view portName, std::uint32_t baud) {
    if (open_) {
        return 5;
    }
    if (portName == "USB") {
        // A lost USB link clears open_ but leaves its ended thread unjoined. It must be joined
        // before usb_ is replaced and before a new thread is assigned to the same member.
        stopThreads();
        usb_ = usbFactory_ ? usbFactory_() : nullptr;
        if (!usb_) {
            return 2;
        }
        kind_ = Kind::Usb;
        infrared_ = false;
        {
            std::lock_guard lock(nameMutex_);
            portName_ = "USB";
        }
        return openCommon();
    }
    if (portName == "IR") {
        const std::string name = infraredPortName(virtualInfraredPortValue());
        if (name.empty()) {
            return 2;
        }
        const int rc = openSerial(name, baud);
        if (rc != 0) {
            return rc;
        }
        // Set only now because openSerial clears it, and before openCommon, which decides by it
        // whether to start the keep-alive.
        infrared_ = true;
        return openCommon();
    }
    const int rc = openSerial(portName, baud);
    return rc != 0 ? rc : openCommon();
}

int Transport::openSerial(std::string_view portName, std::uint32_t baud) {
    const std::string name = portName.empty() ? std::string("COM1") : std::string(portName);
    const auto path = comDevicePath(name);
    if (!path) {
        return 2;
    }
    // Comes after the name check and before the port is reopened, since an earlier receive thread
    // may still be polling the old descriptor.
    stopThreads();
    const int rc = port_.open(*path, baud < 1200 ? kDefaultBaud : baud);
    if (rc != 0) {
        return rc;
    }
    kind_ = Kind::Serial;
    infrared_ = false;
    std::lock_guard lock(nameMutex_);
    portName_ = name;
    return 0;
}

// Shared last step of opening, entered with the medium ready and the old threads joined. Infrared
// waits here for first data, so that open can take up to firstDataWaitMs.
int Transport::openCommon() {
    lastReceiveMs_ = 0;
    {
        std::lock_guard lock(dataMutex_);
        dataSignaled_ = false;
    }
    // stopThreads leaves this true; unless it is cleared before the threads start, they would end
    // at once.
    stopping_ = false;
    try {
        receiveThread_ = std::thread([this] {
            raiseThreadPriority();
            kind_ == Kind::Usb ? receiveUsb() : receiveSerial();
        });
        open_ = true;
        if (infrared_) {
            keepAliveThread_ = std::thread([this] { keepAlive(); });
            waitForData(timings_.firstDataWaitMs);  // the open succeeds either way
        }
    } catch (const std::system_error&) {
        // The receive thread may be running already when the second one cannot be started; closing
        // joins it and releases the port.
        CloseTransport();
        return 1;
    }
    lastReceiveMs_ = monotonicMs();
    lastFramedSendMs_ = monotonicMs();
    return 0;
}

// Waits on the flag and not on the signal alone, so data that came before the call counts and a
// spurious wake-up does not.
bool Transport::waitForData(std::int64_t timeoutMs) {
    std::unique_lock lock(dataMutex_);
    return dataArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return dataSignaled_; });
}

// Wakes whatever a thread may be blocked in, then joins both. It may run with no threads started,
// but never on one of these threads, which would wait for itself.
void Transport::stopThreads() {
    {
        // Under the keep-alive's lock, so its wait cannot miss the stop.
        std::lock_guard lock(keepAliveMutex_);
        stopping_ = true;
    }
    // The eventfd stays readable until drained, so a receive thread that has not reached poll yet
    // still sees the stop.
    if (wakeFd_) {
        const std::uint64_t one = 1;
        (void)!write(wakeFd_.get(), &one, sizeof one);
    }
    if (usb_) {
        usb_->cancel();
    }
    keepAliveWake_.notify_all();
    if (receiveThread_.joinable()) {
        receiveThread_.join();
    }
    if (keepAliveThread_.joinable()) {
        keepAliveThread_.join();
    }
    // Left undrained, the count would make the next receive thread return from its first poll.
    if (wakeFd_) {
        std::uint64_t drained = 0;
        (void)!read(wakeFd_.get(), &drained, sizeof drained);
    }
}

int Transport::CloseTransport() {
    open_ = false;
    {
        std::lock_guard lock(nameMutex_);
        portName_.clear();
    }
    // The descriptor and the pipes are released only after the join: a closed descriptor's number
    // can be reused, and a late read would then hit another file.
    stopThreads();
    infrared_ = false;
    port_.close();
    usb_.reset();
    return 0;
}

// Runs on the receive thread. The flag is raised before the sink is called, so a slow sink does
// not hold up waitForData; the bytes lie in the thread's own buffer, which the next read
// overwrites.
void Transport::deliver(const std::uint8_t* data, std::size_t size) {
    {
        std::lock_guard lock(dataMutex_);
        dataSignaled_ = true;
    }
    dataArrived_.notify_all();
    const std::int64_t now = monotonicMs();
    lastReceiveMs_ = now;
    if (bytes_) {
        bytes_(data, size, now);
    }
}

void Transport::receiveSerial() {
    std::array<std::uint8_t, kSerialReadChunk> buffer{};
    while (!stopping_) {
        // The poll has no time limit, so wakeFd_ is what ends it on a quiet line.
        pollfd fds[2] = {{port_.fd(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if (stopping_ || (fds[1].revents & POLLIN)) {
            return;
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            // The far end is gone for now (a pty whose master closed); wait and look again.
            sleepMs(20);
        }
        if (!(fds[0].revents & POLLIN)) {
            continue;
        }
        // Reads until the line is empty, each time asking for no more than the last read gave:
        // after 100 asked and 40 received, the next asks for 40. The next poll round starts from
        // 100 again. An empty line ends the loop without blocking, as the port is opened
        // non-blocking.
        std::size_t ask = buffer.size();
        for (;;) {
            const ssize_t got = read(port_.fd(), buffer.data(), ask);
            if (got <= 0) {
                break;
            }
            deliver(buffer.data(), static_cast<std::size_t>(got));
            ask = static_cast<std::size_t>(got);
        }
    }
}

void Transport::receiveUsb() {
    std::array<std::uint8_t, kUsbReadChunk> buffer{};
    for (;;) {
        const int got = usb_->read(buffer.data(), buffer.size());
        // A negative result ends the thread, by cancel or by loss; 0 means no data this time and
        // reading goes on.
        if (got < 0) {
            break;
        }
        if (got > 0) {
            deliver(buffer.data(), static_cast<std::size_t>(got));
        }
    }
    if (stopping_) {
        return;  // closed by us, not lost
    }
    open_ = false;
    // Reported from a thread of its own: the report becomes a request that
    // closes the transport, which waits for this thread to end.
    if (linkLost_) {
        // std::thread copies the sink, so the detached thread does not depend on the linkLost_
        // member.
        std::thread(linkLost_).detach();
    }
}

void Transport::keepAlive() {
    while (!stopping_ && infrared_) {
        // sendFrame holds the same mutex while it encodes an infrared frame, so the flag byte
        // cannot land in the middle of one. If the mutex stays taken, this round is skipped.
        if (probe_.try_lock_for(std::chrono::milliseconds(timings_.keepAliveProbeWaitMs))) {
            const std::int64_t now = monotonicMs();
            if (now - lastReceiveMs_ > timings_.keepAliveIdleMs &&
                now - lastFramedSendMs_ > timings_.keepAliveIdleMs) {
                const std::uint8_t flag = kStartFlag;
                WriteTransport(&flag, 1);
            }
            probe_.unlock();
        }
        // Sleeps one period, but a stop ends the wait early, so closing need not sit it out.
        std::unique_lock lock(keepAliveMutex_);
        keepAliveWake_.wait_for(lock, std::chrono::milliseconds(timings_.keepAlivePeriodMs),
                                [this] { return stopping_.load(); });
    }
}

int Transport::WriteTransport(const std::uint8_t* data, std::size_t size) {
    if (kind_ == Kind::Usb) {
        // Sends at most 8 bytes at a time: 20 bytes go as 8, 8 and 4. A failed piece drops the
        // rest, and the result is 0 even so.
        for (std::size_t done = 0; done < size; done += kUsbWritePiece) {
            if (!usb_ || !usb_->write(data + done, std::min(kUsbWritePiece, size - done))) {
                break;
            }
        }
        return 0;
    }
    return writeSerial(data, size);
}

int Transport::writeSerial(const std::uint8_t* data, std::size_t size) {
    const int fd = port_.fd();
    if (fd < 0) {
        return 1;
    }
    const bool ir = infrared_;
    const std::int64_t stallLimit = ir ? timings_.infraredStallMs : timings_.writeStallMs;
    // The limit runs from the last byte accepted, not from the start, so a long frame on a slow
    // line may take longer than it as long as bytes keep moving.
    std::int64_t lastProgress = monotonicMs();
    std::size_t done = 0;
    while (done < size) {
        pollfd pfd{fd, POLLOUT, 0};
        const int ready =
            poll(&pfd, 1, static_cast<int>(ir ? timings_.infraredStallSleepMs : stallLimit));
        ssize_t wrote = 0;
        if (ready > 0 && (pfd.revents & POLLOUT)) {
            wrote = write(fd, data + done, size - done);
            // EAGAIN and EINTR count as no progress and are tried again until the stall limit;
            // other errors end the write.
            if (wrote < 0 && errno != EAGAIN && errno != EINTR) {
                return 1;
            }
        }
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
            lastProgress = monotonicMs();
            continue;
        }
        if (monotonicMs() - lastProgress > stallLimit) {
            // An infrared link that does not move is given up quietly; a stuck
            // serial line is a failed write instead of an endless one.
            return ir ? 0 : 1;
        }
        if (ir) {
            sleepMs(timings_.infraredStallSleepMs);
        }
    }
    return 0;
}

int Transport::sendFrame(std::span<const std::uint8_t> header,
                         std::span<const std::uint8_t> payload, bool raw) {
    if (!open_) {
        return 1;
    }
    // Write failures are not reported here: the protocols above time out and repeat.
    if (raw) {
        WriteTransport(payload.data(), payload.size());
        return 0;
    }
    // Locked only for infrared, where the keep-alive thread may write too. On failure nothing has
    // been sent; on success the lock is held until the whole frame is encoded.
    std::unique_lock probe(probe_, std::defer_lock);
    if (infrared_ && !probe.try_lock_for(std::chrono::milliseconds(timings_.probeWaitMs))) {
        return 1;
    }
    encoder_.EncodeLinkFrame(header, payload);
    lastFramedSendMs_ = monotonicMs();
    return 0;
}

// Fills entries 1 to 11, so the caller's array needs at least 12: USB at 1, infrared at 2, COM1 to
// COM9 at 3 to 11. Entry 0 is left as it was.
void Transport::SerialEnumeratePorts(std::uint32_t* portList) {
    const std::string openName = open_ ? portName() : std::string{};
    const bool usbOpen = open_ && kind_ == Kind::Usb;
    // An open USB link is not probed again; otherwise the pipes are opened as a test and dropped
    // at once.
    if (usbOpen || (usbFactory_ && usbFactory_())) {
        portList[1] = 3;
    } else {
        portList[1] = libusbAvailable() ? 1 : 0;
    }
    // No infrared sockets on this system: only the virtual infrared port counts.
    const std::string irValue = virtualInfraredPortValue();
    portList[2] = infraredPortName(irValue).empty() ? 0 : 1;
    for (int n = 1; n <= 9; ++n) {
        const std::string name = "COM" + std::to_string(n);
        std::uint32_t& entry = portList[2 + n];
        // Our own port is held exclusively, so canOpen would report it as busy; it is marked from
        // the open state instead.
        if (open_ && kind_ == Kind::Serial && openName == name) {
            entry = 1;
            continue;
        }
        const auto path = comDevicePath(name);
        entry = (path && SerialPort::canOpen(*path)) ? 1 : 0;
    }
    // The COM port that carries infrared is not offered a second time under its own name: if
    // comNumber gives 3, entry 5 is cleared.
    if ((portList[2] & 1) != 0) {
        if (const int n = comNumber(irValue.substr(0, 4)); n != 0) {
            portList[2 + n] = 0;
        }
    }
}

int Transport::SerialGetComHandle() const {
    return kind_ == Kind::Serial && open_ ? port_.fd() : -1;
}

}  // namespace kxserial
