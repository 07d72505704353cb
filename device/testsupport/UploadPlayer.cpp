/*
 * Builds the packets of both upload protocols, sends them and reads the one-byte answers that
 * steer the upload. A played upload sends its header, then its blocks in order, each through the
 * same send-and-wait step, and goes on only after an acknowledge. Incoming bytes collect in a
 * buffer that is decoded one byte at a time; the buffer and the decoder state outlive a call, so a
 * frame may arrive in pieces and bytes behind an answer wait for the next read.
 */
#include "device/testsupport/UploadPlayer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "device/kxserial/LinkFraming.h"
#include "device/testsupport/BytePeer.h"

namespace kxtest {
namespace {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint8_t xorOf(std::span<const std::uint8_t> bytes) {
    std::uint8_t x = 0;
    for (std::uint8_t b : bytes) {
        x ^= b;
    }
    return x;
}

void be32(UploadPlayer::Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

}  // namespace

UploadPlayer::Bytes UploadPlayer::rawHeader(std::uint32_t total) {
    Bytes p{0x02};
    be32(p, total);
    // The check covers the four length bytes but not the leading 0x02: a total of 300 is 00 00 01
    // 2C, which gives 2D.
    p.push_back(xorOf(std::span(p).subspan(1)));
    return p;
}

UploadPlayer::Bytes UploadPlayer::rawBlock(std::uint8_t number, std::span<const std::uint8_t> data,
                                           Fault fault) {
    // Block 5 with 300 bytes of data starts 01 05 FA 01 2C.
    Bytes p{0x01, number, static_cast<std::uint8_t>(~number),
            static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
    p.insert(p.end(), data.begin(), data.end());
    // Only the data enters the check, so a spoiled complement leaves the check byte right and each
    // fault can be tested alone.
    p.push_back(xorOf(data));
    if (fault == Fault::BadCheck) {
        p.back() ^= 0x55;
    } else if (fault == Fault::BadComplement) {
        p[2] ^= 0x01;
    }
    return p;
}

UploadPlayer::Bytes UploadPlayer::header(std::uint32_t total) {
    Bytes p{0x02};
    be32(p, total);
    return p;
}

UploadPlayer::Bytes UploadPlayer::block(std::uint16_t number, std::span<const std::uint8_t> data,
                                        Fault fault, std::size_t extra) {
    const auto complement = static_cast<std::uint16_t>(~number);
    // Block 1 starts 00 01 FF FE. No check byte is added here, because the link frame around the
    // packet carries one.
    Bytes p{static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number),
            static_cast<std::uint8_t>(complement >> 8), static_cast<std::uint8_t>(complement)};
    p.insert(p.end(), data.begin(), data.end());
    p.insert(p.end(), extra, 0xEE);
    // BadCheck changes nothing in this format, just as Short changes nothing in a raw block.
    if (fault == Fault::BadComplement) {
        p[3] ^= 0x01;
    } else if (fault == Fault::Short) {
        // The cut comes after the extra bytes are added, so it takes one of those first if there
        // are some.
        p.pop_back();
    }
    return p;
}

void UploadPlayer::sendRaw(std::span<const std::uint8_t> bytes) const {
    BytePeer(fd_).send(bytes);
}

void UploadPlayer::sendRawEnd() const {
    const std::uint8_t end = 0x07;
    sendRaw(std::span(&end, 1));
}

void UploadPlayer::sendPacket(std::span<const std::uint8_t> payload, std::uint8_t stream) const {
    BytePeer(fd_).send(streamFrame(stream, payload));
}

bool UploadPlayer::fill(int ms) {
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, ms) <= 0) {
        return false;
    }
    std::uint8_t buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    // End of input and a failed read look the same to the caller as a wait in which nothing came.
    if (n <= 0) {
        return false;
    }
    pending_.insert(pending_.end(), buffer, buffer + n);
    return true;
}

