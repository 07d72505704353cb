#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "device/kxconnect/KxConnection.h"
#include "device/kxconnect/SessionBlock.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/SharedMutex.h"

// Inside the connection manager: this process's view of the session memory,
// the request exchange, and the host's session thread.
namespace kxconnect {

inline constexpr std::int64_t kSessionWaitMs = 300000;
// How often a client waiting on the host looks whether the host still lives.
inline constexpr std::int64_t kHostCheckMs = 100;
// The stream of device commands, which programs take in turn; an open waits
// this long for the program that holds it (a start's clock and messages take
// up to about ten seconds of three-second exchanges), looking every poll.
inline constexpr std::uint32_t kCommandStream = 3;
inline constexpr std::int64_t kCommandTurnWaitMs = 30000;
inline constexpr std::int64_t kTurnPollMs = 50;

struct Session {
    // Read by the link's receiver thread while the program starts and stops.
    std::atomic<bool> started{false};
    bool host = false;
    std::optional<zoq::platform::ipc::SharedMemory> memory;

    // This process, as requests name their sender.
    std::uint32_t selfPid = 0;
    std::uint64_t selfStart = 0;
    // The longest wait for the session lock or a reply; tests shorten it.
    std::int64_t waitMs = kSessionWaitMs;
    // The longest wait for the command stream another holder has open.
    std::int64_t turnWaitMs = kCommandTurnWaitMs;

    // Client only: the host this process started with, and whether it was
    // seen to die. A request then fails at once instead of waiting out the
    // whole wait for an answer that cannot come.
    std::uint32_t hostPid = 0;
    std::uint64_t hostStart = 0;
    std::filesystem::path hostLock;
    std::atomic<bool> hostLost{false};

    // Streams whose open this process saw succeed: a stream it owns but did
    // not see opened was opened for a request of its that timed out.
    std::atomic<bool> openedHere[kStreamCount] = {};

    // Host only.
    std::thread sessionThread;
    std::atomic<bool> stop{false};
    std::function<void(std::uint32_t, std::int32_t)> notify;
    // The stream-1 callback runs on the receive thread now.
    std::atomic<bool> callbackRunning{false};
    // Set by the opening thread, cleared by the session thread, called by the receiver.
    std::atomic<KxStreamCallback> streamCallbacks[kStreamCount] = {};

    SessionMemory* shared() const {
        return memory ? static_cast<SessionMemory*>(memory->data()) : nullptr;
    }
    SessionBlock& block() const { return shared()->block; }
    SessionSync& sync() const { return shared()->sync; }
    zoq::platform::ipc::Event event(std::uint32_t& word) const {
        return zoq::platform::ipc::Event(&word);
    }
    zoq::platform::ipc::SharedMutex sessionLock() const {
        return zoq::platform::ipc::SharedMutex(&sync().sessionLock);
    }
    zoq::platform::ipc::SharedMutex streamLock(std::uint32_t id) const {
        return zoq::platform::ipc::SharedMutex(&sync().streamLocks[id]);
    }
    // The host lives while its process does and still holds the host lock:
    // the kernel drops the lock while a killed host is still exiting, before
    // its pid shows it gone.
    bool hostAlive() const;
    bool ownedHere(std::uint32_t id) const {
        return block().streams[id].ownerPid == selfPid && sync().ownerStart[id] == selfStart;
    }
};

// Whether the process that owns a stream or sent a request still lives.
bool ownerAlive(std::uint32_t pid, std::uint64_t startTime);

// Flags of this process's client record in the link driver.
inline constexpr std::uint32_t kClientInSession = 2;

Session& session();

// One request to the session thread: writes the arguments, waits for the
// answer, reads the reply. With `lockHeld` the caller already holds the
// session lock. Nullopt when the lock or the reply did not come in time.
std::optional<std::uint32_t> sendRequest(std::uint32_t code,
                                         const std::function<void(SessionBlock&)>& write,
                                         const std::function<void(const SessionBlock&)>& read = {},
                                         bool lockHeld = false);

// Host side.
bool startHostSession(Session& s);
void stopHostSession(Session& s);
void handleRequest(Session& s);
std::uint32_t LinkCallback(const DriverEvent* event);
std::uint32_t DispatchLinkFrame(std::uint32_t bufferId, const std::uint8_t* data,
                                std::uint32_t length, bool raw);

}  // namespace kxconnect
