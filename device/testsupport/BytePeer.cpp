/*
 * Plays the far end of a serial link over pseudo-terminals. PtyPair opens and owns the
 * descriptors, while BytePeer and PtyBridge only borrow a master, which must stay open as long as
 * they use it. Their loops pair poll with a deadline or a stop flag. Outgoing frames are built by
 * LinkEncoder, but readFrame undoes the framing itself, so the two must agree on flags and
 * escaping.
 */
#include "device/testsupport/BytePeer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "device/kxserial/LinkFraming.h"

namespace kxtest {
namespace {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        throw std::runtime_error("no pseudo-terminal name");
    }
    slavePath_ = name;
    // The master side must not cook what the peer writes.
    termios tio{};
    tcgetattr(master_, &tio);
    cfmakeraw(&tio);
    tcsetattr(master_, TCSANOW, &tio);
    // readFrame reads until nothing is left; on a blocking master that last read would hang past
    // its deadline.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Without an open slave the master reports hang-ups; a keeper avoids that
    // but must not hold the line exclusively, so it is opened before the link.
    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeeper_ >= 0) {
        termios raw{};
        tcgetattr(slaveKeeper_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slaveKeeper_, TCSANOW, &raw);
    }
}

PtyPair::~PtyPair() {
    if (slaveKeeper_ >= 0) {
        close(slaveKeeper_);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

// A write may take only part of the data: if 4096 of 6000 bytes are accepted, the next write
// offers the remaining 1904. After 5 seconds it returns with whatever is left unsent.
void BytePeer::send(std::span<const std::uint8_t> bytes) const {
    std::size_t done = 0;
    const auto deadline = nowMs() + 5000;
    while (done < bytes.size() && nowMs() < deadline) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            // A full line makes the write fail, so wait up to 10 ms for room instead of spinning,
            // then check the deadline again.
            pollfd pfd{fd_, POLLOUT, 0};
            poll(&pfd, 1, 10);
        }
    }
}

std::vector<std::uint8_t> BytePeer::readFor(int ms, std::size_t limit) const {
    std::vector<std::uint8_t> out;
    const auto deadline = nowMs() + ms;
    std::uint8_t buffer[4096];
    while (out.size() < limit) {
        const auto left = deadline - nowMs();
        if (left <= 0) {
            break;
        }
        pollfd pfd{fd_, POLLIN, 0};
        // The wait covers all the time left; a timeout goes back to the top, where the deadline
        // check ends the loop.
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
        }
    }
    return out;
}

std::vector<std::uint8_t> BytePeer::readFrame(int ms) const {
    std::vector<std::uint8_t> content;
    bool inFrame = false;
    bool escape = false;
    const auto deadline = nowMs() + ms;
    while (nowMs() < deadline) {
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, 10) <= 0) {
            continue;
        }
        std::uint8_t b = 0;
        // Single-byte reads leave whatever follows the end flag in the terminal for the next call.
        while (read(fd_, &b, 1) == 1) {
            if (b == kxserial::kStartFlag) {
                inFrame = true;
                content.clear();
            } else if (b == kxserial::kEndFlag && inFrame) {
                // The last two bytes are the FCS, which is dropped without being checked.
                if (content.size() >= 2) {
                    content.resize(content.size() - 2);
                }
                return content;
            } else if (b == kxserial::kEscape && inFrame) {
                escape = true;
            } else if (inFrame) {
                // An escaped byte was sent with bit 0x20 flipped: the escape followed by E1 gives
                // C1, which sent bare would have ended the frame.
                content.push_back(escape ? b ^ 0x20 : b);
                escape = false;
            }
        }
    }
    return {};
}

// The thread starts in the initializer list; it is declared last, so a_, b_ and stop_ are set
// before run() reads them.
PtyBridge::PtyBridge(int masterA, int masterB)
    : a_(masterA), b_(masterB), thread_([this] { run(); }) {}

PtyBridge::~PtyBridge() {
    stop_ = true;
    thread_.join();
}

void PtyBridge::run() {
    std::uint8_t buffer[4096];
    while (!stop_) {
        pollfd fds[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
        // The 20 ms limit lets an idle bridge notice stop_, so the destructor's join returns soon.
        if (poll(fds, 2, 20) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) {
                continue;
            }
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                BytePeer(i == 0 ? b_ : a_).send({buffer, static_cast<std::size_t>(n)});
            }
        }
    }
}

std::vector<std::uint8_t> encodeFrame(std::span<const std::uint8_t> content) {
    std::vector<std::uint8_t> out;
    kxserial::LinkEncoder encoder([&out](const std::uint8_t* data, std::size_t size) {
        out.insert(out.end(), data, data + size);
        return 0;
    });
    encoder.EncodeLinkFrame(content, {});
    return out;
}

std::vector<std::uint8_t> streamFrame(std::uint8_t stream, std::span<const std::uint8_t> payload) {
    // The length is big-endian in two bytes, so the payload may hold at most 65535. For 300 bytes
    // on stream 2 the content starts 0A 01 2C 02.
    std::vector<std::uint8_t> content{0x0A, static_cast<std::uint8_t>(payload.size() >> 8),
                                      static_cast<std::uint8_t>(payload.size() & 0xFF), stream};
    content.insert(content.end(), payload.begin(), payload.end());
    return encodeFrame(content);
}

}  // namespace kxtest
