/*
 * Joins processes to one serial link through shared memory and carries frames over it.
 * SerialStartup makes the process the host, which claims the shared objects, or a client, which
 * registers itself, spawns a host when nobody is counted and waits for the ready event. One static
 * LinkState holds all of this process's state, and driverMode in the shared record steers most
 * later calls to the tablet driver or to the transport and pool. A received buffer stays out of
 * use from a callback's answer of 0 until SerialReleaseBuffer. The load count tells SerialShutdown
 * who leaves last.
 */
#include "device/kxserial/KxSerial.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "device/kxserial/LinkDriver.h"
#include "device/kxserial/LinkNames.h"
#include "device/kxserial/ReceiveBuffers.h"
#include "device/kxserial/TabletDriver.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/FileLock.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/SharedWord.h"
#include "platform/paths/Paths.h"

extern char** environ;

namespace kxserial {
namespace ipc = zoq::platform::ipc;
namespace fs = std::filesystem;

// The host holds this from startHost to the end of SerialShutdown; clients test it to learn
// whether the shared objects still have a living owner.
fs::path hostLockPath() {
    return zoq::platform::paths::dataRoot() / "Link" / "host.lock";
}
// A client holds this while it reads the load count and registers, so two clients cannot both find
// 0 and both spawn a host.
fs::path startLockPath() {
    return zoq::platform::paths::dataRoot() / "Link" / "start.lock";
}

void removeLinkObjects() {
    for (const auto name : {kLinkDataName, kBuffersName, kSessionName}) {
        ipc::SharedMemory::remove(name);
    }
}

namespace {

// The link as this process sees it. data() and the two events dereference `record`, so it must be
// open before they are used.
struct LinkState {
    bool started = false;
    bool host = false;
    std::optional<ipc::FileLock> hostLock;
    std::optional<ipc::SharedMemory> record;
    std::optional<ipc::SharedMemory> buffers;
    // Declared before the receiver, which is constructed from it.
    ReceiveBufferPool pool;
    LinkReceiver receiver{pool};
    Transport transport;
    LinkEventCallback callback = nullptr;
    std::mutex receiveMutex;  // the receiver is reset on close while no byte is fed
    std::unique_ptr<TabletDriver> tablet;
    // Set by SerialOpen in tablet mode and cleared on close or a change of driver; while it is
    // null, completions are dropped.
    ReceiveBuffer* tabletBuffers = nullptr;
    ClientRecord* client = nullptr;  // this client's record, while it counts

    // Read from shared memory on each call, so a mode change by one process steers the others from
    // their next call. Without a record the answer is false.
    bool tabletMode() const {
        return record && zoq::platform::ipc::sharedWord(data()->driverMode).load() == 1;
    }

    LinkDataRecord* data() const { return static_cast<LinkDataRecord*>(record->data()); }
    ipc::Event loadEvent() const { return ipc::Event(&data()->loadEvent); }
    ipc::Event unloadEvent() const { return ipc::Event(&data()->unloadEvent); }
};

LinkState& state() {
    static LinkState s;
    return s;
}

// An unreadable link gives an empty name, and the process then counts as a client.
bool executableIsHost() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).filename() == "kxproto";
}

