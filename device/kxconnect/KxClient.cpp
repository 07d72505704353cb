/*
 * Gives programs the Kx calls, which share one device link through a host process. Nearly every
 * call becomes a numbered request in shared memory: sendRequest writes the arguments under the
 * session lock, signals the host and waits for the matching reply number. Received frames take a
 * shorter way, straight from a stream's slot under that stream's own lock. KxStartup must come
 * first and decides whether this process is the host or a client; KxConnectionOpen then yields the
 * handle that the stream calls check. Waits are sliced so that a dead host is noticed.
 */
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "device/kxconnect/KxConnection.h"
#include "device/kxconnect/KxSession.h"
#include "device/kxserial/LinkNames.h"
#include "device/kxserial/ReceiveBuffers.h"
#include "platform/ipc/FileLock.h"
#include "platform/ipc/SharedWord.h"

namespace ipc = zoq::platform::ipc;

namespace kxconnect {
namespace {

constexpr std::size_t kSessionSize = sizeof(SessionMemory);

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineIn(std::int64_t ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Rounds up, so 0.3 ms left counts as 1 and the result reaches 0 only when the deadline has really
// passed.
std::int64_t msLeft(Clock::time_point deadline) {
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// Looks, at most once a slice, whether the host of a waiting client died, and
// remembers it for the whole session once seen.
class HostWatch {
public:
    explicit HostWatch(Session& s) : s_(s), next_(deadlineIn(kHostCheckMs)) {}

    bool hostGone() {
        if (s_.hostLost) {
            return true;
        }
        // The host itself has nobody to watch. For a client the first look comes only after a full
        // kHostCheckMs, so short waits cost no check.
        if (s_.host || Clock::now() < next_) {
            return false;
        }
        next_ = deadlineIn(kHostCheckMs);
        if (!s_.hostAlive()) {
            s_.hostLost = true;
        }
        return s_.hostLost;
    }

private:
    Session& s_;
    Clock::time_point next_;
};

// Takes the session lock, in slices so that a dead host is noticed.
bool lockSession(Session& s, HostWatch& watch) {
    const ipc::SharedMutex lock = s.sessionLock();
    const auto deadline = deadlineIn(s.waitMs);
    while (!watch.hostGone()) {
        const std::int64_t left = msLeft(deadline);
        if (left <= 0) {
            return false;
        }
        if (ipc::SharedMutex::acquired(lock.lock(std::min(left, kHostCheckMs)))) {
            return true;
        }
    }
    return false;
}

// The stream handle must be one of the six blocks of this process's view.
StreamBlock* checkedStream(StreamBlock* stream) {
    Session& s = session();
    if (stream == nullptr || !s.started) {
        return nullptr;
    }
    StreamBlock* first = s.block().streams;
    if (stream < first || stream >= first + kStreamCount) {
        return nullptr;
    }
    // A handle kept after its stream was closed is refused here, because the open word is 0 by
    // then.
    return ipc::sharedWord(stream->open).load() != 0 ? stream : nullptr;
}

std::uint32_t streamIndex(const StreamBlock* stream) {
    // Only meaningful for a pointer that checkedStream has accepted.
    return static_cast<std::uint32_t>(stream - session().block().streams);
}

void writeStreamId(SessionBlock& b, std::uint32_t id) {
    std::memcpy(b.arg1, &id, sizeof id);
}

// Turns a slot entry into a descriptor in this process, refusing what does
// not fit the shared buffers.
bool describe(const std::uint32_t entry[4], KxReceivedFrame& frame) {
    // An entry holds buffer id, offset, length and a flag. The offset is tested before it is
    // subtracted, so the length limit cannot wrap: with offset 4, the length may be at most
    // kReceiveDataSize - 4.
    const std::uint32_t id = entry[0];
    const std::uint32_t offset = entry[1];
    const std::uint32_t length = entry[2];
    if (id >= kxserial::kReceiveBufferCount || offset > 4 ||
        length > kxserial::kReceiveDataSize - offset) {
        return false;
    }
    std::uint8_t* base = SerialBufferIdToAddr(id);
    if (base == nullptr) {
        return false;
    }
    // The last field stays 0 here; KxGetFrame fills it in afterwards from the session's own table.
    frame = {id, base + offset, length, entry[3] != 0 ? 1u : 0u, 0};
    return true;
}

// Closes a stream left open by a client that died, or opened for a request of
// ours that timed out; the host gives back its frames. The caller holds the
// session lock.
void closeAbandonedStream(std::uint32_t id) {
    sendRequest(
        2, [id](SessionBlock& b) { writeStreamId(b, id); }, {}, true);
}

// A client that died or gave up waiting may have left a request the host has
// not answered yet. Its arguments and answer share the request area with ours,
// so ours waits until the host is done with it. A request posted but never
// signalled is signalled here: its arguments were complete.
bool waitForAnsweredRequests(Session& s, HostWatch& watch, Clock::time_point deadline) {
    SessionSync& sync = s.sync();
    // Requests and replies are counted separately: request count 7 with reply count 6 means one
    // request is still open.
    const auto answered = [&sync] {
        return ipc::sharedWord(sync.replySequence).load() ==
               ipc::sharedWord(sync.requestSequence).load();
    };
    if (answered()) {
        return true;
    }
    s.event(sync.messageEvent).set();
    while (!answered()) {
        const std::int64_t left = msLeft(deadline);
        if (left <= 0 || watch.hostGone()) {
            return false;
        }
        s.event(sync.replyEvent).wait(std::min<std::int64_t>(left, 10));
        // The reply event may still be set from an earlier answer, and waiting on it would then
        // return at once; the sleep keeps this loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits for a frame in the stream's slot up to `timeoutMs` (negative: no
// limit); false only when the host died meanwhile.
bool waitForFrame(Session& s, std::uint32_t id, std::int64_t timeoutMs) {
    const ipc::Event event = s.event(s.sync().streamEvents[id]);
    const auto deadline = deadlineIn(std::max<std::int64_t>(timeoutMs, 0));
    HostWatch watch(s);
    for (;;) {
        // Tested before the host and the deadline, so a frame already signalled is found even with
        // a time-out of 0 or a dead host.
        if (event.isSet()) {
            return true;
        }
        if (watch.hostGone()) {
            return false;
        }
        std::int64_t slice = kHostCheckMs;
        if (timeoutMs >= 0) {
            const std::int64_t left = msLeft(deadline);
            if (left <= 0) {
                return true;  // a time-out looks at the slot like a signal
            }
            slice = std::min(slice, left);
        }
        event.wait(slice);
    }
}

// A host that was killed never unlinks the link's objects; a client that
// leaves after it does, so that none stays in the system once the programs
// have ended. Under the start lock, so that a host that a starting program is
// bringing up keeps the objects it is making.
void removeObjectsOfDeadHost() {
    if (ipc::FileLock::isHeld(kxserial::hostLockPath())) {
        return;
    }
    const auto startLock = ipc::FileLock::acquire(kxserial::startLockPath(), 1000);
    // Looked at again because another program may have become host between the first look and
    // getting the start lock. If the lock is not had within a second, the objects stay.
    if (startLock && !ipc::FileLock::isHeld(kxserial::hostLockPath())) {
        kxserial::removeLinkObjects();
    }
}

}  // namespace

// One session per process, made at the first call. It outlives KxShutdown, so fields left over
// from an earlier start are still there at the next one.
Session& session() {
    static Session s;
    return s;
}

bool Session::hostAlive() const {
    // The process id alone could have been reused by another program, so the start time must match
    // too, and the host lock must still be held.
    return host || (ipc::processAlive(hostPid, hostStart) && ipc::FileLock::isHeld(hostLock));
}

bool ownerAlive(std::uint32_t pid, std::uint64_t startTime) {
    // A start time of 0 means none was recorded; then the process id alone has to do.
    return startTime != 0 ? ipc::processAlive(pid, startTime) : ipc::processAlive(pid);
}

// Returns the host's result code, or nothing if no answer came: not started, host lost, lock not
// had or time up. `write` and `read` both run while the session lock is held, so they may use the
// request area freely but must not call sendRequest in a way that takes the lock again. With
// `lockHeld` the caller has the lock already and keeps it.
std::optional<std::uint32_t> sendRequest(std::uint32_t code,
                                         const std::function<void(SessionBlock&)>& write,
                                         const std::function<void(const SessionBlock&)>& read,
                                         bool lockHeld) {
    Session& s = session();
    if (!s.started || s.hostLost) {
        return std::nullopt;
    }
    HostWatch watch(s);
    const ipc::SharedMutex lock = s.sessionLock();
    if (!lockHeld && !lockSession(s, watch)) {
        return std::nullopt;
    }
    SessionBlock& b = s.block();
    SessionSync& sync = s.sync();
    // One deadline covers both the wait for older requests and the wait for our answer; time spent
    // on the lock comes on top.
    const auto deadline = deadlineIn(s.waitMs);
    if (!waitForAnsweredRequests(s, watch, deadline)) {
        if (!lockHeld) {
            lock.unlock();
        }
        return std::nullopt;
    }
    // Everything the host will read must be in place before the sequence number is raised, since
    // another client may signal a posted request on our behalf.
    b.request = code;
    sync.requesterPid = s.selfPid;
    sync.requesterStart = s.selfStart;
    if (write) {
        write(b);
    }
    // The number our reply must carry: with 6 requests so far, ours is 7.
    const std::uint32_t sequence = ipc::sharedWord(sync.requestSequence).fetch_add(1) + 1;
    // Clears the signal of an older reply. Should it wipe out our own, only one slice is lost,
    // because the reply number is compared after every wait.
    s.event(sync.replyEvent).reset();
    s.event(sync.messageEvent).set();
    std::optional<std::uint32_t> result;
    for (;;) {
        const std::int64_t left = msLeft(deadline);
        // The request stays posted after a time-out. The host may still carry it out, and the next
        // sender waits for that in waitForAnsweredRequests.
        if (left <= 0) {
            break;
        }
        s.event(sync.replyEvent).wait(std::min(left, kHostCheckMs));
        if (ipc::sharedWord(sync.replySequence).load() == sequence) {
            // Result and data are copied before the lock is released, as the next request
            // overwrites the same area.
            result = b.result;
            if (read) {
                read(b);
            }
            break;
        }
        if (watch.hostGone()) {
            break;
        }
        // An answer to a request of a process that died meanwhile; ours follows.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!lockHeld) {
        lock.unlock();
    }
    return result;
}

}  // namespace kxconnect

using namespace kxconnect;

void KxSetNotificationSink(std::function<void(std::uint32_t, std::int32_t)> sink) {
    session().notify = std::move(sink);
}

// Starts the serial layer first, which settles whether this process is the host. Further calls
// return 0 without being counted, so a single KxShutdown ends the session however often this was
// called.
int KxStartup(const KxStartOptions& options) {
    Session& s = session();
    if (s.started) {
        return 0;
    }
    if (SerialStartup(options) != 0) {
        return 1;
    }
    s.selfPid = static_cast<std::uint32_t>(getpid());
    s.selfStart = ipc::processStartTime(s.selfPid);
    s.host = SerialIsHost();
    if (s.host) {
        // The host makes the memory anew, so nothing left by an earlier host is carried over.
        s.memory = ipc::SharedMemory::open(kxserial::kSessionName, kSessionSize,
                                           ipc::SharedMemory::Mode::Recreate);
        if (!s.memory || !startHostSession(s)) {
            s.memory.reset();
            SerialShutdown();
            return 1;
        }
        ipc::sharedWord(s.block().loadCount).fetch_add(1);
        s.started = true;
        // Clients wait for this event before they use the session, so it is set only when the
        // block is filled in.
        s.event(s.sync().loadEvent).set();
        SerialSignalReady();
        return 0;
    }
    s.memory = ipc::SharedMemory::open(kxserial::kSessionName, kSessionSize,
                                       ipc::SharedMemory::Mode::OpenExisting);
    // Until the event is signalled, the host's process id in the block cannot be relied on. On a
    // time-out the mapping and the serial layer are given up again.
    if (!s.memory || s.event(s.sync().loadEvent).wait(options.readyTimeoutMs) !=
                         ipc::Event::WaitResult::Signaled) {
        s.memory.reset();
        SerialShutdown();
        return 1;
    }
    ipc::sharedWord(s.block().loadCount).fetch_add(1);
    SerialSetClientFlags(kClientInSession);
    s.hostPid = ipc::sharedWord(s.block().hostPid).load();
    // Kept with the process id so that hostAlive can tell this host from a later process with the
    // same id.
    s.hostStart = ipc::processStartTime(s.hostPid);
    s.hostLock = kxserial::hostLockPath();
    // An earlier session of this process may have ended with a lost host, and that mark would make
    // every request fail.
    s.hostLost = false;
    s.started = true;
    return 0;
}

// The order matters: streams are closed while requests still work, the shared count is lowered
// while the memory is mapped, and the serial layer goes last. For a client whose host is dead, the
// stream requests are skipped, as nobody would answer.
void KxShutdown() {
    Session& s = session();
    if (!s.started) {
        return;
    }
    if (!s.host && !s.hostLost && s.hostAlive()) {
        // Streams still ours (left open, or opened for a request that timed out).
        const ipc::SharedMutex lock = s.sessionLock();
        HostWatch watch(s);
        if (lockSession(s, watch)) {
            for (std::uint32_t id = 0; id < kStreamCount; ++id) {
                // Only streams marked as this process's own are closed; those of other programs
                // stay open.
                if (ipc::sharedWord(s.block().streams[id].open).load() != 0 && s.ownedHere(id)) {
                    closeAbandonedStream(id);
                }
                s.openedHere[id] = false;
            }
            lock.unlock();
        }
    }
    if (!s.host) {
        SerialSetClientFlags(0);
    }
    ipc::sharedWord(s.block().loadCount).fetch_sub(1);
    if (s.host) {
        stopHostSession(s);
        s.event(s.sync().loadEvent).reset();
    }
    s.started = false;
    s.memory.reset();
    SerialShutdown();
    // Done after our own mapping and the serial layer are gone; it does nothing while a host still
    // holds its lock.
    if (!s.host) {
        removeObjectsOfDeadHost();
    }
}

std::uint32_t KxHostProcessId() {
    Session& s = session();
    // 0 stands for no session or a lost host.
    return s.started && !s.hostLost ? ipc::sharedWord(s.block().hostPid).load() : 0;
}

// Takes the session lock, makes sure the stream is free, has the host open it and only then fills
// in the caller's structure. Returns 0 on success, 6 for a stream number out of range, 5 if the
// stream is in use, and 1 for other failures here; a refusal by the host is passed on with its own
// code.
int KxConnectionOpen(KxConnection* connection) {
    Session& s = session();
    if (connection == nullptr || !s.started) {
        return 1;
    }
    const std::uint32_t id = connection->streamId;
    if (id >= kStreamCount) {
        return 6;
    }
    const ipc::SharedMutex lock = s.sessionLock();
    HostWatch watch(s);
    // The command stream is taken by one program at a time, each for a few
    // exchanges: an open while another holds it waits its turn.
    const auto turnDeadline = deadlineIn(id == kCommandStream ? s.turnWaitMs : 0);
    StreamBlock& stream = s.block().streams[id];
    for (;;) {
        if (!lockSession(s, watch)) {
            return 1;
        }
        // The stream's state is only settled once a request left behind is answered.
        if (!waitForAnsweredRequests(s, watch, deadlineIn(s.waitMs))) {
            lock.unlock();
            return 1;
        }
        if (ipc::sharedWord(stream.open).load() == 0) {
            break;
        }
        // Marked as ours in shared memory, yet never opened here: the host carried out an open
        // whose answer we no longer waited for.
        const bool orphanOfOurs = s.ownedHere(id) && !s.openedHere[id];
        if (orphanOfOurs || !ownerAlive(stream.ownerPid, s.sync().ownerStart[id])) {
            closeAbandonedStream(id);
            // Leaves the loop with the session lock still held, as the free case does, so no other
            // program can take the stream first.
            break;
        }
        // The holder needs this lock to close its stream, so it must be free during the pause.
        lock.unlock();
        if (Clock::now() >= turnDeadline || s.hostLost) {
            return 5;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kTurnPollMs));
    }
    const bool callback = id == 1 && connection->callback != nullptr;
    stream.callbackRegistered = callback ? 1 : 0;
    if (s.host) {
        // The function itself is kept in the host's own memory, since its address means nothing in
        // another process; the shared block only says that one is registered.
        s.streamCallbacks[id] = callback ? connection->callback : nullptr;
    }
    const auto result = sendRequest(
        1, [id](SessionBlock& b) { writeStreamId(b, id); }, {}, true);
    if (!result || *result != 0) {
        lock.unlock();
        return result ? static_cast<int>(*result) : 1;
    }
    // The host made the stream's event and lock; they must be where they belong.
    const auto base = reinterpret_cast<std::uintptr_t>(s.shared());
    // Compared as offsets from the start of the shared memory, because each process may map it at
    // a different address.
    const auto eventAt = reinterpret_cast<std::uintptr_t>(&s.sync().streamEvents[id]) - base;
    const auto lockAt = reinterpret_cast<std::uintptr_t>(&s.sync().streamLocks[id]) - base;
    if (stream.eventOffset != eventAt || stream.semaphoreOffset != lockAt) {
        // The host regards the stream as open by now, so it is closed again before the failure is
        // returned.
        sendRequest(
            2, [id](SessionBlock& b) { writeStreamId(b, id); }, {}, true);
        lock.unlock();
        return 1;
    }
    // Set only after a complete open; until then a stream marked as ours counts as an orphan and
    // may be closed.
    s.openedHere[id] = true;
    lock.unlock();
    connection->stream = &stream;
    connection->event = s.event(s.sync().streamEvents[id]);
    return 0;
}

// Hands out the stream's frame and keeps it held until KxReleaseFrame. Calling again before that
// returns the same frame at once, without waiting. Returns 7 if no frame came within `timeoutMs`;
// a negative value waits without limit. The data stays in the shared buffer, so the pointer must
// not be used after the release.
int KxGetFrame(StreamBlock* handle, KxReceivedFrame* frame, std::int64_t timeoutMs) {
    StreamBlock* stream = checkedStream(handle);
    if (stream == nullptr || frame == nullptr) {
        return 1;
    }
    Session& s = session();
    if (stream->held != 0) {
        if (!describe(stream->heldFrame, *frame)) {
            return 1;
        }
        frame->afterSend = s.sync().heldAfterSend[streamIndex(stream)];
        return 0;
    }
    const std::uint32_t id = streamIndex(stream);
    if (!waitForFrame(s, id, timeoutMs)) {
        return 1;
    }
    const ipc::SharedMutex lock = s.streamLock(id);
    if (!ipc::SharedMutex::acquired(lock.lock(-1))) {
        return 1;
    }
    if (stream->slotCount == 0) {
        lock.unlock();
        return 7;
    }
    // Held in the same step as it leaves the slot, so the buffer is always
    // accounted for, even if this process dies right here.
    std::memcpy(stream->heldFrame, stream->slot, sizeof stream->heldFrame);
    // Copied along with the frame, because the slot's value may be replaced as soon as the next
    // frame arrives.
    s.sync().heldAfterSend[id] = s.sync().slotAfterSend[id];
    stream->held = 1;
    stream->slotCount = 0;
    // Reset before the lock is released, so that the signal of a next frame put in under this lock
    // is not wiped out.
    s.event(s.sync().streamEvents[id]).reset();
    lock.unlock();
    if (!describe(stream->heldFrame, *frame)) {
        // Not a frame any buffer can hold: give it back.
        KxReleaseFrame(stream);
        return 1;
    }
    frame->afterSend = s.sync().heldAfterSend[id];
    return 0;
}

int KxReleaseFrame(StreamBlock* handle, std::uint32_t) {
    StreamBlock* stream = checkedStream(handle);
    if (stream == nullptr || stream->held == 0) {
        return 1;
    }
    const std::uint32_t buffer = stream->heldFrame[0];
    const std::uint32_t id = streamIndex(stream);
    // The host clears the held frame as it takes the buffer back.
    const auto result = sendRequest(5, [buffer, id](SessionBlock& b) {
        std::memcpy(b.arg1, &buffer, 4);
        // Counted from 1 here, unlike in the other requests: stream 2 is sent as 3.
        b.arg2 = id + 1;
    });
    return result ? static_cast<int>(*result) : 1;
}

int KxConnectionClose(StreamBlock* handle) {
    StreamBlock* stream = checkedStream(handle);
    if (stream == nullptr) {
        return 1;
    }
    // Has to happen before the session lock is taken below, because the release sends a request
    // that takes the lock itself.
    if (stream->held != 0) {
        KxReleaseFrame(stream);
    }
    Session& s = session();
    const ipc::SharedMutex lock = s.sessionLock();
    HostWatch watch(s);
    if (!lockSession(s, watch)) {
        return 1;
    }
    const std::uint32_t id = stream->streamId;
    if (id < kStreamCount) {
        // Cleared before the request: if no answer comes, a stream still marked as ours counts as
        // an orphan, and the next open or KxShutdown closes it.
        s.openedHere[id] = false;
        if (s.host) {
            s.streamCallbacks[id] = nullptr;
        }
    }
    const auto result = sendRequest(
        2, [id](SessionBlock& b) { writeStreamId(b, id); }, {}, true);
    lock.unlock();
    return result ? static_cast<int>(*result) : 1;
}

// Copies the payload into the shared request area, so the caller's buffer is free again on return.
// Returns 1 without a request when the link is not open, the payload exceeds kMaxSendPayload, or
// data is null with a length other than 0.
int KxSendFrame(StreamBlock* handle, const KxFrame* frame, std::uint32_t* sendNumber) {
    StreamBlock* stream = checkedStream(handle);
    if (stream == nullptr || frame == nullptr ||
        ipc::sharedWord(session().block().linkOpen).load() == 0) {
        return 1;
    }
    if (frame->length > kMaxSendPayload || (frame->data == nullptr && frame->length != 0)) {
        return 1;
    }
    const bool raw = (frame->flags & 1) != 0;
    const std::uint32_t id = stream->streamId;
    const auto result = sendRequest(
        3,
        [&](SessionBlock& b) {
            // The header carries the length with its high byte first, then the stream: 300 bytes
            // give 1 and 44.
            b.arg1[1] = static_cast<std::uint8_t>(frame->length >> 8);
            b.arg1[2] = static_cast<std::uint8_t>(frame->length & 0xFF);
            b.arg1[3] = static_cast<std::uint8_t>(id);
            // A raw frame has a header length of 0, so the three bytes above do not count for it.
            b.headerLength = raw ? 0 : 3;
            if (frame->length != 0) {
                std::memcpy(b.payload, frame->data, frame->length);
            }
            b.payloadLength = frame->length;
            b.sendFlags = frame->flags;
        },
        [&](const SessionBlock&) {
            // Read while the session lock is still held, so no other program's send request can
            // raise the count in between. Without an answer the caller's number is left alone.
            if (sendNumber != nullptr) {
                *sendNumber = ipc::sharedWord(session().sync().sendCount[id]).load();
            }
        });
    return result ? static_cast<int>(*result) : 1;
}

int KxConnectionSetConfig(const KxConnectionConfig* config) {
    // All five bytes are searched for the terminator, as five are copied below.
    if (config == nullptr || std::memchr(config->portName, '\0', 5) == nullptr) {
        return 1;  // a name of up to four characters
    }
    const auto result = sendRequest(6, [config](SessionBlock& b) {
        std::memcpy(b.arg1, config->portName, 4);
        // The name is split: four bytes go in arg1 and the fifth in the first byte of arg2.
        // KxConnectionGetConfig puts it together the same way.
        std::memcpy(&b.arg2, config->portName + 4, 1);
        b.arg3 = config->baud;
    });
    return result ? static_cast<int>(*result) : 1;
}

int KxConnectionGetConfig(KxConnectionConfig* config) {
    if (config == nullptr) {
        return 1;
    }
    const auto result = sendRequest(7, {}, [config](const SessionBlock& b) {
        std::memset(config->portName, 0, sizeof config->portName);
        std::memcpy(config->portName, b.arg1, 4);
        std::memcpy(config->portName + 4, &b.arg2, 1);
        config->baud = b.arg3;
    });
    return result ? static_cast<int>(*result) : 1;
}

int KxEnumeratePorts(std::uint32_t* portList) {
    if (portList == nullptr) {
        return 1;
    }
    const auto result = sendRequest(
        8, {}, [portList](const SessionBlock& b) { std::memcpy(portList, b.arg1, 48); });
    return result ? static_cast<int>(*result) : 1;
}

int KxDeviceAttached() {
    const auto result = sendRequest(10, {});
    // Passes on the host's code; no answer also gives 1, so the two cannot be told apart when the
    // host itself answers 1.
    return result ? static_cast<int>(*result) : 1;
}

int KxSetDataXfrStatus(StreamBlock* handle, const KxDataXfrStatus* status) {
    StreamBlock* stream = checkedStream(handle);
    if (stream == nullptr || status == nullptr) {
        return 1;
    }
    const std::uint32_t id = stream->streamId;
    const auto result = sendRequest(11, [&](SessionBlock& b) {
        writeStreamId(b, id);
        // The whole structure is laid into the request area from arg2 on; KxGetDataXfrStatus reads
        // it back from the same place.
        std::memcpy(&b.arg2, status, sizeof *status);
    });
    return result ? static_cast<int>(*result) : 1;
}

// Needs no stream handle, so a program can watch transfers without opening a stream. If no answer
// comes, `status` keeps its old content; the upload wait depends on that when it polls again after
// a failed read.
int KxGetDataXfrStatus(KxDataXfrStatus* status) {
    if (status == nullptr) {
        return 1;
    }
    const auto result = sendRequest(
        12, {}, [status](const SessionBlock& b) { std::memcpy(status, &b.arg2, sizeof *status); });
    return result ? static_cast<int>(*result) : 1;
}

int KxGetChannel(StreamBlock* handle) {
    StreamBlock* stream = checkedStream(handle);
    if (stream == nullptr) {
        return 1;
    }
    // Taken before the request, so the lambda carries a plain number and does not go back to the
    // shared stream block.
    const std::uint32_t id = stream->streamId;
    const auto result = sendRequest(13, [id](SessionBlock& b) { writeStreamId(b, id); });
    return result ? static_cast<int>(*result) : 1;
}

int KxReleaseChannel(StreamBlock* handle) {
    StreamBlock* stream = checkedStream(handle);
    if (stream == nullptr) {
        return 1;
    }
    const std::uint32_t id = stream->streamId;
    const auto result = sendRequest(14, [id](SessionBlock& b) { writeStreamId(b, id); });
    return result ? static_cast<int>(*result) : 1;
}

int KxGetChannelOwner(std::uint32_t* owner) {
    if (owner == nullptr) {
        return 1;
    }
    // The owner is written whenever the host answers, whatever result code comes with it.
    const auto result = sendRequest(16, {}, [owner](const SessionBlock& b) { *owner = b.arg2; });
    return result ? static_cast<int>(*result) : 1;
}

// Returns 1 in every case; the outcome of the request is dropped, so a caller cannot learn here
// whether the host got the event.
int KxConnectionPowerBroadcast(std::uint32_t event, std::uint32_t parameter) {
    sendRequest(17, [&](SessionBlock& b) {
        std::memcpy(b.arg1, &event, 4);
        b.arg2 = parameter;
    });
    return 1;
}

int KxConnectionDeviceChange(const KxDeviceChange* change) {
    if (change == nullptr) {
        return 1;
    }
    // The three values are copied into the request, so the caller's structure is not needed after
    // the call. The result is 1 with or without an answer, just as for null.
    sendRequest(18, [change](SessionBlock& b) {
        std::memcpy(b.arg1, &change->event, 4);
        b.arg2 = change->deviceType;
        b.arg3 = change->device;
    });
    return 1;
}

int KxSetWindowHandle(std::uint32_t window) {
    sendRequest(19, [window](SessionBlock& b) { std::memcpy(b.arg1, &window, 4); });
    return 1;
}
