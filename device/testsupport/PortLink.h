#pragma once

#include <cstdint>
#include <vector>

#include "device/lumora/DeviceConnection.h"

namespace kxtest {

// One stream of the notepad's end of a serial line, read and written as
// bytes: frames of other streams and bytes outside frames are passed over.
// The notepad's program uses it in place of a link world of its own, so that
// it can also play uploads byte by byte on the same line (UploadPlayer),
// answers of the 1.x protocol included, which are bare bytes.
class PortLink : public Lumora::DeviceLink {
public:
    // `fd` stays the caller's; it must be non-blocking.
    explicit PortLink(int fd) : fd_(fd) {}

    int open(std::uint32_t stream) override;
    int send(const std::uint8_t* data, std::uint32_t length) override;
    int get(Lumora::LinkFrame& frame, std::int64_t timeoutMs) override;
    int release() override { return 0; }
    void close() override {}

private:
    int fd_;
    std::uint32_t stream_ = 0;
    std::vector<std::uint8_t> payload_;
};

// Opens a serial line (or pseudo-terminal) for PortLink: raw, non-blocking.
// -1 on failure.
int openRawPort(const char* path);

}  // namespace kxtest