// Starts the host by absolute path, never through PATH or a shell. The host
// detaches itself, so the short-lived first child is reaped here.
bool spawnHost(const fs::path& program) {
    const std::string path = program.string();
    std::vector<char*> argv{const_cast<char*>(path.c_str()), const_cast<char*>("--detach"),
                            nullptr};
    pid_t pid = 0;
    // Success means only that the child was started. Whether the host came up is learned later,
    // from the load event in startClient.
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    // 500 looks 10 ms apart bound the wait to about 5 seconds. A non-zero answer is either the
    // reaped child or an error, and both end it.
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Counts this client in the load count under a record of its own, so that the
// host can take the count back should the client die without unloading.
bool registerClient(LinkState& s) {
    const auto pid = static_cast<std::uint32_t>(getpid());
    // Stored beside the pid because the system reuses pids: SerialReapDeadClients compares both
    // before it takes a process for the same client.
    const std::uint64_t started = ipc::processStartTime(pid);
    for (ClientRecord& record : s.data()->clients) {
        std::uint32_t free = 0;
        // Swapping 0 for our pid claims the record in one step, so two clients starting together
        // cannot share it.
        if (!ipc::sharedWord(record.pid).compare_exchange_strong(free, pid)) {
            continue;
        }
        std::atomic_ref<std::uint64_t>(record.startTime).store(started);
        ipc::sharedWord(s.data()->loadCount).fetch_add(1);
        // Set after the count was raised, so whoever clears the record never takes back a count
        // that was not yet added.
        ipc::sharedWord(record.flags).store(kClientCounted);
        s.client = &record;
        return true;
    }
    return false;  // more clients than records
}

// Lowers the load count for this client unless the host already did.
// Answers the count left, or nullopt when the record was not ours any more.
std::optional<std::uint32_t> unregisterClient(LinkState& s) {
    // Emptied at once, so a second call answers nullopt and the count is lowered only once.
    ClientRecord* record = std::exchange(s.client, nullptr);
    if (record == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t flags = ipc::sharedWord(record->flags).exchange(0);
    std::atomic_ref<std::uint64_t>(record->startTime).store(0);
    std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    // The host swaps the pid to 0 as well when it reaps. Only the side whose swap succeeds may
    // lower the count.
    if (!ipc::sharedWord(record->pid).compare_exchange_strong(pid, 0) ||
        (flags & kClientCounted) == 0) {
        return std::nullopt;
    }
    // fetch_sub answers the old value: with a host and this client counted it gives 2, and 1 is
    // returned.
    return ipc::sharedWord(s.data()->loadCount).fetch_sub(1) - 1;
}

// A frame the tablet driver received, handed on as a framed delivery.
void onTabletCompletion(std::uint32_t kind, std::uint32_t id) {
    LinkState& s = state();
    if (kind != 1 || id >= kReceiveBufferCount || s.tabletBuffers == nullptr || !s.tablet) {
        return;
    }
    ReceiveBuffer& buffer = s.tabletBuffers[id];
    // The length comes from the driver's buffer, so it is capped to the data area before it is
    // used.
    const std::uint32_t length = std::min(buffer.length, kReceiveDataSize);
    // A framed delivery starts with 0x0A. Anything else, or a frame nobody listens for, goes
    // straight back to the driver.
    if (length == 0 || buffer.data[0] != 0x0A || s.callback == nullptr) {
        s.tablet->releaseBuffer(id);
        return;
    }
    const DriverEvent event{1, id, buffer.data + 1, length - 1, 0};
    // A non-zero answer refuses the frame. After 0 the buffer stays out until SerialReleaseBuffer.
    if (s.callback(&event) != 0) {
        s.tablet->releaseBuffer(id);
    }
}

void wireTransport(LinkState& s) {
    s.transport.setSinks(
        [&s](const std::uint8_t* data, std::size_t size, std::int64_t now) {
            // Held for the whole chunk, so no reset or reclaim falls between two of its bytes.
            std::lock_guard lock(s.receiveMutex);
            for (std::size_t i = 0; i < size; ++i) {
                s.receiver.ReceiveByte(data[i], now);
            }
        },
        [&s] {
            if (s.callback != nullptr) {
                // Kind 2 reports the loss of the link and carries no buffer, unlike kind 1, a
                // received frame.
                const DriverEvent lost{2, 0, nullptr, 0, 0};
                s.callback(&lost);
            }
        });
}

int startHost(LinkState& s) {
    // With a timeout of 0 a second host gives up at once instead of queueing behind the first.
    s.hostLock = ipc::FileLock::acquire(hostLockPath(), 0);
    if (!s.hostLock) {
        return 1;  // another host lives
    }
    s.record = ipc::SharedMemory::open(kLinkDataName, sizeof(LinkDataRecord));
    // We hold the host lock, so a claim already set belongs to a host that is gone. A record just
    // made by the client that spawned us has no claim yet and is kept, together with that client's
    // count.
    if (s.record && !s.record->created() && ipc::sharedWord(s.data()->hostClaimed).load() != 0) {
        // Left by a host that died: nobody may rely on these objects any more.
        s.record.reset();
        removeLinkObjects();
        s.record = ipc::SharedMemory::open(kLinkDataName, sizeof(LinkDataRecord));
    }
    if (!s.record) {
        return 1;
    }
    const std::uint32_t previous = ipc::sharedWord(s.data()->loadCount).fetch_add(1);
    std::uint32_t unclaimed = 0;
    ipc::sharedWord(s.data()->hostClaimed).compare_exchange_strong(unclaimed, 1);
    // A spawning client has already counted itself: `previous` is then 1, the count becomes 2, and
    // the mode that client set is left alone.
    if (previous == 0) {
        ipc::sharedWord(s.data()->driverMode).store(0);
    }
    s.buffers =
        ipc::SharedMemory::open(kBuffersName, kBuffersSize, ipc::SharedMemory::Mode::Recreate);
    if (!s.buffers) {
        ipc::sharedWord(s.data()->loadCount).fetch_sub(1);
        return 1;
    }
    s.pool.attach(static_cast<std::uint8_t*>(s.buffers->data()));
    s.pool.setUp();
    // The buffers now have their ids and offsets, but none is free until SerialOpen fills the ring
    // again.
    s.pool.clear();
    wireTransport(s);
    return 0;
}

int startClient(LinkState& s, const SerialStartOptions& options) {
    auto startLock = ipc::FileLock::acquire(startLockPath(), options.readyTimeoutMs);
    if (!startLock) {
        return 1;
    }
    // Tested under the start lock, before our own record is opened, so the cleanup cannot remove
    // objects that another joining client is using.
    if (!ipc::FileLock::isHeld(hostLockPath())) {
        removeLinkObjects();  // stale: their host is gone
    }
    s.record = ipc::SharedMemory::open(kLinkDataName, sizeof(LinkDataRecord));
    if (!s.record) {
        return 1;
    }
    // Read before we add ourselves: 0 means that neither a host nor another client is counted, and
    // we have to start the host.
    const std::uint32_t previous = ipc::sharedWord(s.data()->loadCount).load();
    if (!registerClient(s)) {
        s.record.reset();
        return 1;
    }
    bool spawned = false;
    if (previous == 0) {
        ipc::sharedWord(s.data()->driverMode).store(0);
        const fs::path program = options.hostProgram.empty()
                                     ? zoq::platform::paths::programDir() / "kxproto"
                                     : options.hostProgram;
        // The start lock stays held from here until the host is ready. A second client let in
        // earlier could find the host lock still free and remove the objects the new host is about
        // to claim.
        spawned = spawnHost(program);
        if (!spawned) {
            unregisterClient(s);
            s.record.reset();
            return 1;
        }
    }
    if (!spawned) {
        startLock.reset();  // a live host: nothing of ours can go stale
    }
    // Set by SerialSignalReady. Until then the host may not have created the buffers opened below.
    if (s.loadEvent().wait(options.readyTimeoutMs) != ipc::Event::WaitResult::Signaled) {
        unregisterClient(s);
        s.record.reset();
        if (spawned && !ipc::FileLock::isHeld(hostLockPath())) {
            removeLinkObjects();  // our host never came; leave no half-made world
        }
        return 1;
    }
    s.buffers =
        ipc::SharedMemory::open(kBuffersName, kBuffersSize, ipc::SharedMemory::Mode::OpenExisting);
    if (!s.buffers) {
        unregisterClient(s);
        s.record.reset();
        return 1;
    }
    // A client only maps the buffers; their ids and offsets were written by the host's setUp.
    s.pool.attach(static_cast<std::uint8_t*>(s.buffers->data()));
    return 0;
}

}  // namespace

// Rebuilds the free ring and writes each buffer's id and offsets. Buffers still marked as kept
// stay out of the ring, so a frame that a client is reading is not overwritten after a reopen;
// with two kept, two fewer are free. Answers false when no memory is attached.
bool ReceiveBufferPool::setUp() {
    if (base_ == nullptr) {
        return false;
    }
    std::lock_guard lock(mutex_);
    count_ = 0;
    for (std::uint32_t i = 0; i < kReceiveBufferCount; ++i) {
        auto* buffer = reinterpret_cast<ReceiveBuffer*>(base_ + i * sizeof(ReceiveBuffer));
        buffer->id = i;
        buffer->hostDataOffset = buffer->dataOffset =
            static_cast<std::uint32_t>(i * sizeof(ReceiveBuffer) + offsetof(ReceiveBuffer, data));
        if (!kept_[i]) {
            buffer->length = 0;
            ring_[count_++] = i;
        }
    }
    head_ = 0;
    // With no buffer kept the ring is full, and the tail wraps round to 0, the same place as the
    // head.
    tail_ = count_ % kReceiveBufferCount;
    return true;
}

// Empties the ring but leaves the kept marks, which the next setUp needs.
void ReceiveBufferPool::clear() {
    std::lock_guard lock(mutex_);
    head_ = tail_ = count_ = 0;
}

std::uint32_t ReceiveBufferPool::freeCount() {
    std::lock_guard lock(mutex_);
    return count_;
}

// Takes the oldest free buffer from the head of the ring. False means that none is free or no
// memory is attached, and `id` and `data` are then untouched.
bool ReceiveBufferPool::takeBuffer(std::uint32_t& id, std::uint8_t*& data) {
    std::lock_guard lock(mutex_);
    if (count_ == 0 || base_ == nullptr) {
        return false;
    }
    id = ring_[head_];
    head_ = (head_ + 1) % kReceiveBufferCount;
    --count_;
    auto* buffer = reinterpret_cast<ReceiveBuffer*>(base_ + id * sizeof(ReceiveBuffer));
    buffer->length = 0;
    data = buffer->data;
    return true;
}

// Puts a buffer back at the tail. An id out of range or already free changes nothing in the ring
// and still answers 0, so releasing twice does no harm.
int ReceiveBufferPool::release(std::uint32_t id) {
    if (id >= kReceiveBufferCount) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    kept_[id] = false;
    if (count_ >= kReceiveBufferCount) {
        return 0;
    }
    // Walks the `count_` entries from the head, wrapping at the end. An id listed twice would be
    // handed out for two frames at once.
    for (std::uint32_t i = 0, at = head_; i < count_; ++i, at = (at + 1) % kReceiveBufferCount) {
        if (ring_[at] == id) {
            return 0;  // already free
        }
    }
    ring_[tail_] = id;
    tail_ = (tail_ + 1) % kReceiveBufferCount;
    ++count_;
    return 0;
}

// Frees buffers that are neither in the ring nor claimed by `inUse`, such as those a dead client
// never released.
void ReceiveBufferPool::reclaim(const std::function<bool(std::uint32_t)>& inUse) {
    if (base_ == nullptr) {
        return;
    }
    for (std::uint32_t id = 0; id < kReceiveBufferCount; ++id) {
        bool free = false;
        {
            std::lock_guard lock(mutex_);
            for (std::uint32_t i = 0, at = head_; i < count_;
                 ++i, at = (at + 1) % kReceiveBufferCount) {
                free = free || ring_[at] == id;
            }
        }
        // Both calls run without the mutex: release locks it itself, and `inUse` is the caller's
        // code.
        if (!free && !inUse(id)) {
            release(id);
        }
    }
}

// Hands a filled buffer to the callback. A raw one goes out whole; a framed one must start with
// 0x0A, which is cut off, so 5 received bytes are reported as 4 from the second byte on.
void ReceiveBufferPool::deliverBuffer(std::uint32_t id, std::uint32_t length, bool raw) {
    auto* buffer = reinterpret_cast<ReceiveBuffer*>(base_ + id * sizeof(ReceiveBuffer));
    buffer->length = length;
    DriverEvent event{1, id, buffer->data, length, raw ? 1u : 0u};
    if (!raw) {
        if (length == 0 || buffer->data[0] != 0x0A) {
            release(id);
            return;
        }
        event.data = buffer->data + 1;
        event.length = length - 1;
    }
    {
        // Marked first: a client may release it before the callback returns.
        std::lock_guard lock(mutex_);
        kept_[id] = true;
    }
    // A refused frame, or one without a callback, loses its mark and returns to the ring.
    if (callback_ == nullptr || callback_(&event) != 0) {
        release(id);
    }
}

Transport& linkTransport() {
    return state().transport;
}
// Replaces the tablet driver, or removes it when given null, and switches the shared mode to
// match. The old driver is unregistered first, so its completions do not arrive for the new one.
// Without an open record the mode is not written.
void setTabletDriver(std::unique_ptr<TabletDriver> driver) {
    LinkState& s = state();
    if (s.tablet) {
        s.tablet->unregister();
    }
    s.tabletBuffers = nullptr;
    s.tablet = std::move(driver);
    if (s.tablet) {
        s.tablet->registerCompletion(onTabletCompletion);
    }
    if (s.record) {
        ipc::sharedWord(s.data()->driverMode).store(s.tablet ? 1 : 0);
    }
}

ReceiveBufferPool& linkBuffers() {
    return state().pool;
}

}  // namespace kxserial

