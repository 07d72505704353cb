#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Plays a notepad's uploads byte by byte on the far end of the link's
// pseudo-terminal: raw 1.x packets, framed 2.x stream packets and stream-5
// service requests, with the faults a real link shows, and reads the PC's
// one-byte answers.
namespace kxtest {

// Faults of a played upload, each at a block index from 0 (-1: none).
struct PlayFaults {
    // That block first goes damaged (1.x a wrong check byte, 2.x a wrong
    // complement); on the negative acknowledge it goes again whole.
    int badBlock = -1;
    // The acknowledge of that block is lost: the block goes again.
    int lostAck = -1;
    // The link is cut after that block: nothing more is sent.
    int cutAfter = -1;
};

class UploadPlayer {
public:
    using Bytes = std::vector<std::uint8_t>;

    enum class Fault {
        None,
        BadCheck,       // 1.x: check byte wrong
        BadComplement,  // block number and its complement disagree
        Short,          // packet cut by one byte
    };

    using PlayFaults = kxtest::PlayFaults;

    explicit UploadPlayer(int masterFd) : fd_(masterFd) {}

    // 1.x: header, numbered data packet, end packet.
    static Bytes rawHeader(std::uint32_t total);
    static Bytes rawBlock(std::uint8_t number, std::span<const std::uint8_t> data,
                          Fault fault = Fault::None);
    // 2.x: header and numbered block (with `extra` bytes beyond the data).
    static Bytes header(std::uint32_t total);
    static Bytes block(std::uint16_t number, std::span<const std::uint8_t> data,
                       Fault fault = Fault::None, std::size_t extra = 0);

    void sendRaw(std::span<const std::uint8_t> bytes) const;
    void sendRawEnd() const;
    // One stream packet in a link frame.
    void sendPacket(std::span<const std::uint8_t> payload, std::uint8_t stream = 2) const;

    // The next answer byte within `ms`: a bare byte (1.x), or the first payload
    // byte of a stream-2 packet (2.x). Other frames are skipped.
    std::optional<std::uint8_t> readAnswer(int ms);

    // Plays a whole upload and collects the answers (0 for none): 1.x in
    // packets of `blockSize` bytes and an end packet, 2.x in blocks of 2048
    // and a closing packet. As a notepad does, a block answered with a
    // negative acknowledge goes again (six sends at most), and an abort or
    // silence ends the upload.
    Bytes playV1(std::span<const std::uint8_t> data, std::size_t blockSize, int answerMs,
                 const PlayFaults& faults = {});
    Bytes playV2(std::span<const std::uint8_t> data, int answerMs, const PlayFaults& faults = {});

private:
    // Sends a block until it is acknowledged; false when the upload ends.
    bool sendBlock(const Bytes& block, const Bytes* damaged, bool loseAck, bool raw, int answerMs,
                   Bytes& answers);
    // Pulls in what arrived; false when nothing came within `ms`.
    bool fill(int ms);

    int fd_;
    Bytes pending_;
    Bytes frame_;
    bool inFrame_ = false;
    bool escape_ = false;
};

}  // namespace kxtest
