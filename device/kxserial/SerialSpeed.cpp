#include "device/kxserial/SerialSpeed.h"

// termios2, BOTHER and their requests; <sys/ioctl.h> would bring the
// structures of <termios.h> too.
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace kxserial {

bool setLineSpeed(int fd, std::uint32_t baud) {
    if (baud == 0) {
        return false;  // B0 hangs the line up
    }
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return false;
    }
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

std::optional<std::uint32_t> lineSpeed(int fd) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return std::nullopt;
    }
    return tio.c_ospeed;
}

}  // namespace kxserial