using namespace kxserial;

// A second call while started answers 0 and ignores its options. After a failure everything
// acquired is dropped, so the call can be repeated.
int SerialStartup(const SerialStartOptions& options) {
    LinkState& s = state();
    if (s.started) {
        return 0;
    }
    // An explicit choice wins; otherwise the name of the running executable decides.
    s.host = options.host.value_or(executableIsHost());
    const int rc = s.host ? startHost(s) : startClient(s, options);
    if (rc != 0) {
        s.hostLock.reset();
        s.record.reset();
        s.buffers.reset();
        return rc;
    }
    s.started = true;
    return 0;
}

void SerialShutdown() {
    LinkState& s = state();
    if (!s.started) {
        return;
    }
    // A client whose record the host has already taken back gets nullopt, which matches neither 0
    // nor 1 below, so it neither closes the link nor signals.
    const std::optional<std::uint32_t> left =
        s.host ? std::optional(ipc::sharedWord(s.data()->loadCount).fetch_sub(1) - 1)
               : unregisterClient(s);
    if (s.host || left == 0u) {
        SerialClose();
    }
    // The pool must forget the address before the mapping behind it goes.
    s.pool.attach(nullptr);
    s.buffers.reset();
    // The event lives in the record, so it is set before the record is let go.
    if (!s.host && left == 1u) {
        s.unloadEvent().set();  // only the host is left
    }
    if (s.host && s.tablet) {
        s.tablet->unregister();
        s.tablet.reset();
        s.tabletBuffers = nullptr;
    }
    s.record.reset();
    if (s.host) {
        // Whoever comes next starts a new host on new objects; leave nothing behind.
        removeLinkObjects();
    }
    // Released last: a new host that got the lock earlier could have its fresh objects removed by
    // the cleanup above.
    s.hostLock.reset();
    s.started = false;
}

