#pragma once

#include <cstdint>
#include <string>

#include "platform/fs/UniqueFd.h"

// A serial line opened the way the link needs it: raw 8N1, no flow control,
// exclusive, DTR and RTS raised where the line has them.
namespace kxserial {

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort() { close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // 0 open; 2 the device cannot be opened (missing, busy, not a terminal);
    // 1 a set-up step failed. `baud` is any rate the line's driver can make,
    // the common ones and others (14400, 56000, 128000 …) alike.
    int open(const std::string& devicePath, std::uint32_t baud);
    void close();

    bool isOpen() const { return fd_.ok(); }
    int fd() const { return fd_.get(); }

    // Whether the device could be opened now (it is closed again at once).
    static bool canOpen(const std::string& devicePath);
    // Why it cannot be opened now, in the system's words ("Permission
    // denied", "in use by another program"); empty when it can.
    static std::string openProblem(const std::string& devicePath);

private:
    zoq::platform::UniqueFd fd_;
};

}  // namespace kxserial