std::optional<std::uint8_t> UploadPlayer::readAnswer(int ms) {
    const std::int64_t deadline = nowMs() + ms;
    while (true) {
        // Buffered bytes are used up before the clock is looked at, so an answer that is already
        // here is found even with a wait of 0.
        while (!pending_.empty()) {
            const std::uint8_t b = pending_.front();
            pending_.erase(pending_.begin());
            // A start flag inside a frame drops the unfinished one and begins again.
            if (b == kxserial::kStartFlag) {
                inFrame_ = true;
                escape_ = false;
                frame_.clear();
            } else if (b == kxserial::kEndFlag && inFrame_) {
                inFrame_ = false;
                // Address, length (2), stream, payload, then the 2-byte check.
                if (frame_.size() >= 7 && frame_[3] == 2) {
                    // Seven bytes are the least that hold a payload byte: 4 of header, 1 of
                    // payload and 2 of check. With fewer, this position would be part of the
                    // check.
                    return frame_[4];
                }
            } else if (inFrame_) {
                if (b == kxserial::kEscape) {
                    escape_ = true;
                } else {
                    // The byte after an escape has one bit flipped: 5E stands for 7E.
                    frame_.push_back(escape_ ? b ^ 0x20 : b);
                    escape_ = false;
                }
            } else {
                return b;
            }
        }
        const std::int64_t left = deadline - nowMs();
        if (left <= 0 || !fill(static_cast<int>(left))) {
            // A wait that ended early is not the end: the loop tries again until the deadline has
            // passed.
            if (nowMs() >= deadline) {
                return std::nullopt;
            }
        }
    }
}

bool UploadPlayer::sendBlock(const Bytes& block, const Bytes* damaged, bool loseAck, bool raw,
                             int answerMs, Bytes& answers) {
    constexpr std::uint8_t kAck = 0x06;
    constexpr std::uint8_t kNak = 0x15;
    auto exchange = [&](const Bytes& packet) {
        if (raw) {
            sendRaw(packet);
        } else {
            sendPacket(packet);
        }
        // Silence is recorded as 0, which is neither acknowledge, so it ends the upload below.
        const std::uint8_t answer = readAnswer(answerMs).value_or(0);
        answers.push_back(answer);
        return answer;
    };
    // The damaged copy has to be refused before the whole block follows; any other answer ends the
    // upload. This send does not count towards the six.
    if (damaged != nullptr && exchange(*damaged) != kNak) {
        return false;
    }
    for (int sends = 0; sends < 6; ++sends) {
        const std::uint8_t answer = exchange(block);
        if (answer == kAck && !loseAck) {
            return true;
        }
        if (answer != kAck && answer != kNak) {
            return false;
        }
        // Only the first send can lose its acknowledge. A block with this fault that is accepted
        // twice leaves 06 06 in the answers.
        loseAck = false;
    }
    return false;
}

UploadPlayer::Bytes UploadPlayer::playV1(std::span<const std::uint8_t> data, std::size_t blockSize,
                                         int answerMs, const PlayFaults& faults) {
    Bytes answers;
    if (!sendBlock(rawHeader(static_cast<std::uint32_t>(data.size())), nullptr, false, true,
                   answerMs, answers)) {
        return answers;
    }
    std::uint8_t number = 0;
    int index = 0;
    // The block number is one byte and goes from 255 back to 0, while the index keeps counting, so
    // a fault can name a block beyond 255. With 700 bytes and a block size of 256 the parts are
    // 256, 256 and 188 bytes. The block size must not be 0, or the loop would not advance.
    for (std::size_t at = 0; at < data.size(); at += blockSize, ++index, ++number) {
        const auto part = data.subspan(at, std::min(blockSize, data.size() - at));
        const Bytes damaged = rawBlock(number, part, Fault::BadCheck);
        if (!sendBlock(rawBlock(number, part), index == faults.badBlock ? &damaged : nullptr,
                       index == faults.lostAck, true, answerMs, answers) ||
            index == faults.cutAfter) {
            // A cut takes effect after the block was acknowledged, and returning here leaves out
            // the end packet.
            return answers;
        }
    }
    // No answer is awaited for the end packet, so the collected answers stop at the last block.
    sendRawEnd();
    return answers;
}

UploadPlayer::Bytes UploadPlayer::playV2(std::span<const std::uint8_t> data, int answerMs,
                                         const PlayFaults& faults) {
    Bytes answers;
    if (!sendBlock(header(static_cast<std::uint32_t>(data.size())), nullptr, false, false, answerMs,
                   answers)) {
        return answers;
    }
    std::uint16_t number = 0;
    int index = 0;
    // 5000 bytes go out as blocks of 2048, 2048 and 904.
    for (std::size_t at = 0; at < data.size(); at += 2048, ++index, ++number) {
        const auto part = data.subspan(at, std::min<std::size_t>(2048, data.size() - at));
        const Bytes damaged = block(number, part, Fault::BadComplement);
        if (!sendBlock(block(number, part), index == faults.badBlock ? &damaged : nullptr,
                       index == faults.lostAck, false, answerMs, answers) ||
            index == faults.cutAfter) {
            return answers;
        }
    }
    // The closing packet is a single zero byte, and its answer is not waited for either.
    const std::uint8_t closing = 0;
    sendPacket(std::span(&closing, 1));
    return answers;
}

}  // namespace kxtest