void SerialSetClientFlags(std::uint32_t flags) {
    LinkState& s = state();
    if (s.client != nullptr) {
        // The counted bit is forced on whatever the caller passes; without it this client's count
        // would not be taken back when it leaves or dies.
        ipc::sharedWord(s.client->flags).store(kClientCounted | (flags & ~kClientCounted));
    }
}

// Host only. Takes back the records and counts of clients that died without unloading, and calls
// `reaped` with the flags each one had set. Answers how many were cleared.
std::uint32_t SerialReapDeadClients(const std::function<void(std::uint32_t)>& reaped) {
    LinkState& s = state();
    if (!s.started || !s.host) {
        return 0;
    }
    std::uint32_t count = 0;
    for (ClientRecord& record : s.data()->clients) {
        std::uint32_t pid = ipc::sharedWord(record.pid).load();
        if (pid == 0) {
            continue;
        }
        const std::uint64_t started = std::atomic_ref<std::uint64_t>(record.startTime).load();
        // A record still being written names its pid only; the pid decides then.
        const bool alive = started != 0 ? ipc::processAlive(pid, started) : ipc::processAlive(pid);
        if (alive) {
            continue;
        }
        // Fetched and cleared in one step, since the flags are needed below after the record has
        // been given up.
        const std::uint32_t flags = ipc::sharedWord(record.flags).exchange(0);
        std::atomic_ref<std::uint64_t>(record.startTime).store(0);
        if (!ipc::sharedWord(record.pid).compare_exchange_strong(pid, 0)) {
            continue;  // it unloaded meanwhile, and counted itself out
        }
        if ((flags & kClientCounted) != 0) {
            ipc::sharedWord(s.data()->loadCount).fetch_sub(1);
        }
        ++count;
        if (reaped) {
            reaped(flags);
        }
    }
    // The count includes the host, so 1 means that no client remains.
    if (count != 0 && ipc::sharedWord(s.data()->loadCount).load() <= 1) {
        s.unloadEvent().set();  // only the host is left
    }
    return count;
}

