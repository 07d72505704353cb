#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

// The link driver's plain-function interface. Only the host process opens the
// port; every other process finds received frames in shared memory.

// Given to the link event callback: kind 1 a frame or raw packet arrived, kind 2
// the link was lost (only the kind is set).
struct DriverEvent {
    std::uint32_t kind;
    std::uint32_t bufferId;
    const std::uint8_t* data;  // in the host's view
    std::uint32_t length;
    std::uint32_t raw;
};

// 0 keeps the buffer (released later with SerialReleaseBuffer), anything else
// lets the driver release it at once.
using LinkEventCallback = std::uint32_t (*)(const DriverEvent* event);

struct LinkOpenParams {
    const char* portName;  // "COM1" … "COM9", "USB" or "IR"
    std::uint32_t baud;
    LinkEventCallback callback;
};

struct SerialStartOptions {
    // Default: the process is the host when its executable is named "kxproto".
    std::optional<bool> host;
    // Default: <installation root>/bin/kxproto.
    std::filesystem::path hostProgram;
    std::int64_t readyTimeoutMs = 300000;
};

// The explicit library start every program makes before using the link, and
// treats as fatal when it fails (1): the shared objects could not be mapped,
// or no host became ready in time. 0 started. A process that finds no host
// starts kxproto and waits for it.
int SerialStartup(const SerialStartOptions& options = {});
void SerialShutdown();
bool SerialIsHost();
// Processes that have the library started now.
std::uint32_t SerialLoadCount();
// The host tells waiting processes that it is ready.
void SerialSignalReady();
// The host's wait for the last other process to unload (the unload event).
bool SerialWaitUnload(std::int64_t timeoutMs, const std::atomic<bool>* stop = nullptr);
// Marks this client's record with flags of the caller's (bit 0 is the link's).
void SerialSetClientFlags(std::uint32_t flags);
// The host takes back the load count of every client that died without
// unloading, calls `reaped` with each one's flags, and sets the unload event
// when only the host is left. Answers how many it found.
std::uint32_t SerialReapDeadClients(const std::function<void(std::uint32_t)>& reaped = {});
// The host gives back every receive buffer that is neither free, nor being
// filled, nor `inUse` (in a stream's slot or held by a live client).
void SerialReclaimBuffers(const std::function<bool(std::uint32_t)>& inUse);

int SerialOpen(const LinkOpenParams* params);
int SerialClose();
int SerialSendFrame(const std::uint8_t* header, std::uint32_t headerLength,
                    const std::uint8_t* payload, std::uint32_t payloadLength, std::uint32_t flags);
int SerialSendUIFrame(const std::uint8_t* header, std::uint32_t headerLength,
                      const std::uint8_t* payload, std::uint32_t payloadLength);
int SerialReleaseBuffer(std::uint32_t bufferId);
std::uint8_t* SerialBufferIdToAddr(std::uint32_t bufferId);
int SerialChangePort(const LinkOpenParams* params);
int SerialEnumeratePorts(std::uint32_t* portList);
int SerialGetComHandle();
