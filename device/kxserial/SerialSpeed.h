#pragma once

#include <cstdint>
#include <optional>

// Line rates beyond the termios table (the rates 14400, 56000, 128000 and
// 256000 a link's settings may name): set and read through termios2, which
// takes any rate the driver can make. Kept apart from <termios.h>, whose
// structures the kernel's termios2 header redefines.
namespace kxserial {

// Sets both directions of the open terminal to `baud`, leaving the rest of
// its settings; false when the driver refuses.
bool setLineSpeed(int fd, std::uint32_t baud);
// The output rate the terminal has now; nullopt when it cannot be read.
std::optional<std::uint32_t> lineSpeed(int fd);

}  // namespace kxserial