// Host only, and not in tablet mode, where the frames lie in the driver's buffers and not in the
// pool.
void SerialReclaimBuffers(const std::function<bool(std::uint32_t)>& inUse) {
    LinkState& s = state();
    if (!s.started || !s.host || s.tabletMode()) {
        return;
    }
    // No frame is on its way to a stream while the receiver is held.
    std::lock_guard lock(s.receiveMutex);
    const std::optional<std::uint32_t> current = s.receiver.currentBuffer();
    // The buffer the receiver is filling is in neither the ring nor a stream, so it has to be
    // spared by name.
    s.pool.reclaim([&](std::uint32_t id) { return id == current || inUse(id); });
}

bool SerialIsHost() {
    return state().started && state().host;
}

// Counts the host too, so 1 means the host alone; 0 is also the answer without a record.
std::uint32_t SerialLoadCount() {
    return state().record ? ipc::sharedWord(state().data()->loadCount).load() : 0;
}

void SerialSignalReady() {
    if (state().record) {
        // Cleared before clients are let in, so an unload signalled by one of them is not wiped
        // out.
        state().unloadEvent().reset();
        state().loadEvent().set();
    }
}

bool SerialWaitUnload(std::int64_t timeoutMs, const std::atomic<bool>* stop) {
    LinkState& s = state();
    if (!s.record) {
        return false;
    }
    if (s.unloadEvent().wait(timeoutMs, stop) != ipc::Event::WaitResult::Signaled) {
        return false;
    }
    // The event is cleared and the count read afterwards, because a new client may have joined
    // since the signal. False therefore means a timeout, a stop or a link still in use.
    s.unloadEvent().reset();
    return ipc::sharedWord(s.data()->loadCount).load() <= 1;
}

