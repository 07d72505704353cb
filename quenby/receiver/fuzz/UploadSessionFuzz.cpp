// Plays arbitrary traffic from the notepad on the upload stream into the
// receiver: raw 1.x packets and 2.x stream packets, one after another, as the
// link delivers them. Each input ends with the device falling silent; the
// receiver must end any session it began (complete or failed) and be ready
// for the next upload, without crashing, hanging or writing out of bounds.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/kxconnect/KxConnection.h"
#include "device/kxconnect/KxSession.h"
#include "device/kxserial/LinkDriver.h"
#include "device/kxserial/LinkSettings.h"
#include "device/testsupport/BytePeer.h"
#include "platform/ipc/SharedWord.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/TempDir.h"
#include "quenby/receiver/UploadReceiver.h"

namespace {

namespace ipc = zoq::platform::ipc;
constexpr std::int64_t kPacketTimeoutMs = 1000;

// Accepts every header with a path in the fuzz folder and notes whether a
// session is under way.
class Events final : public UploadReceiverEvents {
public:
    explicit Events(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void uploadHeader(const UploadProgressInfo&, std::shared_ptr<UploadPathReply> reply) override {
        std::lock_guard lock(mutex_);
        inSession_ = true;
        reply->accept((folder_ / ("upload" + std::to_string(++headers_ % 4) + ".qbu")).string());
    }
    void uploadProgress(int code, const UploadProgressInfo&) override {
        std::lock_guard lock(mutex_);
        if (code == kProgressComplete || code < 0) {
            inSession_ = false;
            ended_ = true;
        }
    }
    void serviceRequest(int) override {}
    void receiverState(bool) override {}

    bool inSession() {
        std::lock_guard lock(mutex_);
        return inSession_;
    }
    bool takeEnded() {
        std::lock_guard lock(mutex_);
        return std::exchange(ended_, false);
    }

private:
    std::filesystem::path folder_;
    std::mutex mutex_;
    bool inSession_ = false;
    bool ended_ = false;
    int headers_ = 0;
};

struct Rig {
    Rig() {
        kxserial::setComDevicePath("COM1", pty.slavePath());
        KxStartOptions options;
        options.host = true;
        if (KxStartup(options) != 0) {
            std::abort();
        }
        drain = std::thread([this] {
            kxtest::BytePeer peer(pty.master());
            while (!stop) {
                peer.readFor(20);
            }
        });
        UploadReceiverTiming timing;
        timing.packetTimeoutMs = kPacketTimeoutMs;
        timing.startCheckMs = 10;
        timing.clock = &clock;
        timing.waitSliceMs = 1;  // a session sees the shifted clock at once
        receiver = std::make_unique<UploadReceiver>(events, timing);
        if (!receiver->Start(false)) {
            std::abort();
        }
    }
    ~Rig() {
        receiver.reset();
        stop = true;
        drain.join();
        KxShutdown();
    }

    zoq::test::TempHome home;
    kxtest::PtyPair pty;
    std::atomic<bool> stop{false};
    std::thread drain;
    zoq::test::ManualClock clock;
    Events events{home.path()};
    std::unique_ptr<UploadReceiver> receiver;
};

Rig& rig() {
    static Rig r;
    return r;
}

// The program's part after a final report: the next upload may begin.
void actOnReports() {
    if (rig().events.takeEnded()) {
        rig().receiver->SetReady();
    }
}

std::uint32_t word(std::uint32_t& w) {
    return ipc::sharedWord(w).load();
}

bool slotEmpty() {
    return word(kxconnect::session().block().streams[2].slotCount) == 0;
}

// The listener waits for the next header: no frame waits or is held, and no
// session holds the channel.
bool listenerIdle() {
    kxconnect::SessionBlock& b = kxconnect::session().block();
    return slotEmpty() && word(b.streams[2].held) == 0 && word(b.channelLocked) == 0;
}

// Hands one frame or raw packet to the upload stream as the link would, once
// the receiver took the one before.
void deliver(const std::uint8_t* bytes, std::size_t size, bool raw) {
    for (int i = 0; i < 2000 && !slotEmpty(); ++i) {
        actOnReports();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::uint32_t id = 0;
    std::uint8_t* area = nullptr;
    for (int i = 0; i < 2000 && !kxserial::linkBuffers().takeBuffer(id, area); ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (area == nullptr) {
        std::abort();  // a buffer was never given back
    }
    const std::uint8_t* start = area;
    std::uint32_t length = 0;
    if (raw) {
        std::memcpy(area, bytes, size);
        length = static_cast<std::uint32_t>(size);
    } else {
        // A frame's content: the address byte, then the stream packet
        // (length, stream 2, payload); the host is handed what follows the
        // address byte.
        area[0] = 0x0A;
        area[1] = static_cast<std::uint8_t>(size >> 8);
        area[2] = static_cast<std::uint8_t>(size & 0xFF);
        area[3] = 2;
        std::memcpy(area + 4, bytes, size);
        start = area + 1;
        length = static_cast<std::uint32_t>(size + 3);
    }
    if (kxconnect::DispatchLinkFrame(id, start, length, raw) != 0) {
        SerialReleaseBuffer(id);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Rig& r = rig();
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t flags = data[at];
        const bool raw = (flags & 1) != 0;
        std::size_t length = ((flags >> 1) & 0x0Fu) << 8 | data[at + 1];
        at += 2;
        length = std::min({length, size - at, std::size_t{4100}});
        deliver(data + at, length, raw);
        at += length;
    }
    // The device falls silent: a session under way must end, and the
    // receiver must take the next upload.
    for (int i = 0; i < 4000 && !listenerIdle(); ++i) {
        actOnReports();
        r.clock.advance(std::chrono::milliseconds(kPacketTimeoutMs + 1));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    actOnReports();
    if (!listenerIdle() || r.events.inSession()) {
        std::abort();  // a session that never ends
    }
    return 0;
}
