#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

// Test stand-ins for the notepad's end of the link.
namespace kxtest {

// A pseudo-terminal pair: the slave is the "COMn" the link opens, the master
// is where the notepad's bytes go in and come out.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the slave side alive between opens
    std::string slavePath_;
};

// Plays the notepad: reads what the PC sends and writes raw bytes back.
class BytePeer {
public:
    explicit BytePeer(int fd) : fd_(fd) {}

    void send(std::span<const std::uint8_t> bytes) const;
    // Whatever arrives within `ms` (at most `limit` bytes).
    std::vector<std::uint8_t> readFor(int ms, std::size_t limit = 1 << 20) const;
    // Reads until one whole frame (..C0 content C1) came or `ms` passed; the
    // unescaped content without FCS, address byte included, or empty.
    std::vector<std::uint8_t> readFrame(int ms) const;

private:
    int fd_;
};

// Joins two pseudo-terminal masters, so two link worlds talk to each other.
class PtyBridge {
public:
    PtyBridge(int masterA, int masterB);
    ~PtyBridge();
    PtyBridge(const PtyBridge&) = delete;
    PtyBridge& operator=(const PtyBridge&) = delete;

private:
    void run();
    int a_;
    int b_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A device link frame of `content` (address byte included), as the notepad sends it.
std::vector<std::uint8_t> encodeFrame(std::span<const std::uint8_t> content);
// A stream packet frame: address byte, length, stream id, payload.
std::vector<std::uint8_t> streamFrame(std::uint8_t stream, std::span<const std::uint8_t> payload);

}  // namespace kxtest
