// Plays the link host against what reaches it from outside: frames from the
// notepad, and requests and stream blocks that clients write into the shared
// session memory (a client may write anything there). The host must not
// crash, hang, or lose a receive buffer: once every stream is closed, all
// eight are free again.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "device/kxconnect/KxConnection.h"
#include "device/kxconnect/KxSession.h"
#include "device/kxserial/LinkDriver.h"
#include "device/kxserial/LinkSettings.h"
#include "device/kxserial/ReceiveBuffers.h"
#include "device/testsupport/BytePeer.h"
#include "platform/ipc/SharedWord.h"
#include "platform/testing/FuzzInput.h"
#include "platform/testing/TempDir.h"

namespace {

namespace ipc = zoq::platform::ipc;

using Input = zoq::test::FuzzInput;

// One host for the whole run, its ports a pseudo-terminal whose far end is
// read and thrown away, so sends never block.
struct Host {
    Host() {
        for (char digit = '1'; digit <= '9'; ++digit) {
            kxserial::setComDevicePath(std::string("COM") + digit, pty.slavePath());
        }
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
    }
    ~Host() {
        stop = true;
        drain.join();
        KxShutdown();
    }

    zoq::test::TempHome home;
    kxtest::PtyPair pty;
    std::atomic<bool> stop{false};
    std::thread drain;
};

Host& host() {
    static Host h;
    return h;
}

// A request written into the request area as a client would, handled as the
// session thread would, under the session lock.
void request(kxconnect::Session& s, std::uint32_t code, Input& in) {
    kxconnect::SessionBlock& b = s.block();
    const ipc::SharedMutex lock = s.sessionLock();
    if (!ipc::SharedMutex::acquired(lock.lock(-1))) {
        std::abort();
    }
    b.request = code;
    in.read(b.arg1, 4);
    std::uint8_t words[12] = {};
    in.read(words, sizeof words);
    std::memcpy(&b.arg2, words, 4);
    std::memcpy(&b.arg3, words + 4, 4);
    std::memcpy(&b.headerLength, words + 8, 4);
    b.payloadLength = in.byte() * 17u;
    b.sendFlags = in.byte();
    if (code == 6) {
        // Only the pseudo-terminal ports: no real device is touched.
        std::memcpy(b.arg1, "COM", 3);
        b.arg1[3] = static_cast<std::uint8_t>('1' + b.arg1[3] % 9);
        b.arg2 = 0;
    }
    s.sync().requesterPid = s.selfPid;
    s.sync().requesterStart = s.selfStart;
    kxconnect::handleRequest(s);
    lock.unlock();
}

void frame(Input& in) {
    std::uint32_t id = 0;
    std::uint8_t* area = nullptr;
    const std::uint8_t flags = in.byte();
    const bool raw = (flags & 1) != 0;
    const std::size_t wanted = ((flags >> 1) & 0x0Fu) << 8 | in.byte();
    if (!kxserial::linkBuffers().takeBuffer(id, area)) {
        return;
    }
    // A frame's content starts with the address byte, which the host is not handed.
    std::uint8_t* start = area;
    if (!raw) {
        area[0] = 0x0A;
        start = area + 1;
    }
    const auto length = static_cast<std::uint32_t>(in.read(start, wanted));
    if (kxconnect::DispatchLinkFrame(id, start, length, raw) != 0) {
        SerialReleaseBuffer(id);
    }
}

void clientTakes(kxconnect::Session& s, Input& in) {
    kxconnect::StreamBlock* stream = &s.block().streams[in.byte() % kxconnect::kStreamCount];
    KxReceivedFrame got{};
    if (KxGetFrame(stream, &got, 0) == 0 && (in.byte() & 1) != 0) {
        KxReleaseFrame(stream);
    }
}

// A client scribbling over a stream's slot or held frame.
void corrupt(kxconnect::Session& s, Input& in) {
    kxconnect::StreamBlock& stream = s.block().streams[in.byte() % kxconnect::kStreamCount];
    const ipc::SharedMutex lock = s.streamLock(stream.streamId % kxconnect::kStreamCount);
    lock.lock(-1);
    std::uint8_t bytes[24] = {};
    in.read(bytes, sizeof bytes);
    std::memcpy(stream.slot, bytes, sizeof stream.slot);
    std::memcpy(&stream.slotCount, bytes + 16, 4);
    std::memcpy(&stream.held, bytes + 20, 4);
    stream.slotCount &= 1;
    stream.held &= 1;
    std::memcpy(stream.heldFrame, bytes, sizeof stream.heldFrame);
    lock.unlock();
}

// Every stream closed, every buffer must come back, each once.
void closeEverything(kxconnect::Session& s) {
    const ipc::SharedMutex lock = s.sessionLock();
    lock.lock(-1);
    for (std::uint32_t id = 0; id < kxconnect::kStreamCount; ++id) {
        if (ipc::sharedWord(s.block().streams[id].open).load() != 0) {
            s.block().request = 2;
            std::memset(s.block().arg1, 0, 4);
            s.block().arg1[0] = static_cast<std::uint8_t>(id);
            kxconnect::handleRequest(s);
        }
    }
    s.block().configStored = 0;
    s.block().suspended = 0;
    SerialClose();
    ipc::sharedWord(s.block().linkOpen).store(0);
    lock.unlock();
    SerialReclaimBuffers([](std::uint32_t) { return false; });
    if (kxserial::linkBuffers().freeCount() != kxserial::kReceiveBufferCount) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host();
    kxconnect::Session& s = kxconnect::session();
    Input in(data, size);
    for (int steps = 0; in.more() && steps < 64; ++steps) {
        switch (in.byte() % 4) {
            case 0:
                frame(in);
                break;
            case 1: {
                const std::uint32_t code = in.byte() % 21;
                // Power events only; a device-change removal would pause a second.
                if (code != 18) {
                    request(s, code, in);
                }
                break;
            }
            case 2:
                clientTakes(s, in);
                break;
            default:
                corrupt(s, in);
                break;
        }
    }
    closeEverything(s);
    return 0;
}