// Host only. Answers 0 on success, 3 when tablet mode has no driver, 8 when the pool has no
// memory, 1 for bad parameters or missing driver buffers, and otherwise the code of the second
// failed attempt.
int SerialOpen(const LinkOpenParams* params) {
    LinkState& s = state();
    if (params == nullptr || params->portName == nullptr || !s.host || !s.record) {
        return 1;
    }
    s.callback = params->callback;
    if (s.tabletMode()) {
        if (!s.tablet) {
            return 3;  // the tablet driver is not there
        }
        int rc = s.tablet->openLink(*params);
        if (rc != 0) {
            // One failure is answered with a close and a single retry, as for the transport below.
            s.tablet->closeLink();
            rc = s.tablet->openLink(*params);
            if (rc != 0) {
                return rc;
            }
        }
        s.tabletBuffers = s.tablet->receiveBuffers();
        if (s.tabletBuffers == nullptr) {
            s.tablet->closeLink();
            return 1;
        }
        return 0;
    }
    s.pool.setCallback(params->callback);
    // Must come before the receiver takes its buffer, since the ring is empty after startup and
    // after each close.
    if (!s.pool.setUp()) {
        return 8;
    }
    {
        std::lock_guard lock(s.receiveMutex);
        s.receiver.reset();
        s.receiver.TakeReceiveBuffer();
    }
    int rc = s.transport.OpenTransport(params->portName, params->baud);
    if (rc != 0) {
        s.transport.CloseTransport();
        rc = s.transport.OpenTransport(params->portName, params->baud);
    }
    if (rc != 0) {
        // No link is open, so no buffer may be handed out.
        s.pool.clear();
    }
    return rc;
}

