#include "device/kxserial/SerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/kxserial/SerialSpeed.h"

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
zoq::platform::UniqueFd openExclusive(const std::string& devicePath) {
    zoq::platform::UniqueFd fd(
        ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd && (!isatty(fd.get()) || flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
               ioctl(fd.get(), TIOCEXCL) != 0)) {
        fd.reset();
    }
    return fd;
}

}  // namespace

int SerialPort::open(const std::string& devicePath, std::uint32_t baud) {
    close();
    fd_ = openExclusive(devicePath);
    if (!fd_) {
        return 2;
    }
    speed_t speed{};
    // A rate the table lacks is set after the rest, through termios2.
    const bool tabled = speedFor(baud, speed);
    termios tio{};
    if (baud == 0 || tcgetattr(fd_.get(), &tio) != 0) {
        close();
        return 1;
    }
    cfmakeraw(&tio);  // no echo, no canonical input, no output processing
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if ((tabled && (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)) ||
        tcsetattr(fd_.get(), TCSANOW, &tio) != 0 || (!tabled && !setLineSpeed(fd_.get(), baud))) {
        close();
        return 1;
    }
    tcflush(fd_.get(), TCIOFLUSH);
    // A pseudo-terminal has no modem lines; that must not fail the open.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_.get(), TIOCMBIS, &lines);
    return 0;
}

void SerialPort::close() {
    if (!fd_) {
        return;
    }
    int lines = TIOCM_DTR;
    ioctl(fd_.get(), TIOCMBIC, &lines);
    // The line stays exclusive while another descriptor keeps it open (the
    // far end of a pseudo-terminal pair does): let the next open in.
    ioctl(fd_.get(), TIOCNXCL);
    fd_.reset();
}

bool SerialPort::canOpen(const std::string& devicePath) {
    const zoq::platform::UniqueFd fd = openExclusive(devicePath);
    if (!fd) {
        return false;
    }
    ioctl(fd.get(), TIOCNXCL);
    return true;
}

std::string SerialPort::openProblem(const std::string& devicePath) {
    const zoq::platform::UniqueFd fd(
        ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return std::strerror(errno);
    }
    if (!isatty(fd.get())) {
        return "it is not a serial line";
    }
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? "it is in use by another program" : std::strerror(errno);
    }
    if (ioctl(fd.get(), TIOCEXCL) != 0) {
        return std::strerror(errno);
    }
    ioctl(fd.get(), TIOCNXCL);
    return {};
}

}  // namespace kxserial
