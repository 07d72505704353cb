/*
 * Runs the host's side of the shared link: a session thread takes requests from the shared session
 * block, carries them out on the serial link and the stream table, and writes the results back
 * into the same block. A request is pending while requestSequence and replySequence differ.
 * Received frames take another path: LinkCallback hands them to DispatchLinkFrame, which puts them
 * in a stream's one-frame slot and sets that stream's event, with no request involved. The stream
 * locks guard the slots between the two paths. startHostSession must set up those locks before the
 * thread runs, and stopHostSession joins the thread before it closes the link.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "device/kxconnect/KxSession.h"
#include "device/kxconnect/PortSettings.h"
#include "device/kxserial/ReceiveBuffers.h"
#include "device/kxserial/Transport.h"
#include "platform/ipc/SharedWord.h"

namespace ipc = zoq::platform::ipc;

namespace kxconnect {
namespace {

constexpr std::uint32_t kControlStream = 0;
constexpr std::uint32_t kCallbackStream = 1;
constexpr std::uint32_t kUploadStream = 2;
// sendFrame keeps this gap between framed sends, unless an incoming frame sets the spacing event
// and ends the wait sooner.
constexpr std::uint32_t kSendSpacingMs = 8;
// Counts the code byte and the payload, so the longest payload is 2047 bytes; the three header
// bytes come on top.
constexpr std::uint32_t kMaxControlPacket = 2048;
constexpr char kDetectedName[] = "Tamsen";
// How often the session thread looks for clients that died.
constexpr std::int64_t kSweepMs = 500;

// The cut to 32 bits wraps after about 49.7 days. Unsigned subtraction of two readings stays right
// across the wrap: from 0xFFFFFFFE to 3 gives 5 ms.
std::uint32_t nowMs32() {
    return static_cast<std::uint32_t>(kxserial::monotonicMs());
}

// One byte can name ids up to 255, so callers check the result against kStreamCount before they
// index the stream table.
std::uint32_t argStream(const SessionBlock& b) {
    return b.arg1[0];
}

std::uint32_t argWord(const SessionBlock& b) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.arg1, 4);
    return v;
}

// Runs the sink on the calling thread, so a request is not answered until the sink returns.
void broadcast(Session& s, std::uint32_t code, std::int32_t param) {
    if (s.notify) {
        s.notify(code, param);
    }
}

int SendControlFrame(std::uint8_t code, const std::uint8_t* payload, std::uint32_t length) {
    const std::uint32_t packetLength = length + 1;
    if (packetLength > kMaxControlPacket) {
        return 0;
    }
    std::uint8_t packet[kMaxControlPacket + 3];
    // The length goes high byte first and covers the code byte but not the header: code 1 without
    // payload becomes 00 01 00 01.
    packet[0] = static_cast<std::uint8_t>(packetLength >> 8);
    packet[1] = static_cast<std::uint8_t>(packetLength & 0xFF);
    packet[2] = kControlStream;
    packet[3] = code;
    if (length != 0) {
        std::memcpy(packet + 4, payload, length);
    }
    return SerialSendFrame(packet, 3, packet + 3, packetLength, 0);
}

// Must run after the link is open: a negative handle leaves the flag at 0.
void RegisterPortNotification(Session& s) {
    // Removal of the open port is watched by the host program's device monitor.
    SessionBlock& b = s.block();
    b.notifyRegistered = (b.hostPid != 0 && SerialGetComHandle() >= 0) ? 1 : 0;
}

void CancelPortNotification(Session& s) {
    s.block().notifyRegistered = 0;
}

void unlockChannel(SessionBlock& b) {
    b.channelLocked = 0;
    b.channelOwner = 0;
}

// The configuration request 1 opens: stored, else detected or from the key.
void currentConfig(SessionBlock& b, std::string& name, std::uint32_t& baud) {
    if (b.configStored == 1) {
        // The name takes at most four bytes, and strnlen stops there even if no zero byte follows.
        name.assign(b.storedPort, strnlen(b.storedPort, 4));
        baud = b.storedBaud;
        return;
    }
    ReadPortSettings(name, baud);
    // configStored is not touched, so these values are a record only and the next open asks
    // ReadPortSettings again.
    std::memset(b.storedPort, 0, sizeof b.storedPort);
    std::memcpy(b.storedPort, name.data(), std::min<std::size_t>(name.size(), 4));
    b.storedBaud = baud;
}

int openLink(const std::string& name, std::uint32_t baud) {
    const LinkOpenParams params{name.c_str(), baud, LinkCallback};
    return SerialOpen(&params);
}

// The device number of the port the link has open (0 for USB).
std::uint32_t openPortDeviceNode() {
    struct stat st {};
    const int fd = SerialGetComHandle();
    if (fd < 0 || fstat(fd, &st) != 0) {
        // 0 stands for no device, which is why deviceChange refuses 0 before it compares numbers.
        return 0;
    }
    // The major number sits above 20 bits of minor: major 4, minor 64 gives 0x400040.
    return (major(st.st_rdev) << 20) | (minor(st.st_rdev) & 0xFFFFF);
}

// For links that come back or change port. Streams and the channel owner stay as they were,
// whereas openStream clears the channel lock and sends control code 0 when it opens the link.
void afterLinkOpened(Session& s) {
    SessionBlock& b = s.block();
    b.deviceNode = openPortDeviceNode();
    ipc::sharedWord(b.linkOpen).store(1);
    RegisterPortNotification(s);
}

// The streams stay open and counted although the link is closed; that count is what later lets
// deviceAttached or deviceChange reopen it.
void closeLinkGone(Session& s) {
    SessionBlock& b = s.block();
    SerialClose();
    broadcast(s, kNotifyLinkLost, 0);
    ipc::sharedWord(b.linkOpen).store(0);
    CancelPortNotification(s);
}

void openStream(Session& s) {
    SessionBlock& b = s.block();
    const std::uint32_t id = argStream(b);
    if (id >= kStreamCount) {
        b.result = 6;
        return;
    }
    // The link opens on demand with the first stream, or again if it was lost meanwhile. If that
    // fails, the link's error code becomes the result and the stream is left untouched.
    if (ipc::sharedWord(b.linkOpen).load() == 0) {
        std::string name;
        std::uint32_t baud = 0;
        currentConfig(b, name, baud);
        const int rc = openLink(name, baud);
        if (rc != 0) {
            b.result = static_cast<std::uint32_t>(rc);
            return;
        }
        unlockChannel(b);
        b.deviceNode = openPortDeviceNode();
        SendControlFrame(0, nullptr, 0);
        // The control frame counts as a framed send, so a client's send right after it still waits
        // out the spacing.
        b.lastFramedSend = nowMs32();
        broadcast(s, kNotifyLinkOpened, static_cast<std::int32_t>(id));
        ipc::sharedWord(b.linkOpen).store(1);
        RegisterPortNotification(s);
    }
    StreamBlock& stream = b.streams[id];
    {
        // DispatchLinkFrame fills the slot under the same lock, so the slot is emptied under it
        // too.
        const ipc::SharedMutex lock = s.streamLock(id);
        lock.lock(-1);
        stream.slotCount = stream.readIndex = stream.writeIndex = 0;
        lock.unlock();
    }
    std::snprintf(stream.eventName, sizeof stream.eventName, "EVENT %02lx",
                  static_cast<unsigned long>(id));
    std::snprintf(stream.semaphoreName, sizeof stream.semaphoreName, "SEMAPHORE %02lx",
                  static_cast<unsigned long>(id));
    // Offsets from the start of the shared block are stored instead of pointers, because each
    // process may map the block at a different address.
    const auto base = reinterpret_cast<std::uintptr_t>(s.shared());
    stream.eventOffset = static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(&s.sync().streamEvents[id]) - base);
    stream.semaphoreOffset = static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(&s.sync().streamLocks[id]) - base);
    // Drops a signal left over from earlier use, which would wake the new owner with no frame
    // waiting.
    s.event(s.sync().streamEvents[id]).reset();
    ++b.openStreams;
    stream.streamId = id;
    // The stream belongs to whoever asked, even if it stops waiting for the
    // answer: it is closed when that process goes.
    stream.ownerPid = stream.ownerPidSemaphore = s.sync().requesterPid;
    // ownerAlive judges the owner by process id and start value together, so both must be written
    // for the same requester.
    s.sync().ownerStart[id] = s.sync().requesterStart;
    stream.held = 0;
    // Set after the slot, event and owner are ready: DispatchLinkFrame turns frames away while
    // this word is 0.
    ipc::sharedWord(stream.open).store(1);
    b.result = 0;
    broadcast(s, kNotifyStreamOpened, static_cast<std::int32_t>(id));
}

// Serves both request 2 and the sweep for dead clients. An id outside the table changes nothing
// and still gives 0.
void closeStream(Session& s, std::uint32_t id) {
    SessionBlock& b = s.block();
    if (id >= kStreamCount) {
        b.result = 0;
        return;
    }
    // Without this the channel would stay locked for a stream that is gone, and request 13 would
    // keep answering 9.
    if (b.channelLocked != 0 && b.channelOwner == id) {
        unlockChannel(b);
    }
    StreamBlock& stream = b.streams[id];
    // The count drops only if the stream was open, so a second close does not take away another
    // stream's share.
    if (b.openStreams > 0 && ipc::sharedWord(stream.open).load() != 0) {
        --b.openStreams;
    }
    // The last stream to close takes the link down with it.
    if (b.openStreams == 0 && ipc::sharedWord(b.linkOpen).load() != 0) {
        unlockChannel(b);
        SerialClose();
        broadcast(s, kNotifyLinkClosed, static_cast<std::int32_t>(id));
        ipc::sharedWord(b.linkOpen).store(0);
        CancelPortNotification(s);
    }
    {
        // The frame waiting in the slot and the one still held go back with the stream.
        const ipc::SharedMutex lock = s.streamLock(id);
        // Both buffers are given back and their fields cleared in one locked section, so
        // DispatchLinkFrame cannot fill the slot halfway through.
        lock.lock(-1);
        if (stream.slotCount != 0) {
            SerialReleaseBuffer(stream.slot[0]);
            stream.slotCount = 0;
        }
        if (stream.held != 0) {
            SerialReleaseBuffer(stream.heldFrame[0]);
            stream.held = 0;
        }
        ipc::sharedWord(stream.open).store(0);
        lock.unlock();
    }
    stream.ownerPid = stream.ownerPidSemaphore = 0;
    s.sync().ownerStart[id] = 0;
    stream.callbackRegistered = 0;
    s.streamCallbacks[id] = nullptr;
    b.result = 0;
    broadcast(s, kNotifyStreamClosed, static_cast<std::int32_t>(id));
}

// Whether an open stream has the buffer in its slot or holds it.
bool bufferInUse(Session& s, std::uint32_t bufferId) {
    // Takes the stream locks one after another and never two at once; its callers hold none of
    // them at that point.
    SessionBlock& b = s.block();
    for (std::uint32_t id = 0; id < kStreamCount; ++id) {
        StreamBlock& stream = b.streams[id];
        const ipc::SharedMutex lock = s.streamLock(id);
        lock.lock(-1);
        // The fields of a closed stream do not count, even if they still name a buffer.
        const bool used = ipc::sharedWord(stream.open).load() != 0 &&
                          ((stream.slotCount != 0 && stream.slot[0] == bufferId) ||
                           (stream.held != 0 && stream.heldFrame[0] == bufferId));
        lock.unlock();
        if (used) {
            return true;
        }
    }
    return false;
}

// Request 5. A client gives back the frame its stream holds (the stream id + 1
// in argument 2); the buffer goes back only if that stream holds it, so a
// release sent twice, or for a buffer handed on meanwhile, frees nothing in use.
void releaseFrame(Session& s) {
    SessionBlock& b = s.block();
    const std::uint32_t buffer = argWord(b);
    // 0 means that no stream was named, and 3 means stream 2. Without a usable stream the buffer
    // is refused with 1 while some open stream still has it, and otherwise goes straight to
    // SerialReleaseBuffer.
    if (b.arg2 == 0 || b.arg2 > kStreamCount) {
        b.result = (buffer < kxserial::kReceiveBufferCount && bufferInUse(s, buffer))
                       ? 1
                       : static_cast<std::uint32_t>(SerialReleaseBuffer(buffer));
        return;
    }
    const std::uint32_t id = b.arg2 - 1;
    StreamBlock& stream = b.streams[id];
    const ipc::SharedMutex lock = s.streamLock(id);
    lock.lock(-1);
    // The hold is tested and cleared under the lock before the buffer goes back, so a repeated
    // release finds no hold and gets 1.
    const bool holds = stream.held != 0 && stream.heldFrame[0] == buffer;
    if (holds) {
        stream.held = 0;
    }
    lock.unlock();
    b.result = holds ? static_cast<std::uint32_t>(SerialReleaseBuffer(buffer)) : 1;
}

void sendFrame(Session& s) {
    SessionBlock& b = s.block();
    const bool raw = (b.sendFlags & 1) != 0;
    // Raw sends skip the pacing and leave lastFramedSend alone.
    if (!raw) {
        const std::uint32_t elapsed = nowMs32() - b.lastFramedSend;
        const ipc::Event spacing = s.event(s.sync().sendSpacingEvent);
        if (elapsed < kSendSpacingMs) {
            // With 3 ms gone since the last framed send this waits up to 5 ms; DispatchLinkFrame
            // sets the event when a frame comes in, which ends the wait early.
            spacing.wait(kSendSpacingMs - elapsed);
        }
        // From here on, only a frame that arrives later can shorten the next wait.
        spacing.reset();
        b.lastFramedSend = nowMs32();
    }
    // Counted before the bytes go out, so an answer always arrives after it.
    if (const std::uint32_t id = b.arg1[3]; id < kStreamCount) {
        // The header starts at arg1 + 1, so arg1[3] is its stream byte. DispatchLinkFrame copies
        // this count into slotAfterSend to mark which sends came before a frame.
        ipc::sharedWord(s.sync().sendCount[id]).fetch_add(1);
    }
    // The lengths come from shared memory that clients write, so both are capped before they reach
    // SerialSendFrame: the payload at kMaxSendPayload, the header at its three bytes.
    const std::uint32_t length = std::min(b.payloadLength, kMaxSendPayload);
    const std::uint32_t headerLength = std::min<std::uint32_t>(b.headerLength, 3);
    b.result = static_cast<std::uint32_t>(
        SerialSendFrame(b.arg1 + 1, headerLength, b.payload, length, b.sendFlags));
}

void setConfig(Session& s) {
    SessionBlock& b = s.block();
    std::string detected;
    std::uint32_t detectedBaud = 0;
    // When a port is detected, the requested values are neither stored nor written to the
    // settings.
    if (DetectNotepadPort(detected, detectedBaud) == 1) {
        b.result = 0;  // the detected port always wins
        return;
    }
    // The request splits the name over arg1 and the first byte of arg2; at most four characters
    // are kept, such as COM1.
    char name[8] = {};
    std::memcpy(name, b.arg1, 4);
    std::memcpy(name + 4, &b.arg2, 1);
    const std::string portName(name, strnlen(name, 4));
    const std::uint32_t baud = b.arg3;
    // Stored before the port is changed, so the new settings hold for the next open even if
    // SerialChangePort fails.
    b.configStored = 1;
    std::memset(b.storedPort, 0, sizeof b.storedPort);
    std::memcpy(b.storedPort, portName.data(), portName.size());
    b.storedBaud = baud;
    WritePortSettings(baud, portName);
    b.result = 0;
    if (ipc::sharedWord(b.linkOpen).load() == 0) {
        return;
    }
    const LinkOpenParams params{portName.c_str(), baud, LinkCallback};
    const int rc = SerialChangePort(&params);
    b.result = static_cast<std::uint32_t>(rc);
    // The link now counts as closed while its streams stay open, so a later attach can try again.
    if (rc != 0) {
        ipc::sharedWord(b.linkOpen).store(0);
        CancelPortNotification(s);
        return;
    }
    afterLinkOpened(s);
    broadcast(s, kNotifyLinkReopened, 0);
}

void getConfig(Session& s) {
    SessionBlock& b = s.block();
    std::string name;
    std::uint32_t baud = 0;
    // Only one byte of arg2 is written below, so the rest must be zero beforehand.
    std::memset(b.arg1, 0, 4);
    b.arg2 = 0;
    if (DetectNotepadPort(name, baud) == 1) {
        std::memcpy(b.arg1, kDetectedName, 4);
        std::memcpy(&b.arg2, kDetectedName + 4, 1);
        b.arg3 = kDetectedBaud;
    } else {
        // Same choice as in currentConfig, but storedPort and storedBaud are not written: asking
        // for the configuration does not alter it.
        if (b.configStored == 1) {
            name.assign(b.storedPort, strnlen(b.storedPort, 4));
            baud = b.storedBaud;
        } else {
            ReadPortSettings(name, baud);
        }
        // std::string::copy adds no terminator; the zeroed array supplies it.
        char field[8] = {};
        name.copy(field, 4);
        std::memcpy(b.arg1, field, 4);
        std::memcpy(&b.arg2, field + 4, 1);
        b.arg3 = baud;
    }
    b.result = 0;
}

void enumeratePorts(Session& s) {
    SessionBlock& b = s.block();
    // All twelve words go back to the client, so entries that are not filled must read 0. With a
    // detected port only the first entry is set.
    std::uint32_t list[12] = {};
    std::string name;
    std::uint32_t baud = 0;
    if (DetectNotepadPort(name, baud) == 1) {
        list[0] = 1;
        b.result = 0;
    } else {
        b.result = static_cast<std::uint32_t>(SerialEnumeratePorts(list));
    }
    std::memcpy(b.arg1, list, sizeof list);
}

void deviceAttached(Session& s) {
    SessionBlock& b = s.block();
    broadcast(s, kNotifyDeviceAttached, 0);
    b.result = 0;
    // Reopening makes sense only if the link is down and some stream still wants it; otherwise the
    // notification is all that happens.
    if (ipc::sharedWord(b.linkOpen).load() != 0 || b.openStreams == 0) {
        return;
    }
    std::string name;
    std::uint32_t baud = 0;
    currentConfig(b, name, baud);
    const int rc = openLink(name, baud);
    if (rc != 0) {
        b.result = static_cast<std::uint32_t>(rc);
        return;
    }
    afterLinkOpened(s);
    broadcast(s, kNotifyLinkReopened, 0);
}

void setStatus(Session& s) {
    SessionBlock& b = s.block();
    std::uint32_t status[5];
    // Five words, 20 bytes, are read from arg2 onward, the state first.
    std::memcpy(status, &b.arg2, sizeof status);
    const std::uint32_t id = argStream(b);
    if (status[0] > 3 || id >= kStreamCount) {
        b.result = 1;
        return;
    }
    // Kept twice: lastStatus answers request 12 whichever stream reported it, while the other copy
    // stays with the stream.
    std::memcpy(b.lastStatus, status, sizeof status);
    std::memcpy(b.streams[id].status, status, sizeof status);
    b.result = 0;
}

void powerEvent(Session& s) {
    SessionBlock& b = s.block();
    switch (argWord(b)) {
        case 0:
            // Events 0 and 2 just switch frame delivery off and on, with no control frame and no
            // wait for a running callback.
            b.suspended = 1;
            break;
        case 2:
            b.suspended = 0;
            break;
        case 4:
            // Set first, so that DispatchLinkFrame refuses new frames and the wait below has only
            // a callback already under way to outlast.
            ipc::sharedWord(b.suspended).store(1);
            SendControlFrame(1, nullptr, 0);
            // The host's own flag: the shared word is only shown to others,
            // and a client writing it must not hold the session thread here.
            while (s.callbackRunning) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            break;
        case 6:
        case 7:
        case 18:
            SendControlFrame(2, nullptr, 0);
            // Cleared after control code 2 has been sent; until then incoming frames are still
            // dropped.
            ipc::sharedWord(b.suspended).store(0);
            break;
        default:
            break;
    }
    b.result = 1;
}

void deviceChange(Session& s) {
    SessionBlock& b = s.block();
    const std::uint32_t event = argWord(b);
    const std::uint32_t type = b.arg2;
    const std::uint32_t device = b.arg3;
    const bool open = ipc::sharedWord(b.linkOpen).load() != 0;
    b.result = 1;
    // Only the removal of the very device the link has open counts; the number must equal the one
    // afterLinkOpened or openStream recorded.
    if ((type == 1 || type == 6) && event == 0x8001 && open && device != 0 &&
        device == b.deviceNode) {
        closeLinkGone(s);
        if (type == 1) {
            // The session thread sleeps here, so this reply and any request behind it wait the
            // extra second.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        return;
    }
    // This system reopens the link itself when a port comes back, but only for
    // streams that want it: with none open, the link stays closed.
    if (type == 3 && event == 0x8000 && !open && b.openStreams > 0) {
        std::string name;
        std::uint32_t baud = 0;
        currentConfig(b, name, baud);
        // The arriving port's number is not compared; the configured port is simply tried. If that
        // fails, the link stays closed until another attempt, and the result is 1 either way.
        if (openLink(name, baud) == 0) {
            afterLinkOpened(s);
            broadcast(s, kNotifyDeviceAttached, 0);
            broadcast(s, kNotifyLinkReopened, 0);
        }
    }
}

// What a client that died still had goes back: its streams (with the frames
// in their slots and the ones it held), its load counts, and any receive
// buffer that no open stream accounts for (one taken in the middle of a call).
void reclaimFromDeadClients(Session& s) {
    // closeStream writes b.result, so this may run only while no client is waiting for or reading
    // an answer; sessionLoop sees to that.
    SessionBlock& b = s.block();
    for (std::uint32_t id = 0; id < kStreamCount; ++id) {
        StreamBlock& stream = b.streams[id];
        if (ipc::sharedWord(stream.open).load() != 0 &&
            !ownerAlive(stream.ownerPid, s.sync().ownerStart[id])) {
            closeStream(s, id);
        }
    }
    SerialReapDeadClients([&b](std::uint32_t flags) {
        if ((flags & kClientInSession) != 0) {
            ipc::sharedWord(b.loadCount).fetch_sub(1);
        }
    });
    // Comes last: the streams closed above no longer account for their buffers, so what they left
    // behind can be reclaimed.
    SerialReclaimBuffers([&s](std::uint32_t id) { return bufferInUse(s, id); });
}

void sessionLoop(Session& s) {
    kxserial::raiseThreadPriority(false);  // above the ordinary threads, below the receiver
    const ipc::Event message = s.event(s.sync().messageEvent);
    // Due at once, so the first pass already sweeps.
    auto nextSweep = std::chrono::steady_clock::now();
    while (!s.stop) {
        if (std::chrono::steady_clock::now() >= nextSweep) {
            // Not while a client is between writing its request and its answer.
            const ipc::SharedMutex lock = s.sessionLock();
            // Must not block: a client may hold this lock while it waits for an answer from this
            // very thread. If the lock is taken, the sweep is put off to the next interval.
            if (lock.tryLock()) {
                if (ipc::sharedWord(s.sync().requestSequence).load() ==
                    ipc::sharedWord(s.sync().replySequence).load()) {
                    reclaimFromDeadClients(s);
                } else {
                    // Posted by a client that died or gave up before it signalled.
                    message.set();
                }
                lock.unlock();
            }
            nextSweep = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSweepMs);
        }
        // The time-out brings an idle loop back to the sweep check above.
        const auto waited = message.wait(kSweepMs, &s.stop);
        if (waited == ipc::Event::WaitResult::Stopped) {
            return;
        }
        if (waited == ipc::Event::WaitResult::TimedOut) {
            continue;
        }
        // Reset before handling: a request set meanwhile is not lost.
        message.reset();
        // Read once and stored as the reply number after handling, so the answer belongs to this
        // request. With request 7 and reply 6, request 7 is handled and then the reply becomes 7.
        const std::uint32_t sequence = ipc::sharedWord(s.sync().requestSequence).load();
        if (sequence == ipc::sharedWord(s.sync().replySequence).load()) {
            continue;  // a nudge for a request already answered
        }
        handleRequest(s);
        // Stored after the results are in the block and before the event is set, so a client that
        // sees its number finds the answer complete.
        ipc::sharedWord(s.sync().replySequence).store(sequence);
        s.event(s.sync().replyEvent).set();
    }
}

}  // namespace

// Arguments and results share the block, so a handler must read its arguments before it overwrites
// them. Unknown request numbers give 1.
void handleRequest(Session& s) {
    SessionBlock& b = s.block();
    switch (b.request) {
        case 1:
            openStream(s);
            break;
        case 2:
            closeStream(s, argStream(b));
            break;
        case 3:
            sendFrame(s);
            break;
        case 5:
            releaseFrame(s);
            break;
        case 6:
            setConfig(s);
            break;
        case 7:
            getConfig(s);
            break;
        case 8:
            enumeratePorts(s);
            break;
        case 9:
            if (ipc::sharedWord(b.linkOpen).load() != 0) {
                closeLinkGone(s);
            }
            break;
        case 10:
            deviceAttached(s);
            break;
        case 11:
            setStatus(s);
            break;
        case 12:
            // Returns the status last reported by whichever stream, from arg2 onward.
            std::memcpy(&b.arg2, b.lastStatus, sizeof b.lastStatus);
            b.result = 0;
            break;
        case 13: {
            const std::uint32_t id = argWord(b);
            if (b.channelLocked != 0) {
                // A locked channel gives 9 even to the stream that already owns it.
                b.result = 9;
            } else {
                b.channelLocked = 1;
                b.channelOwner = id;
                b.result = 0;
            }
            break;
        }
        case 14: {
            const std::uint32_t id = argWord(b);
            if (b.channelLocked != 0 && b.channelOwner == id) {
                unlockChannel(b);
                b.result = 0;
            } else {
                // A channel that is free or owned by another stream is left as it is.
                b.result = 1;
            }
            break;
        }
        case 16:
            b.arg2 = b.channelLocked != 0 ? b.channelOwner : 0;
            b.result = 0;
            break;
        case 17:
            powerEvent(s);
            break;
        case 18:
            deviceChange(s);
            break;
        case 19:
            // A zero argument keeps the process id already recorded.
            b.hostPid = argWord(b) != 0 ? argWord(b) : b.hostPid;
            // Registration needs a host process id, so one that failed earlier for lack of it is
            // tried again here.
            if (b.openStreams == 1 && b.notifyRegistered == 0) {
                RegisterPortNotification(s);
            }
            b.result = 1;
            break;
        default:
            b.result = 1;
            break;
    }
}

// Returning 0 means the stream's slot now has the buffer, until a release request or closeStream
// gives it back. Returning 1 means nothing here keeps it: the frame was dropped or the callback is
// done with it.
std::uint32_t DispatchLinkFrame(std::uint32_t bufferId, const std::uint8_t* data,
                                std::uint32_t length, bool raw) {
    Session& s = session();
    if (!s.started) {
        return 1;
    }
    SessionBlock& b = s.block();
    // Raw frames carry no header to name a stream, so they go whole to this one.
    std::uint32_t stream = kUploadStream;
    std::uint32_t payloadLength = length;
    if (!raw) {
        if (length < 3) {
            return 1;
        }
        stream = data[2];
        if (stream >= kStreamCount) {
            return 1;
        }
        // A declared length beyond what came would send clients past the frame.
        payloadLength = data[0] * 256u + data[1];
        // A header of 00 05 02 fits a frame of 8 bytes, since 5 payload bytes follow it; in a
        // frame of 7 only 4 follow and it is refused. Bytes beyond the declared length are
        // ignored.
        if (payloadLength > length - 3) {
            return 1;
        }
    }
    if (ipc::sharedWord(b.suspended).load() != 0) {
        return 1;
    }
    // Comes before the check for an open stream, so even a frame for a closed stream or for stream
    // 0 ends the spacing wait.
    s.event(s.sync().sendSpacingEvent).set();
    StreamBlock& block = b.streams[stream];
    if (ipc::sharedWord(block.open).load() == 0 || stream == kControlStream) {
        return 1;
    }
    if (stream == kCallbackStream) {
        if (KxStreamCallback callback = s.streamCallbacks[stream]; callback != nullptr) {
            // powerEvent polls this flag and holds a suspend back until the callback has returned.
            s.callbackRunning = true;
            ipc::sharedWord(b.callbackRunning).store(1);
            // The record is a local and the buffer is not kept afterwards, so the callback must
            // copy what it needs before it returns.
            const KxReceivedFrame frame{bufferId, data + 3, payloadLength, 0, 0};
            callback(&frame);
            ipc::sharedWord(b.callbackRunning).store(0);
            s.callbackRunning = false;
        }
        return 1;
    }
    const ipc::SharedMutex lock = s.streamLock(stream);
    if (!ipc::SharedMutex::acquired(lock.lock(-1))) {
        return 1;
    }
    if (block.slotCount != 0) {
        lock.unlock();
        return 1;  // one frame a stream: a second one is dropped
    }
    block.slot[0] = bufferId;
    block.slot[1] = raw ? 0 : 4;
    block.slot[2] = payloadLength;
    block.slot[3] = raw ? 1 : 0;
    // Taken under the lock together with the slot: if the count is 4 here, the frame cannot answer
    // send number 5.
    s.sync().slotAfterSend[stream] = ipc::sharedWord(s.sync().sendCount[stream]).load();
    block.slotCount = 1;
    // Signalled once the slot is complete, so a woken client finds the frame in place.
    s.event(s.sync().streamEvents[stream]).set();
    lock.unlock();
    return 0;
}

std::uint32_t LinkCallback(const DriverEvent* event) {
    if (event == nullptr) {
        return 1;
    }
    if (event->kind == 1) {
        return DispatchLinkFrame(event->bufferId, event->data, event->length, event->raw != 0);
    }
    if (event->kind == 2) {
        // Passed on as a request rather than closing the link here, so that the link is closed by
        // the request handler and not from inside its own callback.
        sendRequest(9, {});
    }
    return 1;
}

// Returns false if a lock or the thread cannot be created; the locks come first because the
// session loop uses them from its first pass.
bool startHostSession(Session& s) {
    SessionSync& sync = s.sync();
    if (!ipc::SharedMutex::initialize(&sync.sessionLock)) {
        return false;
    }
    for (auto& lock : sync.streamLocks) {
        if (!ipc::SharedMutex::initialize(&lock)) {
            return false;
        }
    }
    SessionBlock& b = s.block();
    b.hostClaimed = 1;
    b.hostPid = static_cast<std::uint32_t>(getpid());
    b.sendSpacingEventOffset =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&sync.sendSpacingEvent) -
                                   reinterpret_cast<std::uintptr_t>(s.shared()));
    // Cleared before the thread starts; a value left from an earlier stop would end the loop at
    // once.
    s.stop = false;
    try {
        // The thread holds s by reference, so the session must outlive it until stopHostSession
        // has joined it.
        s.sessionThread = std::thread([&s] { sessionLoop(s); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void stopHostSession(Session& s) {
    s.stop = true;
    // The flag is set before this wake-up, so the thread finds it when it leaves its wait.
    s.event(s.sync().messageEvent).wake();
    if (s.sessionThread.joinable()) {
        s.sessionThread.join();
    }
    // Safe to reach only after the join: the session thread could otherwise still be using the
    // link.
    SerialClose();
    ipc::sharedWord(s.block().linkOpen).store(0);
    // The claim is given up last, when the link is already closed.
    ipc::sharedWord(s.block().hostClaimed).store(0);
}

}  // namespace kxconnect