int SerialClose() {
    LinkState& s = state();
    if (s.tabletMode()) {
        if (s.tablet) {
            s.tablet->closeLink();
        }
        s.tabletBuffers = nullptr;
        return 0;
    }
    // The transport stops first, then the buffers and the receiver's state are dropped. It is
    // closed before receiveMutex is taken, because its data sink locks that mutex too.
    s.transport.CloseTransport();
    s.pool.clear();
    std::lock_guard lock(s.receiveMutex);
    s.receiver.reset();
    return 0;
}

// Sends one frame by the driver or the transport. Bit 0 of `flags` asks the transport for a raw
// send: the payload goes out alone and the header is ignored.
int SerialSendFrame(const std::uint8_t* header, std::uint32_t headerLength,
                    const std::uint8_t* payload, std::uint32_t payloadLength, std::uint32_t flags) {
    LinkState& s = state();
    if (payload == nullptr && payloadLength != 0) {
        return 1;
    }
    const std::span<const std::uint8_t> body(payload, payloadLength);
    if (s.tabletMode()) {
        if (!s.tablet || (header == nullptr && headerLength != 0)) {
            return 1;
        }
        return s.tablet->sendFrame({header, headerLength}, body, flags);
    }
    if ((flags & 1) != 0) {
        return s.transport.sendFrame({}, body, true);
    }
    if (header == nullptr && headerLength != 0) {
        return 1;
    }
    // The 0x0A that the receiving side checks and strips is put in front, so a 3-byte header goes
    // out as 4 bytes.
    std::vector<std::uint8_t> framedHeader;
    framedHeader.reserve(headerLength + 1);
    framedHeader.push_back(0x0A);
    framedHeader.insert(framedHeader.end(), header, header + headerLength);
    return s.transport.sendFrame(framedHeader, body, false);
}

int SerialSendUIFrame(const std::uint8_t* header, std::uint32_t headerLength,
                      const std::uint8_t* payload, std::uint32_t payloadLength) {
    return SerialSendFrame(header, headerLength, payload, payloadLength, 0);
}

int SerialReleaseBuffer(std::uint32_t bufferId) {
    LinkState& s = state();
    if (s.tabletMode()) {
        // The frame lives in the driver's buffers: only the driver can take it back.
        if (s.tablet && bufferId < kReceiveBufferCount) {
            s.tablet->releaseBuffer(bufferId);
        }
        return 0;
    }
    return s.pool.release(bufferId);
}

// Answers where the buffer's data starts in this process's own mapping, for instance base plus two
// whole buffers plus the data offset for id 2. Null when the id is out of range or no buffers are
// there.
std::uint8_t* SerialBufferIdToAddr(std::uint32_t bufferId) {
    LinkState& s = state();
    if (s.tabletMode()) {
        return s.tabletBuffers != nullptr && bufferId < kReceiveBufferCount
                   ? s.tabletBuffers[bufferId].data
                   : nullptr;
    }
    std::uint8_t* base = s.pool.base();
    if (bufferId >= kReceiveBufferCount || base == nullptr) {
        return nullptr;
    }
    return base + bufferId * sizeof(ReceiveBuffer) + offsetof(ReceiveBuffer, data);
}

int SerialChangePort(const LinkOpenParams* params) {
    if (params == nullptr || params->portName == nullptr) {
        return 1;
    }
    // The parameters were checked first, so a bad call leaves the current link open.
    SerialClose();
    LinkState& s = state();
    s.callback = params->callback;
    s.pool.setCallback(params->callback);
    if (!s.pool.setUp()) {
        return 8;
    }
    {
        std::lock_guard lock(s.receiveMutex);
        s.receiver.reset();
        s.receiver.TakeReceiveBuffer();
    }
    // Tried once only, where SerialOpen tries a second time.
    return s.transport.OpenTransport(params->portName, params->baud);
}

// A null list is accepted and also answers 0.
int SerialEnumeratePorts(std::uint32_t* portList) {
    if (portList != nullptr) {
        state().transport.SerialEnumeratePorts(portList);
    }
    return 0;
}

int SerialGetComHandle() {
    return state().transport.SerialGetComHandle();
}
