#include "device/kxserial/SerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kxserial {
namespace {

bool speedFor(std::uint32_t baud, speed_t& speed) {
    switch (baud) {
        case 1200:
            speed = B1200;
            return true;
        case 2400:
            speed = B2400;
            return true;
        case 4800:
            speed = B4800;
            return true;
        case 9600:
            speed = B9600;
            return true;
        case 19200:
            speed = B19200;
            return true;
        case 38400:
            speed = B38400;
            return true;
        case 57600:
            speed = B57600;
            return true;
        case 115200:
            speed = B115200;
            return true;
        case 230400:
            speed = B230400;
            return true;
        case 460800:
            speed = B460800;
            return true;
        case 921600:
            speed = B921600;
            return true;
        default:
            return false;
    }
}

// Opens the device exclusively: TIOCEXCL keeps other opens out, and the flock
// also covers processes of this user that could get past TIOCEXCL.
int openExclusive(const std::string& devicePath) {
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int SerialPort::open(const std::string& devicePath, std::uint32_t baud) {
    close();
    const int fd = openExclusive(devicePath);
    if (fd < 0) {
        return 2;
    }
    fd_ = fd;
    speed_t speed{};
    termios tio{};
    if (!speedFor(baud, speed) || tcgetattr(fd_, &tio) != 0) {
        close();
        return 1;
    }
    cfmakeraw(&tio);  // no echo, no canonical input, no output processing
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(fd_, TCSANOW, &tio) != 0) {
        close();
        return 1;
    }
    tcflush(fd_, TCIOFLUSH);
    // A pseudo-terminal has no modem lines; that must not fail the open.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_, TIOCMBIS, &lines);
    return 0;
}

void SerialPort::close() {
    if (fd_ < 0) {
        return;
    }
    int lines = TIOCM_DTR;
    ioctl(fd_, TIOCMBIC, &lines);
    ::close(fd_);
    fd_ = -1;
}

bool SerialPort::canOpen(const std::string& devicePath) {
    const int fd = openExclusive(devicePath);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace kxserial
