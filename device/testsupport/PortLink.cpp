/*
 * Sends and receives the packets of one stream over a serial file descriptor. Opening only stores
 * the stream number, which sending puts into the packet and receiving compares with, so it has to
 * come first. Receiving drops packets that do not fit until one does or the time runs out.
 */
#include "device/testsupport/PortLink.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "device/testsupport/BytePeer.h"

namespace kxtest {

namespace {

// Address, length (2) and stream id before a stream packet's payload.
constexpr std::size_t kPacketHeader = 4;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int PortLink::open(std::uint32_t stream) {
    stream_ = stream;
    return fd_ >= 0 ? 0 : 1;
}

int PortLink::send(const std::uint8_t* data, std::uint32_t length) {
    BytePeer(fd_).send(streamFrame(static_cast<std::uint8_t>(stream_), {data, length}));
    return 0;
}

int PortLink::get(Lumora::LinkFrame& frame, std::int64_t timeoutMs) {
    const std::int64_t deadline = nowMs() + timeoutMs;
    // The time left is worked out again on each pass, so skipped packets use up the same timeout.
    for (std::int64_t left = timeoutMs; left > 0; left = deadline - nowMs()) {
        const std::vector<std::uint8_t> content = BytePeer(fd_).readFrame(static_cast<int>(left));
        if (content.size() < kPacketHeader || content[3] != stream_) {
            continue;
        }
        const std::size_t length = std::size_t{content[1]} << 8 | content[2];
        // A length field of 00 03 needs 7 bytes of content: 4 of header and 3 of payload.
        if (length != content.size() - kPacketHeader) {
            continue;
        }
        // The frame only points at the bytes, so they are kept in a member, where the next
        // accepted packet replaces them.
        payload_.assign(content.begin() + kPacketHeader, content.end());
        frame.data = payload_.data();
        frame.length = static_cast<std::uint32_t>(payload_.size());
        frame.afterSend = 0;
        return 0;
    }
    return 7;
}

int openRawPort(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(fd, TCSANOW, &settings);
    }
    return fd;
}

}  // namespace kxtest
